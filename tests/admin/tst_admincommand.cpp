// Administration from the command line: the options, and the real program run as a nightly job.
#include "admin/admincommand.h"

#include "access/passwords.h"
#include "access/users.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/schemadb.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace valdrin;
using admin::AdminCommand;

class TestAdminCommand : public QObject {
    Q_OBJECT

    struct Run {
        int code = -1;
        QString out;
        QString err;
    };

    QTemporaryDir m_dir;

    Run run(const QStringList& args, const QString& password = QStringLiteral("tajne"))
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VALDRIN_PASSWORD"), password);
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

private slots:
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
        QTest::newRow("validate repair") << QStringList{"--validate", "--repair", "--db", "x.fdb", "--user", "a"}
                                         << int(AdminCommand::Action::Validate) << true;
        QTest::newRow("repair alone") << QStringList{"--upgrade", "--repair", "--user", "a"}
                                      << int(AdminCommand::Action::Upgrade) << false;
        QTest::newRow("no user") << QStringList{"--upgrade"} << int(AdminCommand::Action::Upgrade) << false;
        QTest::newRow("two commands") << QStringList{"--upgrade", "--validate", "--user", "a"}
                                      << int(AdminCommand::Action::Validate) << false;
        QTest::newRow("none") << QStringList{"-log"} << int(AdminCommand::Action::None) << true;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        const AdminCommand c = AdminCommand::parse(args);
        QTEST(int(c.action), "action");
        QTEST(c.error.isEmpty(), "valid");
    }

    void unknownOptionPrintsUsage()
    {
        const Run r = run({QStringLiteral("--backupp"), QStringLiteral("x")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("Nieznana opcja: --backupp")));
        QVERIFY(r.err.contains(QStringLiteral("Użycie:")));
    }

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
        const Run r = run({QStringLiteral("--backup"), archive, QStringLiteral("--db"), db.path(),
                           QStringLiteral("--user"), QStringLiteral("szef")},
                          password);
        QCOMPARE(r.code, int(AdminCommand::LoginRefused));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(archive));
    }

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

        Run r = run({QStringLiteral("--backup"), archive, QStringLiteral("--db"), db.path(), QStringLiteral("--user"),
                     QStringLiteral("admin")},
                    QStringLiteral("zle"));
        QCOMPARE(r.code, 3);
        QVERIFY(!QFileInfo::exists(archive));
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
