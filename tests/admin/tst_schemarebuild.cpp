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

    WindowWatch()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<admin::TPrzenoszenie*>(w);
                if (!window || !window->isVisible())
                    continue;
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
        QVERIFY(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("Tabela NOTATKI starej bazy nie została przeniesiona do nowej bazy "
                                             "(wierszy: 1)")));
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
        QTest::addColumn<QString>("fault");
        QTest::newRow("another attachment") << QStringLiteral("attached");
        QTest::newRow("old column the new table lacks") << QStringLiteral("column");
    }

    void refusalsAndFailuresLeaveTheOldDatabase()
    {
        QFETCH(QString, fault);
        std::unique_ptr<fb::Attachment> other = m_db->attachAgain();
        if (fault == QLatin1String("column")) {
            exec(*other, QStringLiteral("ALTER TABLE Osoby ADD Dodatkowa VARCHAR(10)"));
            exec(*other, QStringLiteral("UPDATE Osoby SET Dodatkowa = 'x'"));
            other->detach();
            other.reset();
        }
        QVERIFY_THROWS_EXCEPTION(shell::StartupAborted, dane().connect(true));
        const QString expected = fault == QLatin1String("attached")
                                     ? admin::ArchiveText::otherUsers.arg(1)
                                     : admin::UpgradeText::failed.arg(schema::SchemaUpgrade::programVersionOfStep(7));
        QCOMPARE(m_msgs->shown().last().text, expected);
        QVERIFY(m_msgs->shown().last().kind == Msg::Kind::Error);
        QCOMPARE(folderFiles(), QStringList{QStringLiteral("KV_VALDRIN_2.GDB")});
        if (other)
            other->detach();
        auto att = fb::Attachment::attach(m_db->params());
        QCOMPARE(schema::SchemaUpgrade::storedVersion(*att), 7);
        QCOMPARE(value(*att, QStringLiteral("SELECT ObluczynySzafarz FROM Osoby WHERE Id = 5")).toString(), kPolish);
        att->detach();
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
