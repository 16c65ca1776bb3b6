#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace valdrin::data {

class TDane;

// Rows of other tables that belong to a record and go when it is deleted (a person's histories,
// documents, relatives and stored pictures), and references the register keeps but clears (the
// house a person was superior of, the community a person was responsible for).
struct DependentRows {
    QString label; // as the lists are called on the card
    int count = 0;
    bool kept = false; // the row stays, only its link to the record is cleared
};

// What goes with (or loses its link to) the record `id` of `table`; empty for tables without
// dependents or when nothing depends on the record. Read in the data module's transaction.
QList<DependentRows> dependentRows(TDane& dane, const QString& table, qint64 id);
// Lines for the delete question: "Razem z kartą zostaną usunięte:", one line per list with its
// count, then the kept references; empty when nothing depends on the record.
QStringList dependentRowsText(const QList<DependentRows>& rows);
// Deletes the dependents and clears the kept references in the data module's transaction (the
// caller deletes the record itself in the same transaction and commits or rolls back the whole).
void deleteDependentRows(TDane& dane, const QString& table, qint64 id);

} // namespace valdrin::data
