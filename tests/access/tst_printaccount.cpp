/*
 * Checks the restricted print account of a database: PrintAccount::attach opens a second
 * connection as a dedicated user whose grants let it read the register tables and nothing else.
 * The embedded case uses a schema database and relies on the engine taking the user name without a
 * password; the server case needs a Firebird server, makes a fresh database, and follows the
 * generated password kept in KontoWydrukow through reuse and renewal. The scalar and exec helpers
 * run each statement in its own transaction and commit it, so a later read on another connection
 * sees the change.
 */
#include "access/printaccount.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "schema/printaccess.h"
#include "schema/schemacreate.h"
#include "support/schemadb.h"
#include "support/testenv.h"

#include <QtTest>

using namespace valdrin;

namespace {

QVariant scalar(fb::Attachment& db, const QString& sql)
{
    fb::Transaction tr(db);
    const QVariant v = fb::scalar(db, tr, sql);
    tr.commit();
    return v;
}

void exec(fb::Attachment& db, const QString& sql)
{
    fb::Transaction tr(db);
    fb::executeImmediate(db, tr, sql);
    tr.commit();
}

// What the print connection may do: read the register, nothing else.
void checkReadsOnlyTheRegister(fb::Attachment& print)
{
    QCOMPARE(scalar(print, QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id = 1")).toString(),
             QStringLiteral("Łęcka"));
    QCOMPARE(scalar(print, QStringLiteral("SELECT COUNT(*) FROM Certyfikaty")).toInt(), 0);
    // Each of these must fail with an access error, and PrintAccount::refusal must turn that error
    // into a non-empty message; the GEN_ID call would advance the generator by a million if it
    // were allowed.
    for (const char* sql :
         {"SELECT COUNT(*) FROM Uzytkownicy", "SELECT COUNT(*) FROM Uprawnienia", "SELECT COUNT(*) FROM Wartosci",
          "SELECT COUNT(*) FROM KontoWydrukow", "SELECT GEN_ID(GEN_OSOBY, 1000000) FROM RDB$DATABASE"}) {
        bool denied = false;
        try {
            scalar(print, QString::fromLatin1(sql));
        } catch (const fb::Error& e) {
            denied = e.accessDenied();
            QVERIFY2(!data::PrintAccount::refusal(e).isEmpty(), qPrintable(e.message()));
        }
        // A statement that succeeds, or fails for another reason, leaves denied false, so the
        // check fails for it.
        QVERIFY2(denied, sql);
    }
    bool denied = false;
    try {
        exec(print, QStringLiteral("UPDATE Osoby SET Nazwisko = 'X' WHERE Id = 1"));
    } catch (const fb::Error& e) {
        denied = e.accessDenied();
    }
    QVERIFY(denied);
}

} // namespace

class TestPrintAccount : public QObject {
    Q_OBJECT

private slots:
    // The embedded engine takes the account's name on trust and applies its grants.
    void embedded()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        exec(db.attachment(), QStringLiteral("INSERT INTO Osoby (Id, Nazwisko) VALUES (1, 'Łęcka')"));
        exec(db.attachment(), QStringLiteral("INSERT INTO Uzytkownicy (Id, Login, Haslo) VALUES (1, 'szef', 'x')"));
        const QString login = scalar(db.attachment(), QStringLiteral("SELECT Login FROM KontoWydrukow")).toString();
        QVERIFY(login.startsWith(QLatin1String("VALDRIN_WYDRUKI_")));
        std::unique_ptr<fb::Attachment> print = data::PrintAccount::attach(db.attachment());
        // Both sides are trimmed before comparing, so padding in either value does not matter.
        QCOMPARE(scalar(*print, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).toString().trimmed(),
                 login.trimmed());
        checkReadsOnlyTheRegister(*print);
        // Read on the main connection: the generator is still at 0, so the refused GEN_ID call
        // advanced nothing.
        QCOMPARE(scalar(db.attachment(), QStringLiteral("SELECT GEN_ID(GEN_OSOBY, 0) FROM RDB$DATABASE")).toInt(), 0);
        // No password is kept for the embedded engine, and ensuring again changes nothing.
        QVERIFY(scalar(db.attachment(), QStringLiteral("SELECT Haslo FROM KontoWydrukow")).isNull());
        QCOMPARE(schema::printaccess::ensure(db.attachment()), login.trimmed());
        QCOMPARE(scalar(db.attachment(), QStringLiteral("SELECT COUNT(*) FROM KontoWydrukow")).toInt(), 1);
    }

    // A database that predates the account (dropped here) gets it when first needed.
    void olderDatabaseGetsTheAccount()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        // Dropping the table makes the database look as if made before the account existed; attach
        // must recreate what it needs.
        exec(db.attachment(), QStringLiteral("DROP TABLE KontoWydrukow"));
        exec(db.attachment(), QStringLiteral("INSERT INTO Osoby (Id, Nazwisko) VALUES (1, 'Łęcka')"));
        std::unique_ptr<fb::Attachment> print = data::PrintAccount::attach(db.attachment());
        checkReadsOnlyTheRegister(*print);
    }

    // On a server the program makes the user with a generated password at the first connection that
    // needs it, keeps it where the print user cannot read it, and makes a new one when it is lost.
    void server()
    {
        const test::ServerConfig server = test::serverConfig();
        if (!server.available()) {
            if (test::serverRequired())
                QFAIL("Firebird server required");
            QSKIP("no Firebird server");
        }
        fb::ConnectionParams p;
        p.database = server.host + QStringLiteral(":") + server.directory + QStringLiteral("/printaccount.fdb");
        p.user = server.user;
        p.password = server.password;
        try {
            // A database left by an earlier run is removed first; failing to attach or drop, as
            // when none exists, is ignored.
            fb::Attachment::attach(p)->dropDatabase();
        } catch (const fb::Error&) {
        }
        std::unique_ptr<fb::Attachment> main = schema::createDatabase(p);
        const QString login = scalar(*main, QStringLiteral("SELECT Login FROM KontoWydrukow")).toString().trimmed();
        // The server user outlives the database, so it is dropped on its own, ignoring failure
        // when it does not exist.
        const auto dropUser = [&] {
            try {
                exec(*main, QStringLiteral("DROP USER %1").arg(login));
            } catch (const fb::Error&) {
            }
        };
        exec(*main, QStringLiteral("INSERT INTO Osoby (Id, Nazwisko) VALUES (1, 'Łęcka')"));
        {
            std::unique_ptr<fb::Attachment> print = data::PrintAccount::attach(*main);
            QCOMPARE(print->params().user, login);
            checkReadsOnlyTheRegister(*print);
            // After a failed check the user and the database are removed before returning, so a
            // later run starts from nothing.
            if (QTest::currentTestFailed()) {
                print.reset();
                dropUser();
                main->dropDatabase();
                return;
            }
        }
        const QString password = scalar(*main, QStringLiteral("SELECT Haslo FROM KontoWydrukow")).toString();
        QVERIFY(password.size() >= 20);
        // Another workstation finds the same account and password.
        data::PrintAccount::attach(*main)->detach();
        QCOMPARE(scalar(*main, QStringLiteral("SELECT Haslo FROM KontoWydrukow")).toString(), password);
        // A stored password the server no longer takes is replaced.
        exec(*main, QStringLiteral("UPDATE KontoWydrukow SET Haslo = 'nieaktualne'"));
        {
            std::unique_ptr<fb::Attachment> print = data::PrintAccount::attach(*main);
            QCOMPARE(scalar(*print, QStringLiteral("SELECT COUNT(*) FROM Osoby")).toInt(), 1);
        }
        const QString renewed = scalar(*main, QStringLiteral("SELECT Haslo FROM KontoWydrukow")).toString();
        QVERIFY(renewed != password && renewed != QLatin1String("nieaktualne"));
        dropUser();
        main->dropDatabase();
    }
};

QTEST_MAIN(TestPrintAccount)
#include "tst_printaccount.moc"
