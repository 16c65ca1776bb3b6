/*
 * Tests the program's start-up sequence against a real schema database, with the connection layer
 * replaced by a scripted session that records each connect and disconnect and fails on chosen
 * attempts. Each test writes or withholds database.inf in a fresh temporary program directory and
 * fills the sequence's hooks with lambdas that log into m_events. It then runs the sequence with
 * scripted message-box answers and checks the result, the session calls, the sequence trace, the
 * boxes shown and the files left behind. The last tests cover shutdown's handling of working.lck
 * and the global exception handler.
 */
#include "usersfixture.h"

#include "access/permissions.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/autobackup.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "platform/singleinstance.h"
#include "shell/application.h"
#include "shell/startup.h"
#include "shell/tlogo.h"
#include "support/cardfixture.h"
#include "support/schemadb.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace valdrin;
using shell::StartupSequence;

namespace {

// A session over a real database whose connections fail where the test says.
class FakeSession : public shell::StartupSession {
public:
    // Keeps the raw attachment pointer without owning it; attachment() dereferences it, so the
    // database must outlive the session.
    explicit FakeSession(fb::Attachment* db, QString name)
        : m_db(db)
        , m_name(std::move(name))
    {
    }
    // Appended in call order and compared verbatim with lists such as kFullCalls.
    QStringList calls;
    // Matched against the running count m_connects, which counts check-mode connects too, so
    // listing 2 fails only the second connect of any kind.
    QList<int> failing; // numbers of the connect calls that fail (1 = first)
    // When set, a check-mode connect that did not already fail throws StartupAborted instead of
    // marking the session connected.
    bool abortVerify = false;
    // Stays -1 until setCurrentUser is called, which the tests use to prove no user was set.
    int user = -1;

    void disconnect() override
    {
        calls << QStringLiteral("disconnect");
        m_connected = false;
    }
    // The counter is raised before the failure test so its value names this call; a listed failure
    // wins over abortVerify, and m_connected is set only when neither throws.
    void connect(bool checkMode) override
    {
        ++m_connects;
        calls << (checkMode ? QStringLiteral("connect check") : QStringLiteral("connect"));
        // The connectionFailure test expects this exact text to appear inside its error box.
        if (failing.contains(m_connects))
            throw fb::Error(QStringLiteral("Unable to complete network request to host \"dbserver\"."));
        if (checkMode && abortVerify)
            throw shell::StartupAborted();
        m_connected = true;
    }
    bool isConnected() const override { return m_connected; }
    QString databaseName() const override { return m_name; }
    fb::Attachment& attachment() override { return *m_db; }
    void setCurrentUser(int id) override { user = id; }

private:
    fb::Attachment* m_db;
    QString m_name;
    int m_connects = 0;
    bool m_connected = false;
};

// Calls of a start that reaches verification: a disconnect and connect, two disconnects and a
// connect, a disconnect, then the check-mode connect made during the verify step;
// refusedLoginEndsTheProgram compares only the first five.
const QStringList kFullCalls{"disconnect", "connect",    "disconnect",   "disconnect",
                             "connect",    "disconnect", "connect check"};

} // namespace

// Shares one schema database across all tests, while home directory, settings and event list are
// rebuilt for each test by init.
class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SchemaDatabase> m_db;
    // Also passed to setProgramDir, so database.inf and working.lck are created here.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<WorkstationSettings> m_settings;
    // Hooks append to it in the order the sequence calls them; fullRun compares the whole list.
    QStringList m_events;

    QString home(const QString& name) const { return m_home->filePath(name); }

    // Only the file's existence matters to these tests: with it present the runs skip the
    // configuration wizard, without it the wizard hook is called first.
    void writeInf()
    {
        QFile f(home(QStringLiteral("database.inf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("enciphered");
    }

    // login returns the given id, and std::nullopt stands for a refused login; the other hooks
    // only log a tag, and the bool of showOldChanceryBook is formatted as a number, so false logs
    // "oldKK:0".
    void fillHooks(StartupSequence& s, std::optional<int> user)
    {
        shell::StartupHooks& h = s.hooks();
        h.login = [user] { return user; };
        h.loadStartPanel = [this] { m_events << QStringLiteral("panel"); };
        h.setUserStatus = [this](const QString& t) { m_events << QStringLiteral("status:") + t; };
        h.runTutorial = [this] { m_events << QStringLiteral("tutorial"); };
        h.registerWithUpdater = [this] { m_events << QStringLiteral("updater"); };
        h.enableInitialisationTimer = [this] { m_events << QStringLiteral("timer"); };
        h.showOldChanceryBook = [this](bool on) { m_events << QStringLiteral("oldKK:%1").arg(on); };
    }

private slots:
    // User 7 and one right on module 13 are inserted once; fullRun later expects that right to
    // allow Open but not Add.
    void initTestCase()
    {
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        test::insertUser(m_db->attachment(), {7, QStringLiteral("Jan Kowalski"), QStringLiteral("x")});
        test::insertRight(m_db->attachment(), 1, 7, 13, 1);
    }
    // The fixed clock gives the backup-age rows of fullRun a known current day.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_settings =
            std::make_unique<WorkstationSettings>(WorkstationSettings::Files{home(QStringLiteral("user.ini")), {}});
        m_events.clear();
        Clock::setFixed(QDateTime(QDate(2024, 5, 20), QTime(8, 0)));
    }
    // Clearing the backup routine matters because fullRun's lambda captured that test's locals by
    // reference; settings are dropped before the directory that holds their file.
    void cleanup()
    {
        AutomaticBackup::setRoutine({});
        Clock::reset();
        m_settings.reset();
        m_home.reset();
    }

    // failingConnect numbers the connect that throws, answer is the button the scripted box
    // returns, and infKept says whether database.inf must survive.
    void connectionFailure_data()
    {
        QTest::addColumn<bool>("infExists");
        QTest::addColumn<int>("failingConnect");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("infKept");
        QTest::addColumn<QStringList>("calls");
        const QStringList first{"disconnect", "connect"};
        // The first connect succeeds here, so the list runs on to the second connect, which fails.
        const QStringList second{"disconnect", "connect", "disconnect", "disconnect", "connect"};
        QTest::newRow("first connection, Tak") << true << 1 << int(Msg::Yes) << true << first;
        QTest::newRow("first connection, Nie") << true << 1 << int(Msg::No) << false << first;
        QTest::newRow("first connection, Anuluj") << true << 1 << int(Msg::Cancel) << true << first;
        QTest::newRow("second connection, Nie") << true << 2 << int(Msg::No) << false << second;
        QTest::newRow("second connection, Tak") << true << 2 << int(Msg::Yes) << true << second;
        // No file at the start: the wizard hook writes it, the connect fails, and answering No
        // removes the file the wizard just made.
        QTest::newRow("after the wizard, Nie") << false << 1 << int(Msg::No) << false << first;
    }
    void connectionFailure()
    {
        QFETCH(bool, infExists);
        QFETCH(int, failingConnect);
        QFETCH(int, answer);
        QFETCH(bool, infKept);
        QFETCH(QStringList, calls);
        if (infExists)
            writeInf();
        FakeSession session(&m_db->attachment(), m_db->path());
        session.failing << failingConnect;
        data::Permissions permissions;
        QMainWindow main;
        StartupSequence s(&main, nullptr, session, permissions, *m_settings, nullptr);
        s.setProgramDir(m_home->path() + QLatin1Char('/'));
        fillHooks(s, 7);
        // Reports the wizard as completed after writing the file the sequence looks for.
        s.hooks().configurationWizard = [this](QWidget*) {
            writeInf();
            return true;
        };
        ScriptedMessages messages;
        // Exactly one answer is queued, matching the single error box the test expects.
        messages.queue(static_cast<Msg::Button>(answer));

        // Every row ends the program whichever button is pressed; only the fate of database.inf
        // differs.
        QCOMPARE(s.run(), StartupSequence::Result::Terminated);
        QCOMPARE(session.calls, calls);
        QCOMPARE(messages.shown().size(), 1);
        const Msg::Box& box = messages.shown().first();
        QCOMPARE(box.kind, Msg::Kind::Error);
        QCOMPARE(box.buttons, Msg::Yes | Msg::No | Msg::Cancel);
        // Checked as a prefix because the box text continues past the question.
        QVERIFY(box.text.startsWith(
            QStringLiteral("Wystąpił krytyczny błąd podczas próby połączenia z bazą danych. \nUpewnij się, "
                           "że serwer bazy danych jest włączony i zdążył się uruchomić.\nKomunikat "
                           "błędu:\nUnable to complete network request to host \"dbserver\".\n\nCzy "
                           "ponowić próbę połączenia następnym razem?\n\n")));
        QCOMPARE(QFile::exists(home(QStringLiteral("database.inf"))), infKept);
        // No user was set and no hook after login ran, because the failure stops the sequence
        // before login.
        QCOMPARE(session.user, -1);
        QVERIFY(m_events.isEmpty());
    }

    // Without database.inf the wizard runs first; when it returns false the sequence closes before
    // any connect or message box.
    void wizardNotCompletedClosesTheWindow()
    {
        FakeSession session(&m_db->attachment(), m_db->path());
        data::Permissions permissions;
        QMainWindow main;
        StartupSequence s(&main, nullptr, session, permissions, *m_settings, nullptr);
        s.setProgramDir(m_home->path() + QLatin1Char('/'));
        fillHooks(s, 7);
        QWidget* wizardParent = nullptr;
        s.hooks().configurationWizard = [&](QWidget* parent) {
            wizardParent = parent;
            return false;
        };
        ScriptedMessages messages;
        QCOMPARE(s.run(), StartupSequence::Result::Closed);
        // The wizard is parented to the main window handed to the sequence.
        QCOMPARE(wizardParent, &main);
        QCOMPARE(s.trace(), QStringList{"wizard"});
        QVERIFY(session.calls.isEmpty());
        QVERIFY(messages.shown().isEmpty());
        // The run has already placed the main window on the screen's available area, inset by 10
        // pixels on every side.
        QCOMPARE(main.geometry(), main.screen()->availableGeometry().adjusted(10, 10, -10, -10));
    }

    // A login hook returning no user produces one information box and a Closed result, after both
    // connects but before verification, so no lock file is written.
    void refusedLoginEndsTheProgram()
    {
        writeInf();
        FakeSession session(&m_db->attachment(), m_db->path());
        data::Permissions permissions;
        // Null main window and logo are accepted for runs that need neither.
        StartupSequence s(nullptr, nullptr, session, permissions, *m_settings, nullptr);
        s.setProgramDir(m_home->path() + QLatin1Char('/'));
        fillHooks(s, std::nullopt);
        ScriptedMessages messages;
        QCOMPARE(s.run(), StartupSequence::Result::Closed);
        QCOMPARE(messages.texts(), QStringList{"Niepoprawne hasło"});
        QCOMPARE(messages.shown().first().kind, Msg::Kind::Information);
        QCOMPARE(s.trace(), (QStringList{"connect", "connect", "login"}));
        QCOMPARE(session.calls, kFullCalls.mid(0, 5));
        QVERIFY(!QFile::exists(home(QStringLiteral("working.lck"))));
    }

    void userWithoutPasswordMustChooseOne_data()
    {
        QTest::addColumn<QString>("stored"); // empty: NULL, the state of a new or reset user
        QTest::addColumn<bool>("choose");    // the user chooses a password in the dialog
        QTest::newRow("none, dialog cancelled") << QString() << false;
        // The quotes make the SQL literal an empty string, so this row stores '' rather than NULL.
        QTest::newRow("empty, dialog cancelled") << QStringLiteral("''") << false;
        QTest::newRow("none, password chosen") << QString() << true;
    }
    // User 8 is added with a placeholder password that is then overwritten with NULL or an empty
    // string.
    void userWithoutPasswordMustChooseOne()
    {
        QFETCH(QString, stored);
        QFETCH(bool, choose);
        test::insertUser(m_db->attachment(), {8, QStringLiteral("Anna Nowak"), QStringLiteral("x")});
        {
            fb::Transaction tr(m_db->attachment());
            // stored is spliced into the SQL as text; an empty column value becomes the keyword
            // NULL.
            fb::executeImmediate(m_db->attachment(), tr,
                                 QStringLiteral("UPDATE Uzytkownicy SET Haslo = %1 WHERE Id = 8")
                                     .arg(stored.isEmpty() ? QStringLiteral("NULL") : stored));
            tr.commit();
        }
        writeInf();
        FakeSession session(&m_db->attachment(), m_db->path());
        data::Permissions permissions;
        QMainWindow main;
        StartupSequence s(&main, nullptr, session, permissions, *m_settings, nullptr);
        s.setProgramDir(m_home->path() + QLatin1Char('/'));
        fillHooks(s, 8);
        ScriptedMessages messages;
        // Answers the password dialog when it becomes modal, either typing the same password in
        // both fields and pressing OK, or pressing Cancel.
        test::onModal([choose](QWidget* w) {
            if (choose) {
                w->findChild<QLineEdit*>(QStringLiteral("EditNoweHaslo"))->setText(QStringLiteral("moje-haslo"));
                w->findChild<QLineEdit*>(QStringLiteral("EditPonownieHaslo"))->setText(QStringLiteral("moje-haslo"));
                w->findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
            } else {
                w->findChild<QPushButton*>(QStringLiteral("BtnAnuluj"))->click();
            }
        });
        const StartupSequence::Result result = s.run();
        // Removed before any check, so a failing comparison that returns early cannot leave user 8
        // in the shared database for later tests.
        test::removeUser(m_db->attachment(), 8);
        if (choose) {
            QCOMPARE(result, StartupSequence::Result::Completed);
            QCOMPARE(session.user, 8);
            QCOMPARE(messages.texts(), QStringList{shell::StartupText::choosePassword});
            return;
        }
        // Cancelling ends the start: no session for the user, nothing after the login.
        QCOMPARE(result, StartupSequence::Result::Closed);
        QCOMPARE(session.user, -1);
        QCOMPARE(s.trace(), (QStringList{"connect", "connect", "login", "first password"}));
        QCOMPARE(messages.texts(),
                 (QStringList{shell::StartupText::choosePassword, shell::StartupText::passwordNotChosen}));
        QVERIFY(!m_events.contains(QStringLiteral("panel")));
    }

    // The check-mode connect throws StartupAborted, so the run ends as Terminated without any box
    // and without hooks, after the full call list.
    void failedVerificationEndsQuietly()
    {
        writeInf();
        FakeSession session(&m_db->attachment(), m_db->path());
        session.abortVerify = true;
        data::Permissions permissions;
        StartupSequence s(nullptr, nullptr, session, permissions, *m_settings, nullptr);
        s.setProgramDir(m_home->path() + QLatin1Char('/'));
        fillHooks(s, 7);
        ScriptedMessages messages;
        QCOMPARE(s.run(), StartupSequence::Result::Terminated);
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(session.calls, kFullCalls);
        // setCurrentUser has already run by the time verification aborts.
        QCOMPARE(session.user, 7);
        QVERIFY(m_events.isEmpty());
    }

    // backupRuns says whether the backup step appears in the trace; boxes lists the messages
    // expected.
    void fullRun_data()
    {
        QTest::addColumn<bool>("serverDatabase");
        QTest::addColumn<QString>("autoArch"); // empty: never backed up
        QTest::addColumn<int>("backup");       // -1 no routine, 0 fails, 1 succeeds
        QTest::addColumn<bool>("backupRuns");
        QTest::addColumn<QStringList>("boxes");
        const QStringList none;
        const QStringList failed{"Nieudana operacja utworzenia kopii bezpieczeństwa kartotek."};
        // 2024-05-20 is day 45432; 45425 is seven days before it.
        QTest::newRow("never backed up") << false << QString() << 1 << true << none;
        QTest::newRow("backup failed") << false << QString() << 0 << true << failed;
        // Seven days old skips the backup and eight days runs it, so only an age over seven days
        // triggers one.
        QTest::newRow("seven days old") << false << QStringLiteral("45425") << 1 << false << none;
        QTest::newRow("eight days old") << false << QStringLiteral("45424") << 1 << true << none;
        // A date text one day old is also read as recent; an unreadable value behaves like a
        // missing one.
        QTest::newRow("yesterday as a date") << false << QStringLiteral("2024-05-19") << 1 << false << none;
        QTest::newRow("unreadable day") << false << QStringLiteral("wczoraj") << 1 << true << none;
        // A database name with a host prefix skips the backup even though it was never made.
        QTest::newRow("server database") << true << QString() << 1 << false << none;
        QTest::newRow("no backup routine yet") << false << QString() << -1 << false << none;
    }
    // Runs the whole sequence with logo, main window and a started single instance, then checks
    // permissions, trace, hook events, the lock file and its removal by shutdown.
    void fullRun()
    {
        QFETCH(bool, serverDatabase);
        QFETCH(QString, autoArch);
        QFETCH(int, backup);
        QFETCH(bool, backupRuns);
        QFETCH(QStringList, boxes);
        writeInf();
        if (!autoArch.isEmpty())
            m_settings->write(QStringLiteral("AutoArch"), autoArch);
        // Turned on here, and the expected events include the tutorial hook.
        m_settings->writeFlag(QStringLiteral("TutorialVisible"), true);
        FakeSession session(&m_db->attachment(),
                            serverDatabase ? QStringLiteral("dbserver:/srv/kv.fdb") : m_db->path());
        data::Permissions permissions;
        // The process id keeps the instance name unique per test process; start must report First
        // so this run owns the lock file.
        SingleInstance instance(QStringLiteral("ValdrinStartupSeq-%1").arg(::getpid()));
        QCOMPARE(instance.start(), SingleInstance::StartResult::First);
        shell::TLogo logo;
        logo.show();
        QMainWindow main;
        StartupSequence s(&main, &logo, session, permissions, *m_settings, &instance);
        s.setProgramDir(m_home->path() + QLatin1Char('/'));
        fillHooks(s, 7);
        bool grantedDuringBackup = false;
        QString infoDuringBackup;
        // The routine records whether administration tools were allowed and what the logo showed
        // while it ran; its return value chooses success or the failure box.
        if (backup >= 0)
            AutomaticBackup::setRoutine([&, backup] {
                grantedDuringBackup = permissions.mayUseAdministrationTools();
                infoDuringBackup = logo.info();
                m_events << QStringLiteral("backup");
                return backup == 1;
            });
        ScriptedMessages messages;

        QCOMPARE(s.run(), StartupSequence::Result::Completed);
        QCOMPARE(session.calls, kFullCalls);
        QCOMPARE(session.user, 7);
        QCOMPARE(permissions.userId(), 7);
        QVERIFY(permissions.modulePermission(13, data::Operation::Open));
        QVERIFY(!permissions.modulePermission(13, data::Operation::Add));
        // Allowed during the backup but not after the run, so the grant lasts only for the backup.
        QVERIFY(!permissions.mayUseAdministrationTools());
        QCOMPARE(messages.texts(), boxes);

        // The backup step, when it runs, comes after the lock file and before the start panel.
        QStringList trace{"connect", "connect", "login", "verify", "permissions", "working.lck"};
        QStringList events;
        if (backupRuns) {
            trace << "backup";
            events << "backup";
            QVERIFY(grantedDuringBackup);
            QCOMPARE(infoDuringBackup, shell::StartupText::backupRunning);
        }
        trace << "start panel"
              << "finish";
        events << "panel"
               << "status: Jan Kowalski"
               << "tutorial"
               << "updater"
               << "timer"
               << "oldKK:0";
        QCOMPARE(s.trace(), trace);
        QCOMPARE(m_events, events);
        // Finishing hides the logo and clears its text.
        QVERIFY(!logo.isVisible());
        QCOMPARE(logo.info(), QString());

        QFile lock(home(QStringLiteral("working.lck")));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        // The lock names this instance's server followed by a newline, which lets shutdown
        // recognise and delete its own file.
        QCOMPARE(QString::fromUtf8(lock.readAll()), instance.serverName() + QLatin1Char('\n'));
        lock.close();
        shell::shutdown(&session, &instance, lock.fileName());
        QVERIFY(!lock.exists());
    }

    // An instance that was never started writes no lock file; login id 0 yields an administrator
    // whose status is the service user.
    void secondCopyNeverWritesTheLockFile()
    {
        writeInf();
        FakeSession session(&m_db->attachment(), QStringLiteral("dbserver:/srv/kv.fdb"));
        data::Permissions permissions;
        SingleInstance notStarted(QStringLiteral("ValdrinStartupSecond-%1").arg(::getpid()));
        StartupSequence s(nullptr, nullptr, session, permissions, *m_settings, &notStarted);
        s.setProgramDir(m_home->path() + QLatin1Char('/'));
        fillHooks(s, 0);
        ScriptedMessages messages;
        QCOMPARE(s.run(), StartupSequence::Result::Completed);
        QVERIFY(!QFile::exists(home(QStringLiteral("working.lck"))));
        QVERIFY(permissions.isAdministrator()); // the service user
        QVERIFY(m_events.contains(QStringLiteral("status: Użytkownik serwisowy")));
    }

    // shutdown leaves a lock file whose content names another instance.
    void lockFileOfAnotherCopyStays()
    {
        SingleInstance instance(QStringLiteral("ValdrinStartupOther-%1").arg(::getpid()));
        QCOMPARE(instance.start(), SingleInstance::StartResult::First);
        const QString path = home(QStringLiteral("working.lck"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("/run/user/0/Valdrin-instance-someone-else\n");
        f.close();
        shell::shutdown(nullptr, &instance, path);
        QVERIFY(QFile::exists(path));
    }

    // Only the lost-connection text should trigger the connection-lost handler.
    void exceptionHandler_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("disconnects");
        QTest::newRow("refusal") << QStringLiteral("Odmowa dostępu. Brak uprawnień.") << false;
        QTest::newRow("lost connection") << QStringLiteral(
                                                "Error writing data to the connection. Connection lost to database")
                                         << true;
    }
    // The handler is cleared right after the call, before any check can return early and leave it
    // referring to the local flag; the log is reset so its contents come from this call.
    void exceptionHandler()
    {
        QFETCH(QString, text);
        QFETCH(bool, disconnects);
        bool disconnected = false;
        shell::setConnectionLostHandler([&] { disconnected = true; });
        ScriptedMessages messages;
        ProgramLog::resetForTests();
        shell::handleException(fb::Error(text));
        shell::setConnectionLostHandler({});
        QCOMPARE(messages.texts(), QStringList{text});
        QCOMPARE(messages.shown().first().kind, Msg::Kind::Error);
        QVERIFY(ProgramLog::text().contains(QStringLiteral("> WYJĄTEK WYKONANIA: ") + text));
        QCOMPARE(disconnected, disconnects);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
