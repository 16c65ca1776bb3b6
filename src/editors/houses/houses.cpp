/*
 * Registers a factory for module 11; every call makes a new house card bound to the data module,
 * the window's permissions and the window, all captured by value.
 */
#include "editors/houses/houses.h"

#include "browse/moduleeditor.h"
#include "dataset/dataset.h"
#include "shell/panel.h"
#include "editors/houses/tedytordomow.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"

namespace valdrin::editors::houses {

void install(shell::ProgramContext& context)
{
    const CardContext cards{&context.dane, &context.window.permissions(), &context.window};
    context.editors.add(11, [cards](int, QWidget* parent) -> std::unique_ptr<browse::ModuleEditor> {
        return std::make_unique<TEdytorDomow>(cards, parent);
    });
}

} // namespace valdrin::editors::houses
