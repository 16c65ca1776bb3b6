/*
 * Opens the connection that print-form SQL runs on. It uses the same database and character set as
 * the main connection, under the user name that schema::printaccess::ensure returns. An embedded
 * database is attached by that name alone. On a server, the password is first read from the
 * account table and tried. If it is empty or the server rejects the login, a fresh password is set
 * on the server user with CREATE or ALTER USER, written back to the table, and used for the
 * attach. refusal turns an access-denied engine error into a Polish message naming the refused
 * object.
 */
#include "access/printaccount.h"

#include "schema/printaccess.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/programlog.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace valdrin::data {
namespace {

QString newPassword()
{
    // The set holds letters and digits only and leaves out I, O, l, 0 and 1. That is what lets the
    // result be placed inside DDL quotes without escaping.
    static const char chars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < 24; ++i)
        out += QLatin1Char(chars[QRandomGenerator::system()->bounded(int(sizeof chars - 1))]);
    return out;
}

QString storedPassword(fb::Attachment& main, const QString& user)
{
    // This reads in a read-only transaction of its own. A missing row or a NULL Haslo comes back
    // as an empty string, which attach treats as no password yet.
    fb::Transaction tr(main, {.readOnly = true});
    tr.start();
    const QVariant v = fb::scalar(
        main, tr, QStringLiteral("SELECT Haslo FROM %1 WHERE Login = ?").arg(schema::printaccess::AccountTable),
        {user});
    tr.commit();
    return v.toString();
}

// The server user with a fresh password, stored for every workstation. DDL takes no parameters: the
// name was checked and the password is made of letters and digits only.
QString makeServerUser(fb::Attachment& main, const QString& user)
{
    const QString password = newPassword();
    const auto run = [&](const QString& verb) {
        // Only a copy with the password masked is logged. The real statement below carries it,
        // because DDL cannot bind parameters.
        ProgramLog::add(QStringLiteral("%1 USER %2 PASSWORD '***'").arg(verb, user));
        fb::Transaction tr(main);
        tr.start();
        fb::executeImmediate(main, tr, QStringLiteral("%1 USER %2 PASSWORD '%3'").arg(verb, user, password));
        tr.commit();
    };
    try {
        try {
            // Any fb::Error from CREATE leads to an ALTER of the same user. Only when that fails
            // as well does the outer handler report it.
            run(QStringLiteral("CREATE"));
        } catch (const fb::Error&) {
            run(QStringLiteral("ALTER")); // already there (a restored database, a lost password)
        }
    } catch (const fb::Error& e) {
        // The message is replaced, but the engine's SQL code, GDS codes and SQLSTATE are passed on
        // unchanged.
        throw fb::Error(QStringLiteral("Nie można utworzyć konta wydruków %1 na serwerze bazy danych. Program musi "
                                       "łączyć się z bazą jako administrator serwera (SYSDBA).\n%2")
                            .arg(user, e.message()),
                        e.sqlCode(), e.gdsCodes(), e.sqlState());
    }
    // The table is updated only after the server accepted the password, in a separate transaction,
    // so the stored value is one the server knows.
    fb::Transaction tr(main);
    tr.start();
    fb::Statement st(main, tr,
                     QStringLiteral("UPDATE %1 SET Haslo = ? WHERE Login = ?").arg(schema::printaccess::AccountTable));
    st.setParams({password, user});
    st.execute();
    tr.commit();
    ProgramLog::add(QStringLiteral("Utworzono konto wydruków %1 na serwerze").arg(user));
    return password;
}

} // namespace

bool PrintAccount::isEmbedded(const QString& database)
{
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    // Examples: "C:\db\x.fdb" has its colon at 1 and "x.fdb" has none, so both are embedded.
    // "srv:/db/x.fdb" has its colon at 3 and "localhost:C:\x.fdb" at 9, so both go to a server.
    return colon < 0 || colon == 1;
}

std::unique_ptr<fb::Attachment> PrintAccount::attach(fb::Attachment& main)
{
    // ensure runs through the main connection and hands back the print user's name, creating the
    // account when needed.
    const QString user = schema::printaccess::ensure(main);
    fb::ConnectionParams params;
    params.database = main.params().database;
    params.charset = main.params().charset;
    params.user = user;
    if (isEmbedded(params.database))
        return fb::Attachment::attach(params);
    params.password = storedPassword(main, user);
    // An empty stored password skips the attempt and goes straight to making a new one.
    if (!params.password.isEmpty()) {
        try {
            return fb::Attachment::attach(params);
        } catch (const fb::Error& e) {
            // Only a rejected login earns a new password; any other connection error propagates
            // unchanged.
            if (!e.loginRejected())
                throw;
            ProgramLog::add(QStringLiteral("Konto wydruków %1 odrzucone przez serwer; nowe hasło").arg(user));
        }
    }
    params.password = makeServerUser(main, user);
    // An error on this last attempt is not caught here and reaches the caller.
    return fb::Attachment::attach(params);
}

QString PrintAccount::refusal(const fb::Error& error)
{
    // Any error that is not an access denial yields an empty string, which tells the caller to
    // show the engine's own message.
    if (!error.accessDenied())
        return {};
    // Example: "no permission for USAGE access to GENERATOR GEN_X" gives kind "GENERATOR" and name
    // "GEN_X", so the object reads "generatora GEN_X". Names may contain $, and a message that
    // does not match keeps the generic wording.
    static const QRegularExpression what(QStringLiteral("no permission for (\\w+) access to (\\w+) ([\\w$]+)"));
    const QRegularExpressionMatch m = what.match(error.message());
    QString object = QStringLiteral("tych danych");
    if (m.hasMatch()) {
        // Upper-casing lets a lower-case kind in the message still match the comparisons below.
        const QString kind = m.captured(2).toUpper();
        const QString name = m.captured(3);
        if (kind == QLatin1String("TABLE"))
            object = QStringLiteral("tabeli %1").arg(name);
        else if (kind == QLatin1String("VIEW"))
            object = QStringLiteral("widoku %1").arg(name);
        else if (kind == QLatin1String("GENERATOR") || kind == QLatin1String("SEQUENCE"))
            object = QStringLiteral("generatora %1").arg(name);
        else if (kind == QLatin1String("PROCEDURE"))
            object = QStringLiteral("procedury %1").arg(name);
        else if (kind == QLatin1String("FUNCTION"))
            object = QStringLiteral("funkcji %1").arg(name);
        else
            object = QStringLiteral("obiektu %1").arg(name);
    }
    return QStringLiteral("Formularz wydruku nie ma dostępu do %1. Zapytania formularzy mogą tylko odczytywać "
                          "dane kartotek.")
        .arg(object);
}

} // namespace valdrin::data
