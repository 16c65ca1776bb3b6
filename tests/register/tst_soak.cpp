// Three workstations on one server database run a seeded random sequence of card work (add, edit,
// delete, save, cancel, refresh) on shared rows, answering conflict boxes at random. A model of
// what was committed runs alongside and predicts every outcome; at the end the database equals the
// model, every grid after its refresh shows exactly the committed rows, and every generator is at
// least its table's highest Id. VALDRIN_SOAK_SEED and VALDRIN_SOAK_OPERATIONS replay a run.
#include "register/tdane.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "schema/schema.h"
#include "schema/schemacreate.h"
#include "shell/conflictboxes.h"
#include "support/testenv.h"

#include <QRandomGenerator>
#include <QtTest>

#include <map>
#include <optional>
#include <set>

using namespace valdrin;
using namespace valdrin::data;

namespace {

// Exact text the first conflict box must show when another workstation changed a column this card
// also changed. post compares it whole, so any change to the program's wording fails every
// conflict check.
const QString kModified = QStringLiteral(
    "Dane nie mogą zostać poprawnie zachowane ponieważ inny użytkownik zmodyfikował ten zapis.\r"
    "Naciśnij \"Przerwij\", aby anulować zapis i pozostawić zmiany dokonane przez innego uzytkownika.\r"
    "Naciśnij \"Ponów\", aby zapisać dane w bazie, nadpisując przy tym zmiany dokonane przez innego użytkownika.");
// Exact and only box text expected when the row no longer exists. openEdit and post compare
// against it.
const QString kDeleted = QStringLiteral("Dane nie mogą zostać zachowane ponieważ inny użytkownik skasował ten zapis.");

// Only these three user columns are modelled. The grid check reads the first two by position from
// the client query, and checkDatabase reads all three.
constexpr int kColumns = 3;
const char* const kColumnNames[kColumns] = {"Nazwisko", "Imiona", "Adnotacje"};

// The user columns of a person as the model keeps them; an empty text is NULL in the database.
using Row = std::array<QString, kColumns>;

// Builds a one-line comparison key for a row. Notes are cut to 20 characters so failure output
// stays readable, which is why checkDatabase compares the notes again in full afterwards.
QString rowText(qint64 id, const Row& r)
{
    return QStringLiteral("%1: %2 | %3 | %4").arg(id).arg(r[0], r[1], r[2].left(20));
}

// Gives a fresh database each run: it drops whatever exists at host:directory/name, creates the
// schema, and detaches so the workstations attach on their own.
fb::ConnectionParams serverDatabase(const test::ServerConfig& server, const QString& name)
{
    fb::ConnectionParams p;
    p.database = server.host + QLatin1Char(':') + server.directory + QLatin1Char('/') + name;
    p.user = server.user;
    p.password = server.password;
    // Any fb::Error from attaching or dropping is ignored, so a database that does not exist yet
    // does not stop the run.
    try {
        fb::Attachment::attach(p)->dropDatabase();
    } catch (const fb::Error&) {
        // not there yet
    }
    schema::createDatabase(p)->detach();
    return p;
}

// One workstation: its data module and the card it has open, if any.
struct Workstation {
    // Workstation number, 1 to 3, stored in m_lockedBy to tell this workstation's held rows from
    // another's.
    int number = 0;
    std::unique_ptr<TDane> dane;
    // The open card.
    bool cardOpen = false;
    // Decides in post whether the insert path or the update path with conflict prediction is
    // taken.
    bool adding = false; // a new record not yet posted
    qint64 id = 0;       // the card's record (0 while adding)
    // post sets this to the edited values after each successful write, so the next save compares
    // only changes made since then.
    Row old{};           // values the card read (the old values of the next save)
    Row edited{};        // values on the card now
    // Counted by step, and more than 12 forces the card to be confirmed or cancelled.
    int steps = 0;       // steps the card has been open
    // Written in the open transaction, not committed: id → row (nullopt: deleted).
    std::map<qint64, std::optional<Row>> pending;

    // The card's data set, looked up by name on each call.
    DataSet* osoby() const { return dane->dataSet(QStringLiteral("Osoby")); }
};

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
    fb::ConnectionParams m_params;
    // A single resolver shared by all three data modules. The answers come from the
    // ScriptedMessages instance alive at the time of each call.
    shell::ConflictBoxes m_boxes; // the program's questions, answered through the message facade
    std::vector<Workstation> m_ws;
    QRandomGenerator m_random;
    // Fixed clock value; tick advances it and every step reinstalls it.
    QDateTime m_time;
    // Committed state.
    std::map<qint64, Row> m_model;
    // Ids committed as deleted. This lets a partial refresh keep a stale row and lets post assert
    // that new Ids are never reused.
    std::set<qint64> m_deleted;
    // A row held by one workstation must make another workstation's save or delete fail, which
    // post and deleteRecord assert.
    std::map<qint64, int> m_lockedBy; // row → workstation holding an uncommitted write of it
    // Tallies, to show that the run went through every path.
    std::map<QString, int> m_seen;

    // Uniform integer in [0, n). openEdit and deleteRecord return on an empty grid before calling
    // it with the row count.
    int pick(int n) { return int(m_random.bounded(quint32(n))); }
    // True with the given percentage, e.g. chance(75) holds when pick(100) yields 0 to 74.
    bool chance(int percent) { return pick(100) < percent; }

    // An empty QString in a pool stands for NULL. The 300-character note exceeds what rowText
    // shows, so the full notes comparison in checkDatabase has work to do.
    QString randomValue(int column)
    {
        static const QStringList surnames{QStringLiteral("Nowak"), QStringLiteral("Kowalski"),
                                          QStringLiteral("Wiśniewski"), QStringLiteral("Wójcik"),
                                          QStringLiteral("O'Brien")};
        static const QStringList names{QString(), QStringLiteral("Jan"), QStringLiteral("Piotr Paweł"),
                                       QStringLiteral("Łukasz")};
        static const QStringList notes{QString(), QStringLiteral("notatka"), QStringLiteral("zażółć gęślą jaźń"),
                                       QString(300, QLatin1Char('x')) + QStringLiteral("koniec")};
        const QStringList& pool = column == 0 ? surnames : column == 1 ? names : notes;
        return pool.at(pick(int(pool.size())));
    }

    // What a workstation sees of a row: its own uncommitted write, else the committed row.
    std::optional<Row> visible(const Workstation& w, qint64 id) const
    {
        const auto p = w.pending.find(id);
        if (p != w.pending.end())
            return p->second;
        const auto m = m_model.find(id);
        return m == m_model.end() ? std::nullopt : std::optional<Row>(m->second);
    }

    // Reads the card as the model keeps it, so a NULL field is expected to read as an empty
    // string.
    Row cardValues(const Workstation& w)
    {
        Row r;
        for (int c = 0; c < kColumns; ++c)
            r[size_t(c)] = w.osoby()->fieldByName(QString::fromLatin1(kColumnNames[c]))->asString();
        return r;
    }

    // One second per step, so time stamps the program takes move forward between operations.
    void tick()
    {
        m_time = m_time.addSecs(1);
        Clock::setFixed(m_time);
    }

    void note(const QString& what) { ++m_seen[what]; }

    // Erases while iterating and drops only this workstation's holds. It also forgets its
    // uncommitted writes, so it is called after every commit or rollback.
    void releaseLocks(Workstation& w)
    {
        for (auto it = m_lockedBy.begin(); it != m_lockedBy.end();)
            it = it->second == w.number ? m_lockedBy.erase(it) : std::next(it);
        w.pending.clear();
    }

    // Only resets the card bookkeeping; callers post, cancel or roll back the data set first. old
    // and edited are left as they are.
    void closeCard(Workstation& w)
    {
        w.cardOpen = false;
        w.adding = false;
        w.id = 0;
        w.steps = 0;
    }

    // ---- card steps

    void openEdit(Workstation& w)
    {
        DataSet* cq = w.dane->clientQuery();
        if (cq->isEmpty())
            return;
        // Most work goes to a few rows, so that workstations meet on them.
        const int rows = cq->recordCount();
        // Three times in four the row comes from the first five grid rows (fewer if the grid is
        // smaller), so workstations often meet on the same rows and conflicts arise.
        const qint64 id = cq->valueAt(chance(75) ? pick(std::min(rows, 5)) : pick(rows), 0).toLongLong();
        ScriptedMessages boxes;
        // The prediction is made from the committed model before opening. A row the grid still
        // shows but another workstation deleted must be refused.
        const bool gone = !m_model.count(id);
        // Taken before the open call, because a refused open removes the row from the grid.
        const int gridRows = cq->recordCount();
        const bool opened = w.dane->openRecordForEdit(w.osoby(), id);
        QCOMPARE(opened, !gone);
        if (!opened) {
            // Deleted elsewhere: said so, the row left the grid, no card.
            note(QStringLiteral("edit of a deleted record refused"));
            QCOMPARE(boxes.texts(), QStringList{kDeleted});
            QCOMPARE(cq->recordCount(), gridRows - 1);
            QCOMPARE(cq->findRow(QStringLiteral("Id"), {id}), -1);
            QVERIFY(!w.osoby()->isEditing());
            return;
        }
        QVERIFY(boxes.shown().isEmpty());
        QCOMPARE(w.osoby()->state(), DataSetState::Edit);
        w.cardOpen = true;
        w.id = id;
        w.old = cardValues(w);
        // The card shows what this workstation's transaction sees: the committed row.
        QCOMPARE(rowText(id, w.old), rowText(id, *visible(w, id)));
        w.edited = w.old;
        note(QStringLiteral("card opened"));
    }

    void openAdd(Workstation& w)
    {
        DataSet* osoby = w.osoby();
        // The test expects locating Id 0 to report no record before the append.
        QVERIFY(!w.dane->locateAndOpenRecord(osoby, 0));
        osoby->append();
        w.cardOpen = true;
        w.adding = true;
        w.id = 0;
        w.old = Row{};
        for (int c = 0; c < kColumns; ++c) {
            // Only the surname gets a value, and the other columns start as NULL.
            w.edited[size_t(c)] = c == 0 ? randomValue(0) : QString();
            osoby->fieldByName(QString::fromLatin1(kColumnNames[c]))
                ->setValue(w.edited[size_t(c)].isEmpty() ? QVariant() : QVariant(w.edited[size_t(c)]));
        }
        note(QStringLiteral("new card"));
    }

    void changeField(Workstation& w)
    {
        DataSet* osoby = w.osoby();
        // After a successful post the set is back in Browse, so a further change re-enters Edit.
        if (!osoby->isEditing())
            osoby->edit();
        const int c = pick(kColumns);
        const QString v = randomValue(c);
        osoby->fieldByName(QString::fromLatin1(kColumnNames[c]))->setValue(v.isEmpty() ? QVariant() : QVariant(v));
        // A random value may equal the current one. The column then counts as unchanged in the
        // conflict prediction.
        w.edited[size_t(c)] = v;
    }

    // Posts the card and checks the outcome against the model's prediction.
    void post(Workstation& w, bool* saved = nullptr)
    {
        if (saved)
            *saved = false;
        DataSet* osoby = w.osoby();
        if (!osoby->isEditing())
            osoby->edit();
        // The answer is drawn before posting and given to every box the post shows.
        const Msg::Button answer = chance(50) ? Msg::Retry : Msg::Abort;
        ScriptedMessages boxes;
        boxes.setDefaultAnswer(answer);

        if (w.adding) {
            // An insert never meets a conflict. The new row is held by this workstation until it
            // commits or rolls back, so others' saves of it must fail.
            osoby->post();
            const qint64 id = osoby->field(0)->asInteger();
            QVERIFY(id > 0);
            QVERIFY(!m_model.count(id) && !m_deleted.count(id));
            QVERIFY(boxes.shown().isEmpty());
            w.adding = false;
            w.id = id;
            w.pending[id] = w.edited;
            m_lockedBy[id] = w.number;
            w.old = w.edited;
            note(QStringLiteral("insert written"));
            if (saved)
                *saved = true;
            return;
        }

        const qint64 id = w.id;
        const auto lock = m_lockedBy.find(id);
        // Whether another workstation holds an uncommitted write of this row.
        const bool lockedByOther = lock != m_lockedBy.end() && lock->second != w.number;
        const std::optional<Row> seen = visible(w, id);
        bool conflict = false;
        // A conflict needs a column that this card changed and that the visible row no longer
        // holds as the card read it. Example: read surname A, card sets B, another committed C
        // gives a conflict. A change elsewhere only to the names column, which the card left
        // alone, does not.
        if (seen)
            for (int c = 0; c < kColumns; ++c)
                if (w.edited[size_t(c)] != w.old[size_t(c)] && (*seen)[size_t(c)] != w.old[size_t(c)])
                    conflict = true;

        std::optional<PostNotApplied::Reason> failure;
        try {
            osoby->post();
        } catch (const PostNotApplied& e) {
            failure = e.reason();
        }

        // Expectations are checked in this order, with a held row first, because its outcome does
        // not depend on the answer.
        if (lockedByOther) {
            // Another workstation holds the row: never reported as saved.
            QVERIFY2(failure.has_value(), qPrintable(QStringLiteral("saved over a held row %1").arg(id)));
            QVERIFY(*failure != PostNotApplied::Reason::Deleted);
            QVERIFY(!boxes.shown().isEmpty());
        } else if (!seen) {
            QVERIFY2(failure == PostNotApplied::Reason::Deleted, qPrintable(QStringLiteral("row %1 deleted").arg(id)));
            QCOMPARE(boxes.texts(), QStringList{kDeleted});
        } else if (conflict) {
            // Only the first box is checked.
            QCOMPARE(boxes.texts().value(0), kModified);
            if (answer == Msg::Abort) {
                QVERIFY(failure == PostNotApplied::Reason::Aborted);
            } else {
                QVERIFY2(!failure.has_value(), "a change overwritten on Retry was not saved");
            }
        } else {
            QVERIFY2(
                !failure.has_value(),
                qPrintable(
                    QStringLiteral("a save without conflict failed: %1").arg(boxes.texts().join(QLatin1Char('/')))));
            QVERIFY(boxes.shown().isEmpty());
        }

        if (!failure) {
            note(conflict ? QStringLiteral("conflict overwritten on Retry") : QStringLiteral("update written"));
            // Other users' committed values survive in untouched columns. Example: seen {A, X, N},
            // old {A, Y, N}, edited {B, Y, N} gives written {B, X, N}.
            Row written = *seen;
            for (int c = 0; c < kColumns; ++c)
                if (w.edited[size_t(c)] != w.old[size_t(c)])
                    written[size_t(c)] = w.edited[size_t(c)];
            w.pending[id] = written;
            m_lockedBy[id] = w.number;
            // The card now matches what was written, so the next save compares only later changes
            // against it.
            w.old = w.edited;
            QCOMPARE(osoby->state(), DataSetState::Browse);
            if (saved)
                *saved = true;
            return;
        }
        switch (*failure) {
        case PostNotApplied::Reason::Deleted:
            note(QStringLiteral("save of a deleted record refused"));
            QVERIFY(!osoby->isActive());
            // The rollback discards all of this workstation's uncommitted writes, so its pending
            // entries and holds go too.
            w.dane->rollback();
            releaseLocks(w);
            closeCard(w);
            break;
        case PostNotApplied::Reason::Aborted:
            // The other user's values are kept and shown; the card stays open on them.
            note(QStringLiteral("conflict aborted"));
            QCOMPARE(osoby->state(), DataSetState::Edit);
            // The other user's values become both the read and the current card values, so they
            // equal the visible row.
            w.old = w.edited = cardValues(w);
            QCOMPARE(rowText(id, w.old), rowText(id, *visible(w, id)));
            break;
        case PostNotApplied::Reason::Failed:
            // The user's values stay on the card, still to be saved; a commit now is refused.
            note(QStringLiteral("save failed, values kept"));
            QVERIFY(osoby->isEditing());
            QCOMPARE(rowText(id, cardValues(w)), rowText(id, w.edited));
            // Holds and pending writes are kept. The card must still be saved, or cancelled
            // through cardCancel.
            QVERIFY_THROWS_EXCEPTION(CommitRefused, w.dane->commit());
            break;
        }
    }

    void commit(Workstation& w)
    {
        // If the commit throws, the model below is left unchanged.
        w.dane->commit();
        for (const auto& [id, row] : w.pending) {
            if (row) {
                m_model[id] = *row;
            } else {
                m_model.erase(id);
                m_deleted.insert(id);
            }
        }
        releaseLocks(w);
    }

    void cardOk(Workstation& w)
    {
        DataSet* osoby = w.osoby();
        // It posts only when something is unposted. An edit with no changes is cancelled, and
        // writes posted earlier are still committed.
        if (w.adding || (osoby->isEditing() && osoby->hasUnpostedChanges())) {
            bool saved = false;
            post(w, &saved);
            if (!saved)
                return; // the card stays open (or was closed for a deleted record)
        } else if (osoby->isEditing()) {
            // The cancel leaves the set in Browse before the commit.
            osoby->cancel();
        }
        commit(w);
        note(QStringLiteral("card confirmed"));
        closeCard(w);
    }

    void cardCancel(Workstation& w)
    {
        // The rollback also discards writes already posted from this card, which the model never
        // took over.
        w.osoby()->cancel();
        w.dane->rollback();
        releaseLocks(w);
        closeCard(w);
        note(QStringLiteral("card cancelled"));
    }

    void deleteRecord(Workstation& w)
    {
        DataSet* cq = w.dane->clientQuery();
        if (cq->isEmpty())
            return;
        // The row is drawn uniformly from the whole grid, with no bias towards the first rows.
        const qint64 id = cq->valueAt(pick(cq->recordCount()), 0).toLongLong();
        ScriptedMessages boxes;
        DataSet* osoby = w.osoby();
        // Opening for edit first detects a row deleted elsewhere. The edit is then cancelled
        // before the delete.
        if (!w.dane->openRecordForEdit(osoby, id)) {
            QVERIFY(!m_model.count(id));
            note(QStringLiteral("delete of a deleted record refused"));
            return;
        }
        QVERIFY(m_model.count(id));
        osoby->cancel();
        const auto lock = m_lockedBy.find(id);
        const bool lockedByOther = lock != m_lockedBy.end() && lock->second != w.number;
        try {
            osoby->deleteRecord();
            QVERIFY2(!lockedByOther, "a delete of a held row was reported as done");
        } catch (const PostNotApplied& e) {
            // A refused delete is expected only when another workstation holds the row.
            QVERIFY(lockedByOther);
            QCOMPARE(e.reason(), PostNotApplied::Reason::Failed);
            // The row is back, nothing was deleted.
            QCOMPARE(osoby->recordCount(), 1);
            QCOMPARE(osoby->changeCount(), 0);
            w.dane->rollback();
            note(QStringLiteral("delete refused, row back"));
            return;
        }
        w.pending[id] = std::nullopt;
        m_lockedBy[id] = w.number;
        // The delete is committed at once, so it never stays pending.
        commit(w);
        note(QStringLiteral("record deleted"));
    }

    // After a refresh the grid holds every committed row with its committed values; with `full`
    // nothing else either.
    void refreshAndCheckGrid(Workstation& w, bool full)
    {
        QVERIFY(w.dane->appendNewRows(full));
        DataSet* cq = w.dane->clientQuery();
        std::map<qint64, Row> grid;
        for (int pos = 0; pos < cq->recordCount(); ++pos) {
            const qint64 id = cq->valueAt(pos, 0).toLongLong();
            QVERIFY2(!grid.count(id), qPrintable(QStringLiteral("row %1 twice in the grid").arg(id)));
            grid[id] = Row{cq->valueAt(pos, 1).toString(), cq->valueAt(pos, 2).toString(), QString()};
        }
        for (const auto& [id, row] : m_model) {
            const auto g = grid.find(id);
            QVERIFY2(g != grid.end(), qPrintable(QStringLiteral("workstation %1 misses row %2").arg(w.number).arg(id)));
            QCOMPARE(g->second[0], row[0]);
            QCOMPARE(g->second[1], row[1]);
        }
        for (const auto& [id, row] : grid) {
            if (m_model.count(id))
                continue;
            // A row missing from the model passes only on a partial refresh and only if it was
            // committed as deleted. Another workstation's uncommitted insert fails either way.
            QVERIFY2(!full && m_deleted.count(id), qPrintable(QStringLiteral("phantom row %1 in the grid").arg(id)));
        }
        note(full ? QStringLiteral("full refresh") : QStringLiteral("refresh"));
    }

    // Uses a separate transaction on the first workstation's connection, so it reads committed
    // data only. A NULL column reads as an empty string here, like in the model.
    void checkDatabase()
    {
        TDane& d = *m_ws.front().dane;
        // Declared before the statement so that it outlives the statement.
        fb::Transaction tr(d.database());
        fb::Statement st(d.database(), tr,
                         QStringLiteral("SELECT Id, Nazwisko, Imiona, Adnotacje FROM Osoby ORDER BY Id"));
        st.open();
        std::map<qint64, Row> db;
        while (st.fetch())
            db[st.value(0).toLongLong()] = Row{st.value(1).toString(), st.value(2).toString(), st.value(3).toString()};
        QStringList expected, actual;
        for (const auto& [id, row] : m_model)
            expected << rowText(id, row);
        for (const auto& [id, row] : db)
            actual << rowText(id, row);
        QCOMPARE(actual, expected);
        // The notes in full.
        for (const auto& [id, row] : m_model)
            QCOMPARE(db[id][2], row[2]);
    }

    void step(Workstation& w)
    {
        tick();
        if (!w.cardOpen) {
            // Without a card: 45% open an edit, 11% add, 7% delete, 32% partial refresh, 5% full
            // refresh.
            const int r = pick(100);
            if (r < 45)
                openEdit(w);
            else if (r < 56)
                openAdd(w);
            else if (r < 63)
                deleteRecord(w);
            else if (r < 95)
                refreshAndCheckGrid(w, false);
            else
                refreshAndCheckGrid(w, true);
            return;
        }
        // A card is not left open for long: the margin of the refresh covers that.
        const int r = ++w.steps > 12 ? 80 + pick(20) : pick(100);
        if (r < 45)
            changeField(w);
        else if (r < 65)
            post(w);
        else if (r < 88)
            cardOk(w);
        else
            cardCancel(w);
    }

private slots:
    void initTestCase()
    {
        const test::ServerConfig server = test::serverConfig();
        if (!server.available()) {
            if (test::serverRequired())
                QFAIL("Firebird server required");
            QSKIP("no Firebird server");
        }
        // Every run starts from an empty database named soak.fdb.
        m_params = serverDatabase(server, QStringLiteral("soak.fdb"));
    }

    void cleanupTestCase()
    {
        m_ws.clear();
        Clock::reset();
    }

    void severalWorkstations()
    {
        const quint32 seed = qEnvironmentVariableIsSet("VALDRIN_SOAK_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("VALDRIN_SOAK_SEED"))
                                 : 20261214u;
        // A replayed run needs both the seed and the operation count, because each operation draws
        // numbers from the same generator.
        const int operations = qEnvironmentVariableIsSet("VALDRIN_SOAK_OPERATIONS")
                                   ? qEnvironmentVariableIntValue("VALDRIN_SOAK_OPERATIONS")
                                   : 2000;
        qInfo("seed %u, %d operations", seed, operations);
        m_random.seed(seed);
        m_time = QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0));
        Clock::setFixed(m_time);

        // Each workstation gets its own connection and a different current user.
        for (int i = 0; i < 3; ++i) {
            Workstation w;
            w.number = i + 1;
            w.dane = std::make_unique<TDane>();
            w.dane->setConflictResolver(&m_boxes);
            w.dane->setConnectionParams(m_params);
            w.dane->connect(true);
            w.dane->setCurrentUser(i + 1);
            m_ws.push_back(std::move(w));
        }
        // Shared rows to start from.
        {
            Workstation& w = m_ws.front();
            // Twelve rows are added and committed by the first workstation before any grid opens,
            // so the model starts with 12 rows.
            for (int i = 0; i < 12; ++i) {
                openAdd(w);
                post(w);
                commit(w);
                closeCard(w);
            }
        }
        for (Workstation& w : m_ws) {
            // The select list sets the grid positions 0 to 2 that refreshAndCheckGrid reads.
            w.dane->setMainQuery(QStringLiteral("T.Id, T.Nazwisko, T.Imiona"), QStringLiteral("Osoby T"), {},
                                 QStringLiteral("T.Id"));
            w.dane->openMainQuery();
            refreshAndCheckGrid(w, false);
        }

        for (int n = 0; n < operations; ++n) {
            // The workstation is drawn at random for each operation. Its index and the seed are
            // logged on the first failure, which is enough to replay the run.
            Workstation& w = m_ws[size_t(pick(int(m_ws.size())))];
            step(w);
            if (QTest::currentTestFailed()) {
                qWarning("failed at operation %d (workstation %d, seed %u)", n, w.number, seed);
                return;
            }
            // Checks the database on operations 249, 499 and so on.
            if (n % 250 == 249) {
                checkDatabase();
                if (QTest::currentTestFailed())
                    return;
            }
        }
        // Close every card (confirm or cancel), then the final account.
        for (Workstation& w : m_ws) {
            while (w.cardOpen) {
                tick();
                // cardOk may leave the card open after an abort or a failed save, so the loop
                // draws again until a confirm or a cancel closes it.
                chance(50) ? cardOk(w) : cardCancel(w);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        checkDatabase();
        for (Workstation& w : m_ws)
            refreshAndCheckGrid(w, true);
        // Every generator at least its table's highest Id.
        TDane& d = *m_ws.front().dane;
        fb::Transaction tr(d.database());
        // Catalogue tables and tables without a generator are skipped. MAX(Id) of an empty table
        // is NULL, which reads as 0.
        for (const schema::TableDef& t : schema::tables()) {
            if (t.kind == schema::TableKind::Catalogue || t.generatorName().isEmpty())
                continue;
            const qint64 highest =
                fb::scalar(d.database(), tr, QStringLiteral("SELECT MAX(Id) FROM %1").arg(t.name)).toLongLong();
            QVERIFY2(fb::currentValue(d.database(), tr, t.generatorName()) >= highest, qPrintable(t.name));
        }
        QStringList tally;
        for (const auto& [what, count] : m_seen)
            tally << QStringLiteral("%1: %2").arg(what).arg(count);
        qInfo("%s", qPrintable(tally.join(QStringLiteral(", "))));
        // The run went through every path the check is about (the default seed is known to).
        if (qEnvironmentVariableIsSet("VALDRIN_SOAK_SEED") || qEnvironmentVariableIsSet("VALDRIN_SOAK_OPERATIONS"))
            return;
        for (const char* path : {"conflict aborted", "conflict overwritten on Retry", "save failed, values kept",
                                 "save of a deleted record refused", "edit of a deleted record refused",
                                 "delete refused, row back", "card cancelled", "insert written"})
            QVERIFY2(m_seen[QString::fromLatin1(path)] > 0, path);
    }
};

QTEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
