/*
 * Tests the login dialog TLogo and the UserStore behind it: the list of users, the remembered
 * choice, password and service-code checks, the rewrite of clear-text passwords as hashes,
 * modality, auto-close, and the rights and flags loaded for a user. The tests that log in get a
 * fresh database from makeDatabase in init, because a login can rewrite a stored password. The
 * permissions and flags tests read one shared database that is built once in initTestCase.
 * Settings come from a user INI file and a machine INI file in a temporary directory; both are
 * rebuilt before every test, and the machine file carries the service-code secret. cleanup drops
 * the settings and the database and undoes any fixed clock.
 */
#include "usersfixture.h"

#include "access/permissions.h"
#include "access/users.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "fb/transaction.h"
#include "fb/statement.h"
#include "access/passwords.h"
#include "platform/programlog.h"
#include "access/servicecode.h"
#include "platform/settings.h"
#include "shell/tlogo.h"
#include "support/schemadb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using valdrin::data::Flag;
using valdrin::data::Operation;

// Users of the login tests: Id, name, password (clear text in the database unless hashed below).
class TestLogin : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SchemaDatabase> m_db;     // fresh for every login test (logins rewrite passwords)
    std::unique_ptr<test::SchemaDatabase> m_shared; // read-only rights tests
    // Hash of "Hasło1", computed in initTestCase before any database is built, because
    // makeDatabase stores it as user 2's password.
    QString m_hash;
    // Holds user.ini and machine.ini for the whole test case; init deletes both files so one
    // test's writes never reach the next.
    QTemporaryDir m_config;
    // Built over the two files only after they were written, both in init and in
    // serviceLoginNeedsTheMachineSecret.
    std::unique_ptr<WorkstationSettings> m_settings;

    WorkstationSettings& settings() { return *m_settings; }

    std::unique_ptr<test::SchemaDatabase> makeDatabase()
    {
        // An invalid database is returned unfilled, so the caller can report its errorString
        // through QVERIFY2.
        auto database = std::make_unique<test::SchemaDatabase>();
        if (!database->isValid())
            return database;
        fb::Attachment& db = database->attachment();
        // User 1 keeps a clear-text password, which its first successful login turns into a hash.
        test::insertUser(db, {1, QStringLiteral("Zenon Żak"), QStringLiteral("tajne")});
        // User 2 gets the precomputed hash, and the fifth value makes it the administrator, as
        // flagsFromDatabase expects.
        test::insertUser(db, {2, QStringLiteral("Adam Nowak"), m_hash, false, true});
        // The fourth value keeps user 3 out of the login list.
        test::insertUser(db, {3, QStringLiteral("Bogdan Zablokowany"), QStringLiteral("x"), true});
        // User 4 has no password and the trailing "F", so flagsFromDatabase finds none of its
        // flags set and an empty password logs it in.
        test::insertUser(db, {4, QStringLiteral("Cezary Bez Hasła"), QString(), false, false, QStringLiteral("F")});
        // The last three numbers are user, module and Stan, as permissionsFromDatabase reads them:
        // user 1 gets Stan 1 on module 13, Stan 127 on module 11 and no row for module 12.
        test::insertRight(db, 1, 1, 13, 1);
        test::insertRight(db, 2, 1, 11, 127);
        test::insertRight(db, 3, 4, 12, 127);
        return database;
    }

private slots:
    void initTestCase()
    {
        // Computed once, since each makeDatabase call stores this same value for user 2.
        m_hash = Passwords::hash(QStringLiteral("Hasło1"));
        m_shared = makeDatabase();
        // If this check fails the whole test case stops, because the rights tests have no other
        // database.
        QVERIFY2(m_shared->isValid(), qPrintable(m_shared->errorString()));
    }
    // Releases the shared database after the last test.
    void cleanupTestCase() { m_shared.reset(); }

    void init()
    {
        // The permissions and flags tests only read m_shared, so they skip building a fresh
        // database; their names must keep these prefixes.
        const QByteArray test = QTest::currentTestFunction();
        if (!test.startsWith("permissions") && !test.startsWith("flags")) {
            m_db = makeDatabase();
            QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        }
        // Deleting both files removes anything a previous test wrote, such as LastUserIndex.
        QFile::remove(m_config.filePath(QStringLiteral("user.ini")));
        QFile::remove(m_config.filePath(QStringLiteral("machine.ini")));
        {
            // The inner scope destroys this QSettings, which flushes the secret to disk before
            // WorkstationSettings opens the file.
            QSettings machine(m_config.filePath(QStringLiteral("machine.ini")), QSettings::IniFormat);
            machine.setValue(QStringLiteral("ServiceCodeSecret"), QStringLiteral("sekret stanowiska"));
        }
        // The user file comes first and the machine file second.
        m_settings = std::make_unique<WorkstationSettings>(WorkstationSettings::Files{
            m_config.filePath(QStringLiteral("user.ini")), m_config.filePath(QStringLiteral("machine.ini"))});
    }
    void cleanup()
    {
        m_settings.reset();
        m_db.reset();
        // Undoes Clock::setFixed, so later tests see the real time again.
        Clock::reset();
    }

    void listHidesBlockedUsersSortedByName()
    {
        // loginList omits the blocked user 3 and sorts by name, so Adam, Cezary and Zenon come
        // first to last.
        data::UserStore users(m_db->attachment());
        const QList<data::LoginUser> expected{{2, QStringLiteral("Adam Nowak")},
                                              {4, QStringLiteral("Cezary Bez Hasła")},
                                              {1, QStringLiteral("Zenon Żak")}};
        QCOMPARE(users.loginList(), expected);

        shell::TLogo logo;
        auto* list = logo.findChild<QComboBox*>(QStringLiteral("Uzytkownik"));
        QVERIFY(list && logo.findChild<QLineEdit*>(QStringLiteral("Edit1")) &&
                logo.findChild<QTimer*>(QStringLiteral("AutoCloseTimer")) &&
                logo.findChild<QLabel*>(QStringLiteral("InfoLabel")) &&
                logo.findChild<QLabel*>(QStringLiteral("LogoImageM")));
        // The version label carries a fixed text.
        QCOMPARE(logo.findChild<QLabel*>(QStringLiteral("Wersja"))->text(), QStringLiteral("Wersja 2.0.0"));
        // The user list and password box stay hidden until prepareLogin fills them.
        QVERIFY(!logo.loginControlsVisible());
        logo.prepareLogin(users, settings());
        QVERIFY(logo.loginControlsVisible());
        // Three entries, because user 3 is missing.
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->itemText(2), QStringLiteral("Zenon Żak"));
        // Each item holds the user's Id as data: the third entry is Zenon Żak with Id 1.
        QCOMPARE(list->itemData(2).toInt(), 1);
    }

    void rememberedUser_data()
    {
        // Each stored value is an index into the sorted list; only 0 to 2 are valid, and every
        // other value falls back to index 0.
        QTest::addColumn<QString>("stored"); // empty: not set
        QTest::addColumn<int>("selected");
        QTest::newRow("none") << QString() << 0;
        // "2" selects the third entry, Zenon Żak.
        QTest::newRow("third") << QStringLiteral("2") << 2;
        QTest::newRow("beyond the list") << QStringLiteral("3") << 0;
        QTest::newRow("negative") << QStringLiteral("-1") << 0;
        QTest::newRow("not a number") << QStringLiteral("abc") << 0;
    }
    void rememberedUser()
    {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        // The "none" row leaves the key unwritten instead of writing an empty string.
        if (!stored.isEmpty())
            settings().write(QStringLiteral("LastUserIndex"), stored);
        data::UserStore users(m_db->attachment());
        shell::TLogo logo;
        logo.prepareLogin(users, settings());
        QCOMPARE(logo.findChild<QComboBox*>(QStringLiteral("Uzytkownik"))->currentIndex(), selected);
    }

    // The service login needs the machine-wide secret; nothing in the user's own file opens it.
    void serviceLoginNeedsTheMachineSecret_data()
    {
        // Only a secret in the machine file opens the service login; any value in the user's file
        // is ignored, even when the machine file also holds one.
        QTest::addColumn<QString>("machineSecret"); // empty: not set
        QTest::addColumn<QString>("userRoot");      // the user's file, root value
        QTest::addColumn<QString>("userSetting");   // the user's file, "Settings" section
        QTest::addColumn<QString>("codeSecret");    // the secret the typed code is made with
        QTest::addColumn<bool>("accepted");
        QTest::newRow("machine secret") << "sekret stanowiska"
                                        << ""
                                        << ""
                                        << "sekret stanowiska" << true;
        // With no secret set, a code made from the product name is refused.
        QTest::newRow("no secret anywhere, the product name") << ""
                                                              << ""
                                                              << ""
                                                              << "Valdrin" << false;
        QTest::newRow("no secret, empty text") << ""
                                               << ""
                                               << ""
                                               << "" << false;
        QTest::newRow("user's root value only") << ""
                                                << "moje"
                                                << ""
                                                << "moje" << false;
        QTest::newRow("user's setting only") << ""
                                             << ""
                                             << "moje"
                                             << "moje" << false;
        // The user's value does not override the machine secret; a code made with it is refused.
        QTest::newRow("user overrides the machine secret") << "sekret stanowiska"
                                                           << "moje"
                                                           << "moje"
                                                           << "moje" << false;
        // A secret made only of blanks counts as no secret.
        QTest::newRow("machine secret of blanks") << "   "
                                                  << ""
                                                  << ""
                                                  << "   " << false;
    }
    void serviceLoginNeedsTheMachineSecret()
    {
        QFETCH(QString, machineSecret);
        QFETCH(QString, userRoot);
        QFETCH(QString, userSetting);
        QFETCH(QString, codeSecret);
        QFETCH(bool, accepted);
        // The old settings object is dropped before the files change, and a new one is built after
        // they are written.
        m_settings.reset();
        // Removes the file init wrote, so an empty machineSecret really leaves no machine secret.
        QFile::remove(m_config.filePath(QStringLiteral("machine.ini")));
        if (!machineSecret.isEmpty()) {
            QSettings machine(m_config.filePath(QStringLiteral("machine.ini")), QSettings::IniFormat);
            machine.setValue(QStringLiteral("ServiceCodeSecret"), machineSecret);
        }
        {
            QSettings user(m_config.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
            if (!userRoot.isEmpty())
                user.setValue(QStringLiteral("ServiceCodeSecret"), userRoot);
            if (!userSetting.isEmpty())
                user.setValue(QStringLiteral("Settings/ServiceCodeSecret"), userSetting);
        }
        m_settings = std::make_unique<WorkstationSettings>(WorkstationSettings::Files{
            m_config.filePath(QStringLiteral("user.ini")), m_config.filePath(QStringLiteral("machine.ini"))});
        // The clock is fixed to the date the code below is made for, so the dialog compares it
        // with the code for that same day.
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 30)));

        data::UserStore users(m_db->attachment());
        shell::TLogo logo;
        logo.show();
        logo.prepareLogin(users, settings());
        auto* edit = logo.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        // The code is accepted only when codeSecret equals the secret in the machine file.
        edit->setText(ServiceCode::forDate(QDate(2024, 3, 15), codeSecret));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(logo.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(logo.userId(), 0);
    }

    void oneTry_data()
    {
        // Indices go by the sorted list: 0 is Adam Nowak (Id 2), 1 is Cezary Bez Hasła (Id 4), 2
        // is Zenon Żak (Id 1).
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("userId"); // -1: refused
        QTest::newRow("hashed password") << 0 << QStringLiteral("Hasło1") << 2;
        // Passwords are compared case by case.
        QTest::newRow("wrong case") << 0 << QStringLiteral("hasło1") << -1;
        QTest::newRow("clear-text password") << 2 << QStringLiteral("tajne") << 1;
        // A trailing blank is not trimmed, so the password no longer matches.
        QTest::newRow("wrong password") << 2 << QStringLiteral("tajne ") << -1;
        QTest::newRow("empty password") << 1 << QString() << 4;
        // User 1's password typed for user 4 is refused.
        QTest::newRow("another user's password") << 1 << QStringLiteral("tajne") << -1;
        // The "@service@" and "@yesterday@" placeholders are replaced in oneTry by real codes for
        // the fixed date and the day before.
        QTest::newRow("service code") << 2 << QStringLiteral("@service@") << 0;
        QTest::newRow("yesterday's service code") << 2 << QStringLiteral("@yesterday@") << -1;
    }
    void oneTry()
    {
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(int, userId);
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 30)));
        // init wrote this secret into the machine file, so the codes below are made with the same
        // secret the dialog reads.
        const QString secret = ServiceCode::secret(settings());
        if (typed == QLatin1String("@service@"))
            typed = ServiceCode::forDate(QDate(2024, 3, 15), secret);
        if (typed == QLatin1String("@yesterday@"))
            typed = ServiceCode::forDate(QDate(2024, 3, 14), secret);

        data::UserStore users(m_db->attachment());
        shell::TLogo logo;
        logo.show();
        logo.prepareLogin(users, settings());
        logo.findChild<QComboBox*>(QStringLiteral("Uzytkownik"))->setCurrentIndex(index);
        auto* edit = logo.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        edit->setText(typed);
        // The log is cleared right before Return, so the checks below see only this login's
        // entries.
        ProgramLog::resetForTests();
        QTest::keyClick(edit, Qt::Key_Return);

        QCOMPARE(logo.isAccepted(), userId >= 0);
        // The dialog result follows the outcome: Accepted for a login, Rejected for a refusal.
        QCOMPARE(logo.result(), userId >= 0 ? int(QDialog::Accepted) : int(QDialog::Rejected));
        if (userId >= 0)
            QCOMPARE(logo.userId(), userId);
        // The login controls are hidden after a login and after a refusal.
        QVERIFY(!logo.loginControlsVisible());
        // The index is remembered only after a login, and it is the list index, not the user Id:
        // Zenon Żak is stored as 2, not 1.
        QCOMPARE(settings().exists(QStringLiteral("LastUserIndex")), userId >= 0);
        if (userId >= 0)
            QCOMPARE(settings().readInt(QStringLiteral("LastUserIndex"), -1), index);
        // The password never reaches the log; a service login is logged.
        if (!typed.isEmpty())
            QVERIFY(!ProgramLog::text().contains(typed));
        // The service-code entry appears exactly when the login was by code, that is when the Id
        // is 0.
        QCOMPARE(ProgramLog::text().contains(QStringLiteral("Logowanie kodem serwisowym")), userId == 0);
    }

    void clearTextPasswordIsReplacedByItsHash()
    {
        fb::Attachment& db = m_db->attachment();
        data::UserStore users(db);
        // A refused attempt leaves the clear text as it was.
        QCOMPARE(users.checkLogin(1, QStringLiteral("zle")), data::LoginCheck::Rejected);
        QCOMPARE(test::storedPassword(db, 1), QStringLiteral("tajne"));
        // The first accepted login replaces the clear text with its hash.
        QCOMPARE(users.checkLogin(1, QStringLiteral("tajne")), data::LoginCheck::Accepted);
        const QString stored = test::storedPassword(db, 1);
        QVERIFY(Passwords::isHash(stored));
        QCOMPARE(Passwords::check(QStringLiteral("tajne"), stored), Passwords::Verdict::Accepted);
        QCOMPARE(users.checkLogin(1, QStringLiteral("tajne")), data::LoginCheck::Accepted);
        // A later login against the hash leaves the stored value unchanged.
        QCOMPARE(test::storedPassword(db, 1), stored); // hashed once
    }

    // An administrator resets the password between the login's read of the clear-text password and
    // its rewrite as a hash: the reset stays, whether it was committed by then or still open.
    void resetMadeMeanwhileIsKept_data()
    {
        // Selects whether the administrator's transaction commits inside the hook or stays open
        // until checkLogin returns.
        QTest::addColumn<bool>("committedFirst");
        QTest::newRow("committed before the rewrite") << true;
        QTest::newRow("still open during the rewrite") << false;
    }
    void resetMadeMeanwhileIsKept()
    {
        QFETCH(bool, committedFirst);
        fb::Attachment& db = m_db->attachment();
        // A second attachment, so the reset runs in its own transaction, apart from the login's.
        auto admin = m_db->attachAgain();
        const QString reset = Passwords::hash(QStringLiteral("nowe hasło"));
        // Declared outside the hook so that a transaction left uncommitted outlives it.
        std::unique_ptr<fb::Transaction> open;
        data::UserStore users(db);
        // The hook runs after checkLogin has read the clear text and before it writes the hash.
        users.setBeforeHashUpdate([&] {
            open = std::make_unique<fb::Transaction>(*admin);
            fb::Statement st(*admin, *open, QStringLiteral("UPDATE Uzytkownicy SET Haslo = ? WHERE Id = 1"));
            st.setParams({reset});
            st.execute();
            if (committedFirst)
                open->commit();
        });
        // The login is still accepted, because it was checked against the value read before the
        // reset.
        QCOMPARE(users.checkLogin(1, QStringLiteral("tajne")), data::LoginCheck::Accepted);
        if (!committedFirst)
            open->commit();
        // Clearing the hook keeps the checks below from running the reset again.
        users.setBeforeHashUpdate({});
        // The hash of the reset password is still stored, so the login did not write its own hash
        // over it.
        QCOMPARE(test::storedPassword(db, 1), reset);
        QCOMPARE(users.checkLogin(1, QStringLiteral("tajne")), data::LoginCheck::Rejected);
        QCOMPARE(users.checkLogin(1, QStringLiteral("nowe hasło")), data::LoginCheck::Accepted);
    }

    void escapeCancels()
    {
        data::UserStore users(m_db->attachment());
        shell::TLogo logo;
        logo.show();
        logo.prepareLogin(users, settings());
        auto* edit = logo.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        // This is the right password for index 0, Adam Nowak, yet Escape must still cancel.
        edit->setText(QStringLiteral("Hasło1"));
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!logo.isAccepted());
        QVERIFY(!logo.loginControlsVisible());
        // A cancel remembers no user.
        QVERIFY(!settings().exists(QStringLiteral("LastUserIndex")));
    }

    // The login blocks every other window while it is open, also when the splash was already on
    // the screen (as during start-up).
    void loginIsModal()
    {
        // A window the modal login is expected to block.
        QMainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        data::UserStore users(m_db->attachment());
        shell::TLogo logo;
        logo.show(); // the splash during start-up
        logo.prepareLogin(users, settings());
        bool modal = false;
        // The zero-delay timer fires only once login() is running its event loop, so modality is
        // checked while the dialog waits, and the same callback then finishes the login.
        QTimer::singleShot(0, this, [&] {
            modal = QApplication::activeModalWidget() == &logo && QGuiApplication::modalWindow() == logo.windowHandle();
            auto* edit = logo.findChild<QLineEdit*>(QStringLiteral("Edit1"));
            edit->setText(QStringLiteral("Hasło1"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        // login() returns only after the dialog is closed, and it returns true for a successful
        // login.
        QVERIFY(logo.login());
        QVERIFY(modal);
        QCOMPARE(logo.userId(), 2);
        // Modality is removed once login() returns, so the splash no longer blocks other windows.
        QVERIFY(logo.windowModality() == Qt::NonModal);
    }

    // The "?" button always tells something, whatever the desktop offers.
    void questionButtonShowsAdvice()
    {
        data::UserStore users(m_db->attachment());
        shell::TLogo logo;
        logo.show();
        logo.prepareLogin(users, settings());
        // Captures message boxes instead of showing them, so their texts can be compared.
        ScriptedMessages msgs;
        QTest::mouseClick(logo.findChild<QPushButton*>(QStringLiteral("BtnPodpowiedz")), Qt::LeftButton);
        // One click shows exactly one message, the advice text.
        QCOMPARE(msgs.texts(), QStringList{shell::TLogo::PasswordAdvice});
        QCOMPARE(logo.findChild<QPushButton*>(QStringLiteral("BtnPodpowiedz"))->toolTip(), shell::TLogo::PasswordHint);
    }

    void autoCloseWaitsForThePanel()
    {
        shell::TLogo logo;
        logo.show();
        bool panel = false;
        // The predicate reports whether the panel is ready; the dialog hides only when it returns
        // true.
        logo.startAutoClose([&] { return panel; });
        auto* timer = logo.findChild<QTimer*>(QStringLiteral("AutoCloseTimer"));
        QVERIFY(timer->isActive());
        // The timer checks once a second.
        QCOMPARE(timer->interval(), 1000);
        // The timer slot is called directly instead of waiting; with the predicate false the
        // dialog stays.
        logo.AutoCloseTimerTimer();
        QVERIFY(logo.isVisible());
        panel = true;
        logo.AutoCloseTimerTimer();
        QVERIFY(!logo.isVisible());
        // Once it hides, the timer is stopped.
        QVERIFY(!timer->isActive());
    }

    // What a user may do once the rights were loaded from the database.
    void permissionsFromDatabase_data()
    {
        // The rows pair a user and a module with one Operation and the expected answer from
        // modulePermission.
        QTest::addColumn<int>("user");
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("allowed");
        // User 1: persons module with Stan 1 (browse only), houses with Stan 127, no row for communities.
        QTest::newRow("open persons") << 1 << 13 << int(Operation::Open) << true;
        QTest::newRow("edit persons") << 1 << 13 << int(Operation::Edit) << false;
        QTest::newRow("add persons") << 1 << 13 << int(Operation::Add) << false;
        QTest::newRow("delete persons") << 1 << 13 << int(Operation::Delete) << false;
        QTest::newRow("print persons") << 1 << 13 << int(Operation::Print) << false;
        QTest::newRow("publish persons") << 1 << 13 << int(Operation::Publish) << false;
        QTest::newRow("annotations persons") << 1 << 13 << int(Operation::Annotations) << false;
        QTest::newRow("edit houses") << 1 << 11 << int(Operation::Edit) << true;
        QTest::newRow("publish houses") << 1 << 11 << int(Operation::Publish) << true;
        QTest::newRow("open communities without a row") << 1 << 12 << int(Operation::Open) << false;
        // Modules 51 and 61 are allowed without any row.
        QTest::newRow("administration module") << 1 << 51 << int(Operation::Open) << true;
        QTest::newRow("lists module") << 1 << 61 << int(Operation::Delete) << true;
        // The administrator is allowed everything, even without rows.
        QTest::newRow("administrator without rows") << 2 << 12 << int(Operation::Delete) << true;
        QTest::newRow("service user") << 0 << 13 << int(Operation::Add) << true;
        // Unknown user 99 gets nothing from the table modules but is still allowed the lists
        // module.
        QTest::newRow("unknown user") << 99 << 11 << int(Operation::Open) << false;
        QTest::newRow("unknown user, lists") << 99 << 61 << int(Operation::Open) << true;
    }
    void permissionsFromDatabase()
    {
        QFETCH(int, user);
        QFETCH(int, module);
        QFETCH(int, operation);
        QFETCH(bool, allowed);
        // Reads the shared database, since init built no fresh one for this test.
        data::UserStore users(m_shared->attachment());
        data::Permissions permissions;
        // Loads user, flags and module rights into an empty Permissions for the given Id.
        users.applyPermissions(permissions, user);
        QCOMPARE(permissions.modulePermission(module, static_cast<Operation>(operation)), allowed);
    }

    void flagsFromDatabase_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("others");
        QTest::addColumn<QString>("name");
        QTest::newRow("user with every flag") << 1 << false << true << QStringLiteral("Zenon Żak");
        QTest::newRow("administrator") << 2 << true << true << QStringLiteral("Adam Nowak");
        QTest::newRow("user without flags") << 4 << false << false << QStringLiteral("Cezary Bez Hasła");
        // User 0 gets a fixed name and every flag without any row in the database.
        QTest::newRow("service user") << 0 << true << true << QStringLiteral("Użytkownik serwisowy");
        // A deleted user keeps its Id but has no name and no flags.
        QTest::newRow("deleted user") << 99 << false << false << QString();
    }
    void flagsFromDatabase()
    {
        QFETCH(int, user);
        QFETCH(bool, administrator);
        QFETCH(bool, others);
        QFETCH(QString, name);
        data::UserStore users(m_shared->attachment());
        data::Permissions permissions;
        users.applyPermissions(permissions, user);
        // userId is the Id that was asked for, even when the user does not exist.
        QCOMPARE(permissions.userId(), user);
        QCOMPARE(permissions.userName(), name);
        QCOMPARE(permissions.isAdministrator(), administrator);
        // In every row, the right to administration tools follows the administrator flag.
        QCOMPARE(permissions.mayUseAdministrationTools(), administrator);
        // The eight flags are either all set or all unset for each user in the table, so one value
        // checks them all.
        for (Flag f : {Flag::Eksport, Flag::Koperty, Flag::Raporty, Flag::Wykazy, Flag::Ustawienia, Flag::Slowniki,
                       Flag::KartotekaDaneOsobowe, Flag::PracaPozostale})
            QCOMPARE(permissions.has(f), others);
    }
};

// Creates the application object the widget tests need and runs every private slot as a test.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
