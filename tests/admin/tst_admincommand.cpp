// Administration from the command line: the options, and the real program run as a nightly job.
#include "admin/admincommand.h"

#include "access/passwords.h"
#include "access/users.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/schemadb.h"

#include <QDir>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace valdrin;
using admin::AdminCommand;

// Runs the built program as a child process for each end-to-end case, giving it its own temporary
// home and config folders and passing the password through the environment. Option parsing is
// checked separately by calling AdminCommand::parse directly.
class TestAdminCommand : public QObject {
    Q_OBJECT

    struct Run {
        // The code stays -1 when the process does not finish in time, so a hang fails every
        // comparison of exit codes.
        int code = -1;
        QString out;
        QString err;
    };

    // Holds the program's home, its config folder and the archives; it lives as long as the test
    // object, so files from one case remain visible to later ones.
    QTemporaryDir m_dir;

    // Starts the program with args and waits up to 180 s. The password defaults to the one
    // database() gives both users, so callers pass another only to test a refused login.
    Run run(const QStringList& args, const QString& password = QStringLiteral("tajne"))
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VALDRIN_PASSWORD"), password);
        // With the home and the XDG config folder inside the temporary folder, the program's
        // settings and files stay in the temporary folder.
        env.insert(QStringLiteral("VALDRIN_HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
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

    // Returns the SHA-256 of the whole file, or an empty array when the file cannot be opened, so
    // a file that has disappeared compares unequal to its earlier digest.
    static QByteArray digest(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // Returns the inode number of path, or 0 when stat fails; it tells whether a restore replaced
    // the database file with another one.
    static ino_t inode(const QString& path)
    {
        struct stat st = {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }

    // A database of the schema with an administrator "admin" and a user "jan" without the right,
    // both with the password "tajne"; detached, so that the program may open it.
    static std::unique_ptr<test::SchemaDatabase> database()
    {
        // When the database cannot be made, the invalid object is returned as it is, so the
        // caller's QVERIFY2 can report errorString().
        auto db = std::make_unique<test::SchemaDatabase>();
        if (!db->isValid())
            return db;
        fb::Transaction tr(db->attachment());
        tr.start();
        fb::Statement st(
            db->attachment(), tr,
            QStringLiteral("INSERT INTO Uzytkownicy (Id, Login, Nazwa, Haslo, Administrator) VALUES (?, ?, ?, ?, ?)"));
        // Passwords are stored through Passwords::hash, and the last column is the administrator
        // flag, "T" or "F".
        st.setParams({1, QStringLiteral("admin"), QStringLiteral("Administrator"),
                      Passwords::hash(QStringLiteral("tajne")), QStringLiteral("T")});
        st.execute();
        st.setParams({2, QStringLiteral("jan"), QStringLiteral("Jan"), Passwords::hash(QStringLiteral("tajne")),
                      QStringLiteral("F")});
        st.execute();
        tr.commit();
        db->attachment().detach();
        return db;
    }

    // What a live database must still show after a refused command: the same file, online, its
    // keys, its users.
    struct Health {
        bool ok = false;
        int primaryKeys = -1;
        int users = -1;
    };
    // Attaches a second time to read the number of primary keys, the number of users and the
    // shutdown mode. Any exception while attaching or reading leaves ok false, so the caller's
    // checks fail.
    static Health health(const test::SchemaDatabase& db)
    {
        Health h;
        try {
            auto att = db.attachAgain();
            {
                fb::Transaction tr(*att);
                tr.start();
                h.primaryKeys = fb::scalar(*att, tr,
                                           QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE "
                                                          "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"))
                                    .toInt();
                h.users = fb::scalar(*att, tr, QStringLiteral("SELECT COUNT(*) FROM Uzytkownicy")).toInt();
                // Only shutdown mode 0, online, counts as healthy.
                h.ok = fb::scalar(*att, tr, QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE")).toInt() == 0;
                tr.commit();
            }
            att->detach();
        } catch (const std::exception&) {
            h.ok = false;
        }
        return h;
    }

    // The options that name the database and the administrator account; they are appended after
    // the command, so each run logs in as admin with the default password.
    QStringList admin(const QString& db) const
    {
        return {QStringLiteral("--db"), db, QStringLiteral("--user"), QStringLiteral("admin")};
    }

private slots:
    // Each row gives the arguments, the action parse() must choose, and whether it must come back
    // without an error; the action is compared even for rows that are refused.
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("valid");
        QTest::newRow("backup") << QStringList{"--backup", "a.gbk", "--user", "admin"}
                                << int(AdminCommand::Action::Backup) << true;
        QTest::newRow("backup without file")
            << QStringList{"--backup", "--user", "admin"} << int(AdminCommand::Action::Backup) << false;
        QTest::newRow("restore") << QStringList{"--restore", "a.gbk", "b.fdb", "--user", "a"}
                                 << int(AdminCommand::Action::Restore) << true;
        QTest::newRow("restore without target")
            << QStringList{"--restore", "a.gbk", "--user", "a"} << int(AdminCommand::Action::Restore) << false;
        // --repair is accepted only together with --validate, as the next row shows with
        // --upgrade.
        QTest::newRow("validate repair") << QStringList{"--validate", "--repair", "--db", "x.fdb", "--user", "a"}
                                         << int(AdminCommand::Action::Validate) << true;
        QTest::newRow("repair alone") << QStringList{"--upgrade", "--repair", "--user", "a"}
                                      << int(AdminCommand::Action::Upgrade) << false;
        QTest::newRow("no user") << QStringList{"--upgrade"} << int(AdminCommand::Action::Upgrade) << false;
        // With two commands the later one, --validate, is the action recorded, yet the command
        // line as a whole is refused.
        QTest::newRow("two commands") << QStringList{"--upgrade", "--validate", "--user", "a"}
                                      << int(AdminCommand::Action::Validate) << false;
        // -log on its own is no command: the action is None with no error, whereas --user without
        // a command is an error.
        QTest::newRow("none") << QStringList{"-log"} << int(AdminCommand::Action::None) << true;
        QTest::newRow("misspelt option") << QStringList{"--backup", "a.gbk", "--dbb", "o.fdb", "--user", "admin"}
                                         << int(AdminCommand::Action::Backup) << false;
        QTest::newRow("extra argument") << QStringList{"--validate", "x.fdb", "--user", "admin"}
                                        << int(AdminCommand::Action::Validate) << false;
        // The single-dash -log option is recognised whatever its letter case.
        QTest::newRow("log in capitals") << QStringList{"--upgrade", "-LOG", "--user", "admin"}
                                         << int(AdminCommand::Action::Upgrade) << true;
        QTest::newRow("activate shadow") << QStringList{"--activate-shadow", "a.shd", "--user", "admin"}
                                         << int(AdminCommand::Action::ActivateShadow) << true;
        QTest::newRow("options without command")
            << QStringList{"--user", "admin"} << int(AdminCommand::Action::None) << false;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        // QTEST compares the value with the current row's column of the same name.
        const AdminCommand c = AdminCommand::parse(args);
        QTEST(int(c.action), "action");
        QTEST(c.error.isEmpty(), "valid");
    }

    // Runs the real program: an unknown option ends it with exit code 2 and prints the usage text
    // on stderr.
    void unknownOptionPrintsUsage()
    {
        const Run r = run({QStringLiteral("--backupp"), QStringLiteral("x")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("Nieznana opcja: --backupp")));
        QVERIFY(r.err.contains(QStringLiteral("Użycie:")));
    }

    // Both rows use an administrator whose stored password is NULL. With no password the program
    // says none was given; with any typed password it says none has been chosen.
    void noAccountWithoutAPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << data::UserStore::NoPasswordGivenText;
        QTest::newRow("typed for an administrator without one")
            << QStringLiteral("cokolwiek") << data::UserStore::PasswordNotChosenText;
    }
    void noAccountWithoutAPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        {
            fb::Transaction tr(db.attachment());
            tr.start();
            fb::executeImmediate(db.attachment(), tr,
                                 QStringLiteral("INSERT INTO Uzytkownicy (Id, Login, Nazwa, Haslo, Administrator) "
                                                "VALUES (1, 'szef', 'Szef', NULL, 'T')"));
            tr.commit();
        }
        db.attachment().detach();
        const QString archive = m_dir.filePath(QStringLiteral("bez-hasla.gbk"));
        // The backup must be refused at login, before any archive file is created.
        const Run r = run({QStringLiteral("--backup"), archive, QStringLiteral("--db"), db.path(),
                           QStringLiteral("--user"), QStringLiteral("szef")},
                          password);
        QCOMPARE(r.code, int(AdminCommand::LoginRefused));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(archive));
    }

    // In each row @ARCHIVE@ is replaced with a path in the temporary folder, so the test can check
    // that nothing was written there.
    void wrongArgumentsRefusedWithUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("misspelt next to backup")
            << QStringList{"--backup", "@ARCHIVE@", "--dbb", "other.fdb", "--user", "admin"} << "Nieznana opcja: --dbb";
        QTest::newRow("extra argument of backup")
            << QStringList{"--backup", "@ARCHIVE@", "--user", "admin", "nadmiar"} << "Nadmiarowy argument: nadmiar";
        QTest::newRow("single dash unknown")
            << QStringList{"--backup", "@ARCHIVE@", "-x", "--user", "admin"} << "Nieznana opcja: -x";
        QTest::newRow("create database and backup")
            << QStringList{"--create-database", "@ARCHIVE@", "--backup", "x.gbk"} << "Nieznana opcja: --backup";
        QTest::newRow("create database extra")
            << QStringList{"--create-database", "@ARCHIVE@", "nadmiar"} << "Nadmiarowy argument: nadmiar";
        // A second command after --print is refused, and the message is only checked for the
        // option's name.
        QTest::newRow("print and backup")
            << QStringList{"--print",   "Lista",  "--module", "13",       "--all", "--out",
                           "@ARCHIVE@", "--user", "admin",    "--backup", "x.gbk"}
            << "--backup";
    }
    void wrongArgumentsRefusedWithUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        const QString archive = m_dir.filePath(QStringLiteral("nic.gbk"));
        args.replaceInStrings(QStringLiteral("@ARCHIVE@"), archive);
        const Run r = run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Użycie")), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(archive));
    }

    // --help must list every mode, and --version wins even when it follows a command, printing the
    // program name first.
    void helpAndVersion()
    {
        Run r = run({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        for (const char* mode :
             {"--create-database", "--print", "--backup", "--restore", "--validate", "--upgrade", "--activate-shadow"})
            QVERIFY2(r.out.contains(QLatin1String(mode)), mode);
        r = run({QStringLiteral("--backup"), QStringLiteral("x.gbk"), QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("Valdrin ")));
    }

    // Each kind builds a target that is the database, leads to it, or looks like a database file;
    // the backup must fail with exit code 1 for every one of them.
    void backupRefusesDatabaseFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the database itself") << "self";
        QTest::newRow("a symbolic link to it") << "symlink";
        QTest::newRow("a hard link to it") << "hardlink";
        QTest::newRow("another database under an archive's name") << "other";
        QTest::newRow("a new file with a database's extension") << "extension";
        QTest::newRow("a safety archive") << "safety";
    }
    void backupRefusesDatabaseFiles()
    {
        QFETCH(QString, kind);
        auto db = database();
        QVERIFY2(db->isValid(), qPrintable(db->errorString()));
        QString target;
        if (kind == u"self") {
            target = db->path();
        } else if (kind == u"symlink") {
            // A symbolic link with an archive extension still resolves to the live database.
            target = db->folder() + QStringLiteral("/dowiazanie.gbk");
            QVERIFY(QFile::link(db->path(), target));
        } else if (kind == u"hardlink") {
            target = db->folder() + QStringLiteral("/twarde.gbk");
            // A hard link shares the database's inode while having a different name and extension.
            QCOMPARE(::link(QFile::encodeName(db->path()).constData(), QFile::encodeName(target).constData()), 0);
        } else if (kind == u"other") {
            target = db->folder() + QStringLiteral("/inna.gbk");
            // A byte-for-byte copy of the database under an archive name.
            QVERIFY(QFile::copy(db->path(), target));
        } else if (kind == u"extension") {
            // No such file exists; the database extension alone must be enough for a refusal.
            target = db->folder() + QStringLiteral("/nowa.fdb");
        } else {
            // An existing numbered safety archive must not be overwritten by a manual backup.
            QDir().mkpath(m_dir.filePath(QStringLiteral("Archiwum")));
            target = m_dir.filePath(QStringLiteral("Archiwum/Archiwum bezpieczeństwa 1.gbk"));
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("stara kopia");
        }
        // The live file changes a little whenever it is opened: the database is compared by its
        // size and what it holds, any other target byte for byte.
        const bool isLive = kind == u"self" || kind == u"symlink" || kind == u"hardlink";
        const QByteArray before = isLive ? QByteArray() : digest(target);
        const qint64 size = QFileInfo(db->path()).size();
        const Health was = health(*db);
        // The exit code is 1 rather than 2 because the arguments themselves are well formed.
        const Run r = run(QStringList{QStringLiteral("--backup"), target} + admin(db->path()));
        QCOMPARE(r.code, 1);
        QVERIFY2(!r.err.isEmpty(), qPrintable(r.out));
        if (!isLive)
            QCOMPARE(digest(target), before);
        QCOMPARE(QFileInfo(db->path()).size(), size);
        // The temporary .part name a backup writes to must not be left behind either.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        const Health now = health(*db);
        QVERIFY(now.ok);
        QCOMPARE(now.users, was.users);
        QCOMPARE(now.primaryKeys, was.primaryKeys);
    }

    void damagedArchiveNeverReplacesLive_data()
    {
        QTest::addColumn<double>("kept"); // share of the archive left, or bytes cut off when above 1
        QTest::newRow("30%") << 0.30;
        QTest::newRow("90%") << 0.90;
        QTest::newRow("95%") << 0.95;
        QTest::newRow("98%") << 0.98;
        QTest::newRow("99%") << 0.99;
        QTest::newRow("99.7%") << 0.997;
        QTest::newRow("all but 1 kB") << 1024.0;
    }
    void damagedArchiveNeverReplacesLive()
    {
        QFETCH(double, kept);
        auto db = database();
        QVERIFY2(db->isValid(), qPrintable(db->errorString()));
        const QString archive = db->folder() + QStringLiteral("/dobre.gbk");
        Run r = run(QStringList{QStringLiteral("--backup"), archive} + admin(db->path()));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile whole(archive);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        // For example, a 100000-byte archive with kept 0.30 keeps 30000 bytes, and with kept
        // 1024.0 keeps 100000 − 1024 = 98976 bytes.
        const qsizetype length = kept > 1 ? bytes.size() - qsizetype(kept) : qsizetype(double(bytes.size()) * kept);
        const QString cut = db->folder() + QStringLiteral("/uciete.gbk");
        {
            QFile f(cut);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes.left(length));
        }
        const Health before = health(*db);
        QVERIFY(before.ok);
        // The inode is taken before the restore, so swapping the file for a new one is caught even
        // if its content looks the same.
        const ino_t file = inode(db->path());

        // Restoring the cut archive over the live database must exit with 1 and leave the same
        // file, still online, with its keys and its users.
        r = run({QStringLiteral("--restore"), cut, db->path(), QStringLiteral("--user"), QStringLiteral("admin")});
        QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("Dane zostały przywrócone")), qPrintable(r.out));
        QCOMPARE(inode(db->path()), file);
        const Health after = health(*db);
        QVERIFY(after.ok);
        QCOMPARE(after.primaryKeys, before.primaryKeys);
        QCOMPARE(after.users, before.users);
        // No intermediate file with ".przywracana." in its name may remain in the database folder.
        const QStringList left = QDir(db->folder()).entryList({QStringLiteral("*.przywracana.*")}, QDir::Files);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u',')));

        // Into a new file the same: nothing that is not whole stays behind.
        const QString fresh = db->folder() + QStringLiteral("/nowa.fdb");
        r = run({QStringLiteral("--restore"), cut, fresh, QStringLiteral("--user"), QStringLiteral("admin")});
        QCOMPARE(r.code, 1);
        QVERIFY(!QFileInfo::exists(fresh));

        // The whole archive is accepted.
        r = run({QStringLiteral("--restore"), archive, db->path(), QStringLiteral("--user"), QStringLiteral("admin")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // After the whole archive is restored, the key count matches the one taken before the
        // failed attempts.
        QCOMPARE(health(*db).primaryKeys, before.primaryKeys);
    }

    // The modes are octal: 0600 is read-write for the owner only, 0660 adds read-write for the
    // group.
    void archiveNoMoreReadableThanDatabase_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("owner only") << 0600;
        QTest::newRow("owner and group") << 0660;
    }
    void archiveNoMoreReadableThanDatabase()
    {
        QFETCH(int, mode);
        auto db = database();
        QVERIFY2(db->isValid(), qPrintable(db->errorString()));
        QCOMPARE(::chmod(QFile::encodeName(db->path()).constData(), mode_t(mode)), 0);
        // Under umask 022 a plainly created file would be world-readable, so the archive must copy
        // the database's mode exactly. umask is process-wide and the child inherits it when it
        // starts, so the old mask is put back right after the run.
        const mode_t mask = ::umask(022);
        const QString archive = db->folder() + QStringLiteral("/prawa.gbk");
        const Run r = run(QStringList{QStringLiteral("--backup"), archive} + admin(db->path()));
        ::umask(mask);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(archive).constData(), &st), 0);
        // Only the permission bits are compared, masked with 0777.
        QCOMPARE(int(st.st_mode & 0777), mode);
    }

    void shadowActivatedFromCommandLine()
    {
        auto db = database();
        QVERIFY2(db->isValid(), qPrintable(db->errorString()));
        const QString shadow = db->folder() + QStringLiteral("/cien.shd");
        {
            auto att = db->attachAgain();
            fb::Transaction tr(*att);
            tr.start();
            // An AUTO shadow makes the engine keep a second, up-to-date copy of the database in
            // the shadow file.
            fb::executeImmediate(*att, tr, QStringLiteral("CREATE SHADOW 1 AUTO '%1'").arg(shadow));
            tr.commit();
            att->detach();
        }
        QVERIFY(QFileInfo::exists(shadow));
        // The main file is lost.
        QVERIFY(QFile::remove(db->path()));
        // The program is given the deleted database path and the shadow; afterwards the shadow
        // must open as a database that holds both users.
        const Run r = run(QStringList{QStringLiteral("--activate-shadow"), shadow} + admin(db->path()));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        fb::ConnectionParams params = db->params();
        params.database = shadow;
        auto att = fb::Attachment::attach(params);
        fb::Transaction tr(*att);
        tr.start();
        QCOMPARE(fb::scalar(*att, tr, QStringLiteral("SELECT COUNT(*) FROM Uzytkownicy")).toInt(), 2);
        tr.commit();
        att->detach();
    }

    // Runs what a nightly job would: refused logins, a backup, validation, a restore into a new
    // file, and a restore from an archive that does not exist.
    void nightlyBackupAndValidation()
    {
        test::SchemaDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        {
            fb::Transaction tr(db.attachment());
            tr.start();
            fb::Statement st(
                db.attachment(), tr,
                QStringLiteral(
                    "INSERT INTO Uzytkownicy (Id, Login, Nazwa, Haslo, Administrator) VALUES (?, ?, ?, ?, ?)"));
            st.setParams({1, QStringLiteral("admin"), QStringLiteral("Administrator"),
                          Passwords::hash(QStringLiteral("tajne")), QStringLiteral("T")});
            st.execute();
            st.setParams({2, QStringLiteral("jan"), QStringLiteral("Jan"), Passwords::hash(QStringLiteral("tajne")),
                          QStringLiteral("F")});
            st.execute();
            tr.commit();
        }
        db.attachment().detach();
        const QString archive = m_dir.filePath(QStringLiteral("noc.gbk"));

        // With a wrong password the program exits with 3 and writes no archive.
        Run r = run({QStringLiteral("--backup"), archive, QStringLiteral("--db"), db.path(), QStringLiteral("--user"),
                     QStringLiteral("admin")},
                    QStringLiteral("zle"));
        QCOMPARE(r.code, 3);
        QVERIFY(!QFileInfo::exists(archive));
        // The right password for an account without the administrator right also gives exit code
        // 3, with a message of its own.
        r = run({QStringLiteral("--backup"), archive, QStringLiteral("--db"), db.path(), QStringLiteral("--user"),
                 QStringLiteral("jan")});
        QCOMPARE(r.code, 3);
        QVERIFY(r.err.contains(QStringLiteral("Brak uprawnień administratora")));

        r = run({QStringLiteral("--backup"), archive, QStringLiteral("--db"), db.path(), QStringLiteral("--user"),
                 QStringLiteral("admin")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(archive).size() > 0);

        r = run({QStringLiteral("--validate"), QStringLiteral("--db"), db.path(), QStringLiteral("--user"),
                 QStringLiteral("admin")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Validation prints its error count, which must be zero for a freshly made database.
        QVERIFY(r.out.contains(QStringLiteral("Błędy: 0")));

        // Into a new file: restored and checked.
        const QString copy = m_dir.filePath(QStringLiteral("kopia.fdb"));
        r = run({QStringLiteral("--restore"), archive, copy, QStringLiteral("--user"), QStringLiteral("admin")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(copy).size() > 0);
        // A missing archive fails with a message, the database stays.
        r = run({QStringLiteral("--restore"), m_dir.filePath(QStringLiteral("brak.gbk")), copy,
                 QStringLiteral("--user"), QStringLiteral("admin")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("nie istnieje")));
        QVERIFY(QFileInfo(copy).size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestAdminCommand)
#include "tst_admincommand.moc"
