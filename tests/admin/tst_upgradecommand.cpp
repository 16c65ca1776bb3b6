// The upgrade from the command line, run as an administrator runs it: the cause of a failure on
// standard error and in the "-log" file, an archive of its own for every run, and the structure
// brought to the current version.
#include "access/passwords.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "schema/schema.h"
#include "schema/schemacreate.h"
#include "schema/schemaupgrade.h"
#include "support/dbquery.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace valdrin;
using valdrin::test::exec;
using valdrin::test::value;

// Runs the built program binary as a separate process with --upgrade against temporary databases,
// then checks its exit code, its output, the log file, the archives and the stored schema version.
class TestUpgradeCommand : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 when the process does not finish within the time allowed.
        int code = -1;
        QString out;
        QString err;
    };

    // Shared by both tests: the log file, the Archiwum folder and the config directory of every
    // run end up here.
    QTemporaryDir m_home;

    // The password "tajne" in the environment matches the hash stored for "admin" by
    // makeOldRegister. Home and XDG config point into the temporary directory. If the run does not
    // finish within 180000 ms, the Run comes back with code -1 and empty output.
    Run run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VALDRIN_PASSWORD"), QStringLiteral("tajne"));
        env.insert(QStringLiteral("VALDRIN_HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VALDRIN_BINARY_DIR "/bin/Valdrin"), args);
        Run r;
        if (!p.waitForFinished(180000))
            return r;
        r.code = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // A version-9 register with its administrator.
    static void makeOldRegister(fb::Attachment& att)
    {
        // Builds the schema as it was at version 9, then adds the administrator and one stored
        // value that the upgrade must keep.
        schema::createSchemaAt(att, 9);
        exec(att,
             QStringLiteral("INSERT INTO Uzytkownicy (Id, Login, Nazwa, Haslo, Administrator) VALUES (?, ?, ?, ?, ?)"),
             {1, QStringLiteral("admin"), QStringLiteral("Administrator"), Passwords::hash(QStringLiteral("tajne")),
              QStringLiteral("T")});
        exec(att, QStringLiteral("INSERT INTO Wartosci (Klucz, IndUzytkownik, IndTypKlucza, Wartosc0) VALUES "
                                 "('Adres1', -2, 0, 'ul. Długa 1')"));
    }

    // Archive files in the home's Archiwum folder whose names match the pattern for the given
    // version.
    QStringList archives(int version) const
    {
        return QDir(m_home.filePath(QStringLiteral("Archiwum")))
            .entryList({QStringLiteral("Archiwum bazy w wersji %1 (*).gbk").arg(version)}, QDir::Files);
    }

private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void failureNamesItsCauseAndEveryRunKeepsItsArchive()
    {
        test::TempDatabase db(QStringLiteral("stara.fdb"));
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        makeOldRegister(db.attachment());
        // The installation's own rule refuses what the last step does to the shared values.
        exec(db.attachment(), QStringLiteral("CREATE EXCEPTION E_ZAKAZ 'Zmiany ustawien zablokowane przez parafie'"));
        exec(db.attachment(), QStringLiteral("CREATE TRIGGER T_ZAKAZ FOR Wartosci BEFORE UPDATE AS BEGIN "
                                             "EXCEPTION E_ZAKAZ; END"));
        // The test's own attachment is closed before the program runs on the same file.
        db.attachment().detach();
        const QStringList args = {QStringLiteral("--upgrade"), QStringLiteral("--db"),  db.path(),
                                  QStringLiteral("--user"),    QStringLiteral("admin"), QStringLiteral("-log")};

        Run r = run(args);
        QCOMPARE(r.code, 1);
        // Standard error names the target version that failed and, after "Przyczyna: ", the
        // exception text from the trigger.
        QVERIFY2(r.err.contains(QStringLiteral("Nie powiodła się aktualizacja do wersji 2.11.1")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Przyczyna: ")) &&
                     r.err.contains(QStringLiteral("Zmiany ustawien zablokowane przez parafie")),
                 qPrintable(r.err));
        // The run is in the program's log file, cause included.
        QFile log(m_home.filePath(QStringLiteral("Valdrin.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        // "-log" writes the command line and the cause into Valdrin.log in the home.
        QVERIFY(logged.contains(QStringLiteral("--upgrade")));
        QVERIFY(logged.contains(QStringLiteral("Zmiany ustawien zablokowane przez parafie")));
        log.close();

        // A second try at once gets an archive of its own.
        r = run(args);
        QCOMPARE(r.code, 1);
        // Both failed runs made a version-9 archive, and the names differ, so there are two files.
        QCOMPARE(archives(9).size(), 2);

        auto att = fb::Attachment::attach(db.params());
        // After the failures the database still reports version 9.
        QCOMPARE(schema::SchemaUpgrade::storedVersion(*att), 9);
        att->detach();
    }

    void oldRegisterIsBroughtToTheCurrentVersion()
    {
        test::TempDatabase db(QStringLiteral("druga.fdb"));
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        makeOldRegister(db.attachment());
        db.attachment().detach();
        const Run r = run({QStringLiteral("--upgrade"), QStringLiteral("--db"), db.path(), QStringLiteral("--user"),
                           QStringLiteral("admin")});
        // Standard error is printed if the exit code is not 0.
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("Struktura bazy danych jest aktualna.")));
        auto att = fb::Attachment::attach(db.params());
        QCOMPARE(schema::SchemaUpgrade::storedVersion(*att), schema::currentVersion());
        // The value stored before the upgrade survives it unchanged.
        QCOMPARE(value(*att, QStringLiteral("SELECT Wartosc0 FROM Wartosci WHERE Klucz = 'Adres1'")).toString(),
                 QStringLiteral("ul. Długa 1"));
        att->detach();
    }
};

QTEST_GUILESS_MAIN(TestUpgradeCommand)
#include "tst_upgradecommand.moc"
