#pragma once
#include <QString>

#include <functional>

namespace valdrin::fb {

class Attachment;
class Transaction;

// Copies every row `select` returns on one database into `insert` on another, whose parameters
// stand for the select list one by one. The rows travel in the insert's own message: the engine
// converts each selected value into the parameter's type (a value that does not fit fails the
// copy), and blobs are copied into the target database. Nothing is converted on this side, so a
// wide table moves at the engine's pace. `tick` is called every 2,000 rows with the count so far
// and may throw to stop. Returns the rows copied; throws fb::Error.
qint64 copyRows(Attachment& from, Transaction& fromTransaction, const QString& select, Attachment& to,
                Transaction& toTransaction, const QString& insert, const std::function<void(qint64)>& tick = {});

} // namespace valdrin::fb
