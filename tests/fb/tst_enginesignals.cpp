// A program that ends through its own closing steps keeps SIGINT and SIGTERM when the database
// engine starts in its process: the engine's handlers would run the engine's shutdown on a thread
// of its own, which process exit does not wait for (a crash at exit, now and then, under load).
// Its own process: the engine must start here, after the handlers are in place.
#include "fb/attachment.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/terminationsignals.h"
#include "support/tempdb.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

using namespace valdrin;
using namespace valdrin::fb;

namespace {

struct sigaction current(int signal)
{
    struct sigaction a = {};
    ::sigaction(signal, nullptr, &a);
    return a;
}

} // namespace

class TestEngineSignals : public QObject {
    Q_OBJECT
private slots:
    void programKeepsItsTerminationSignals()
    {
        TerminationSignals termination;
        QSignalSpy requested(&termination, &TerminationSignals::requested);
        const struct sigaction intBefore = current(SIGINT);
        const struct sigaction termBefore = current(SIGTERM);
        QVERIFY(intBefore.sa_handler != SIG_DFL && intBefore.sa_handler != SIG_IGN);

        // The engine starts with the first database of this process.
        test::TempDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        QVERIFY(current(SIGINT).sa_handler == intBefore.sa_handler);
        QVERIFY(current(SIGTERM).sa_handler == termBefore.sa_handler);
        // Later connections leave them alone too.
        auto second = db.attachAgain();
        QVERIFY(current(SIGINT).sa_handler == intBefore.sa_handler);

        for (const int signal : {SIGINT, SIGTERM}) {
            QVERIFY(::raise(signal) == 0);
            QTRY_COMPARE(requested.size(), 1);
            QCOMPARE(requested.takeFirst().at(0).toInt(), signal);
            // The engine has not shut itself down: the connections still work.
            QTest::qWait(200);
            Transaction tr(db.attachment());
            QCOMPARE(scalar(db.attachment(), tr, QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt(), 1);
            tr.commit();
            Transaction tr2(*second);
            QCOMPARE(scalar(*second, tr2, QStringLiteral("SELECT 2 FROM RDB$DATABASE")).toInt(), 2);
            tr2.commit();
        }
    }
};

QTEST_GUILESS_MAIN(TestEngineSignals)
#include "tst_enginesignals.moc"
