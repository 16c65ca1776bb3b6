/*
 * Registers the envelope and publishing commands and the factory for the lists panel. Both
 * commands capture a shared copy of the context, because the context passed in is temporary. Each
 * builds an AddressingSource from the current module's table and the panel's current and selected
 * ids. The full id list is a callback that rereads the grid query whenever the wizard calls it,
 * rather than a snapshot.
 */
#include "printing/addressingfeature.h"

#include "dataset/dataset.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "printing/tkreatoradresowania.h"
#include "printing/tkreatorpublikacji.h"
#include "printing/twykazy.h"
#include "register/tdane.h"
#include "shell/commands.h"
#include "shell/moduletable.h"
#include "shell/panel.h"
#include "shell/programcontext.h"
#include "shell/startpage.h"
#include "shell/tmain.h"

#include <memory>

namespace valdrin::printing {

namespace {

bool addressableModule(int module)
{
    // Modules 11–14, 22 and 23 are the only ones the envelope command accepts; the same test
    // drives both its enabled state and its action.
    return (module >= 11 && module <= 14) || module == 22 || module == 23;
}

// Every row of the grid's query, in grid order.
QList<qint64> gridIds(data::TDane& dane)
{
    QList<qint64> ids;
    data::DataSet* q = dane.clientQuery();
    // No query, an inactive query, or one without an "Id" field all yield an empty list.
    if (!q || !q->isActive())
        return ids;
    const int f = q->fieldIndex(QStringLiteral("Id"));
    if (f < 0)
        return ids;
    ids.reserve(q->recordCount());
    for (int i = 0; i < q->recordCount(); ++i)
        ids << q->valueAt(i, f).toLongLong();
    return ids;
}

} // namespace

void installAddressing(shell::ProgramContext& context)
{
    // The context itself is the installer's (a temporary); its references live as long as the program.
    const auto c = std::make_shared<shell::ProgramContext>(context);
    // The action and the enabled test both read the current module when they run, so switching
    // modules needs no re-registration.
    context.commands.add({
        QStringLiteral("ActAdresowanieKopert"),
        shell::Right::of(data::Flag::Koperty),
        [c] {
            const int module = c->window.currentModule();
            shell::TPanel* panel = c->window.currentPanel();
            const shell::ModuleDescriptor* d = c->modules.find(module);
            // Does nothing when the module is outside the accepted set or lacks a panel, a
            // descriptor or a table name.
            if (!addressableModule(module) || !panel || !d || d->table.isEmpty())
                return;
            AddressingSource source;
            source.table = d->table;
            source.currentId = panel->currentId();
            source.selectedIds = panel->selectedIds();
            source.panel = panel;
            data::TDane* dane = &c->dane;
            source.allIds = [dane] { return gridIds(*dane); };
            TKreatorAdresowania wizard(c->dane, c->settings, source, &c->window);
            wizard.exec();
        },
        [c] { return addressableModule(c->window.currentModule()); },
    });
    // Publishing needs the publish bit of the current module; without it the user is told so.
    context.commands.add({
        QStringLiteral("ActPublikuj"),
        shell::Right::forModule(shell::Right::CurrentModule, data::Operation::Publish),
        [c] {
            const int module = c->window.currentModule();
            shell::TPanel* panel = c->window.currentPanel();
            const shell::ModuleDescriptor* d = c->modules.find(module);
            if (!d || !d->isTableModule() || !panel || d->table.isEmpty())
                return;
            data::TDane* dane = &c->dane;
            const QList<qint64> ids = gridIds(*dane);
            // An empty grid stops publishing only when the panel is not still loading. While it
            // loads, the wizard opens, and its allIds callback can see rows that arrive later.
            if (ids.isEmpty() && !panel->isLoading()) {
                Msg::information(TKreatorPublikacji::EmptyTableText);
                return;
            }
            AddressingSource source;
            source.table = d->table;
            source.currentId = panel->currentId();
            source.selectedIds = panel->selectedIds();
            source.panel = panel;
            source.allIds = [dane] { return gridIds(*dane); };
            TKreatorPublikacji wizard(c->dane, d->name, source, &c->window);
            wizard.exec();
        },
        [c] {
            const shell::ModuleDescriptor* d = c->modules.find(c->window.currentModule());
            return d && d->isTableModule();
        },
    });
    // Module 61's panel is built on demand, and the factory reinstalls the bundled pages each time
    // it creates one.
    context.modules.setPanelFactory(61, [c](QWidget* parent) -> shell::TPanel* {
        // The list templates come with the program: a fresh installation can save lists at once.
        shell::installBundledPages(Paths::programDir());
        return new TWykazy(c->dane, parent);
    });
}

} // namespace valdrin::printing
