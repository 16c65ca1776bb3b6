// The database rebuild as the program runs it: the verifying connection of the assembled program
// finds a version-7 database, backs it up, shows the rebuild's window while the rows move into a new
// file, and goes on to the current version; refusals and failures leave the old file as it was.
#include "admin/archive.h"
#include "admin/startupupgrade.h"
#include "admin/tprzenoszenie.h"

#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "schema/schema.h"
#include "schema/schemacreate.h"
#include "schema/schemaupgrade.h"
#include "shell/commandqueue.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "support/dbquery.h"
#include "support/schemadb.h"
#include "support/tempdb.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace valdrin;

using valdrin::test::exec;
using valdrin::test::value;

namespace {

const QString kPolish = QStringLiteral("Zażółć gęślą jaźń ŻÓŁW");

// What the rebuild's window showed while it was up.
struct WindowWatch {
    QTimer timer;
    QString title;
    QString label;
    int highest = 0;
    int maximum = 0;
    bool closeButton = true;
    bool commandsWaited = true; // commands of another copy were held back while the window was up

    WindowWatch()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<admin::TPrzenoszenie*>(w);
                if (!window || !window->isVisible())
                    continue;
                commandsWaited = commandsWaited && shell::InstanceCommandQueue::busy();
                title = window->windowTitle();
                label = window->findChild<QLabel*>(QStringLiteral("Label1"))->text();
                closeButton = window->windowFlags().testFlag(Qt::WindowCloseButtonHint) ||
                              window->windowFlags().testFlag(Qt::WindowSystemMenuHint);
                auto* bar = window->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
                highest = std::max(highest, bar->value());
                maximum = bar->maximum();
            }
        });
        timer.start();
    }
};

} // namespace

class TestSchemaRebuild : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<test::TempDatabase> m_db;
    std::unique_ptr<shell::ProgramAssembly> m_program;
    std::unique_ptr<ScriptedMessages> m_msgs;

    data::TDane& dane() { return m_program->dane(); }
    QStringList folderFiles() const { return QDir(m_db->folder()).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        // The log as "-log" keeps it in a file: every line, not only the last ones.
        QVERIFY(ProgramLog::setMirrorFile(m_home.filePath(QStringLiteral("Valdrin.log"))));
    }

    // A version-7 register (with a table the schema does not know) and the program assembled over it.
    void init()
    {
        m_db = std::make_unique<test::TempDatabase>(QStringLiteral("KV_VALDRIN_2.GDB"));
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        fb::Attachment& att = m_db->attachment();
        schema::createSchemaAt(att, 7);
        exec(att, QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Adnotacje, ObluczynySzafarz) VALUES (5, ?, ?, ?)"),
             {kPolish, kPolish.repeated(300), kPolish});
        exec(att, QStringLiteral("ALTER SEQUENCE GEN_OSOBY RESTART WITH 321"));
        exec(att, QStringLiteral("CREATE TABLE Notatki (Id INTEGER, Tekst VARCHAR(40))"));
        exec(att, QStringLiteral("INSERT INTO Notatki (Id, Tekst) VALUES (1, ?)"), {kPolish});
        exec(att, QStringLiteral("CREATE VIEW WidokNotatek AS SELECT Id, Tekst FROM Notatki"));
        exec(att, QStringLiteral("CREATE PROCEDURE PoliczNotatki RETURNS (N INTEGER) AS BEGIN "
                                 "SELECT COUNT(*) FROM Notatki INTO :N; SUSPEND; END"));
        att.detach();
        m_msgs = std::make_unique<ScriptedMessages>();
        m_msgs->setDefaultAnswer(Msg::Ok);
        m_program = std::make_unique<shell::ProgramAssembly>(*m_settings);
        dane().setConnectionParams(m_db->params());
    }

    void cleanup()
    {
        m_program.reset();
        m_db.reset();
        m_msgs.reset();
        QDir(m_home.filePath(QStringLiteral("Archiwum"))).removeRecursively();
    }

    void olderDatabaseIsRebuiltThroughTheWindow()
    {
        WindowWatch watch;
        try {
            dane().connect(true);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        watch.timer.stop();
        QCOMPARE(watch.title, QStringLiteral("Przenoszenie danych do nowej bazy"));
        QCOMPARE(watch.label, QStringLiteral("Trwa proces przenoszenia danych do nowej bazy..."));
        QVERIFY(!watch.closeButton);
        QVERIFY(watch.commandsWaited);
        QVERIFY(watch.maximum > 40);
        QCOMPARE(watch.highest, watch.maximum);

        fb::Attachment& att = dane().database();
        QCOMPARE(schema::SchemaUpgrade::storedVersion(att), schema::currentVersion());
        QCOMPARE(value(att, QStringLiteral("SELECT ObloczynySzafarz FROM Osoby WHERE Id = 5")).toString(), kPolish);
        QCOMPARE(value(att, QStringLiteral("SELECT Adnotacje FROM Osoby WHERE Id = 5")).toString(),
                 kPolish.repeated(300));
        QCOMPARE(value(att, QStringLiteral("SELECT GEN_ID(GEN_OSOBY, 0) FROM RDB$DATABASE")).toLongLong(), 321);
        // The table left behind is named in the log and the closing message; its rows stay in the
        // old file, which the message names.
        QFile log(ProgramLog::mirrorFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY(logged.contains(
            QStringLiteral("Tabela NOTATKI starej bazy nie została przeniesiona do nowej bazy (wierszy: 1)")));
        // So are the old database's own view and procedure, which the new file does not have.
        QVERIFY(logged.contains(
            QStringLiteral("Widok WIDOKNOTATEK starej bazy nie istnieje w nowej bazie i nie został przeniesiony")));
        QVERIFY(logged.contains(QStringLiteral(
            "Procedura POLICZNOTATKI starej bazy nie istnieje w nowej bazie i nie została przeniesiona")));
        const QString kept = m_db->folder() + QStringLiteral("/KV_VALDRIN_2.przed-przebudowa.GDB");
        QCOMPARE(m_msgs->shown().last().text,
                 admin::UpgradeText::leftBehind.arg(QStringLiteral("NOTATKI (wierszy: 1)")) +
                     admin::UpgradeText::oldKept.arg(kept));
        QCOMPARE(folderFiles(), (QStringList{QStringLiteral("KV_VALDRIN_2.GDB"),
                                             QStringLiteral("KV_VALDRIN_2.przed-przebudowa.GDB")}));
        // The backup came first.
        QCOMPARE(QDir(admin::Archive::folder()).entryList({QStringLiteral("Archiwum bazy w wersji 7 (*).gbk")}).size(),
                 1);
        // The session works on the new file.
        dane().disconnect();
        dane().connect(true);
        QCOMPARE(schema::SchemaUpgrade::storedVersion(dane().database()), schema::currentVersion());
    }

    void refusalsAndFailuresLeaveTheOldDatabase_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("another attachment at the rebuild") << 7;
        QTest::newRow("another attachment before an in-place step") << 5;
    }

    // Nobody else may be attached to a database whose structure changes: refused before the first
    // step (and before the backup), with nothing written to the database before it.
    void refusalsAndFailuresLeaveTheOldDatabase()
    {
        QFETCH(int, version);
        if (version != 7) {
            QVERIFY(QFile::remove(m_db->path()));
            auto att = fb::Attachment::createDatabase(m_db->params());
            schema::createSchemaAt(*att, version);
            exec(*att, QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, ObluczynySzafarz) VALUES (5, ?, ?)"),
                 {kPolish, kPolish});
            att->detach();
        }
        std::unique_ptr<fb::Attachment> other = m_db->attachAgain();
        exec(*other, QStringLiteral("INSERT INTO Operacje (Id, Sesja, IndSlownik, NumerId, IndOperacja, Data) "
                                    "VALUES (1, 0, -1, 0, -1, '2020-01-01 10:00:00')"));
        const qint64 session =
            value(*other, QStringLiteral("SELECT GEN_ID(GEN_SESJA, 0) FROM RDB$DATABASE")).toLongLong();
        QVERIFY_THROWS_EXCEPTION(shell::StartupAborted, dane().connect(true));
        QCOMPARE(m_msgs->shown().last().text, admin::ArchiveText::otherUsers.arg(1));
        QVERIFY(m_msgs->shown().last().kind == Msg::Kind::Error);
        QCOMPARE(folderFiles(), QStringList{QStringLiteral("KV_VALDRIN_2.GDB")});
        QVERIFY(QDir(admin::Archive::folder()).entryList({QStringLiteral("Archiwum bazy w wersji *")}).isEmpty());
        other->detach();
        auto att = fb::Attachment::attach(m_db->params());
        QCOMPARE(schema::SchemaUpgrade::storedVersion(*att), version);
        QCOMPARE(value(*att, QStringLiteral("SELECT ObluczynySzafarz FROM Osoby WHERE Id = 5")).toString(), kPolish);
        // Read first, write after: the session number and the clean-up of the change log wait for the upgrade.
        QCOMPARE(value(*att, QStringLiteral("SELECT GEN_ID(GEN_SESJA, 0) FROM RDB$DATABASE")).toLongLong(), session);
        QCOMPARE(value(*att, QStringLiteral("SELECT COUNT(*) FROM Operacje")).toInt(), 1);
        att->detach();
    }

    // A table of the installation's own making that the new file cannot hold (an extra column)
    // never locks the database out: step 7 to 8 is made in place, the extra column stays after the
    // known ones, the log says why, and the upgrade goes on to the current version.
    void tableTheRebuildCannotCarryIsUpgradedInPlace()
    {
        {
            std::unique_ptr<fb::Attachment> att = m_db->attachAgain();
            exec(*att, QStringLiteral("ALTER TABLE Osoby ADD Dodatkowa VARCHAR(10)"));
            exec(*att, QStringLiteral("UPDATE Osoby SET Dodatkowa = 'x'"));
            att->detach();
        }
        try {
            dane().connect(true);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        fb::Attachment& att = dane().database();
        QCOMPARE(schema::SchemaUpgrade::storedVersion(att), schema::currentVersion());
        QCOMPARE(value(att, QStringLiteral("SELECT Dodatkowa FROM Osoby WHERE Id = 5")).toString(),
                 QStringLiteral("x"));
        QCOMPARE(value(att, QStringLiteral("SELECT ObloczynySzafarz FROM Osoby WHERE Id = 5")).toString(), kPolish);
        QCOMPARE(value(att, QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                           "'OSOBY' ORDER BY RDB$FIELD_POSITION DESC ROWS 1"))
                     .toString()
                     .trimmed(),
                 QStringLiteral("DODATKOWA"));
        QCOMPARE(folderFiles(), QStringList{QStringLiteral("KV_VALDRIN_2.GDB")});
        QFile log(ProgramLog::mirrorFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains(admin::UpgradeText::rebuildInPlace
                                  .arg(QStringLiteral(
                                      "Kolumna DODATKOWA tabeli OSOBY starej bazy nie istnieje w nowej bazie"))
                                  .arg(8)));
        // The next start finds nothing left to do.
        dane().disconnect();
        dane().connect(true);
        QCOMPARE(schema::SchemaUpgrade::storedVersion(dane().database()), schema::currentVersion());
    }

    // A file of an older on-disk structure: the message says how to bring the database over.
    void olderOnDiskStructureSaysHowToBringItOver()
    {
        QFile file(m_db->path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(18)); // the header page's structure version (major, with the Firebird flag)
        char ods[2] = {};
        QCOMPARE(file.read(ods, 2), qint64(2));
        QCOMPARE(int(uchar(ods[0])), 12);
        QVERIFY(file.seek(18));
        const char older = 11;
        QCOMPARE(file.write(&older, 1), qint64(1));
        file.close();
        try {
            dane().connect(true);
            QFAIL("the file was opened");
        } catch (const fb::Error& e) {
            QVERIFY2(e.message().startsWith(data::OldFileFormatText.section(QLatin1Char('%'), 0, 0)),
                     qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("gbak -b")));
            QVERIFY(e.message().contains(m_db->path()));
            QVERIFY(e.wrongOds());
        }
    }

    void serverDatabaseIsUpgradedInPlace()
    {
        const test::ServerConfig server = test::serverConfig();
        if (!server.available()) {
            if (test::serverRequired())
                QFAIL("Firebird server required");
            QSKIP("no Firebird server");
        }
        fb::ConnectionParams params;
        params.database = server.host + QLatin1Char(':') + server.directory + QStringLiteral("/rebuild_server.fdb");
        params.user = server.user;
        params.password = server.password;
        try {
            fb::Attachment::attach(params)->dropDatabase();
        } catch (const fb::Error&) {
            // not there yet
        }
        {
            auto att = fb::Attachment::createDatabase(params);
            schema::createSchemaAt(*att, 7);
            exec(*att, QStringLiteral("INSERT INTO Osoby (Id, Nazwisko) VALUES (5, ?)"), {kPolish});
            att->detach();
        }
        dane().setConnectionParams(params);
        WindowWatch watch;
        try {
            dane().connect(true);
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        watch.timer.stop();
        // No window, no file swapped on the server's disk: the step ran in place, and the log says why.
        QVERIFY(watch.title.isEmpty());
        QCOMPARE(schema::SchemaUpgrade::storedVersion(dane().database()), schema::currentVersion());
        QCOMPARE(value(dane().database(), QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id = 5")).toString(),
                 kPolish);
        QFile log(ProgramLog::mirrorFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains(admin::UpgradeText::serverNotRebuilt.arg(params.database).arg(8)));
        dane().disconnect();
        fb::Attachment::attach(params)->dropDatabase();
    }

    void windowStepsAndCancels()
    {
        admin::TPrzenoszenie window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* label = window.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
        QVERIFY(window.step(1, 3, QStringLiteral("OSOBY")));
        QCOMPARE(window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 1);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("LabelTabela"))->text(), QStringLiteral("OSOBY"));
        QVERIFY(!window.close()); // no way out but the button
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("BtnAnuluj")), Qt::LeftButton);
        QVERIFY(!window.step(2, 3, QStringLiteral("DOMYZAKONNE")));
    }
};

QTEST_MAIN(TestSchemaRebuild)
#include "tst_schemarebuild.moc"
