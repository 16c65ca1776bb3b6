#pragma once
#include <QList>
#include <QPair>
#include <QString>

// The read-only lists a record card shows (a person's histories, a house's members and
// property, the open houses) and the fixed queries of reports and the chancery book.
namespace valdrin::data {

struct DetailListDef {
    QString name;                          // dataset name
    QString sql;                           // named parameters (":Ind"); ":Dzis" is filled with today's date
    QList<QPair<QString, QString>> labels; // column → grid label
    QString rowNumberField;                // calculated 1, 2, … ("Lp", "ParamNum"); empty for none
    bool dictionaryTransaction = false;    // runs in LkpTransaction
    bool writable = false;                 // carries the shared write handlers
};

const QList<DetailListDef>& detailLists();
const DetailListDef* detailList(const QString& name);

} // namespace valdrin::data
