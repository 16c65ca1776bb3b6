// The real programs, asked by the system to end (log-out, kill, Ctrl+C), go through their closing
// steps and exit normally: before any database is open (the configuration wizard waits) and
// with a database open (the login dialog, the field picker), when the database engine has taken
// the signals for itself as well.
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
    // Canonical paths are compared because the descriptor entries are symlinks to resolved paths;
    // a relative or symlinked database path would otherwise never match.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    // Each open descriptor of the process appears as a symlink in this Linux directory.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // System is included so that entries whose targets are not regular files, such as sockets or
    // pipes, are not dropped by the filter.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == wanted)
            return true;
    return false;
}

QStringList entries(const QString& dir, const QString& prefix)
{
    // Hidden and System entries are included so that sockets and dot-files under the prefix are
    // counted too, which the final emptiness check depends on.
    return QDir(dir).entryList({prefix + QLatin1Char('*')},
                               QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestProgramSignals : public QObject {
    Q_OBJECT
private slots:
    // Every data row starts a program that needs the embedded engine, so a failed preparation
    // stops the whole case up front.
    void initTestCase() { QVERIFY(!fb::prepareEmbeddedEngine().isEmpty()); }

    void endsThroughItsClosingSteps_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<int>("signal");
        QTest::newRow("wizard, SIGTERM") << "Valdrin" << false << int(SIGTERM);
        QTest::newRow("login, SIGTERM") << "Valdrin" << true << int(SIGTERM);
        QTest::newRow("login, SIGINT") << "Valdrin" << true << int(SIGINT);
        QTest::newRow("login, SIGHUP") << "Valdrin" << true << int(SIGHUP);
        QTest::newRow("field picker, SIGTERM") << "Brevlo" << true << int(SIGTERM);
        QTest::newRow("field picker, SIGINT") << "Brevlo" << true << int(SIGINT);
    }

    void endsThroughItsClosingSteps()
    {
        QFETCH(QString, program);
        QFETCH(bool, withDatabase);
        QFETCH(int, signal);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString run = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(run));
        // Owner-only access, as the XDG base-directory rules require of a runtime directory.
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        std::unique_ptr<test::SchemaDatabase> db;
        if (withDatabase) {
            db = std::make_unique<test::SchemaDatabase>();
            QVERIFY2(db->isValid(), qPrintable(db->errorString()));
            const ConnectionParameters params{QStringLiteral("SYSDBA"), QString(), QStringLiteral("WIN1250"), QString(),
                                              db->path()};
            QString error;
            // With this file in the temporary home the program finds a database at start-up and
            // opens it, instead of waiting in the configuration wizard.
            QVERIFY2(DatabaseInf::write(home.filePath(QStringLiteral("database.inf")), params, &error),
                     qPrintable(error));
        }

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VALDRIN_HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Only the field picker takes the database on its command line; db is set here because
        // each of its data rows has withDatabase true.
        const QStringList args =
            program == u"Brevlo" ? QStringList{QStringLiteral("/db=") + db->path()} : QStringList{};
        process.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, args);
        QVERIFY(process.waitForStarted());
        const qint64 pid = process.processId();
        // Readiness is shown differently in each case: with a database, the process holding the
        // database file open shows that it has connected; without one, an instance entry in the
        // runtime directory shows that the process is up.
        if (withDatabase)
            QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(pid, db->path()), 60000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!entries(run, QStringLiteral("Valdrin-instance-")).isEmpty(), 60000);
        QTest::qWait(500); // the wizard, the login dialog or the field list is up
        QCOMPARE(process.state(), QProcess::Running);

        // The signal is sent to the pid directly so the data row chooses which signal it is;
        // QProcess::terminate could only send SIGTERM.
        QCOMPARE(::kill(pid_t(pid), signal), 0);
        QVERIFY(process.waitForFinished(60000));
        // A normal exit with code 0 shows that the signal was handled and the program left its
        // event loop, rather than being ended by the signal itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // Its socket and its private temporary folder are gone.
        QCOMPARE(entries(run, QStringLiteral("Valdrin-")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestProgramSignals)
#include "tst_programsignals.moc"
