/*
 * Reads and changes program users in Uzytkownicy and their module rights in Uprawnienia. Each
 * method asks m_database for the connection, builds an sql::Statement with positional values, logs
 * it and runs it in a transaction of its own. Reads go through readRows, which hands the open
 * statement to a callback. checkLogin reads, verifies and, when Passwords asks for it, rewrites
 * the stored password within one transaction, guarded by the old value. applyPermissions combines
 * fullName, permissionRow and moduleStates to fill a Permissions object.
 */
#include "access/users.h"
#include "register/sqlgen.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "access/passwords.h"
#include "platform/programlog.h"

#include <QStringList>

#include <stdexcept>

namespace valdrin::data {
namespace {

// Logs the statement the way the log shows statements (secrets masked), then binds its values.
void prepare(fb::Statement& st, const sql::Statement& s)
{
    // Values bind by position, so the order of s.params must match the ? marks in s.sql.
    for (int i = 0; i < s.params.size(); ++i)
        st.setParam(i, s.params.at(i).value);
}

void log(const sql::Statement& s)
{
    ProgramLog::add(QStringLiteral("SQL: ") + s.logText());
}

sql::Value idValue(int id)
{
    return sql::Value{id, sql::ValueKind::Integer, false};
}

} // namespace

UserStore::UserStore(fb::Attachment& database)
    : m_database([db = &database]() -> fb::Attachment& { return *db; })
{
}

void UserStore::readRows(const sql::Statement& s, const std::function<void(fb::Statement&)>& row)
{
    log(s);
    fb::Attachment& db = m_database();
    fb::Transaction tr(db, {.readOnly = true});
    fb::Statement st(db, tr, s.sql);
    prepare(st, s);
    st.open();
    row(st);
    tr.commit();
}

UserStore::UserStore(std::function<fb::Attachment&()> database)
    : m_database(std::move(database))
{
}

QList<LoginUser> UserStore::loginList()
{
    // IS DISTINCT FROM 'T' also keeps users whose Zablokowany is NULL, so only an explicit 'T'
    // hides a user.
    const sql::Statement s{QStringLiteral("SELECT Id, Nazwa FROM Uzytkownicy WHERE Zablokowany IS DISTINCT FROM 'T' "
                                          "ORDER BY Nazwa"),
                           {}};
    QList<LoginUser> users;
    readRows(s, [&](fb::Statement& st) {
        while (st.fetch())
            users.append({st.value(0).toInt(), st.value(1).toString().trimmed()});
    });
    return users;
}

bool UserStore::exists(int id)
{
    // Existence is judged by finding the user's row; the flag values in it play no part.
    return permissionRow(id).has_value();
}

QString UserStore::fullName(int id)
{
    // Id 0 has no row, so its name comes from AccessText instead of the table.
    if (id == 0)
        return AccessText::serviceUserName;
    const sql::Statement s{QStringLiteral("SELECT Nazwa FROM Uzytkownicy WHERE Id = ?"), {idValue(id)}};
    QString name;
    readRows(s, [&](fb::Statement& st) {
        if (st.fetch())
            name = st.value(0).toString().trimmed();
    });
    return name;
}

std::optional<QString> UserStore::storedPassword(int id)
{
    const sql::Statement s{QStringLiteral("SELECT Haslo FROM Uzytkownicy WHERE Id = ?"), {idValue(id)}};
    std::optional<QString> stored;
    readRows(s, [&](fb::Statement& st) {
        if (st.fetch())
            stored = st.value(0).toString(); // NULL reads as an empty password
    });
    return stored;
}

bool UserStore::passwordMatches(int id, const QString& typed)
{
    const std::optional<QString> stored = storedPassword(id);
    // An unknown user yields nullopt and therefore false. AcceptedStoreHash counts as a match, but
    // nothing is rewritten here.
    return stored && Passwords::check(typed, *stored) != Passwords::Verdict::Rejected;
}

void UserStore::setBeforeHashUpdate(std::function<void()> hook)
{
    m_beforeHashUpdate = std::move(hook);
}

LoginCheck UserStore::checkLogin(int id, const QString& typed)
{
    // One transaction: the password is read, checked and, when it must become a hash, replaced only
    // where it still holds the value read. A reset an administrator commits in between is kept, and
    // one still uncommitted makes this rewrite give way (it is done at a later login).
    const sql::Statement read{QStringLiteral("SELECT Haslo FROM Uzytkownicy WHERE Id = ?"), {idValue(id)}};
    log(read);
    fb::Attachment& db = m_database();
    fb::Transaction tr(db);
    std::optional<QString> stored;
    bool notSet = false;
    {
        fb::Statement st(db, tr, read.sql);
        prepare(st, read);
        st.open();
        if (st.fetch()) {
            // isNull is read before toString because a NULL would otherwise look like an empty
            // password. That distinction separates "never set" from "empty".
            notSet = st.isNull(0);
            stored = st.value(0).toString();
        }
    }
    // No row for the Id means the login is rejected.
    if (!stored) {
        tr.commit();
        return LoginCheck::Rejected;
    }
    if (notSet) {
        // A user made without a password (new or reset) logs in with an empty one only to choose it.
        tr.commit();
        return typed.isEmpty() ? LoginCheck::AcceptedSetPassword : LoginCheck::Rejected;
    }
    const Passwords::Verdict verdict = Passwords::check(typed, *stored);
    // Example: a stored empty text with an empty typed one is not Rejected, so the result is
    // AcceptedSetPassword. A non-empty stored password with an empty typed one is Rejected.
    if (typed.isEmpty()) {
        // An empty password of an older database is no password: it is never stored as a hash.
        tr.commit();
        return verdict == Passwords::Verdict::Rejected ? LoginCheck::Rejected : LoginCheck::AcceptedSetPassword;
    }
    // A plain Accepted or a Rejected ends here with a commit, leaving the row untouched.
    if (verdict != Passwords::Verdict::AcceptedStoreHash) {
        tr.commit();
        return verdict == Passwords::Verdict::Accepted ? LoginCheck::Accepted : LoginCheck::Rejected;
    }
    if (m_beforeHashUpdate)
        m_beforeHashUpdate();
    // The last condition compares Haslo with the value read above. If it changed in between, zero
    // rows are updated and the login still succeeds.
    const sql::Statement update{QStringLiteral("UPDATE Uzytkownicy SET Haslo = ? WHERE Id = ? AND Haslo = ?"),
                                {sql::Value{Passwords::hash(typed), sql::ValueKind::Text, true}, idValue(id),
                                 sql::Value{*stored, sql::ValueKind::Text, true}}};
    log(update);
    try {
        fb::Statement st(db, tr, update.sql);
        prepare(st, update);
        if (st.execute() > 0)
            ProgramLog::add(QStringLiteral("Hasło użytkownika %1 zapisane w postaci skrótu").arg(id));
        else
            ProgramLog::add(
                QStringLiteral("Hasło użytkownika %1 zmienione w międzyczasie; pozostaje bez zmian").arg(id));
        tr.commit();
    } catch (const fb::Error& e) {
        // Only a lock conflict is swallowed, and the transaction is rolled back. The password was
        // already verified, so the result stays Accepted; other errors propagate.
        if (!e.lockConflict())
            throw;
        // Someone is changing the row right now: theirs wins.
        ProgramLog::add(QStringLiteral("Hasło użytkownika %1 zmieniane w międzyczasie; pozostaje bez zmian").arg(id));
        tr.rollback();
    }
    return LoginCheck::Accepted;
}

bool UserStore::mustChoosePassword(int id)
{
    const sql::Statement s{QStringLiteral("SELECT Haslo FROM Uzytkownicy WHERE Id = ?"), {idValue(id)}};
    bool notSet = false;
    std::optional<QString> stored;
    readRows(s, [&](fb::Statement& st) {
        if (st.fetch()) {
            notSet = st.isNull(0);
            stored = st.value(0).toString();
        }
    });
    if (!stored)
        return false;
    // The user must choose a password when it is NULL or when the stored value accepts an empty
    // text. An unknown user never has to choose.
    return notSet || Passwords::check(QString(), *stored) != Passwords::Verdict::Rejected;
}

QString UserStore::commandLineRefusal(int id, const QString& password)
{
    if (password.isEmpty())
        return NoPasswordGivenText;
    // The check is skipped for the service Id 0 and for the -1 of an unknown login, so for those
    // only the empty-password test applies.
    if (id > 0 && mustChoosePassword(id))
        return PasswordNotChosenText;
    return {};
}

bool UserStore::clearPassword(int id)
{
    const sql::Statement s{QStringLiteral("UPDATE Uzytkownicy SET Haslo = NULL WHERE Id = ?"), {idValue(id)}};
    log(s);
    fb::Attachment& db = m_database();
    fb::Transaction tr(db);
    fb::Statement st(db, tr, s.sql);
    prepare(st, s);
    const qint64 rows = st.execute();
    tr.commit();
    // Zero rows means no user with that Id.
    return rows > 0;
}

bool UserStore::setPassword(int id, const QString& password)
{
    // An empty password is refused before any statement is built or any transaction opened.
    if (password.isEmpty())
        throw std::invalid_argument("empty password");
    const sql::Statement s{QStringLiteral("UPDATE Uzytkownicy SET Haslo = ? WHERE Id = ?"),
                           {sql::Value{Passwords::hash(password), sql::ValueKind::Text, true}, idValue(id)}};
    log(s);
    fb::Attachment& db = m_database();
    fb::Transaction tr(db);
    fb::Statement st(db, tr, s.sql);
    prepare(st, s);
    const qint64 rows = st.execute();
    tr.commit();
    return rows > 0;
}

std::optional<QHash<QString, QString>> UserStore::permissionRow(int id)
{
    QStringList columns;
    // Column names come only from flagColumns. They are spliced into the SQL and reused as the
    // hash keys, in the same order as the select list.
    for (const FlagColumn& c : flagColumns())
        columns << QString::fromLatin1(c.column);
    const sql::Statement s{
        QStringLiteral("SELECT %1 FROM Uzytkownicy WHERE Id = ?").arg(columns.join(QStringLiteral(", "))),
        {idValue(id)}};
    std::optional<QHash<QString, QString>> row;
    readRows(s, [&](fb::Statement& st) {
        // When no row is found, the result stays nullopt. Otherwise emplace creates the hash
        // before the columns are inserted, with values trimmed.
        if (!st.fetch())
            return;
        row.emplace();
        for (int i = 0; i < columns.size(); ++i)
            row->insert(columns.at(i), st.value(i).toString().trimmed());
    });
    return row;
}

ModuleStates UserStore::moduleStates(int userId)
{
    const sql::Statement s{QStringLiteral("SELECT IndModul, Stan FROM Uprawnienia WHERE IndUzytkownik = ?"),
                           {idValue(userId)}};
    ModuleStates states;
    readRows(s, [&](fb::Statement& st) {
        while (st.fetch())
            if (!states.contains(st.value(0).toInt())) // the first row of a module counts, as a locate finds it
                states.insert(st.value(0).toInt(), st.value(1).toInt());
    });
    return states;
}

void UserStore::applyPermissions(Permissions& permissions, int userId)
{
    // The order is name first, then the flag row (nullopt for an unknown user), then the module
    // states. Each read is a separate transaction.
    permissions.setUser(userId, fullName(userId));
    permissions.apply(permissionRow(userId));
    permissions.setModuleStates(moduleStates(userId));
}

} // namespace valdrin::data
