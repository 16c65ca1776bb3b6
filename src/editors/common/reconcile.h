#pragma once
#include "dataset/dataset.h"

namespace valdrin::editors {

// The choice offered when a change could not be written (a refused statement, a lost
// connection): the box names the table, the kind of change, the error and the changed values, and
// the user keeps the change on the card to correct it ("Ignoruj", also the default), withdraws it so
// the values before it come back ("Anuluj"), or stops writing ("Przerwij"). The change is never
// reported as saved: the data module keeps the card open unless it was written.
data::ReconcileAction askReconcile(data::DataSet& dataSet, data::Change& change, const QString& error);

// The text of that box.
QString reconcileText(const data::DataSet& dataSet, const data::Change& change, const QString& error);

} // namespace valdrin::editors
