/*
 * Registers the three record-card editors in the program's editor registry and sets the data
 * module's dialog for changes that could not be written. The factories capture pointers to the
 * context's data module, main window and settings, so those objects must stay alive for as long as
 * the registry can create editors.
 */
#include "editors/common/cards.h"

#include "browse/moduleeditor.h"
#include "editors/common/reconcile.h"
#include "editors/community/tedytorwspolnot.h"
#include "editors/family/tedytorrodziny.h"
#include "editors/person/tedytorosob.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/panel.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"

namespace valdrin::editors {

void install(shell::ProgramContext& context)
{
    data::TDane* dane = &context.dane;
    shell::TMain* window = &context.window;
    // A reconcile dialog that is already set is kept; askReconcile is set only when none is.
    if (!dane->reconcileDialog)
        dane->reconcileDialog = &askReconcile;
    const CardContext cards{dane, &window->permissions(), window};
    // Each factory ignores its int argument and builds a fresh card that shares one CardContext;
    // the card for module 13 also gets the settings.
    context.editors.add(12, [cards](int, QWidget* parent) -> std::unique_ptr<browse::ModuleEditor> {
        return std::make_unique<TEdytorWspolnot>(cards, parent);
    });
    data::AppSettings* settings = &context.settings;
    context.editors.add(13, [cards, settings](int, QWidget* parent) -> std::unique_ptr<browse::ModuleEditor> {
        return std::make_unique<TEdytorOsob>(cards, settings, parent);
    });
    context.editors.add(14, [cards](int, QWidget* parent) -> std::unique_ptr<browse::ModuleEditor> {
        return std::make_unique<TEdytorRodziny>(cards, parent);
    });
}

} // namespace valdrin::editors
