/*
 * Runs the connection, statement, service and cancellation layers against a configured Firebird
 * server on this machine instead of the embedded engine. initTestCase reads the server settings
 * and skips the whole class, or fails it when a server is required, and picks a random stem so
 * that concurrent runs in the shared server folder use different file names. Every slot that
 * creates a database appends its file name to made, and cleanupTestCase drops each one, ignoring
 * errors. params builds the "host:directory/stem+file" name that every slot uses.
 */
#include "fb/attachment.h"
#include "fb/error.h"
#include "fb/interrupt.h"
#include "fb/services.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/testenv.h"

#include <QTimer>
#include <QUuid>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::fb;

// The same layer against a Firebird server on this machine, database names "host:path".
class TestServer : public QObject {
    Q_OBJECT

private:
    // Filled in initTestCase; its host, directory and credentials feed every connection and the
    // expected service name.
    test::ServerConfig server;
    QString stem; // unique per run: several runs share the server's folder
    // File names without the stem, of databases that were created successfully and are dropped at
    // the end.
    QStringList made;

    ConnectionParams params(const QString& file) const
    {
        ConnectionParams p;
        // For example, host "srv", directory "/data", stem "fb-0123abcd4567-" and file "main.fdb"
        // give "srv:/data/fb-0123abcd4567-main.fdb".
        p.database = server.host + QLatin1Char(':') + server.directory + QLatin1Char('/') + stem + file;
        p.user = server.user;
        p.password = server.password;
        return p;
    }

private slots:
    void initTestCase()
    {
        server = test::serverConfig();
        if (!server.available()) {
            if (test::serverRequired())
                QFAIL("the Firebird test server is not configured");
            QSKIP("no Firebird test server");
        }
        // Id128 gives 32 hex digits without braces; the first 12 are kept, between "fb-" and a
        // trailing dash.
        stem = QStringLiteral("fb-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + QLatin1Char('-');
    }

    void cleanupTestCase()
    {
        for (const QString& file : made) {
            try {
                // Each database is attached and dropped on its own; an Error is swallowed so one
                // failed drop does not stop the others.
                Attachment::attach(params(file))->dropDatabase();
            } catch (const Error&) {
            }
        }
    }

    void createWriteReadBackup()
    {
        const QString text = QStringLiteral("Dom zakonny św. Łucji — ąćęłńóśźż");
        // 300 KiB of one repeated byte, read back in full to check the blob path both ways.
        const QByteArray picture(300 * 1024, '\xAB');
        {
            auto att = Attachment::createDatabase(params(QStringLiteral("main.fdb")));
            made << QStringLiteral("main.fdb");
            // A "host:path" name must not be taken for a local file.
            QVERIFY(!Attachment::isLocalDatabase(att->params().database));
            Transaction tr(*att);
            executeImmediate(
                *att, tr,
                QStringLiteral("CREATE TABLE DOMY (ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(80), FOTO BLOB)"));
            tr.commit();
            Statement insert(*att, tr, QStringLiteral("INSERT INTO DOMY VALUES (?, ?, ?)"));
            insert.setParams({1, text, picture});
            QCOMPARE(insert.execute(), 1);
            tr.commit();
        }

        auto reader = Attachment::attach(params(QStringLiteral("main.fdb")));
        {
            Transaction tr(*reader, {.readOnly = true});
            Statement s(*reader, tr, QStringLiteral("SELECT NAZWA, FOTO FROM DOMY WHERE ID = ?"));
            s.setParam(0, 1);
            s.open();
            QVERIFY(s.fetch());
            // Columns are looked up by lower-case name here and by position on the next line.
            QCOMPARE(s.value(QStringLiteral("nazwa")).toString(), text);
            QCOMPARE(s.value(1).toByteArray(), picture);
        }

        // The server writes the archive into its own folder and restores from it.
        ServiceManager services(reader->params());
        // The service name is built from the database name's host part.
        QCOMPARE(services.serviceName(), server.host + QStringLiteral(":service_mgr"));
        // A path on the server's file system; the space and the non-ASCII letter test how the path
        // is passed.
        const QString archive = server.directory + QLatin1Char('/') + stem + QStringLiteral("archiwum ż.gbk");
        QStringList lines;
        // The handler returning true lets the backup run to its end; the collected verbose lines
        // must name the table.
        QVERIFY(services.backup(reader->params().database, archive, {}, [&](const QString& l) {
            lines << l;
            return true;
        }));
        QVERIFY(lines.join('\n').contains(QLatin1String("DOMY")));
        // Restores with verbose output off and no handler, into a new database name.
        QVERIFY(services.restore(archive, params(QStringLiteral("copy.fdb")).database, {.verbose = false}));
        made << QStringLiteral("copy.fdb");
        // The result is not checked: the server folder may not be reachable from this process.
        QFile::remove(archive);

        auto copy = Attachment::attach(params(QStringLiteral("copy.fdb")));
        Transaction tr(*copy);
        QCOMPARE(scalar(*copy, tr, QStringLiteral("SELECT NAZWA FROM DOMY WHERE ID = 1")).toString(), text);
        QCOMPARE(scalar(*copy, tr, QStringLiteral("SELECT FOTO FROM DOMY WHERE ID = 1")).toByteArray(), picture);
    }

    void workstationsSeeCommitsAndConflictAtOnce()
    {
        auto first = Attachment::createDatabase(params(QStringLiteral("two.fdb")));
        made << QStringLiteral("two.fdb");
        auto second = Attachment::attach(params(QStringLiteral("two.fdb")));
        Transaction a(*first);
        executeImmediate(*first, a, QStringLiteral("CREATE TABLE R (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
        a.commit();
        executeImmediate(*first, a, QStringLiteral("INSERT INTO R VALUES (1, 0)"));
        // commitRetaining makes the row visible to other transactions while a stays usable for the
        // next statement.
        a.commitRetaining();
        Transaction b(*second);
        QCOMPARE(scalar(*second, b, QStringLiteral("SELECT COUNT(*) FROM R")).toInt(), 1);
        // a now holds an uncommitted change to row 1, so b's update of the same row is expected to
        // throw an Error whose lockConflict() is true.
        executeImmediate(*first, a, QStringLiteral("UPDATE R SET V = 1 WHERE ID = 1"));
        try {
            executeImmediate(*second, b, QStringLiteral("UPDATE R SET V = 2 WHERE ID = 1"));
            QFAIL("no conflict");
        } catch (const Error& e) {
            QVERIFY2(e.lockConflict(), qPrintable(e.message()));
        }
        a.commit();
        // b started before a's commit yet reads the new value, so its transaction sees other
        // transactions' later commits.
        QCOMPARE(scalar(*second, b, QStringLiteral("SELECT V FROM R WHERE ID = 1")).toInt(), 1);
    }

    // A statement the server runs for minutes is stopped from the calling thread's own event loop
    // (a timer here, the "Anuluj" button in the program); the connection then goes on working, and a
    // scope cancelled before its next call refuses it without asking the server.
    void runningStatementIsCancelled()
    {
        auto att = Attachment::createDatabase(params(QStringLiteral("cancel.fdb")));
        made << QStringLiteral("cancel.fdb");
        Transaction tr(*att, {.readOnly = true});
        {
            // The scope registers itself as this thread's current interruptible scope until it
            // ends.
            InterruptibleCalls calls(*att);
            QVERIFY(InterruptibleCalls::current() == &calls);
            int ticks = 0;
            QTimer tick;
            // Counts timer events to prove that the event loop kept running while the statement
            // blocked the thread.
            QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
            tick.start(50);
            // Cancels 300 ms after start, long before the loop below could finish.
            QTimer::singleShot(300, [&] { calls.cancel(); });
            Statement slow(*att, tr,
                           QStringLiteral("EXECUTE BLOCK RETURNS (X BIGINT) AS DECLARE I BIGINT = 0; BEGIN "
                                          "WHILE (I < 4000000000) DO I = I + 1; X = I; SUSPEND; END"));
            bool cancelled = false;
            // The cancel may land in either open or fetch, so both sit in one try block.
            try {
                slow.open();
                slow.fetch();
            } catch (const Error& e) {
                cancelled = e.cancelled();
            }
            QVERIFY(cancelled);
            QVERIFY(ticks > 0); // the thread kept processing its events meanwhile
            QVERIFY(calls.isCancelled());
            Statement next(*att, tr, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
            // Once cancelled, the scope refuses the next call on the same attachment.
            QVERIFY_THROWS_EXCEPTION(Error, next.open());
        }
        // With the scope gone nothing is current again, and the same attachment and transaction
        // run a statement normally.
        QVERIFY(InterruptibleCalls::current() == nullptr);
        QCOMPARE(scalar(*att, tr, QStringLiteral("SELECT 2 FROM RDB$DATABASE")).toInt(), 2);
        tr.rollback();
    }

    void wrongPasswordIsRefused()
    {
        ConnectionParams p = params(QStringLiteral("main.fdb"));
        p.password = QStringLiteral("złe-hasło");
        try {
            Attachment::attach(p);
            QFAIL("attached with a wrong password");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QLatin1String("password"), Qt::CaseInsensitive), qPrintable(e.message()));
            // A refused login must not be reported as a lost connection.
            QVERIFY(!e.connectionLost());
        }
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
