/*
 * Tests ServiceManager on an embedded temporary database: backup and restore, replacement of an
 * existing file, failure messages, stopping a run from its output handler, validation under
 * several option sets, statistics, switching to read-only, shadow activation and service names.
 * initTestCase creates one shared database with 50 rows in OSOBY and a sequence at 50, and keeps
 * the rows as text in original, which later slots compare against. The validation slot detaches
 * the shared attachment on every row, and later slots reach the database through new attachments
 * or service calls. readOnlyMode switches the shared database to read-only and back, so a failure
 * between the two switches leaves later slots with a read-only database.
 */
#include "fb/attachment.h"
#include "fb/error.h"
#include "fb/services.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/tempdb.h"

#include <QtTest>

using namespace valdrin;
using namespace valdrin::fb;

namespace {

// Holds every Polish letter in both cases, so each text column and blob goes through the
// character-set conversion.
const QString Polish = QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ");

// The rows of the sample table, as text, in key order.
QStringList rows(Attachment& att)
{
    // Rows are joined as "ID|TXT|DATAUR|OPIS"; a NULL and an empty value both leave nothing
    // between the bars.
    Transaction tr(att, {.readOnly = true});
    Statement s(att, tr, QStringLiteral("SELECT ID, TXT, DATAUR, OPIS FROM OSOBY ORDER BY ID"));
    s.open();
    QStringList out;
    while (s.fetch())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(s.value(0).toString(), s.value(1).toString(), s.value(2).toString(), s.value(3).toString());
    return out;
}

} // namespace

// Registers RepairOptions so the data function can put it in a column and QFETCH can take it out.
Q_DECLARE_METATYPE(valdrin::fb::RepairOptions)

class TestServices : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase and dropped in cleanupTestCase, not when the test object is built.
    std::unique_ptr<test::TempDatabase> db;
    QStringList original;

    // A new manager for each call, built from the shared database's connection settings.
    ServiceManager services() { return ServiceManager(db->params()); }

private slots:
    void initTestCase()
    {
        db = std::make_unique<test::TempDatabase>();
        QVERIFY2(db->isValid(), qPrintable(db->errorString()));
        Attachment& att = db->attachment();
        Transaction tr(att);
        executeImmediate(
            att, tr,
            QStringLiteral(
                "CREATE TABLE OSOBY (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(60), DATAUR CHAR(8), OPIS BLOB SUB_TYPE TEXT)"));
        executeImmediate(att, tr, QStringLiteral("CREATE SEQUENCE GEN_OSOBY"));
        tr.commit();
        Statement insert(att, tr, QStringLiteral("INSERT INTO OSOBY VALUES (?, ?, ?, ?)"));
        for (int i = 1; i <= 50; ++i) {
            // For i = 23 the row holds "… 23", DATAUR "1950  3" padded to eight characters, and
            // OPIS 230 copies of the 27-character sample; row 50 gets 500 copies, 13500
            // characters.
            insert.setParams({i, QStringLiteral("%1 %2").arg(Polish).arg(i), QStringLiteral("1950  %1").arg(i % 10),
                              Polish.repeated(i * 10)});
            insert.execute();
        }
        // Advances the sequence by 50 in one step, so backupThenRestoreGivesTheSameRows can expect
        // 50 after a restore.
        nextValue(att, tr, QStringLiteral("GEN_OSOBY"), 50);
        tr.commit();
        original = rows(att);
        QCOMPARE(original.size(), 50);
    }

    void cleanupTestCase() { db.reset(); }

    void backupThenRestoreGivesTheSameRows()
    {
        // An archive name with spaces and a non-ASCII letter, in the database's own folder.
        const QString archive = db->folder() + QStringLiteral("/Archiwum bezpieczeństwa 1.gbk");
        QStringList lines;
        QVERIFY(services().backup(db->path(), archive, {}, [&](const QString& line) {
            lines << line;
            return true;
        }));
        QVERIFY(QFileInfo(archive).size() > 0);
        // More than ten verbose lines are expected; on failure all of them are printed.
        QVERIFY2(lines.size() > 10, qPrintable(lines.join('\n')));
        QVERIFY(lines.join('\n').contains(QLatin1String("OSOBY")));

        ConnectionParams copy = db->params();
        copy.database = db->folder() + QStringLiteral("/przywrócona.fdb");
        lines.clear();
        QVERIFY(services().restore(archive, copy.database, {}, [&](const QString& line) {
            lines << line;
            return true;
        }));
        QVERIFY(!lines.isEmpty());
        auto restored = Attachment::attach(copy);
        QCOMPARE(rows(*restored), original);
        Transaction tr(*restored);
        // The sequence value and the database's WIN1250 default character set must both survive
        // the round trip.
        QCOMPARE(currentValue(*restored, tr, QStringLiteral("GEN_OSOBY")), 50);
        QCOMPARE(
            scalar(*restored, tr, QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")).toString(),
            QStringLiteral("WIN1250"));
        tr.commit();
        // The restored copy is dropped so it takes no space in the shared folder.
        restored->dropDatabase();
    }

    void restoreReplacesOnlyWhenAsked()
    {
        const QString archive = db->folder() + QStringLiteral("/replace.gbk");
        QVERIFY(services().backup(db->path(), archive, {.verbose = false}));
        ConnectionParams target = db->params();
        target.database = db->folder() + QStringLiteral("/target.fdb");
        {
            // The target already exists and holds a different table.
            auto other = Attachment::createDatabase(target);
            Transaction tr(*other);
            executeImmediate(*other, tr, QStringLiteral("CREATE TABLE INNA (A INTEGER)"));
            tr.commit();
        }
        // Without replace, restoring over an existing file throws; with replace it succeeds, and
        // the old table INNA must be gone.
        QVERIFY_THROWS_EXCEPTION(Error, services().restore(archive, target.database, {.verbose = false}));
        QVERIFY(services().restore(archive, target.database, {.verbose = false, .replace = true, .useAllSpace = true}));
        auto restored = Attachment::attach(target);
        QCOMPARE(rows(*restored), original);
        Transaction tr(*restored);
        QCOMPARE(
            scalar(*restored, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'INNA'"))
                .toInt(),
            0);
    }

    void failuresCarryTheServiceMessage()
    {
        try {
            // The expected Error carries the service's message, which names the archive file.
            services().backup(db->path(), QStringLiteral("/nonexistent-folder/x.gbk"), {.verbose = false});
            QFAIL("backup into a missing folder succeeded");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QLatin1String("x.gbk")), qPrintable(e.message()));
        }
        // Restoring from a missing archive throws as well.
        QVERIFY_THROWS_EXCEPTION(Error, services().restore(db->folder() + QStringLiteral("/brak.gbk"),
                                                           db->folder() + QStringLiteral("/nic.fdb")));
    }

    void outputHandlerCanStopARun()
    {
        int seen = 0;
        const bool completed = services().backup(db->path(), db->folder() + QStringLiteral("/stopped.gbk"), {},
                                                 [&](const QString&) { return ++seen < 3; });
        QVERIFY(!completed);
        QCOMPARE(seen, 3);
        // The manager is usable afterwards.
        QVERIFY(services().backup(db->path(), db->folder() + QStringLiteral("/after.gbk"), {.verbose = false}));
    }

    void validationOfAGoodDatabaseReportsNoErrors_data()
    {
        QTest::addColumn<RepairOptions>("options");
        QTest::newRow("validate") << RepairOptions{};
        QTest::newRow("full") << RepairOptions{.full = true};
        // Runs only the database check, with validation itself switched off.
        QTest::newRow("check only") << RepairOptions{.validate = false, .checkDatabase = true};
        // Sets every flag at once, including mend and sweep.
        QTest::newRow("everything") << RepairOptions{.validate = true,
                                                     .full = true,
                                                     .mend = true,
                                                     .ignoreChecksums = true,
                                                     .sweep = true,
                                                     .killShadows = true,
                                                     .checkDatabase = true,
                                                     .listLimbo = true};
    }

    void validationOfAGoodDatabaseReportsNoErrors()
    {
        QFETCH(RepairOptions, options);
        // Validation needs the database for itself.
        db->attachment().detach();
        QStringList lines;
        const RepairResult result = services().repair(db->path(), options, [&](const QString& l) {
            lines << l;
            return true;
        });
        QVERIFY(result.completed);
        // A sound database lists no limbo transactions, and no output line may contain "error" in
        // any case.
        QVERIFY(result.limboTransactions.isEmpty());
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1String("error"), Qt::CaseInsensitive), qPrintable(line));
        auto again = db->attachAgain();
        // No option set, mend and sweep included, may change the stored rows.
        QCOMPARE(rows(*again), original);
    }

    void statistics()
    {
        QStringList lines;
        // Header-only statistics must contain the header section; the full run must also name the
        // table.
        QVERIFY(services().statistics(db->path(), {.headerOnly = true}, [&](const QString& l) {
            lines << l;
            return true;
        }));
        const QString text = lines.join('\n');
        QVERIFY2(text.contains(QLatin1String("Database header page information")), qPrintable(text));
        lines.clear();
        QVERIFY(services().statistics(db->path(), {}, [&](const QString& l) {
            lines << l;
            return true;
        }));
        QVERIFY(lines.join('\n').contains(QLatin1String("OSOBY")));
    }

    void readOnlyMode()
    {
        ConnectionParams p = db->params();
        // The inner scope closes its attachment before the database is switched back to writable.
        services().setReadOnly(p.database, true);
        {
            auto att = Attachment::attach(p);
            Transaction tr(*att);
            QVERIFY_THROWS_EXCEPTION(Error, executeImmediate(*att, tr, QStringLiteral("DELETE FROM OSOBY")));
        }
        // Back to writable: an update succeeds and is rolled back, so the shared rows stay as they
        // were.
        services().setReadOnly(p.database, false);
        auto att = Attachment::attach(p);
        Transaction tr(*att);
        executeImmediate(*att, tr, QStringLiteral("UPDATE OSOBY SET TXT = TXT WHERE ID = 1"));
        tr.rollback();
    }

    // A shadow is a live copy; activating it turns it into a database of its own.
    void shadowActivation()
    {
        // A separate database with a non-ASCII file name, so the shared one keeps no shadow.
        test::TempDatabase source(QStringLiteral("cień.fdb"));
        QVERIFY2(source.isValid(), qPrintable(source.errorString()));
        // A shadow path with spaces and parentheses, placed into the SQL text between apostrophes.
        const QString shadow = source.folder() + QStringLiteral("/Shadow (2024-05-01).shd");
        Transaction tr(source.attachment());
        executeImmediate(source.attachment(), tr, QStringLiteral("CREATE TABLE T (TXT VARCHAR(20))"));
        executeImmediate(source.attachment(), tr, QStringLiteral("CREATE SHADOW 1 AUTO '%1'").arg(shadow));
        tr.commit();
        executeImmediate(source.attachment(), tr, QStringLiteral("INSERT INTO T VALUES ('żółw')"));
        tr.commit();
        // Detached before activation; the row inserted after the shadow was created must then be
        // readable from the shadow file as a database of its own.
        source.attachment().detach();
        QVERIFY(QFileInfo::exists(shadow));

        ServiceManager(source.params()).activateShadow(shadow);
        ConnectionParams p = source.params();
        p.database = shadow;
        auto att = Attachment::attach(p);
        Transaction check(*att);
        QCOMPARE(scalar(*att, check, QStringLiteral("SELECT TXT FROM T")).toString(), QStringLiteral("żółw"));
    }

    void serverVersion()
    {
        // Expects the engine to report a 3.0 version.
        QVERIFY(services().serverVersion().contains(QLatin1String("3.0")));
        QCOMPARE(services().serviceName(), QStringLiteral("service_mgr"));
        ConnectionParams remote;
        remote.database = QStringLiteral("serwer/3051:/srv/baza.fdb");
        // A remote name keeps its host and port, "serwer/3051", in front of ":service_mgr"; a
        // local name gives the bare service name.
        QCOMPARE(ServiceManager(remote).serviceName(), QStringLiteral("serwer/3051:service_mgr"));
    }
};

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
