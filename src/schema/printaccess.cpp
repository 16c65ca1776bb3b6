/*
 * Gives print SQL a database account of its own that may only read. ensure() first creates the
 * account table in a transaction it commits at once. In a second transaction it reads the stored
 * login, or generates and stores one, and checks that the login is a plain identifier. It then
 * grants SELECT and EXECUTE only on the objects the catalogue shows the user still lacks.
 * readableTables() and readableProcedures() supply what may be read, and each DDL statement is
 * logged before it runs.
 */
#include "schema/printaccess.h"

#include "schema/schema.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/programlog.h"

#include <QRandomGenerator>
#include <QSet>

namespace valdrin::schema::printaccess {
namespace {

bool relationExists(fb::Attachment& db, fb::Transaction& tr, const QString& name)
{
    // Unquoted names are kept upper-case in the catalogue, so "KontoWydrukow" is looked up as
    // KONTOWYDRUKOW.
    return fb::scalar(db, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
                      {name.toUpper()})
               .toInt() > 0;
}

void exec(fb::Attachment& db, fb::Transaction& tr, const QString& sql)
{
    // Logged before it runs, so a statement that throws still appears in the log.
    ProgramLog::add(sql);
    fb::executeImmediate(db, tr, sql);
}

// A name of this database's own: on a server the users are shared by all its databases.
QString newUserName()
{
    static const char digits[] = "0123456789ABCDEF";
    // The sixteen characters of the prefix and twelve random hex digits make 28, inside the 31
    // that plainName() allows.
    QString name = QStringLiteral("VALDRIN_WYDRUKI_");
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    return name;
}

// Names that come from this code or the engine's catalogue, checked before they go into DDL text.
bool plainName(const QString& name)
{
    // The name is pasted into GRANT text unquoted, so only letters, digits, '_' and '$', up to 31
    // characters, pass.
    if (name.isEmpty() || name.size() > 31)
        return false;
    for (const QChar c : name)
        if (!(c.isDigit() || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$'))
            return false;
    return true;
}

// RDB$USER_TYPE 8 keeps grants made to users; "S" is SELECT and "X" EXECUTE. Catalogue names come
// blank-padded, hence the trim before they are compared with the upper-case lists.
QSet<QString> granted(fb::Attachment& db, fb::Transaction& tr, const QString& user, const QString& privilege)
{
    QSet<QString> out;
    fb::Statement st(db, tr,
                     QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$USER_PRIVILEGES WHERE RDB$USER = ? AND "
                                    "RDB$PRIVILEGE = ? AND RDB$USER_TYPE = 8"));
    st.setParams({user, privilege});
    st.open();
    while (st.fetch())
        out.insert(st.value(0).toString().trimmed());
    return out;
}

} // namespace

QStringList readableTables()
{
    // Compared upper-case, the way the catalogue names relations.
    static const QStringList hidden{QStringLiteral("UZYTKOWNICY"), QStringLiteral("UPRAWNIENIA"),
                                    QStringLiteral("WARTOSCI"), AccountTable.toUpper()};
    QStringList out;
    for (const TableDef& t : tables())
        if (!hidden.contains(t.name.toUpper()))
            out << t.name.toUpper();
    return out;
}

QStringList readableProcedures()
{
    return {QStringLiteral("DATESINTERVAL"), QStringLiteral("HISTORIAKORESPONDENCJI")};
}

QString ensure(fb::Attachment& db)
{
    {
        // The new table must be committed before the second transaction inserts into it; both
        // branches commit.
        fb::Transaction tr(db);
        tr.start();
        if (!relationExists(db, tr, AccountTable)) {
            exec(db, tr,
                 QStringLiteral("CREATE TABLE %1 (Login VARCHAR(31) NOT NULL, Haslo VARCHAR(64))").arg(AccountTable));
            tr.commit();
        } else {
            tr.commit();
        }
    }

    fb::Transaction tr(db);
    tr.start();
    // ORDER BY makes every workstation pick the same login should the table ever hold more than
    // one row.
    QString user = fb::scalar(db, tr, QStringLiteral("SELECT FIRST 1 Login FROM %1 ORDER BY Login").arg(AccountTable))
                       .toString()
                       .trimmed();
    // An empty table yields an empty login: a fresh name is stored, with Haslo left empty.
    if (user.isEmpty()) {
        user = newUserName();
        const QString insert = QStringLiteral("INSERT INTO %1 (Login) VALUES (?)").arg(AccountTable);
        ProgramLog::add(insert);
        fb::Statement st(db, tr, insert);
        st.setParams({user});
        st.execute();
    }
    // Checks a name read from the table as well as a generated one.
    if (!plainName(user))
        throw fb::Error(QStringLiteral("Nieprawidłowa nazwa konta wydruków w tabeli %1: %2").arg(AccountTable, user));

    // Only what the user lacks: a grant repeated at every print would be DDL for nothing.
    const QSet<QString> tablesHeld = granted(db, tr, user, QStringLiteral("S"));
    // A schema table missing from this database is skipped; a later call grants it once it exists.
    for (const QString& table : readableTables())
        if (!tablesHeld.contains(table) && relationExists(db, tr, table))
            exec(db, tr, QStringLiteral("GRANT SELECT ON %1 TO USER %2").arg(table, user));
    const QSet<QString> proceduresHeld = granted(db, tr, user, QStringLiteral("X"));
    for (const QString& procedure : readableProcedures()) {
        if (proceduresHeld.contains(procedure))
            continue;
        if (fb::scalar(db, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"),
                       {procedure})
                .toInt() > 0)
            exec(db, tr, QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO USER %2").arg(procedure, user));
    }
    // One commit covers the inserted login and all the grants.
    tr.commit();
    return user;
}

} // namespace valdrin::schema::printaccess
