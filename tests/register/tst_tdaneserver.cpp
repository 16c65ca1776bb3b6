// Two workstations on one server database: the optimistic check keeps every update visible.
#include "register/tdane.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "schema/schemacreate.h"
#include "shell/conflictboxes.h"
#include "fb/error.h"
#include "support/testenv.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::data;

namespace {

// Expected text of the question shown when another workstation changed the row after it was
// loaded. Tests compare shown box texts against it exactly, so any change to the program's wording
// must be made here too. It comes with the Abort and Retry buttons.
const QString kModified = QStringLiteral(
    "Dane nie mogą zostać poprawnie zachowane ponieważ inny użytkownik zmodyfikował ten zapis.\r"
    "Naciśnij \"Przerwij\", aby anulować zapis i pozostawić zmiany dokonane przez innego uzytkownika.\r"
    "Naciśnij \"Ponów\", aby zapisać dane w bazie, nadpisując przy tym zmiany dokonane przez innego użytkownika.");
// Expected text shown when the row being saved was deleted by the other workstation;
// deletedWhileEdited checks for it.
const QString kDeleted = QStringLiteral("Dane nie mogą zostać zachowane ponieważ inny użytkownik skasował ten zapis.");

// What the database holds now, seen from a fresh transaction.
QString stored(TDane& d, const char* column, qint64 id)
{
    fb::Transaction tr(d.database());
    // The column name goes into the SQL text because only values are bound as parameters. The
    // result goes through toString, so numeric columns such as KtoZmodyfikowal compare as text,
    // e.g. "2".
    return fb::scalar(d.database(), tr, QStringLiteral("SELECT %1 FROM Osoby WHERE Id = ?").arg(QLatin1String(column)),
                      {id})
        .toString();
}

void change(TDane& d, qint64 id, const char* column, const QString& value)
{
    // Nothing is posted here, so each caller decides when post runs and which answers are queued
    // before it.
    DataSet* osoby = d.dataSet(QStringLiteral("Osoby"));
    osoby->edit();
    // The id does not select the record: the edit goes to whatever record the Osoby data set is
    // positioned on, which loadedByBoth arranges.
    Q_UNUSED(id);
    osoby->fieldByName(QString::fromLatin1(column))->setValue(value);
}

// A fresh database of the current schema on the test server.
fb::ConnectionParams serverDatabase(const test::ServerConfig& server, const QString& name)
{
    fb::ConnectionParams p;
    // Builds a server-qualified path as host:directory/name, e.g. host "srv", directory "/data"
    // and name "x.fdb" give "srv:/data/x.fdb".
    p.database = server.host + QLatin1Char(':') + server.directory + QLatin1Char('/') + name;
    p.user = server.user;
    p.password = server.password;
    try {
        // Dropping any database left by an earlier run lets every run start from the current empty
        // schema; a failed attach means there is nothing to drop.
        fb::Attachment::attach(p)->dropDatabase();
    } catch (const fb::Error&) {
        // not there yet
    }
    // The creating attachment is detached at once, so the workstations attach on their own with
    // the returned parameters.
    schema::createDatabase(p)->detach();
    return p;
}

} // namespace

// Two TDane instances on one server database stand for two workstations, and each test works on a
// new Osoby row so that earlier cases cannot affect later ones.
class TestTDaneServer : public QObject {
    Q_OBJECT
    std::unique_ptr<TDane> m_a;
    std::unique_ptr<TDane> m_b;
    // Both workstations share it, so a question raised by either one goes through the
    // ScriptedMessages object a test creates, which supplies queued answers and records what was
    // shown.
    shell::ConflictBoxes m_boxes; // the program's questions, answered through the message facade
    fb::ConnectionParams m_params;
    // Ids grow with each call, and the first row gets 101. They stay unique within a run because
    // initTestCase recreates the database.
    qint64 m_next = 100;

    // A fresh person both workstations have loaded into their card.
    qint64 loadedByBoth()
    {
        const qint64 id = ++m_next;
        // The insert runs in A's own transaction and is committed before either card is loaded.
        fb::Statement st(
            m_a->database(), m_a->transaction(),
            QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Imiona, Pesel) VALUES (?, 'Nowak', 'Jan', '1')"));
        st.setParam(0, id);
        st.execute();
        m_a->commit();
        // B's commit ends its current transaction, so B locates the row in a transaction begun
        // after A's insert was committed.
        m_b->commit();
        for (TDane* d : {m_a.get(), m_b.get()}) {
            DataSet* osoby = d->dataSet(QStringLiteral("Osoby"));
            // Closing first drops the record from the previous test, so each card is reloaded with
            // the new row's current values, which later saves are checked against.
            osoby->close();
            d->locateAndOpenRecord(osoby, id);
        }
        return id;
    }

private slots:
    void initTestCase()
    {
        // Without a reachable server the class is skipped, unless the environment requires the
        // server, in which case its absence is a failure.
        const test::ServerConfig server = test::serverConfig();
        if (!server.available()) {
            if (test::serverRequired())
                QFAIL("Firebird server required");
            QSKIP("no Firebird server");
        }
        m_params = serverDatabase(server, QStringLiteral("tdane_conflict.fdb"));
        m_a = std::make_unique<TDane>();
        m_b = std::make_unique<TDane>();
        m_a->setConflictResolver(&m_boxes);
        m_b->setConflictResolver(&m_boxes);
        m_a->setConnectionParams(m_params);
        m_b->setConnectionParams(m_params);
        m_a->connect(true);
        m_b->connect(true);
        // Different user numbers let differentColumnsBothKept see who wrote last: KtoZmodyfikowal
        // holds "2" after B's save.
        m_a->setCurrentUser(1);
        m_b->setCurrentUser(2);
    }
    void cleanupTestCase()
    {
        m_a.reset();
        m_b.reset();
    }

    // Each row gives B's answer to the conflict question, the Nazwisko expected in the database
    // and in B's card afterwards, and whether B's post returned normally; -1 means B has no
    // resolver at all.
    void sameColumn_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("posted");
        QTest::newRow("abort keeps the other's change") << int(Msg::Abort) << "Kowalski" << false;
        QTest::newRow("retry overwrites") << int(Msg::Retry) << "Zieliński" << true;
        // A data module nobody answers for (no window) never overwrites on its own.
        QTest::newRow("no resolver keeps the other's change") << -1 << "Kowalski" << false;
    }
    void sameColumn()
    {
        QFETCH(int, answer);
        if (answer < 0)
            m_b->setConflictResolver(nullptr);
        // The guard puts B's resolver back even when a failed check leaves the test early, so
        // later tests still get their questions.
        auto restore = qScopeGuard([this] { m_b->setConflictResolver(&m_boxes); });
        const qint64 id = loadedByBoth();
        change(*m_a, id, "Nazwisko", QStringLiteral("Kowalski"));
        // A saves and commits first, so B's card no longer matches the row when B posts.
        m_a->dataSet(QStringLiteral("Osoby"))->post();
        m_a->commit();

        ScriptedMessages boxes;
        if (answer >= 0)
            boxes.queue(Msg::Button(answer));
        change(*m_b, id, "Nazwisko", QStringLiteral("Zieliński"));
        bool posted = true;
        try {
            // With Abort, or with no resolver, post throws PostNotApplied. With Retry it writes
            // B's value over A's.
            m_b->dataSet(QStringLiteral("Osoby"))->post();
        } catch (const PostNotApplied&) {
            posted = false;
        }
        // Commit succeeds after an abort as well as after a retry, unlike the failed save in
        // retryAfterFailedSave.
        m_b->commit();
        if (answer < 0) {
            QCOMPARE(boxes.texts(), QStringList());
        } else {
            QCOMPARE(boxes.texts(), QStringList{kModified});
            QCOMPARE(boxes.shown().first().buttons, Msg::Abort | Msg::Retry);
        }
        QTEST(posted, "posted");
        QTEST(stored(*m_a, "Nazwisko", id), "kept");
        // The card shows what the database holds.
        QTEST(m_b->dataSet(QStringLiteral("Osoby"))->fieldByName(QStringLiteral("Nazwisko"))->asString(), "kept");
        QCOMPARE(m_b->dataSet(QStringLiteral("Osoby"))->changeCount(), 0);
    }

    void differentColumnsBothKept()
    {
        const qint64 id = loadedByBoth();
        change(*m_a, id, "Nazwisko", QStringLiteral("Kowalski"));
        m_a->dataSet(QStringLiteral("Osoby"))->post();
        m_a->commit();
        ScriptedMessages boxes;
        change(*m_b, id, "Imiona", QStringLiteral("Piotr"));
        // B's post passes although A committed after B loaded the row, because B changed only
        // Imiona.
        m_b->dataSet(QStringLiteral("Osoby"))->post();
        m_b->commit();
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(stored(*m_a, "Nazwisko", id), QStringLiteral("Kowalski"));
        QCOMPARE(stored(*m_a, "Imiona", id), QStringLiteral("Piotr"));
        QCOMPARE(stored(*m_a, "KtoZmodyfikowal", id), QStringLiteral("2"));
    }

    void deletedWhileEdited()
    {
        const qint64 id = loadedByBoth();
        // A deletes the row that B still shows in its card.
        m_a->dataSet(QStringLiteral("Osoby"))->deleteRecord();
        m_a->commit();
        ScriptedMessages boxes;
        change(*m_b, id, "Imiona", QStringLiteral("Piotr"));
        // The post reports the deletion through a box and the program log, and closes B's data
        // set.
        QVERIFY_THROWS_EXCEPTION(PostNotApplied, m_b->dataSet(QStringLiteral("Osoby"))->post());
        QCOMPARE(boxes.texts(), QStringList{kDeleted});
        QVERIFY(ProgramLog::text().contains(QStringLiteral("Rekord został usunięty przez innego użytkownika!")));
        // Nothing left to edit, and nothing to insert by mistake.
        QVERIFY(!m_b->dataSet(QStringLiteral("Osoby"))->isActive());
        QVERIFY_THROWS_EXCEPTION(DataSetError, m_b->dataSet(QStringLiteral("Osoby"))->edit());
        // A fresh transaction confirms that B's failed post did not bring the row back.
        fb::Transaction tr(m_a->database());
        QCOMPARE(
            fb::scalar(m_a->database(), tr, QStringLiteral("SELECT COUNT(*) FROM Osoby WHERE Id = ?"), {id}).toInt(),
            0);
    }

    // Both rows expect Retry to succeed. A second question appears only when A's commit has
    // changed the column B is writing.
    void retryAfterFailedSave_data()
    {
        QTest::addColumn<bool>("otherCommits");
        QTest::addColumn<QStringList>("boxesOnRetry");
        QTest::newRow("the other workstation rolls back") << false << QStringList{};
        QTest::newRow("the other workstation commits the same column") << true << QStringList{kModified};
    }
    void retryAfterFailedSave()
    {
        // A holds the row in its open transaction: B's save fails, B's values stay in its card,
        // the commit is refused, and the second OK writes them.
        QFETCH(bool, otherCommits);
        const qint64 id = loadedByBoth();
        DataSet* a = m_a->dataSet(QStringLiteral("Osoby"));
        DataSet* b = m_b->dataSet(QStringLiteral("Osoby"));
        change(*m_a, id, "Nazwisko", QStringLiteral("Kowalski"));
        a->post();

        ScriptedMessages boxes;
        change(*m_b, id, "Nazwisko", QStringLiteral("Zieliński"));
        try {
            b->post();
            QFAIL("the save should fail while the other workstation holds the row");
        } catch (const PostNotApplied& e) {
            // Failed rather than Aborted: the write itself did not go through, and no one declined
            // it.
            QCOMPARE(e.reason(), PostNotApplied::Reason::Failed);
        }
        QCOMPARE(boxes.shown().size(), 1);
        // B's edit is kept in the card, so the user can save again without retyping.
        QCOMPARE(b->state(), DataSetState::Edit);
        QVERIFY(b->isModified());
        QCOMPARE(b->fieldByName(QStringLiteral("Nazwisko"))->asString(), QStringLiteral("Zieliński"));
        QCOMPARE(b->changeCount(), 0);
        // Nothing was written: the commit must not pretend otherwise.
        QVERIFY_THROWS_EXCEPTION(CommitRefused, m_b->commit());

        // A rollback leaves the row as B loaded it, so the save proceeds without a question. A
        // commit makes the queued Retry answer the modified-row question instead.
        otherCommits ? m_a->commit() : m_a->rollback();
        boxes.clear();
        boxes.queue(Msg::Retry);
        b->post();
        m_b->commit();
        QTEST(boxes.texts(), "boxesOnRetry");
        // Once the post succeeds, the data set leaves Edit for Browse.
        QCOMPARE(b->state(), DataSetState::Browse);
        QCOMPARE(stored(*m_a, "Nazwisko", id), QStringLiteral("Zieliński"));
    }

    void memoEditedByTwoUsers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("kept");
        QTest::newRow("abort keeps the first note") << int(Msg::Abort) << "notatka A";
        QTest::newRow("retry overwrites it") << int(Msg::Retry) << "notatka B";
    }
    // Adnotacje gets the same conflict question and the same outcomes as the plain column in
    // sameColumn.
    void memoEditedByTwoUsers()
    {
        QFETCH(int, answer);
        const qint64 id = loadedByBoth();
        change(*m_a, id, "Adnotacje", QStringLiteral("notatka A"));
        m_a->dataSet(QStringLiteral("Osoby"))->post();
        m_a->commit();

        ScriptedMessages boxes;
        boxes.queue(Msg::Button(answer));
        change(*m_b, id, "Adnotacje", QStringLiteral("notatka B"));
        try {
            m_b->dataSet(QStringLiteral("Osoby"))->post();
        } catch (const PostNotApplied& e) {
            // Reached only in the Abort row; with Retry the post returns normally.
            QCOMPARE(e.reason(), PostNotApplied::Reason::Aborted);
        }
        m_b->commit();
        QCOMPARE(boxes.texts(), QStringList{kModified});
        QTEST(stored(*m_a, "Adnotacje", id), "kept");
    }

    void updateRowCountIsTheVerdict()
    {
        // No count ahead of the write: whatever the UPDATE matched decides, so a commit of another
        // workstation cannot slip between a check and the write.
        const qint64 id = loadedByBoth();
        // The log is cleared so that only this save's statements are inspected.
        ProgramLog::resetForTests();
        change(*m_a, id, "Imiona", QStringLiteral("Paweł"));
        m_a->dataSet(QStringLiteral("Osoby"))->post();
        m_a->commit();
        const QString log = ProgramLog::text();
        QVERIFY(!log.contains(QStringLiteral("SELECT Count(*)"), Qt::CaseInsensitive));
        // The logged line with both counts at 1 is what a write that matched its row produces.
        QVERIFY(log.contains(QStringLiteral("Zakres zmian w bazie (rekordów: 1, względem klucza: 1)")));
        QCOMPARE(stored(*m_a, "Imiona", id), QStringLiteral("Paweł"));

        // The row changed meanwhile: the same write matches nothing and takes the conflict path.
        fb::Statement st(m_b->database(), m_b->transaction(),
                         QStringLiteral("UPDATE Osoby SET Imiona = 'Adam' WHERE Id = ?"));
        st.setParam(0, id);
        // B writes Imiona with plain SQL and commits, bypassing its card, so A's card still holds
        // "Paweł".
        st.execute();
        m_b->commit();
        ScriptedMessages boxes;
        boxes.queue(Msg::Abort);
        change(*m_a, id, "Imiona", QStringLiteral("Piotr"));
        // A's UPDATE now matches no row. That alone raises the modified-row question, and the
        // Abort answer ends the post with PostNotApplied.
        QVERIFY_THROWS_EXCEPTION(PostNotApplied, m_a->dataSet(QStringLiteral("Osoby"))->post());
        m_a->commit();
        QCOMPARE(boxes.texts(), QStringList{kModified});
        QCOMPARE(stored(*m_a, "Imiona", id), QStringLiteral("Adam"));
        // The card now shows the database's values, still open for editing.
        QCOMPARE(m_a->dataSet(QStringLiteral("Osoby"))->fieldByName(QStringLiteral("Imiona"))->asString(),
                 QStringLiteral("Adam"));
        QCOMPARE(m_a->dataSet(QStringLiteral("Osoby"))->state(), DataSetState::Edit);
    }

    void uncommittedChangeOfOtherIsNoSilentLoss()
    {
        // A holds the row in an open transaction: B's write fails and says so.
        const qint64 id = loadedByBoth();
        change(*m_a, id, "Nazwisko", QStringLiteral("Kowalski"));
        // A posts without committing, so its open transaction holds the row while B tries to
        // write.
        m_a->dataSet(QStringLiteral("Osoby"))->post();
        ScriptedMessages boxes;
        change(*m_b, id, "Nazwisko", QStringLiteral("Zieliński"));
        QVERIFY_THROWS_EXCEPTION(PostNotApplied, m_b->dataSet(QStringLiteral("Osoby"))->post());
        QCOMPARE(boxes.shown().size(), 1);
        // B's failed write is counted as a reconcile error as well as shown in a box.
        QVERIFY(m_b->reconcileErrorCount() >= 1);
        m_a->commit();
        // B rolls back because its write never took effect, so A's committed value is the one
        // stored.
        m_b->rollback();
        QCOMPARE(stored(*m_a, "Nazwisko", id), QStringLiteral("Kowalski"));
    }
};

// The test runs without a GUI; program questions reach the message facade instead of real windows.
QTEST_GUILESS_MAIN(TestTDaneServer)
#include "tst_tdaneserver.moc"
