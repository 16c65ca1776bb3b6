#include "platform/messages.h"
#include "platform/singleinstance.h"
#include "shell/startup.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace valdrin;

namespace {

struct HelperRun {
    QString decision;
    int boxes = -1;
    QStringList lines;
};

// Runs a later copy while this process keeps serving its socket.
HelperRun runLaterCopy(const QString& name, const QString& lockFile, const QString& answer)
{
    QProcess helper;
    helper.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/helper_startup"));
    helper.setArguments({name, lockFile, answer});
    QEventLoop loop;
    QObject::connect(&helper, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&helper, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    helper.start();
    if (helper.state() != QProcess::NotRunning)
        loop.exec();
    HelperRun run;
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return run;
    QStringList lines = QString::fromUtf8(helper.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList head = lines.value(0).split(QLatin1Char(' '));
    run.decision = head.value(0);
    run.boxes = head.value(1).toInt();
    run.lines = lines.mid(1);
    return run;
}

} // namespace

class TestInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString lockPath() const { return m_dir.filePath(QStringLiteral("working.lck")); }

private slots:
    void runningCopyIsWokenAndTheLaterOneExits()
    {
        const QString name = QStringLiteral("ValdrinStartupTest-wake-%1").arg(::getpid());
        SingleInstance first(name);
        QCOMPARE(first.start(), SingleInstance::StartResult::First);
        QVERIFY(first.writeLockFile(lockPath()));
        QSignalSpy received(&first, &SingleInstance::commandReceived);

        const HelperRun run = runLaterCopy(name, lockPath(), QStringLiteral("No"));
        QCOMPARE(run.decision, QStringLiteral("exit"));
        QCOMPARE(run.boxes, 0);
        QVERIFY(received.count() == 1 || received.wait());
        QCOMPARE(received.first().value(0).toInt(), int(InstanceCommand::Wake));
        QCOMPARE(received.first().value(1).toLongLong(), 0);
        QVERIFY(first.removeLockFile(lockPath()));
    }

    void unansweredCopyAsksTheUser_data()
    {
        QTest::addColumn<QByteArray>("lockFile"); // "-" for no file
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("decision");
        QTest::newRow("still at login, Yes ends") << QByteArray("-") << "Yes"
                                                  << "exit";
        QTest::newRow("still at login, No runs a second copy") << QByteArray("-") << "No"
                                                               << "second";
        QTest::newRow("still at login, Cancel ends") << QByteArray("-") << "Cancel"
                                                     << "exit";
        QTest::newRow("empty file") << QByteArray("") << "No"
                                    << "second";
        QTest::newRow("not a name of this user's copy") << QByteArray("12345\n") << "Yes"
                                                        << "exit";
        QTest::newRow("stale name") << QByteArray("@STALE@\n") << "No"
                                    << "second";
    }
    void unansweredCopyAsksTheUser()
    {
        QFETCH(QByteArray, lockFile);
        QFETCH(QString, answer);
        QFETCH(QString, decision);
        const QString name = QStringLiteral("ValdrinStartupTest-ask-%1").arg(::getpid());
        QFile::remove(lockPath());
        SingleInstance first(name);
        QCOMPARE(first.start(), SingleInstance::StartResult::First);
        if (lockFile == "@STALE@\n") {
            // Names the socket of another program run that is gone.
            lockFile = SingleInstance::serverNameFor(name + QStringLiteral("-gone")).toUtf8() + '\n';
        }
        if (lockFile != "-") {
            QFile f(lockPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(lockFile);
        }
        QSignalSpy received(&first, &SingleInstance::commandReceived);

        const HelperRun run = runLaterCopy(name, lockPath(), answer);
        QCOMPARE(run.decision, decision);
        QCOMPARE(run.boxes, 1);
        QCOMPARE(run.lines.value(0),
                 QStringLiteral("%1|%2|%3")
                     .arg(int(Msg::Kind::Warning))
                     .arg(Msg::Yes | Msg::No | Msg::Cancel)
                     .arg(shell::StartupText::anotherCopyRuns().replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
        QCOMPARE(received.count(), 0);
    }

    void loneCopyRunsFirst()
    {
        const HelperRun run = runLaterCopy(QStringLiteral("ValdrinStartupTest-alone-%1").arg(::getpid()), lockPath(),
                                           QStringLiteral("Yes"));
        QCOMPARE(run.decision, QStringLiteral("first"));
        QCOMPARE(run.boxes, 0);
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
