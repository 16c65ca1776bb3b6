#include "browse/modulepanels.h"

#include "browse/moduleeditor.h"
#include "browse/ttabelaglowna.h"
#include "dataset/dataset.h"
#include "dataset/field.h"
#include "register/modulequery.h"
#include "register/tdane.h"
#include "shell/moduletable.h"

#include <QComboBox>

namespace valdrin::browse {

void installModulePanels(shell::ModuleTable& modules, const EditorRegistry& editors)
{
    for (int module : {11, 12, 13, 14, 21, 22, 23})
        modules.setPanelFactory(module, [module, &editors](QWidget* parent) -> shell::TPanel* {
            return TTabelaGlowna::createForModule(module, parent, &editors);
        });
}

void defineMainQuery(data::TDane& dane, const data::ModuleQuery& q, shell::TPanel* panel)
{
    dane.clientQuery()->close();
    // A forced condition (a list of persons handed over by another part) shows as the filtered view.
    if (q.module == 13 && !dane.mainQuery().forcedWhere.isEmpty())
        if (auto* p = qobject_cast<TTabelaGlowna*>(panel)) {
            const QSignalBlocker block(p->Wyswietl());
            p->Wyswietl()->setCurrentIndex(1);
        }
    dane.setMainQuery(q.selectList, q.from, q.where, q.order);
    // A module whose grid shows an inline list (the print forms' kind) gives LookupStr its line.
    if (!q.lookupField.isEmpty())
        if (data::DataSet* table = dane.dataSet(q.table))
            if (const data::Field* f = table->findField(q.lookupField); f && !f->lookupResultField().isEmpty())
                dane.lookupStr() << q.lookupField + QLatin1Char('=') + f->lookupResultField();
}

void closeMainQueries(data::TDane& dane)
{
    for (data::DataSet* ds : {dane.clientQuery(), dane.clientQuery2(), dane.query(), dane.query2()}) {
        ds->close();
        ds->setIndexFieldNames({});
    }
    dane.lookupStr().clear();
}

} // namespace valdrin::browse
