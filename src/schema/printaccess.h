#pragma once
#include <QString>
#include <QStringList>

namespace valdrin::fb {
class Attachment;
}

// SQL that comes from outside the program's code (print-form definitions, their parameter queries)
// runs as a database user of its own that may only read the register. The database names that user
// in the table `KontoWydrukow` (one row: `Login`, and on a server the generated `Haslo`), which the
// user itself cannot read, so every workstation finds the same account.
namespace valdrin::schema::printaccess {

inline const QString AccountTable = QStringLiteral("KontoWydrukow");

// The tables of the schema the print user may read: all but the users, their rights, the shared
// settings and the account table.
QStringList readableTables();
// The procedures it may run: those that only read.
QStringList readableProcedures();

// Makes the account table, its row (a user name of this database's own) and the grants the user
// lacks; idempotent, so it serves new databases, the upgrade and a database that predates it.
// Returns the user name. Needs a connection that may change the structure. Throws fb::Error.
QString ensure(fb::Attachment& attachment);

} // namespace valdrin::schema::printaccess
