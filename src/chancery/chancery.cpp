/*
 * Registers the two chancery modules with the program context. For module 22 it installs the
 * calculated fields, whose thread mark comes from the "OznWatku" setting. It then adds an editor
 * factory and a panel factory for module 22 and another pair for module 23. The lambdas capture
 * pointers to the context's data module, settings and editor registry, so the context must outlive
 * every panel they create. Each panel gets its module, its table, its data module and an editor
 * made by the registry entry of the same number.
 */
#include "chancery/chancery.h"

#include "browse/moduleeditor.h"
#include "chancery/tedytorksiazkikanc.h"
#include "chancery/tedytorksiazkikanc2.h"
#include "chancery/ttabelaksiag.h"
#include "chancery/ttabelasksiag.h"
#include "platform/clock.h"
#include "register/chancerybook.h"
#include "register/modulequery.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/moduletable.h"
#include "shell/programcontext.h"
#include "shell/tmain.h"

namespace valdrin::chancery {

void install(shell::ProgramContext& context)
{
    data::TDane* dane = &context.dane;
    data::AppSettings* settings = &context.settings;
    data::chancery::installCalculatedFields(
        context.dane, [settings] { return settings->readSharedOrDefault(QStringLiteral("OznWatku")).toString(); });
    const editors::CardContext cards{dane, &context.window.permissions(), &context.window};
    context.editors.add(22, [cards, settings](int, QWidget* parent) -> std::unique_ptr<browse::ModuleEditor> {
        return std::make_unique<TEdytorKsiazkiKanc2>(cards, settings, parent);
    });
    const browse::EditorRegistry* editors = &context.editors;
    context.modules.setPanelFactory(22, [dane, settings, editors](QWidget* parent) -> shell::TPanel* {
        // The panel starts at the default chancery year from the settings.
        auto* panel = new TTabelaKsiag(settings->defaultChanceryYear(), parent);
        panel->setModule(22, data::moduleQuery(22).table);
        panel->setDane(dane);
        // Uses the editor factory added for module 22 above.
        panel->setEditor(editors->create(22, panel));
        return panel;
    });
    // The old book: read, found and corrected; its module shows only while "ShowOldKK" is on.
    context.editors.add(23, [cards, settings](int, QWidget* parent) -> std::unique_ptr<browse::ModuleEditor> {
        return std::make_unique<TEdytorKsiazkiKanc>(cards, settings, parent);
    });
    context.modules.setPanelFactory(23, [dane, editors](QWidget* parent) -> shell::TPanel* {
        // The old book's panel starts at the current year, not at a year from the settings.
        auto* panel = new TTabelaSKsiag(Clock::today().year(), parent);
        panel->setModule(23, data::moduleQuery(23).table);
        panel->setDane(dane);
        panel->setEditor(editors->create(23, panel));
        return panel;
    });
}

} // namespace valdrin::chancery
