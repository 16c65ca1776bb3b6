/*
 * Sets up the first users of an empty database and answers the configuration wizard's checks on
 * it. createFirstUsers opens one transaction and inserts the administrator and then each named
 * user through insertUser. insertUser adds the user row, with the permission flag columns found in
 * the schema, and one rights row per module, and the transaction is committed once at the end.
 * checkSignature and userCount only read, using the transaction the caller passes and starting it
 * if needed. Every statement text is written to the program log before it runs.
 */
#include "access/firstusers.h"

#include "schema/schema.h"
#include "register/sqlgen.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "access/passwords.h"
#include "access/permissions.h"
#include "platform/programlog.h"

namespace valdrin::data::firstusers {

namespace {

// Logs the text, then returns the first value of its result through fb::scalar.
QVariant logged(fb::Attachment& db, fb::Transaction& tr, const QString& text)
{
    ProgramLog::add(text);
    return fb::scalar(db, tr, text);
}

// Binds the parameters by position (0, 1, ...), so their order must match the question marks in
// s.sql; returns what execute() reports.
qint64 run(fb::Attachment& db, fb::Transaction& tr, const sql::Statement& s)
{
    ProgramLog::add(s.logText());
    fb::Statement st(db, tr, s.sql);
    for (int i = 0; i < s.params.size(); ++i)
        st.setParam(i, s.params[i].value);
    return st.execute();
}

// The permission flags that follow `Administrator` in the table.
QStringList permissionFlags()
{
    QStringList out;
    // Flags are taken only from columns that come after "Administrator" in the schema's column
    // order, so Administrator itself and any flag before it are left out; without an
    // "Administrator" column the list is empty.
    bool after = false;
    for (const schema::ColumnDef& c : schema::table(QStringLiteral("Uzytkownicy"))->columns) {
        if (after && c.isFlag())
            out << c.name;
        if (c.name == QLatin1String("Administrator"))
            after = true;
    }
    return out;
}

int insertUser(fb::Attachment& db, fb::Transaction& tr, const QString& name, const QString& login,
               const QString& password, bool administrator)
{
    // The Id is drawn from the generator inside the same transaction, so it is known before the
    // insert and is reused for the rights rows.
    const int id = int(fb::nextValue(db, tr, QStringLiteral("GEN_UZYTKOWNICY")));
    QStringList columns{QStringLiteral("Id"),    QStringLiteral("Nazwa"),       QStringLiteral("Login"),
                        QStringLiteral("Haslo"), QStringLiteral("Zablokowany"), QStringLiteral("Administrator")};
    sql::Statement s;
    s.params << sql::Value{id, sql::ValueKind::Integer, false} << sql::Value{name, sql::ValueKind::Text, false}
             << sql::Value{login, sql::ValueKind::Text, false} << sql::Value{password, sql::ValueKind::Text, true}
             << sql::Value{QStringLiteral("F"), sql::ValueKind::Text, false}
             << sql::Value{administrator ? QStringLiteral("T") : QStringLiteral("F"), sql::ValueKind::Text, false};
    // Each permission flag column is set to "T" with one parameter per added column, which keeps
    // columns and params the same length.
    for (const QString& flag : permissionFlags()) {
        columns << flag;
        s.params << sql::Value{QStringLiteral("T"), sql::ValueKind::Text, false};
    }
    QStringList marks;
    // One placeholder per column; for example, six fixed columns and six flags give twelve "?".
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    s.sql = QStringLiteral("INSERT INTO Uzytkownicy (%1) VALUES (%2)")
                .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    run(db, tr, s);

    QList<QPair<int, int>> modules; // module, rights
    {
        const QString text = QStringLiteral("SELECT Id, Tabela FROM Moduly");
        ProgramLog::add(text);
        fb::Statement st(db, tr, text);
        st.open();
        while (st.fetch())
            modules << qMakePair(st.value(0).toInt(), initialModuleRights(st.value(1).toString().trimmed()));
    }
    for (const auto& [module, rights] : std::as_const(modules)) {
        sql::Statement u;
        u.sql = QStringLiteral("INSERT INTO Uprawnienia (Id, IndUzytkownik, IndModul, Stan) VALUES (?, ?, ?, ?)");
        // Each rights row draws its own Id from GEN_UPRAWNIENIA; with no rows in Moduly the user
        // gets no rights rows.
        u.params << sql::Value{fb::nextValue(db, tr, QStringLiteral("GEN_UPRAWNIENIA")), sql::ValueKind::Integer, false}
                 << sql::Value{id, sql::ValueKind::Integer, false} << sql::Value{module, sql::ValueKind::Integer, false}
                 << sql::Value{rights, sql::ValueKind::Integer, false};
        run(db, tr, u);
    }
    return id;
}

} // namespace

int initialModuleRights(const QString& moduleTable)
{
    // The comparison ignores case; every other module gets all seven bits, 127.
    if (moduleTable.compare(QLatin1String("Raporty"), Qt::CaseInsensitive) != 0)
        return AllModuleRights;
    int rights = AllModuleRights;
    // For "Raporty" the edit, add and delete bits (1, 2, 3) are cleared: 127 & ~2 & ~4 & ~8 = 113,
    // which leaves open, print, publish and annotations.
    for (Operation op : {Operation::Edit, Operation::Add, Operation::Delete})
        rights &= ~(1 << stanBit(op));
    return rights;
}

Signature checkSignature(fb::Attachment& database, fb::Transaction& transaction)
{
    const QString text = QStringLiteral("SELECT * FROM Setup ORDER BY Id");
    ProgramLog::add(text);
    // Started before the statement, so the caller may pass a transaction that has not yet begun.
    transaction.ensureStarted();
    fb::Statement st(database, transaction, text);
    st.open();
    QList<QPair<QString, QString>> rows;
    while (st.fetch())
        rows.append({st.value(QStringLiteral("Klucz")).toString(), st.value(QStringLiteral("Wartosc")).toString()});
    // The first "Program name" row holding this program's name decides the result, and the next
    // row in Id order must hold the generation. If that next row holds another value, or there is
    // no next row, the result is OtherVersion. A "Program name" row naming another program is
    // passed over, and with no match the result is OtherProgram.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].first == QLatin1String("Program name") && rows[i].second == schema::productName()) {
            if (i + 1 < rows.size() && rows[i + 1].second == schema::productGeneration())
                return Signature::Valdrin;
            return Signature::OtherVersion;
        }
    }
    return Signature::OtherProgram;
}

int userCount(fb::Attachment& database, fb::Transaction& transaction)
{
    transaction.ensureStarted();
    return logged(database, transaction, QStringLiteral("SELECT count(id) FROM Uzytkownicy")).toInt();
}

QString loginFromName(const QString& name)
{
    QString login;
    // Works on code points, so each non-plain character, even one outside the Basic Multilingual
    // Plane, becomes a single "_" before the cut; for example, "Łucja Maj" gives "_ucja_Maj".
    for (const char32_t c : name.toUcs4()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        login += plain ? QChar(char16_t(c)) : QLatin1Char('_');
    }
    return login.left(LoginLength);
}

QList<int> createFirstUsers(fb::Attachment& database, const QString& administratorPassword, const QStringList& names)
{
    fb::Transaction tr(database);
    tr.start();
    QList<int> ids;
    const QString administrator = QStringLiteral("Administrator");
    // The administrator is inserted first, so its Id heads the returned list; its login is the
    // same as its name.
    ids << insertUser(database, tr, administrator, administrator, Passwords::hash(administratorPassword), true);
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        // Blank or whitespace-only names are skipped, so the list can hold fewer Ids than the
        // number of names plus one.
        if (name.isEmpty())
            continue;
        // No password yet (NULL): the user chooses one at the first login.
        ids << insertUser(database, tr, name, loginFromName(name), QString(), false);
    }
    // Nothing is committed until every user row and rights row has been inserted.
    tr.commit();
    return ids;
}

} // namespace valdrin::data::firstusers
