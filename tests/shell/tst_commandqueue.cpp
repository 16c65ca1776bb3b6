// Commands handed over by another copy of the program wait while a modal question, a card or other
// modal work is open, and run once it is over, in the order they came.
#include "platform/singleinstance.h"
#include "shell/commandqueue.h"

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

using namespace valdrin;
using namespace valdrin::shell;

class TestCommandQueue : public QObject {
    Q_OBJECT

    QList<QPair<int, qint64>> m_ran;
    std::function<void(int, qint64)> recorder()
    {
        return [this](int c, qint64 p) { m_ran.append({c, p}); };
    }

private slots:
    void init() { m_ran.clear(); }

    void runsAtOnceWhenNothingIsOpen()
    {
        InstanceCommandQueue queue(recorder());
        queue.receive(100, 0);
        QCOMPARE(m_ran, (QList<QPair<int, qint64>>{{100, 0}}));
        QCOMPARE(queue.pending(), 0);
    }

    void waitsForAModalWindow()
    {
        InstanceCommandQueue queue(recorder());
        QDialog question;
        bool ranWhileOpen = true;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(QApplication::activeModalWidget() == &question);
            queue.receive(13, 7);
            queue.receive(101, 3);
            QTest::qWait(600); // the queue looks again meanwhile, and still waits
            ranWhileOpen = !m_ran.isEmpty();
            question.accept();
        });
        question.exec();
        QVERIFY(!ranWhileOpen);
        QTRY_COMPARE(m_ran, (QList<QPair<int, qint64>>{{13, 7}, {101, 3}}));
        QCOMPARE(queue.pending(), 0);
    }

    void waitsForModalWork()
    {
        InstanceCommandQueue queue(recorder());
        {
            ModalWork work;
            queue.receive(102, 0);
            QTest::qWait(400);
            QVERIFY(m_ran.isEmpty());
        }
        QTRY_COMPARE(m_ran, (QList<QPair<int, qint64>>{{102, 0}}));
    }

    // Through the real local socket: another copy hands a command over while a question is open.
    void socketCommandWaitsForTheQuestion()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("ValdrinTest-queue-%1").arg(::getpid());
        const QString lock = dir.filePath(QStringLiteral("working.lck"));
        SingleInstance first(name);
        QCOMPARE(first.start(), SingleInstance::StartResult::First);
        QVERIFY(first.writeLockFile(lock));
        InstanceCommandQueue queue(recorder());
        connect(&first, &SingleInstance::commandReceived, &queue, &InstanceCommandQueue::receive);

        QDialog question;
        QProcess other;
        int otherResult = -1;
        bool ranWhileOpen = true;
        QTimer::singleShot(0, this, [&] {
            other.start(QStringLiteral(VALDRIN_BINARY_DIR "/bin/helper_instance"),
                        {QStringLiteral("send"), lock, name, QStringLiteral("1"), QStringLiteral("42")});
            // The question's own event loop serves the socket.
            QTRY_VERIFY_WITH_TIMEOUT(other.state() == QProcess::NotRunning, 30000);
            otherResult = other.exitCode();
            QTest::qWait(600);
            ranWhileOpen = !m_ran.isEmpty();
            question.accept();
        });
        question.exec();
        QCOMPARE(otherResult, 0); // the other copy got its answer at once
        QVERIFY(!ranWhileOpen);
        QTRY_COMPARE(m_ran, (QList<QPair<int, qint64>>{{1, 42}}));
        first.removeLockFile(lock);
    }
};

QTEST_MAIN(TestCommandQueue)
#include "tst_commandqueue.moc"
