// The real program, asked by the system to end (log-out, kill, Ctrl+C), goes through its closing
// steps and exits normally: before any database is open (the configuration wizard waits) and
// while the login dialog waits on an open database, when the database engine has taken the
// signals for itself.
#include "fb/embedded.h"
#include "platform/databaseinf.h"
#include "support/schemadb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace valdrin;

namespace {

// Whether the process has the file open.
bool holdsOpen(qint64 pid, const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == wanted)
            return true;
    return false;
}

QStringList entries(const QString& dir, const QString& prefix)
{
    return QDir(dir).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestProgramSignals : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(!fb::prepareEmbeddedEngine().isEmpty()); }

    void endsThroughItsClosingSteps_data()
    {
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<int>("signal");
        QTest::newRow("wizard, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("login, SIGTERM") << true << int(SIGTERM);
        QTest::newRow("login, SIGINT") << true << int(SIGINT);
        QTest::newRow("login, SIGHUP") << true << int(SIGHUP);
    }

    void endsThroughItsClosingSteps()
    {
        QFETCH(bool, withDatabase);
        QFETCH(int, signal);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString run = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(run));
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        std::unique_ptr<test::SchemaDatabase> db;
        if (withDatabase) {
            db = std::make_unique<test::SchemaDatabase>();
            QVERIFY2(db->isValid(), qPrintable(db->errorString()));
            const ConnectionParameters params{QStringLiteral("SYSDBA"), QString(), QStringLiteral("WIN1250"), QString(), db->path()};
            QString error;
            QVERIFY2(DatabaseInf::write(home.filePath(QStringLiteral("database.inf")), params, &error), qPrintable(error));
        }

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VALDRIN_HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Valdrin"), {});
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        if (withDatabase)
            QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(pid, db->path()), 60000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!entries(run, QStringLiteral("Valdrin-instance-")).isEmpty(), 60000);
        QTest::qWait(500); // the wizard or the login dialog is up
        QCOMPARE(program.state(), QProcess::Running);

        QCOMPARE(::kill(pid_t(pid), signal), 0);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Its socket and its private temporary folder are gone.
        QCOMPARE(entries(run, QStringLiteral("Valdrin-")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestProgramSignals)
#include "tst_programsignals.moc"
