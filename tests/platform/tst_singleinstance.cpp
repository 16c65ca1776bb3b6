/*
 * Tests the single-copy mechanism. The first copy starts a local socket server and writes its
 * server name into a lock file; a later copy reads that file and sends one command line of two
 * numbers, which the first copy emits as commandReceived. A helper_instance program next to the
 * test binary plays the later copy in its send, raw and crash modes, while this process runs its
 * event loop to serve the socket. Other tests cover command parsing, the choice of runtime folder,
 * cutting off silent clients, lock-file errors and socket permissions.
 */
#include "platform/singleinstance.h"

#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace valdrin;

// Lets SendResult serve as a QTest data column in lockFileProblems_data.
Q_DECLARE_METATYPE(valdrin::SingleInstance::SendResult)

namespace {

// A name of our own, so that a real copy of the program running on this machine is never disturbed.
QString testName(const char* tag)
{
    // Adds the process id; for example, testName("crash") in process 4242 gives
    // "ValdrinTest-crash-4242", so parallel test runs do not clash.
    return QStringLiteral("ValdrinTest-%1-%2").arg(QLatin1String(tag)).arg(::getpid());
}

// Returns the helper's exit code, or -1 if it could not start, crashed, or was still running. In
// send mode the exit code is the SendResult value.
int runHelper(const QStringList& arguments)
{
    QProcess helper;
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/helper_instance"));
    helper.setArguments(arguments);
    // The helper's output goes straight into the test log.
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    // The helper blocks on its socket while this process serves it: run the event loop until it ends.
    QEventLoop loop;
    QObject::connect(&helper, &QProcess::finished, &loop, &QEventLoop::quit);
    // A failed start emits errorOccurred but not finished, so both signals must end the loop.
    QObject::connect(&helper, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    helper.start();
    // If the start already failed, the loop's quit has already happened; running exec then would
    // never return.
    if (helper.state() != QProcess::NotRunning)
        loop.exec();
    return helper.state() == QProcess::NotRunning && helper.exitStatus() == QProcess::NormalExit ? helper.exitCode()
                                                                                                 : -1;
}

// Unlike the settings test's helper, this one makes no folders, so callers write only into folders
// that already exist.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The lock file lives in this test object's temporary folder, shared by all its tests.
    QString lockPath() const { return m_dir.filePath(QStringLiteral("working.lck")); }

private slots:
    // Valid lines are exactly two decimal numbers separated by one space. Types 1 to 9 need a
    // positive Id, 100 needs 0, 101 needs a non-negative number, and "102 0" wakes. Rows with a
    // sign, a leading zero, extra blanks, a third number, or an Id that overflows are refused.
    void commands_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::newRow("open person") << QByteArray("1 123") << true;
        QTest::newRow("record type 9") << QByteArray("9 1") << true;
        QTest::newRow("open without an Id") << QByteArray("1 0") << false;
        QTest::newRow("open with a negative Id") << QByteArray("4 -5") << false;
        QTest::newRow("type 0") << QByteArray("0 5") << false;
        QTest::newRow("type 10") << QByteArray("10 5") << false;
        QTest::newRow("start panel") << QByteArray("100 0") << true;
        QTest::newRow("start panel with a parameter") << QByteArray("100 5") << false;
        QTest::newRow("action 0") << QByteArray("101 0") << true;
        QTest::newRow("action 42") << QByteArray("101 42") << true;
        QTest::newRow("negative action") << QByteArray("101 -1") << false;
        QTest::newRow("wake") << QByteArray("102 0") << true;
        QTest::newRow("unknown 103") << QByteArray("103 0") << false;
        QTest::newRow("text") << QByteArray("wake") << false;
        QTest::newRow("one number") << QByteArray("102") << false;
        QTest::newRow("three numbers") << QByteArray("102 0 0") << false;
        QTest::newRow("leading blank") << QByteArray(" 102 0") << false;
        QTest::newRow("plus sign") << QByteArray("+102 0") << false;
        QTest::newRow("leading zero") << QByteArray("0102 0") << false;
        QTest::newRow("huge Id") << QByteArray("1 99999999999999999999999") << false;
    }
    void commands()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        const auto command = InstanceCommand::decode(line);
        QCOMPARE(command.has_value(), valid);
        if (command)
            QCOMPARE(command->encode(), line + '\n');
    }

    void handOver_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<qint64>("parameter");
        QTest::newRow("wake") << 102 << qint64(0);
        QTest::newRow("open person 123") << 1 << qint64(123);
        QTest::newRow("run action 7") << 101 << qint64(7);
        QTest::newRow("start panel") << 100 << qint64(0);
    }
    void handOver()
    {
        QFETCH(int, code);
        QFETCH(qint64, parameter);
        SingleInstance first(testName("handover"));
        QString error;
        QCOMPARE(first.start(&error), SingleInstance::StartResult::First);
        // The lock file is written only after start returns First; the helper finds the server
        // name through it.
        QVERIFY(first.writeLockFile(lockPath()));
        QSignalSpy received(&first, &SingleInstance::commandReceived);

        // The helper's arguments are: mode, lock path, server name, code, parameter.
        const int exitCode = runHelper({QStringLiteral("send"), lockPath(), testName("handover"), QString::number(code),
                                        QString::number(parameter)});
        QCOMPARE(exitCode, static_cast<int>(SingleInstance::SendResult::Sent));
        if (received.isEmpty()) // the queued command may already have run while the helper was served
            QVERIFY(received.wait());
        QCOMPARE(received.size(), 1);
        // The signal carries the code first and the parameter second, as a 64-bit number.
        QCOMPARE(received.first().at(0).toInt(), code);
        QCOMPARE(received.first().at(1).toLongLong(), parameter);
        QVERIFY(first.removeLockFile(lockPath()));
    }

    // Raw mode writes each line to the socket exactly as given, without encoding. Each line must
    // be dropped without a signal, while the helper still exits with 0.
    void anythingElseIsRejected()
    {
        SingleInstance first(testName("reject"));
        QCOMPARE(first.start(), SingleInstance::StartResult::First);
        QVERIFY(first.writeLockFile(lockPath()));
        QSignalSpy received(&first, &SingleInstance::commandReceived);
        const QStringList junk{QStringLiteral("103 0\n"), QStringLiteral("100 5\n"), QStringLiteral("abc\n"),
                               QStringLiteral("1 0\n"), QString(100, QLatin1Char('7'))};
        for (const QString& line : junk)
            QCOMPARE(runHelper({QStringLiteral("raw"), testName("reject"), line}), 0);
        // Commands are delivered in order: once the wake arrives, nothing before it got through.
        QCOMPARE(runHelper({QStringLiteral("send"), lockPath(), testName("reject"), QStringLiteral("102"),
                            QStringLiteral("0")}),
                 0);
        if (received.isEmpty()) // the queued command may already have run while the helper was served
            QVERIFY(received.wait());
        // Only the wake arrives, so none of the junk lines emitted a signal.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().at(0).toInt(), 102);
    }

    // The folder of the lock and the socket: the session's runtime folder when it is private, else
    // a folder of our own in the user's cache folder. Never one someone else made or can enter.
    void runtimeDir_data()
    {
        QTest::addColumn<QString>("runtime");   // XDG_RUNTIME_DIR: "" unset, "private", "open" (0755)
        QTest::addColumn<QString>("ownFolder"); // the fallback beforehand: "" none, "open", "foreign", "link", "file"
        QTest::addColumn<QString>("expected");  // "runtime", "own" or "" (refused)
        QTest::newRow("private session folder") << "private"
                                                << ""
                                                << "runtime";
        QTest::newRow("no session folder") << ""
                                           << ""
                                           << "own";
        QTest::newRow("session folder open to others") << "open"
                                                       << ""
                                                       << "own";
        QTest::newRow("own folder left open is closed") << ""
                                                        << "open"
                                                        << "own";
        QTest::newRow("own folder made by another user") << ""
                                                         << "foreign"
                                                         << "";
        QTest::newRow("own folder is a link") << ""
                                              << "link"
                                              << "";
        QTest::newRow("own folder is a file") << ""
                                              << "file"
                                              << "";
    }
    void runtimeDir()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, ownFolder);
        QFETCH(QString, expected);
        // The folder layout is: cache/Valdrin exists beforehand, and the fallback folder is
        // cache/Valdrin/run inside it.
        QTemporaryDir dir;
        const QString cache = dir.filePath(QStringLiteral("cache"));
        const QString own = cache + QStringLiteral("/Valdrin/run");
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/Valdrin")));
        const QString session = dir.filePath(QStringLiteral("session"));
        QVERIFY(QDir().mkpath(session));
        ::chmod(QFile::encodeName(session).constData(), runtime == u"open" ? 0755 : 0700);
        if (ownFolder == u"open" || ownFolder == u"foreign") {
            QVERIFY(QDir().mkpath(own));
            ::chmod(QFile::encodeName(own).constData(), 0777);
        }
        if (ownFolder == u"foreign") {
            if (::geteuid() != 0)
                QSKIP("handing a folder to another user needs root");
            QVERIFY(::chown(QFile::encodeName(own).constData(), 65534, 65534) == 0);
        }
        if (ownFolder == u"link") {
            const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
            QVERIFY(QDir().mkpath(elsewhere));
            ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
            // A link is refused even when it points to a private folder of the same user.
            QVERIFY(QFile::link(elsewhere, own));
        }
        if (ownFolder == u"file")
            writeFile(own, "x");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        QString error;
        const QString result = SingleInstance::runtimeFolder(&error);
        // The environment is restored right after the call, before any check can end the test
        // early.
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_CACHE_HOME", savedCache);
        if (expected.isEmpty()) {
            QCOMPARE(result, QString());
            // The error message begins with the path of the refused folder.
            QVERIFY(error.startsWith(own));
            return;
        }
        // A folder is returned with a trailing slash.
        QCOMPARE(result, (expected == u"runtime" ? session : own) + QLatin1Char('/'));
        struct stat st {};
        // lstat does not follow links, so a link in place of the folder would fail the directory
        // check.
        QCOMPARE(::lstat(QFile::encodeName(result).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(st.st_uid, ::geteuid());
    }

    // A client that connects and never sends its line is cut off; the copy goes on serving others.
    void silentConnectionIsClosed()
    {
        SingleInstance first(testName("silent"));
        QCOMPARE(first.start(), SingleInstance::StartResult::First);
        QVERIFY(first.writeLockFile(lockPath()));
        // 200 ms keeps the wait short; the ten-second wait below only bounds the test.
        first.setIdleTimeout(200);
        QLocalSocket silent;
        silent.connectToServer(first.serverName());
        QVERIFY(silent.waitForConnected(5000));
        QSignalSpy closed(&silent, &QLocalSocket::disconnected);
        QVERIFY(closed.wait(10000));
        QCOMPARE(silent.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(silent.readAll(), QByteArray()); // cut off, not answered

        // After cutting off the silent client, the copy still serves a normal send.
        QSignalSpy received(&first, &SingleInstance::commandReceived);
        QCOMPARE(runHelper({QStringLiteral("send"), lockPath(), testName("silent"), QStringLiteral("100"),
                            QStringLiteral("0")}),
                 0);
        if (received.isEmpty())
            QVERIFY(received.wait());
        QCOMPARE(received.first().at(0).toInt(), 100);
    }

    void lockFileProblems_data()
    {
        QTest::addColumn<QByteArray>("contents"); // "<missing>": no file; "<name>": the expected server name
        QTest::addColumn<SingleInstance::SendResult>("expected");
        QTest::newRow("missing: still at login") << QByteArray("<missing>") << SingleInstance::SendResult::NoLockFile;
        QTest::newRow("empty") << QByteArray() << SingleInstance::SendResult::InvalidLockFile;
        // A number followed by CRLF is not a server name, so the lock file is invalid.
        QTest::newRow("a window handle") << QByteArray("3412\r\n") << SingleInstance::SendResult::InvalidLockFile;
        // A server name of another copy is refused as invalid, without any attempt to connect to
        // it.
        QTest::newRow("another user's copy")
            << QByteArray("/run/user/1234/Valdrin-instance-inny\n") << SingleInstance::SendResult::InvalidLockFile;
        // A proper server name that nobody serves gives NotResponding, since no SingleInstance
        // with this name is started.
        QTest::newRow("stale: nobody listens") << QByteArray("<name>") << SingleInstance::SendResult::NotResponding;
    }
    void lockFileProblems()
    {
        QFETCH(QByteArray, contents);
        QFETCH(SingleInstance::SendResult, expected);
        const QString name = testName("stale");
        QFile::remove(lockPath());
        // serverNameFor gives the name a copy started with this name would use.
        if (contents == "<name>")
            writeFile(lockPath(), SingleInstance::serverNameFor(name).toUtf8() + '\n');
        else if (contents != "<missing>")
            writeFile(lockPath(), contents);
        QCOMPARE(SingleInstance::send(lockPath(), {InstanceCommand::Wake, 0}, name), expected);
    }

    // The crash mode starts a copy under the name and dies without cleaning up. A new copy must
    // still become First and receive a wake, so whatever the dead copy left behind does not block
    // it.
    void copyThatDiedLeavesNoBlock()
    {
        const QString name = testName("crash");
        QCOMPARE(runHelper({QStringLiteral("crash"), name}), 0);
        SingleInstance next(name);
        QString error;
        QCOMPARE(next.start(&error), SingleInstance::StartResult::First);
        QVERIFY(next.writeLockFile(lockPath()));
        QSignalSpy received(&next, &SingleInstance::commandReceived);
        QCOMPARE(runHelper({QStringLiteral("send"), lockPath(), name, QStringLiteral("102"), QStringLiteral("0")}), 0);
        if (received.isEmpty()) // the queued command may already have run while the helper was served
            QVERIFY(received.wait());
    }

    void lockFileBelongsToItsWriter()
    {
        SingleInstance first(testName("owner"));
        // writeLockFile is refused until start has made this object the first copy.
        QVERIFY(!first.writeLockFile(lockPath())); // not started: not the first copy
        QCOMPARE(first.start(), SingleInstance::StartResult::First);

        struct stat st {};
        // serverName is a socket path in the file system, so stat shows its type and permission
        // bits.
        QCOMPARE(::stat(QFile::encodeName(first.serverName()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_mode & 077, mode_t(0)); // owner-only socket

        QVERIFY(first.writeLockFile(lockPath()));
        QFile f(lockPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The lock file holds the server name followed by a newline.
        QCOMPARE(f.readAll(), first.serverName().toUtf8() + '\n');
        f.close();

        writeFile(lockPath(), "/run/user/1/Valdrin-instance-someone-else\n");
        // removeLockFile leaves a lock file that names another server untouched and returns false.
        QVERIFY(!first.removeLockFile(lockPath()));
        QVERIFY(QFile::exists(lockPath()));
        // Writing again replaces the other server's name, after which removal succeeds.
        QVERIFY(first.writeLockFile(lockPath()));
        QVERIFY(first.removeLockFile(lockPath()));
        QVERIFY(!QFile::exists(lockPath()));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
