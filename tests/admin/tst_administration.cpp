// The administration panel as the running program opens it: backups, restores, the weekly safety
// backups, repair, users and rights, and the SQL console, on a real embedded database.
#include "admin/archive.h"
#include "admin/tadministracja.h"

#include "access/passwords.h"
#include "access/users.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "platform/autobackup.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/programcontext.h"
#include "support/testshellservices.h"
#include "shell/tmain.h"
#include "schema/schema.h"
#include "schema/schemacreate.h"
#include "schema/schemaupgrade.h"
#include "shell/startup.h"
#include "support/schemadb.h"
#include "support/tempdb.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace valdrin;

// Drives the administration panel through the main window, on a real embedded database that is
// made anew for each test. Backup, restore and repair are also called directly through
// admin::Archive.
class TestAdministration : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Settings backed by a single user INI file in m_home, with no machine file; initTestCase
    // installs them as the global instance.
    std::unique_ptr<WorkstationSettings> m_settings;
    std::unique_ptr<data::AppSettings> m_app;
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<data::TDane> m_dane;
    std::unique_ptr<test::TestShellServices> m_services;
    std::unique_ptr<shell::TMain> m_win;
    std::unique_ptr<shell::ProgramContext> m_context;
    // Answers message boxes with queued or default replies and records each one shown; tests read
    // them through shown() and texts().
    std::unique_ptr<ScriptedMessages> m_msgs;

    // Runs one query in its own transaction on the session's connection and commits, so each check
    // sees committed data only.
    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        fb::Transaction tr(m_dane->database());
        tr.start();
        const QVariant v = fb::scalar(m_dane->database(), tr, sql, params);
        tr.commit();
        return v;
    }
    void run(const QString& sql)
    {
        fb::Transaction tr(m_dane->database());
        tr.start();
        fb::executeImmediate(m_dane->database(), tr, sql);
        tr.commit();
    }
    // Opens the panel the way the menu action does; returns null when the action is refused or
    // when the current panel is of another class.
    admin::TAdministracja* openPanel()
    {
        if (!m_win->runAction(QStringLiteral("ActAdministracja")))
            return nullptr;
        return qobject_cast<admin::TAdministracja*>(m_win->currentPanel());
    }
    template <class T> static T* child(QObject* parent, const char* name)
    {
        return parent->findChild<T*>(QLatin1String(name));
    }
    // Builds a new Archive over the current session and settings on each call, so it uses whatever
    // connection m_dane holds at that moment.
    admin::Archive archive() { return admin::Archive(*m_dane, *m_settings); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // With VALDRIN_HOME set to the temporary folder, the Archiwum folder that cleanup()
        // removes lies inside it.
        qputenv("VALDRIN_HOME", m_home.path().toUtf8());
        m_settings = std::make_unique<WorkstationSettings>(
            WorkstationSettings::Files{m_home.filePath(QStringLiteral("user.ini")), {}});
        WorkstationSettings::setInstance(m_settings.get());
        m_app = std::make_unique<data::AppSettings>(*m_settings);
        // A fixed clock, 2024-07-15 10:30, makes the recorded backup time and the day number
        // predictable.
        Clock::setFixed(QDateTime(QDate(2024, 7, 15), QTime(10, 30)));
    }

    void init()
    {
        // Each test gets a new schema database, detached so that TDane can attach through a
        // connection of its own.
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_db->attachment().detach();
        m_dane = std::make_unique<data::TDane>();
        data::TDane::setInstance(m_dane.get());
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        run("INSERT INTO Uzytkownicy (Id, Login, Nazwa, Haslo, Administrator) VALUES (1, 'admin', 'Administrator', '', 'T')");
        run("ALTER SEQUENCE GEN_UZYTKOWNICY RESTART WITH 1");
        run("INSERT INTO Osoby (Id, Nazwisko) VALUES (1, 'Nowak')");
        m_dane->setCurrentUser(1);
        m_msgs = std::make_unique<ScriptedMessages>();
        m_services = std::make_unique<test::TestShellServices>(*m_dane, *m_app, m_home.path() + QLatin1Char('/'));
        m_win = std::make_unique<shell::TMain>(*m_services);
        // User 1 is logged in with the administrator flag, so the window has an administrator
        // session.
        m_win->commands().setLoggedIn(true);
        m_win->permissions().setUser(1, QStringLiteral("Administrator"));
        m_win->permissions().set(data::Flag::Administrator, true);
        m_context.reset(
            new shell::ProgramContext{*m_dane, *m_app, *m_win, m_win->commands(), m_win->modules(), m_win->editors()});
        shell::installFeatures(*m_context);
    }

    // The window goes before the context and the session, and the session before the database it
    // is attached to; the test's archives are deleted so the next test starts with none.
    void cleanup()
    {
        m_win.reset();
        m_context.reset();
        m_dane.reset();
        m_db.reset();
        m_msgs.reset();
        QDir(m_home.filePath(QStringLiteral("Archiwum"))).removeRecursively();
    }

    // The panel must have four tabs with the second visible, the last-backup label must show no
    // data because none is recorded, and the user list must hold admin alone.
    void panelOpensWithItsPages()
    {
        admin::TAdministracja* panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(child<QTabWidget>(panel, "Strony")->count(), 4);
        QCOMPARE(child<QTabWidget>(panel, "Strony")->tabText(0), QStringLiteral(" Archiwizacja "));
        QCOMPARE(child<QTabWidget>(panel, "Strony")->tabText(3), QStringLiteral(" Dziennik zdarzeń "));
        QVERIFY(child<QTabWidget>(panel, "Strony")->isTabVisible(1));
        QCOMPARE(child<QLabel>(panel, "LblOstatnia")->text(),
                 QStringLiteral("Data ostatniej archiwizacji: (brak danych)"));
        QVERIFY(child<QPushButton>(panel, "BtnPrzywroc")->isEnabled());
        QCOMPARE(child<QListWidget>(panel, "ListaUzytkownikow")->count(), 1);
    }

    // A successful backup leaves no .part file and records the archive's name and the fixed clock
    // time; a failed one changes neither setting.
    void backupRecordsOnlySuccess()
    {
        const QString file = admin::Archive::folder() + QStringLiteral("/a.gbk");
        QVERIFY(archive().backup(file));
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(!QFileInfo::exists(file + QStringLiteral(".part")));
        QCOMPARE(m_settings->read(QStringLiteral("LastBackupName")).toString(), file);
        QCOMPARE(m_settings->read(QStringLiteral("LastBackup")).toString(), QStringLiteral("2024-07-15 10:30:00"));
        // A failing run (the target is a folder) leaves the settings and no archive behind.
        m_settings->write(QStringLiteral("LastBackupName"), QString());
        const QString blocked = admin::Archive::folder() + QStringLiteral("/b.gbk");
        // A folder in place of the temporary .part file blocks the write, so backup() throws
        // fb::Error.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral(".part")));
        QVERIFY_THROWS_EXCEPTION(fb::Error, archive().backup(blocked));
        QCOMPARE(m_settings->read(QStringLiteral("LastBackupName")).toString(), QString());
        QVERIFY(!QFileInfo(blocked).isFile());
    }

    // Five numbered safety archives, each holding its own number as text, make every move of the
    // rotation visible.
    void rotationKeepsArchiveFiveWhenTheBackupFails()
    {
        m_settings->remove(QStringLiteral("AutoArch"));
        for (int n = 1; n <= 5; ++n) {
            QFile f(admin::Archive::safetyBackup(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(n));
        }
        // The new archive cannot be written: nothing moves.
        QVERIFY(QDir().mkpath(admin::Archive::folder() + QStringLiteral("/Archiwum bezpieczeństwa (nowe).gbk")));
        QVERIFY_THROWS_EXCEPTION(fb::Error, archive().weeklyBackup());
        for (int n = 1; n <= 5; ++n) {
            QFile f(admin::Archive::safetyBackup(n));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray::number(n));
        }
        // The day of the weekly backup is recorded only when the backup succeeds.
        QVERIFY(m_settings->read(QStringLiteral("AutoArch")).toString().isEmpty());
        // Once it can be written, 4 becomes 5, the new one 1.
        QVERIFY(
            QDir(admin::Archive::folder() + QStringLiteral("/Archiwum bezpieczeństwa (nowe).gbk")).removeRecursively());
        QVERIFY(archive().weeklyBackup());
        QFile five(admin::Archive::safetyBackup(5));
        QVERIFY(five.open(QIODevice::ReadOnly));
        QCOMPARE(five.readAll(), QByteArray("4"));
        QVERIFY(QFileInfo(admin::Archive::safetyBackup(1)).size() > 100);
        // AutoArch then holds AutomaticBackup's day number for the fixed date.
        QCOMPARE(m_settings->read(QStringLiteral("AutoArch")).toString(),
                 AutomaticBackup::dayNumber(QDate(2024, 7, 15)));
    }

    // The archive is taken before an extra Osoby row is inserted, and is then cut to half its
    // size.
    void truncatedArchiveLeavesTheDatabaseAlone()
    {
        const QString good = admin::Archive::folder() + QStringLiteral("/dobre.gbk");
        QVERIFY(archive().backup(good));
        run("INSERT INTO Osoby (Id, Nazwisko) VALUES (2, 'Po archiwum')");
        QFile in(good);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        const QString cut = admin::Archive::folder() + QStringLiteral("/uciete.gbk");
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(whole.left(whole.size() / 2));
        out.close();

        admin::TAdministracja* panel = openPanel();
        QVERIFY(panel);
        // restoreFrom() on the half archive must show exactly one message, saying the database was
        // not changed. The session must stay connected, and the row added after the backup must
        // still be there.
        panel->restoreFrom(cut);
        QCOMPARE(m_msgs->shown().size(), 1);
        QVERIFY2(m_msgs->shown().last().text.contains(QStringLiteral("Baza danych nie została zmieniona.")),
                 qPrintable(m_msgs->shown().last().text));
        QVERIFY(m_dane->isConnected());
        QCOMPARE(scalar("SELECT COUNT(*) FROM Osoby").toInt(), 2);

        // The good archive comes back whole; the session is connected to it.
        panel->restoreFrom(good);
        QCOMPARE(m_msgs->shown().last().text, admin::ArchiveText::restored.arg(good));
        QVERIFY(m_dane->isConnected());
        // One row: the row added after the backup is gone, so the archive really replaced the
        // data.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Osoby").toInt(), 1);
        // No file of this name may be left beside the database.
        QVERIFY(!QFileInfo::exists(QFileInfo(m_db->path()).absolutePath() +
                                   QStringLiteral("/valdrin.przed-przywroceniem.fdb")));
    }

    // A second attachment counts as someone else connected. Restore and repair both refuse with
    // the same message and the session stays connected; once that attachment detaches, repair runs
    // and finds no errors.
    void restoreAndRepairRefusedWhileOthersAreAttached()
    {
        auto other = m_db->attachAgain();
        const QString good = admin::Archive::folder() + QStringLiteral("/dobre.gbk");
        QVERIFY(archive().backup(good));
        QVERIFY(archive().restore(good).startsWith(QStringLiteral("Z bazą danych są połączeni inni")));
        const admin::Archive::RepairReport report = archive().repair();
        QVERIFY(!report.done);
        QVERIFY(report.message.startsWith(QStringLiteral("Z bazą danych są połączeni inni")));
        QVERIFY(m_dane->isConnected());
        other->detach();
        const admin::Archive::RepairReport clean = archive().repair();
        QVERIFY2(clean.done, qPrintable(clean.message));
        QCOMPARE(clean.errors, 0);
        QVERIFY(m_dane->isConnected());
    }

    // A system service runs the server from "/" as its own user: a bare archive name would be
    // written there and fail. The archive goes into the server's archive folder, named in full.
    void serverBackupGoesIntoTheServersArchiveFolder()
    {
        // The test is skipped unless a server is configured, and fails instead when the
        // environment demands one.
        const test::ServerConfig server = test::serverConfig();
        if (!server.available()) {
            if (test::serverRequired())
                QFAIL("Firebird server required");
            QSKIP("no Firebird server");
        }
        fb::ConnectionParams params;
        params.database = server.host + QLatin1Char(':') + server.directory + QStringLiteral("/archiwum_serwer.fdb");
        params.user = server.user;
        params.password = server.password;
        // A database left over under this name is dropped before a fresh one is created.
        try {
            fb::Attachment::attach(params)->dropDatabase();
        } catch (const fb::Error&) {
            // not there yet
        }
        fb::Attachment::createDatabase(params)->detach();
        m_dane->disconnect();
        m_dane->setConnectionParams(params);
        m_dane->connect(false);
        admin::Archive archive(*m_dane, *m_settings);
        QVERIFY(!archive.isLocal());
        // The folder the tests' server may write to stands in for the Debian default.
        const bool debianFolder = QFileInfo(admin::Archive::defaultServerFolder()).isDir();
        // Without the default folder, the setting names the server's writable folder, and
        // serverFolder() must return it with a trailing slash.
        if (!debianFolder)
            m_settings->write(QStringLiteral("ServerArchiveFolder"), server.directory);
        const QString folder = archive.serverFolder();
        QCOMPARE(folder, debianFolder ? admin::Archive::defaultServerFolder() : server.directory + QLatin1Char('/'));
        const QString file = admin::Archive::proposedArchiveName(false, folder);
        QVERIFY2(file.startsWith(folder), qPrintable(file));
        // A bare archive name is placed inside that folder.
        QCOMPARE(archive.onServer(QStringLiteral("noc.gbk")), folder + QStringLiteral("noc.gbk"));
        QVERIFY(archive.backup(file));
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        // The archive, the setting and the server database are all cleared away, since they lie
        // outside the test's temporary folder.
        QFile::remove(file);
        m_settings->remove(QStringLiteral("ServerArchiveFolder"));
        m_dane->disconnect();
        fb::Attachment::attach(params)->dropDatabase();
    }

    // Refused before it looked at anything: the panel says so and shows no count of errors.
    void refusedRepairShowsNoCount()
    {
        // A second attachment makes the repair refuse; the queued Yes answers the panel's question
        // before the repair.
        admin::TAdministracja* panel = openPanel();
        QVERIFY(panel);
        auto other = m_db->attachAgain();
        m_msgs->queue(Msg::Yes);
        panel->BtnNaprawClick();
        other->detach();
        const QString result = child<QPlainTextEdit>(panel, "MemoWynik")->toPlainText();
        QVERIFY2(!result.contains(QStringLiteral("Błędy:")), qPrintable(result));
        QVERIFY(result.contains(QStringLiteral("Z bazą danych są połączeni inni")));
        QVERIFY(m_msgs->shown().last().text.startsWith(QStringLiteral("Z bazą danych są połączeni inni")));
    }

    // A rejected save must keep the panel in editing: an error is shown, the typed name stays in
    // the field, and the stored name is unchanged.
    void failedUserSaveStaysInEditing()
    {
        admin::TAdministracja* panel = openPanel();
        QVERIFY(panel);
        QVERIFY(panel->addUser(QStringLiteral("nowy")));
        QVERIFY(panel->isEditingUser());
        // A rule of the installation's own refuses the row.
        run("ALTER TABLE Uzytkownicy ADD CONSTRAINT CK_NAZWA_TEST CHECK (Nazwa <> 'Odrzucona')");
        const QString name = QStringLiteral("Odrzucona");
        child<QLineEdit>(panel, "EdNazwa")->setText(name);
        panel->BtnZapiszClick();
        QVERIFY(!m_msgs->shown().isEmpty());
        QCOMPARE(m_msgs->shown().last().kind, Msg::Kind::Error);
        QVERIFY(panel->isEditingUser());
        QCOMPARE(child<QLineEdit>(panel, "EdNazwa")->text(), name);
        QCOMPARE(scalar("SELECT Nazwa FROM Uzytkownicy WHERE Login = 'nowy'").toString(), QStringLiteral("nowy"));
        // Corrected, it is saved.
        child<QLineEdit>(panel, "EdNazwa")->setText(QStringLiteral("Nowy Użytkownik"));
        panel->BtnZapiszClick();
        QVERIFY(!panel->isEditingUser());
        QCOMPARE(scalar("SELECT Nazwa FROM Uzytkownicy WHERE Login = 'nowy'").toString(),
                 QStringLiteral("Nowy Użytkownik"));
    }

    // Backing up onto the database's own path must throw an error naming that path; the file's
    // size, the absence of a .part file and the data all stay as they were.
    void backupRefusesTheDatabaseItself()
    {
        const qint64 size = QFileInfo(m_db->path()).size();
        try {
            archive().backup(m_db->path());
            QFAIL("the database was taken as an archive");
        } catch (const fb::Error& e) {
            QVERIFY2(e.message().contains(m_db->path()), qPrintable(e.message()));
        }
        QCOMPARE(QFileInfo(m_db->path()).size(), size);
        QVERIFY(!QFileInfo::exists(m_db->path() + QStringLiteral(".part")));
        QCOMPARE(scalar("SELECT COUNT(*) FROM Osoby").toInt(), 1);
    }

    // A data page overwritten on disk: validation reports it, however the engine words it, and the
    // session is back afterwards.
    void repairReportsADamagedPage()
    {
        // Rows 2 to 60 each carry a marker, so the marker of row 30 points at a page that
        // certainly holds records.
        for (int i = 2; i <= 60; ++i)
            run(QStringLiteral("INSERT INTO Osoby (Id, Nazwisko) VALUES (%1, 'ZNACZNIKSTRONY%1')").arg(i));
        m_dane->disconnect();
        {
            QFile file(m_db->path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray header = file.read(18);
            // The page size is read as a little-endian 16-bit number from header bytes 16 and 17;
            // for example, bytes 0x00 and 0x20 give 0x2000 = 8192.
            const int pageSize = quint8(header.at(16)) | quint8(header.at(17)) << 8;
            QVERIFY2(pageSize >= 4096 && pageSize <= 32768, qPrintable(QString::number(pageSize)));
            QVERIFY(file.seek(0));
            const QByteArray all = file.readAll();
            const qsizetype at = all.indexOf("ZNACZNIKSTRONY30");
            QVERIFY(at > 0);
            // Rounds the marker's offset down to the start of its page; with 8192-byte pages,
            // offset 250000 gives 30 × 8192 = 245760.
            const qint64 page = at / pageSize * pageSize;
            QCOMPARE(int(all.at(page)), 5); // a data page
            // The page loses its type and the middle of its records.
            QVERIFY(file.seek(page));
            // The session was disconnected before this, so the file is not in use while its bytes
            // are changed.
            file.write(QByteArray(1, char(0x63)));
            QVERIFY(file.seek(page + pageSize / 2));
            file.write(QByteArray(64, char(0xA5)));
        }
        m_dane->connect(true);
        QStringList lines;
        const admin::Archive::RepairReport report = archive().repair(
            [&](const QString& line) {
                lines << line;
                return true;
            },
            false);
        // One record and one page error: the engine's own numbers, not its lines.
        QVERIFY2(report.errors > 0, qPrintable(lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + report.message));
        QVERIFY2(report.errors == 2, qPrintable(lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + report.message));
        QVERIFY(m_dane->isConnected());
        // A read-only flag of 0 means the database is left writable, not read-only.
        QCOMPARE(scalar(QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE")).toInt(), 0);
    }

    // A login with a space or with a digit is refused as badLogin, and ADMIN is refused as already
    // in use because admin exists, despite the different case.
    void usersAreAddedCheckedAndSaved()
    {
        admin::TAdministracja* panel = openPanel();
        QVERIFY(panel);
        QVERIFY(!panel->addUser(QStringLiteral("jan kowalski")));
        QVERIFY(!panel->addUser(QStringLiteral("jankowalski2")));
        QCOMPARE(m_msgs->shown().last().text, admin::AdminText::badLogin);
        QVERIFY(!panel->addUser(QStringLiteral("ADMIN")));
        QCOMPARE(m_msgs->shown().last().text, admin::AdminText::loginInUse);
        QVERIFY(panel->addUser(QStringLiteral("jan_kowalski")));
        QVERIFY(panel->isEditingUser());
        const int id = scalar("SELECT Id FROM Uzytkownicy WHERE Login = 'jan_kowalski'").toInt();
        QVERIFY(id > 1);
        // No password, not even an empty one: the user must choose one at the first login.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Uzytkownicy WHERE Id = ? AND Haslo IS NULL", {id}).toInt(), 1);
        QVERIFY(data::UserStore(m_dane->database()).mustChoosePassword(id));
        // Every right everywhere, except changing print forms (module 21), which is ticked by hand.
        QCOMPARE(scalar("SELECT MIN(Stan) FROM Uprawnienia WHERE IndUzytkownik = ? AND IndModul <> 21", {id}).toInt(),
                 127);
        // That is 127 − 2 − 4 − 8 = 113.
        QCOMPARE(scalar("SELECT Stan FROM Uprawnienia WHERE IndUzytkownik = ? AND IndModul = 21", {id}).toInt(),
                 127 - 2 - 4 - 8);

        child<QLineEdit>(panel, "EdNazwa")->setText(QStringLiteral("Jan Kowalski"));
        child<QCheckBox>(panel, "CbEksport")->setChecked(false);
        // Persons (13): no browsing.
        for (int i = 0; i < child<QTreeWidget>(panel, "DrzewoUprawnien")->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = child<QTreeWidget>(panel, "DrzewoUprawnien")->topLevelItem(i);
            if (node->data(0, Qt::UserRole).toInt() == 13)
                node->child(0)->setCheckState(0, Qt::Unchecked);
        }
        // Ticking the second child of module 21 puts one right back: the saved value becomes 127 −
        // 4 − 8 = 115, so that child carries the value 2.
        for (int i = 0; i < child<QTreeWidget>(panel, "DrzewoUprawnien")->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = child<QTreeWidget>(panel, "DrzewoUprawnien")->topLevelItem(i);
            if (node->data(0, Qt::UserRole).toInt() == 21)
                node->child(1)->setCheckState(0, Qt::Checked); // "Edycja"
        }
        // "Resetuj hasło użytkownika" after the user chose one: he must choose again.
        QVERIFY(data::UserStore(m_dane->database()).setPassword(id, QStringLiteral("wybrane")));
        QVERIFY(!data::UserStore(m_dane->database()).mustChoosePassword(id));
        // The queued Yes answers the reset's question. Afterwards the password is NULL, and an
        // empty login is accepted with the demand to set a password.
        m_msgs->queue(Msg::Yes);
        panel->BtnResetujHasloClick();
        QCOMPARE(scalar("SELECT COUNT(*) FROM Uzytkownicy WHERE Id = ? AND Haslo IS NULL", {id}).toInt(), 1);
        QVERIFY(data::UserStore(m_dane->database()).mustChoosePassword(id));
        QCOMPARE(data::UserStore(m_dane->database()).checkLogin(id, QString()), data::LoginCheck::AcceptedSetPassword);
        // Saving writes the tree and the fields: module 13 loses the value 1 from its first child,
        // giving 127 − 1 = 126, and Eksport is stored as F.
        panel->BtnZapiszClick();
        QVERIFY(!panel->isEditingUser());
        QCOMPARE(scalar("SELECT Stan FROM Uprawnienia WHERE IndUzytkownik = ? AND IndModul = 21", {id}).toInt(),
                 127 - 4 - 8);
        QCOMPARE(scalar("SELECT Nazwa FROM Uzytkownicy WHERE Id = ?", {id}).toString(), QStringLiteral("Jan Kowalski"));
        QCOMPARE(scalar("SELECT Eksport FROM Uzytkownicy WHERE Id = ?", {id}).toString(), QStringLiteral("F"));
        QCOMPARE(scalar("SELECT Stan FROM Uprawnienia WHERE IndUzytkownik = ? AND IndModul = 13", {id}).toInt(), 126);

        // The logged-in user is neither edited nor deleted.
        for (int i = 0; i < child<QListWidget>(panel, "ListaUzytkownikow")->count(); ++i)
            if (child<QListWidget>(panel, "ListaUzytkownikow")->item(i)->data(Qt::UserRole).toInt() == 1)
                child<QListWidget>(panel, "ListaUzytkownikow")->setCurrentRow(i);
        panel->BtnEdytujClick();
        QCOMPARE(m_msgs->shown().last().text, admin::AdminText::cannotEditSelf);
        panel->BtnUsunClick();
        QCOMPARE(m_msgs->shown().last().text, admin::AdminText::cannotDeleteSelf);
        // Still two users, so the deletion did not take place.
        QCOMPARE(scalar("SELECT COUNT(*) FROM Uzytkownicy").toInt(), 2);
    }

    // Makes a database at schema version 7 holding one row. Connecting with the verifying flag
    // must warn about the upgrade, archive the database under a name that states its version, and
    // upgrade it to the current version while keeping the row.
    void olderDatabaseIsBackedUpAndUpgradedAtConnection()
    {
        test::TempDatabase old;
        QVERIFY2(old.isValid(), qPrintable(old.errorString()));
        schema::createSchemaAt(old.attachment(), 7);
        {
            fb::Transaction tr(old.attachment());
            tr.start();
            fb::executeImmediate(old.attachment(), tr,
                                 QStringLiteral("INSERT INTO Osoby (Id, Nazwisko) VALUES (5, 'Wiśniewska')"));
            tr.commit();
        }
        old.attachment().detach();
        m_dane->disconnect();
        m_dane->setConnectionParams(old.params());
        // Ok answers every message the upgrade shows.
        m_msgs->setDefaultAnswer(Msg::Ok);
        m_dane->connect(true); // the verifying connection runs the installed upgrade
        QCOMPARE(schema::SchemaUpgrade::storedVersion(m_dane->database()), schema::currentVersion());
        QCOMPARE(scalar("SELECT Nazwisko FROM Osoby WHERE Id = 5").toString(), QStringLiteral("Wiśniewska"));
        QVERIFY(
            m_msgs->texts().join('|').contains(QStringLiteral("Nastąpi aktualizacja struktury bazy danych do wersji")));
        const QStringList archives =
            QDir(admin::Archive::folder()).entryList({QStringLiteral("Archiwum bazy w wersji 7 (*).gbk")});
        QCOMPARE(archives.size(), 1);
        // A second connection finds nothing to do.
        const int shown = static_cast<int>(m_msgs->shown().size());
        m_dane->connect(true);
        // The second connection shows no message at all.
        QCOMPARE(m_msgs->shown().size(), shown);
        m_dane->disconnect();
    }

    void unreadableVersionEndsTheStart()
    {
        // Writing text into Setup row 3 must make connect() throw StartupAborted and show a
        // message about an invalid version number.
        run("UPDATE Setup SET Wartosc = 'abc' WHERE Id = 3");
        QVERIFY_THROWS_EXCEPTION(shell::StartupAborted, m_dane->connect(true));
        QVERIFY(m_msgs->texts().join('|').contains(QStringLiteral("nieprawidłowy numer wersji")));
    }

    // Only absolute names without quotes, line breaks or .. steps are accepted; Polish letters,
    // spaces and parentheses are allowed.
    void shadowNamesAreCheckedBeforeTheStatement_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "/srv/bazy/Shadow (2024-07-15).shd" << true;
        QTest::newRow("polish") << "/home/ksiądz/cień.shd" << true;
        QTest::newRow("quote") << "/srv/a'; DROP TABLE Osoby; --.shd" << false;
        QTest::newRow("relative") << "bazy/a.shd" << false;
        QTest::newRow("climbs up") << "/srv/bazy/../../etc/a.shd" << false;
        QTest::newRow("line break") << "/srv/a\nb.shd" << false;
    }
    void shadowNamesAreCheckedBeforeTheStatement()
    {
        QFETCH(QString, file);
        QFETCH(bool, accepted);
        QCOMPARE(admin::TAdministracja::isPlainShadowName(file), accepted);
    }

    // A plain SELECT reports that it finished and how long it took. A writing procedure called
    // from a SELECT fails with a server error and leaves the data unchanged.
    void consoleQueriesCannotWrite()
    {
        admin::TAdministracja* panel = openPanel();
        QVERIFY(panel);
        panel->runStatement(QStringLiteral("SELECT Id, Nazwisko FROM Osoby"));
        QVERIFY(child<QTextEdit>(panel, "MemoKomunikaty")->toPlainText().contains(admin::AdminText::statementDone));
        QVERIFY(
            child<QTextEdit>(panel, "MemoKomunikaty")->toPlainText().contains(QStringLiteral("Czas wykonania: 0:00.")));
        // A procedure that writes, called through a SELECT, runs in a read-only transaction.
        run("CREATE PROCEDURE PISZ RETURNS (X INTEGER) AS BEGIN UPDATE Osoby SET Nazwisko = 'Zmiana'; X = 1; SUSPEND; END");
        child<QTextEdit>(panel, "MemoKomunikaty")->clear();
        panel->runStatement(QStringLiteral("SELECT X FROM PISZ"));
        QVERIFY(child<QTextEdit>(panel, "MemoKomunikaty")->toPlainText().contains(admin::AdminText::serverError));
        // The row keeps the surname it was given in init().
        QCOMPARE(scalar("SELECT Nazwisko FROM Osoby WHERE Id = 1").toString(), QStringLiteral("Nowak"));
    }
};

QTEST_MAIN(TestAdministration)
#include "tst_administration.moc"
