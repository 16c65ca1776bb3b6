/*
 * Tests an action that runs one dataset operation (move, insert, delete, edit, post, cancel,
 * refresh) on the dataset behind the focused widget. One shared dataset with five rows is shown in
 * a grid. Before each slot, init reloads the rows, parks the cursor on the second row and focuses
 * the grid, so the action resolves its target through the grid's model. Each slot then calls
 * updateEnabled and checks the enabled flag or triggers the action. Before/after handlers, field
 * links and the static fallback are checked for how they veto an operation or change the target.
 */
#include "controls/datasetactions.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/fieldlink.h"

#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::controls;
using valdrin::data::DataSet;
using valdrin::data::DataSetState;

// Registers the operation enum with the meta-type system so it can be a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(DataSetOperation)

namespace {

// What a test can see of a dataset: state, position and row count.
struct Snapshot {
    DataSetState state;
    int recNo;
    int count;
    // The defaulted comparison checks all three members, so one comparison proves that nothing a
    // user could see has moved.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Copies the three observable values at this moment. Later changes to the dataset do not alter a
// snapshot already taken.
Snapshot snap(const DataSet& ds)
{
    return {ds.state(), ds.recNo(), ds.recordCount()};
}

} // namespace

// The dataset, model and window live for the whole run and are shared by every slot. Each slot
// therefore relies on init to restore the same five rows and focus.
class TestDataSetActions : public QObject {
    Q_OBJECT

    DataSet ds;
    // Adapts the dataset for the grid. Because the grid shows this model, focus on the grid makes
    // the action target the dataset.
    data::DataSetModel model;
    QWidget window;
    QTableView* grid = nullptr;
    // A plain line edit with no dataset behind it, used to move focus away from the grid.
    QLineEdit* outside = nullptr;

    // Closing and reopening empties the dataset before five rows are loaded, with Id 1..5 and
    // Nazwa "Wiersz 1".."Wiersz 5". Only one load happens per slot, so any insert, delete or edit
    // from the previous slot is gone.
    void reload()
    {
        ds.close();
        ds.open();
        // Column indexes follow the order of the field defs set in initTestCase: 0 is Id and 1 is
        // Nazwa.
        ds.loadRows([](data::RowAppender& out) {
            for (int i = 1; i <= 5; ++i) {
                out.beginRow();
                out.setInteger(0, i);
                out.setString(1, QStringLiteral("Wiersz %1").arg(i));
                out.endRow();
            }
        });
        ds.first();
        // From recNo 2 of 5, Prior and First both lead to 1, Next leads to 3 and Last leads to 5,
        // so no move is disabled by position.
        ds.next(); // on the second row: every move is possible
    }

private slots:
    void initTestCase()
    {
        // Field defs are set once, before the model is attached, so the grid gets its columns from
        // the start.
        ds.setFieldDefs({data::FieldDef{.name = "Id", .type = data::FieldType::Integer},
                         data::FieldDef{.name = "Nazwa", .type = data::FieldType::String, .size = 20}});
        model.setDataSet(&ds);
        grid = new QTableView(&window);
        grid->setModel(&model);
        outside = new QLineEdit(&window);
        auto* l = new QVBoxLayout(&window);
        l->addWidget(grid);
        l->addWidget(outside);
        window.show();
        // Focus changes take effect only on an exposed window. Without this wait, setFocus in init
        // could leave the action with no focused widget to resolve.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void init()
    {
        reload();
        grid->setFocus();
        // Delivers the focus change before the slot runs, so the action sees the grid as the
        // focused widget.
        QApplication::processEvents();
    }

    // Each operation gives two rows. In the vetoed row the before handler clears the flag and
    // nothing may change. In the performed row the expected recNo, count and state apply. For
    // example, deleting on row 2 of five gives count 4 with recNo still 2. Insert gives recNo 0
    // with count 5 and state Insert.
    void vetoAndAfter_data()
    {
        QTest::addColumn<DataSetOperation>("op");
        QTest::addColumn<bool>("editFirst"); // put the dataset in Edit state before
        QTest::addColumn<bool>("perform");
        QTest::addColumn<int>("recNo"); // expected when performed
        QTest::addColumn<int>("count");
        QTest::addColumn<DataSetState>("state");

        const struct {
            const char* name;
            DataSetOperation op;
            bool edit;
            int recNo, count;
            DataSetState state;
        } rows[] = {
            {"first", DataSetOperation::First, false, 1, 5, DataSetState::Browse},
            {"prior", DataSetOperation::Prior, false, 1, 5, DataSetState::Browse},
            {"next", DataSetOperation::Next, false, 3, 5, DataSetState::Browse},
            {"last", DataSetOperation::Last, false, 5, 5, DataSetState::Browse},
            {"insert", DataSetOperation::Insert, false, 0, 5, DataSetState::Insert},
            {"delete", DataSetOperation::Delete, false, 2, 4, DataSetState::Browse},
            {"edit", DataSetOperation::Edit, false, 2, 5, DataSetState::Edit},
            {"post", DataSetOperation::Post, true, 2, 5, DataSetState::Browse},
            {"cancel", DataSetOperation::Cancel, true, 2, 5, DataSetState::Browse},
        };
        for (const auto& r : rows) {
            // A vetoed row is checked against the snapshot taken before the trigger, not against
            // these columns.
            QTest::addRow("%s vetoed", r.name) << r.op << r.edit << false << 0 << 0 << DataSetState::Browse;
            QTest::addRow("%s performed", r.name) << r.op << r.edit << true << r.recNo << r.count << r.state;
        }
    }
    // Post and Cancel are enabled only while editing, so their rows first put the dataset in Edit
    // and change Nazwa. The before handler receives the target dataset and a flag that starts
    // true; setting it false vetoes the operation. The after handler must run exactly once, and
    // only when the operation was performed.
    void vetoAndAfter()
    {
        QFETCH(DataSetOperation, op);
        QFETCH(bool, editFirst);
        QFETCH(bool, perform);
        QFETCH(int, recNo);
        QFETCH(int, count);
        QFETCH(DataSetState, state);

        if (editFirst) {
            ds.edit();
            ds.fieldByName(QStringLiteral("Nazwa"))->setValue(QStringLiteral("zmieniony"));
        }
        TDataSetExtAction action(op);
        // The enabled flag is computed only by updateEnabled, which reads the focused control's
        // dataset and its state.
        action.updateEnabled();
        QVERIFY(action.isEnabled());
        DataSet* seenBefore = nullptr;
        int afters = 0;
        // A failing QVERIFY here returns from the lambda only, but QTest still records the failure
        // for the slot.
        action.setBefore([&](DataSet* d, bool& p) {
            QVERIFY(p); // starts true
            seenBefore = d;
            p = perform;
        });
        action.setAfter([&](DataSet* d) {
            QCOMPARE(d, &ds);
            ++afters;
        });
        const Snapshot before = snap(ds);
        action.trigger();
        QCOMPARE(seenBefore, &ds);
        if (!perform) {
            QCOMPARE(afters, 0);
            QVERIFY(snap(ds) == before);
        } else {
            QCOMPARE(afters, 1);
            // The extra parentheses keep the brace initializer's commas from splitting the macro
            // arguments. On failure, the message prints the actual state, recNo and count.
            QVERIFY2((snap(ds) == Snapshot{state, recNo, count}),
                     qPrintable(QStringLiteral("%1 %2 %3").arg(int(ds.state())).arg(ds.recNo()).arg(ds.recordCount())));
        }
        // Insert and Edit rows leave the dataset editing. Cancelling returns it to Browse before
        // the next data row's init.
        if (ds.isEditing())
            ds.cancel();
    }

    // With no handlers set, trigger simply performs the operation. Deleting row 2 (Id 2) of Ids
    // 1..5 leaves four rows, with the row of Id 3 now current.
    void withoutHandlersLikeTheBaseAction()
    {
        TDataSetExtAction del(DataSetOperation::Delete);
        del.updateEnabled();
        del.trigger();
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.fieldByName(QStringLiteral("Id"))->value().toInt(), 3);
    }

    // Lists, as integers, the operations expected to be enabled. On the first row First and Prior
    // are off; on the last row Next and Last are off. While editing, Edit is off and Post and
    // Cancel are on; in Browse, Post and Cancel are off.
    void enabling_data()
    {
        QTest::addColumn<int>("position"); // 1 first row, 5 last row, 0 editing
        QTest::addColumn<QList<int>>("enabled");
        using O = DataSetOperation;
        QTest::newRow("first row") << 1 << QList<int>{int(O::Next),   int(O::Last), int(O::Insert),
                                                      int(O::Delete), int(O::Edit), int(O::Refresh)};
        QTest::newRow("last row") << 5 << QList<int>{int(O::First),  int(O::Prior), int(O::Insert),
                                                     int(O::Delete), int(O::Edit),  int(O::Refresh)};
        QTest::newRow("editing") << 0 << QList<int>{int(O::First), int(O::Prior),  int(O::Next),
                                                    int(O::Last),  int(O::Insert), int(O::Delete),
                                                    int(O::Post),  int(O::Cancel), int(O::Refresh)};
    }
    void enabling()
    {
        QFETCH(int, position);
        QFETCH(QList<int>, enabled);
        // Position 0 stands for editing on the second row left by init.
        if (position == 1)
            ds.first();
        else if (position == 5)
            ds.last();
        else
            ds.edit();
        // Checks every enumerator from 0 through Refresh. The failure message names the numeric
        // operation that disagreed.
        for (int op = 0; op <= int(DataSetOperation::Refresh); ++op) {
            TDataSetExtAction a{DataSetOperation(op)};
            a.updateEnabled();
            QVERIFY2(a.isEnabled() == enabled.contains(op), qPrintable(QString::number(op)));
        }
        if (ds.isEditing())
            ds.cancel();
    }

    void targetFollowsFocus()
    {
        TDataSetExtAction next(DataSetOperation::Next);
        outside->setFocus();
        QApplication::processEvents();
        next.updateEnabled();
        // With focus on the unbound edit there is no target, so the action is disabled and execute
        // reports false.
        QVERIFY(!next.isEnabled()); // no dataset behind a plain edit
        QVERIFY(!next.execute());

        // A control bound through a field link works on the link's dataset.
        auto* link = new data::FieldLink(&ds, QStringLiteral("Nazwa"), outside);
        QCOMPARE(TDataSetExtAction::dataSetOf(outside), &ds);
        next.updateEnabled();
        QVERIFY(next.isEnabled());
        delete link;

        // The fallback serves when the focused control has none.
        TDataSetExtAction::setFallback([this] { return &ds; });
        QCOMPARE(next.target(), &ds);
        TDataSetExtAction::setFallback({});
    }
};

// Builds the application object and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDataSetActions)
#include "tst_datasetactions.moc"
