/*
 * Puts the register modules' table panels and the data module's query handling into the main
 * window's hooks. The panel factory is wrapped: modules 11-14 always get a table panel, other
 * modules go to the factory set before, and 21-23 fall back to a table panel. The hooks capture
 * dane and editors by reference, so both must outlive them.
 */
#include "browse/browsehooks.h"

#include "browse/ttabelaglowna.h"
#include "dataset/dataset.h"
#include "register/tdane.h"
#include "shell/shellhooks.h"

#include <QComboBox>

namespace valdrin::browse {

void installShellHooks(data::TDane& dane, const EditorRegistry& editors)
{
    shell::ShellHooks& h = shell::hooks();
    auto previous = h.createModulePanel;
    // Order matters: 11-14 are taken before the earlier factory is asked, while 21-23 get a table
    // panel only when that factory returns nullptr.
    h.createModulePanel = [previous, &editors](int module, QWidget* parent) -> shell::TPanel* {
        if (module >= 11 && module <= 14)
            return TTabelaGlowna::createForModule(module, parent, &editors);
        if (shell::TPanel* p = previous ? previous(module, parent) : nullptr)
            return p;
        if (module >= 21 && module <= 23)
            return TTabelaGlowna::createForModule(module, parent, &editors);
        return nullptr;
    };
    h.defineMainQuery = [&dane](const data::ModuleQuery& q, shell::TPanel* panel) {
        dane.clientQuery()->close();
        // A forced condition (a list of persons handed over by another part) shows as the filtered view.
        if (q.module == 13 && !dane.mainQuery().forcedWhere.isEmpty())
            if (auto* p = qobject_cast<TTabelaGlowna*>(panel)) {
                // The blocker stops the combo from emitting its signals while it is switched to
                // the filtered view (index 1).
                const QSignalBlocker block(p->Wyswietl());
                p->Wyswietl()->setCurrentIndex(1);
            }
        dane.setMainQuery(q.selectList, q.from, q.where, q.order);
    };
    h.closeMainQueries = [&dane] {
        // Each of the four browse datasets is closed and its client-side index emptied, so the
        // next module starts unsorted.
        for (data::DataSet* ds : {dane.clientQuery(), dane.clientQuery2(), dane.query(), dane.query2()}) {
            ds->close();
            ds->setIndexFieldNames({});
        }
        dane.lookupStr().clear();
    };
}

} // namespace valdrin::browse
