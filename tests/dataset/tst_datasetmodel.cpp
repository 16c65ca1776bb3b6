/*
 * Tests DataSetModel, the Qt item model over a DataSet, and FieldLink, which binds one field of
 * the current record to a control. Each test builds a fresh dataset from the fixture, attaches a
 * model or link, then drives the dataset or the model and checks the rows, signals and current
 * record on the other side. Several cases run under QAbstractItemModelTester, which checks that
 * the model's signals stay consistent with its rows. Dataset record numbers start at 1 and model
 * rows at 0, so setRecNo(3) corresponds to currentRow() 2.
 */
#include "datasetfixture.h"

#include "dataset/datasetmodel.h"
#include "dataset/fieldlink.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

using namespace valdrin::data;
using namespace valdrin::data::test;

// Each slot builds its own dataset, so no state carries over between cases; the _data slots feed
// table rows into their matching slots.
class TestDataSetModel : public QObject {
    Q_OBJECT
private slots:
    void followsDataSetUnderTester_data();
    void followsDataSetUnderTester();
    void editingOneRowTouchesOnlyThatRow();
    void rolesAndHeaders();
    void sortAndCurrentRow();
    void packetsUnderSortKeepSelection();
    void fieldLinkFollowsAndWrites();
    void fieldLinkReadOnly_data();
    void fieldLinkReadOnly();
};

// Each row names an action and the row count and current model row expected after it; the fixture
// starts with seven records.
void TestDataSetModel::followsDataSetUnderTester_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::newRow("append") << "append" << 8 << 7;
    QTest::newRow("insert in index") << "insertSorted" << 8 << 2;
    QTest::newRow("delete") << "delete" << 6 << 2;
    QTest::newRow("edit moves in index") << "editSorted" << 7 << 0;
    QTest::newRow("filter") << "filter" << 4 << 1;
    QTest::newRow("packets") << "packets" << 7 << 0;
    QTest::newRow("cancel updates") << "cancelUpdates" << 7 << 2;
    // The appended record is rolled back when applying it fails, so seven rows remain and the
    // current row lands on the last one, row 6.
    QTest::newRow("reconcile cancel of insert") << "reconcile" << 7 << 6;
    QTest::newRow("hide a column") << "hideColumn" << 7 << 2;
    // A closed dataset has no rows and no current row, shown as -1.
    QTest::newRow("close") << "close" << 0 << -1;
}

void TestDataSetModel::followsDataSetUnderTester()
{
    QFETCH(QString, action);
    QFETCH(int, rows);
    QFETCH(int, current);
    // Only the packets case asks the fixture for 2; every other case passes -1.
    auto ds = makePeople(action == "packets" ? 2 : -1);
    DataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Starts each case on record 3, which is model row 2, so the expected current row shows
    // whether the action moved the cursor.
    ds->setRecNo(3);
    if (action == "append") {
        ds->appendRecord({8, "Nowy"});
    } else if (action == "insertSorted") {
        ds->setIndexFieldNames("Nazwisko");
        // With the index on Nazwisko the new record is placed by collation, so it appears at model
        // row 2 rather than at the end.
        ds->appendRecord({8, "Łata"}); // between Lucjan and Łukasz
    } else if (action == "delete") {
        ds->deleteRecord();
    } else if (action == "editSorted") {
        ds->setIndexFieldNames("Nazwisko");
        ds->last();
        ds->edit();
        ds->fieldByName("Nazwisko")->setValue("Aaa");
        ds->post();
    } else if (action == "filter") {
        ds->setFilter([](DataSet& d) { return d.fieldByName("Kwota")->asFloat() >= 5; });
        ds->setFiltered(true);
    } else if (action == "packets") {
        ds->fetchAll();
        ds->first();
    } else if (action == "cancelUpdates") {
        ds->deleteRecord();
        ds->appendRecord({8, "Nowy"});
        ds->setRecNo(3);
        ds->cancelUpdates();
        ds->setRecNo(3);
    } else if (action == "reconcile") {
        ds->appendRecord({8, "Nowy"});
        // Every update fails, and the reconcile handler answers Cancel, which takes the pending
        // insert back out of the dataset.
        ds->events().beforeUpdateRecord = [](DataSet&, Change&) -> UpdateResult { throw DataSetError("błąd"); };
        ds->events().onReconcileError = [](DataSet&, Change&, const QString&) { return ReconcileAction::Cancel; };
        // The test expects applyUpdates to return 1 for this single failed insert.
        QCOMPARE(ds->applyUpdates(), 1);
    } else if (action == "hideColumn") {
        ds->fieldByName("Imie")->setVisible(false);
        // Hiding Imie drops it from the model's columns: six become five and Kwota moves from
        // column 3 to column 2.
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Kwota"));
    } else if (action == "close") {
        ds->close();
    }
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(model.currentRow(), current);
    // Checks that each model row maps to the same record as the dataset's row r, so rows were
    // moved and not merely counted.
    for (int r = 0; r < model.rowCount(); ++r)
        QCOMPARE(model.index(r, 0).data(DataSetModel::RecordIdRole), ds->valueAt(r, 0));
}

// An edit posted through the dataset must show up as dataChanged on that one row, with no reset,
// insert or remove.
void TestDataSetModel::editingOneRowTouchesOnlyThatRow()
{
    auto ds = makePeople();
    DataSetModel model(ds.get());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Record 4 is model row 3; the spies below expect every change to be confined to that row.
    ds->setRecNo(4);
    ds->edit();
    ds->fieldByName("Imie")->setValue("Janusz");
    ds->fieldByName("Kwota")->setValue(5);
    ds->post();
    QVERIFY(!changed.isEmpty());
    for (const auto& args : changed) {
        QCOMPARE(args.at(0).toModelIndex().row(), 3);
        QCOMPARE(args.at(1).toModelIndex().row(), 3);
        // Each change signal spans the row through the last column, so any column's cached display
        // is refreshed.
        QCOMPARE(args.at(1).toModelIndex().column(), model.columnCount() - 1);
    }
    QCOMPARE(resets.count() + inserted.count() + removed.count(), 0);
    QCOMPARE(model.index(3, 2).data().toString(), QString("Janusz"));

    // Through the model itself.
    changed.clear();
    // setData writes straight into the dataset; the lookup by Id 2 reads the record back through
    // the dataset's own path.
    QVERIFY(model.setData(model.index(1, 2), "Paweł"));
    QCOMPARE(ds->lookup("Id", {2}, "Imie"), QVariant("Paweł"));
    QVERIFY(!changed.isEmpty());
    for (const auto& args : changed)
        QCOMPARE(args.at(0).toModelIndex().row(), 1);
    // Clearing a required field is refused; the dataset must fall back to Browse and keep the old
    // surname instead of staying in Edit.
    QVERIFY(!model.setData(model.index(1, 1), QVariant())); // required: refused, nothing kept
    QCOMPARE(ds->state(), DataSetState::Browse);
    QCOMPARE(ds->lookup("Id", {2}, "Nazwisko"), QVariant("Łukasz"));
}

// Checks headers, display and edit roles, alignment and flags, which the model takes from the
// field definitions.
void TestDataSetModel::rolesAndHeaders()
{
    auto ds = makePeople();
    DataSetModel model(ds.get());
    QCOMPARE(model.columnCount(), 6);
    // The header shows the field's display label, so column 0 reads Nr although its field is Id.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Nr"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Imię"));
    // DisplayRole is formatted with a comma decimal and two places, while EditRole keeps the raw
    // number 10.5.
    QCOMPARE(model.index(0, 3).data().toString(), QString("10,50"));
    QCOMPARE(model.index(0, 3).data(Qt::EditRole), QVariant(10.5));
    // Column 5 is calculated for each row, so rows 0 and 6 give different text from their own
    // names.
    QCOMPARE(model.index(0, 5).data().toString(), QString("Sowa Anna")); // calculated per row
    QCOMPARE(model.index(6, 5).data().toString(), QString("Sowa Bożena"));
    const auto align = [&](int col) { return model.index(0, col).data(Qt::TextAlignmentRole).value<Qt::Alignment>(); };
    QVERIFY(align(0) & Qt::AlignRight);
    QVERIFY(align(1) & Qt::AlignLeft);
    // Alignment is read from the field each time, so changing it on the field changes what the
    // model reports without a reset.
    ds->fieldByName("Id")->setAlignment(Qt::AlignLeft | Qt::AlignVCenter); // e.g. a dictionary reference
    QVERIFY(align(0) & Qt::AlignLeft);
    // The bookmark from row 4 leads the dataset back to that record, which the model reports as
    // its current row.
    const Bookmark b = model.index(4, 0).data(DataSetModel::BookmarkRole).value<Bookmark>();
    QVERIFY(ds->gotoBookmark(b));
    QCOMPARE(model.currentRow(), 4);
    // Column lookup by name ignores case: "kwota" finds column 3.
    QCOMPARE(model.columnOf("kwota"), 3);
    // A calculated column is never editable, and a read-only dataset makes ordinary columns
    // read-only too.
    QVERIFY(!(model.flags(model.index(0, 5)) & Qt::ItemIsEditable));
    ds->setReadOnly(true);
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
}

// Sorting through the model sets the dataset's index and keeps the current row on the same record.
void TestDataSetModel::sortAndCurrentRow()
{
    auto ds = makePeople();
    DataSetModel model(ds.get());
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    // Setting the current row moves the dataset cursor and emits currentRowChanged once.
    model.setCurrentRow(3);
    QCOMPARE(ds->fieldByName("Nazwisko")->asString(), QString("Ścisło"));
    QCOMPARE(current.count(), 1);
    // Sorting column 1 becomes an index on Nazwisko; the collator puts lowercase "lucjan" first in
    // ascending order.
    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(ds->indexFieldNames(), QString("Nazwisko"));
    QCOMPARE(model.index(0, 1).data().toString(), QString("lucjan"));
    // The cursor stays on Ścisło, which now sits at row 5 behind two Sowa rows.
    QCOMPARE(model.currentRow(), 5); // Ścisło after Sowa, Sowa
    model.sort(1, Qt::DescendingOrder);
    QCOMPARE(model.index(0, 1).data().toString(), QString("Zenon"));
    QCOMPARE(model.currentRow(), 1);
}

// Packets merged into a sorted view move the rows already shown: the selection and the current
// row stay on the same records, and nothing resets the view.
void TestDataSetModel::packetsUnderSortKeepSelection()
{
    // Builds a 300-row dataset fed in packets of 100, so rows arrive into a view that is already
    // sorted.
    DataSet ds;
    ds.setFieldDefs(personDefs());
    ds.setPacketRecords(100);
    // The counter is shared with the loader so each call continues where the last one stopped.
    auto next = std::make_shared<int>(0);
    ds.setLoader([next](DataSet&, RowAppender& out, int maxRows) {
        static const char* const names[] = {"Nowak", "Łoś", "Żak", "Ćwik", "Adamek", "Śliwa", "Zając", "Lis"};
        // Stops at maxRows for this packet or at 300 in total; returning true tells the dataset
        // more rows remain.
        for (int n = 0; *next < 300 && n < maxRows; ++n, ++*next) {
            out.beginRow();
            out.setInteger(0, *next + 1);
            // Because 5 and 8 share no factor, (*next * 5) % 8 runs through all eight names in
            // turn; the number after the name is (*next * 37) % 101.
            out.setString(1, QString("%1 %2").arg(QString::fromUtf8(names[(*next * 5) % 8])).arg((*next * 37) % 101));
            out.endRow();
        }
        return *next < 300;
    });
    ds.open();
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QItemSelectionModel selection(&model);
    // Sorting descending before more rows are fetched makes every later packet merge into the
    // middle of the view.
    model.sort(1, Qt::DescendingOrder);
    auto idAt = [&](int row) { return model.index(row, 0).data(DataSetModel::RecordIdRole).toInt(); };
    auto selectedIds = [&] {
        QList<int> out;
        for (const QModelIndex& i : selection.selectedRows())
            out << idAt(i.row());
        std::sort(out.begin(), out.end());
        return out;
    };
    // Selects three rows and sets a current row before the remaining packets arrive, remembering
    // them by record Id.
    for (int row : {0, 17, 99})
        selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QList<int> chosen = selectedIds();
    model.setCurrentRow(42);
    const int currentId = ds.fieldByName("Id")->asInteger();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Fetches until fetchMore returns 0, that is until the loader reports no more rows.
    while (ds.fetchMore() > 0) {
    }
    QCOMPARE(model.rowCount(), 300);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(selectedIds(), chosen);
    QCOMPARE(ds.fieldByName("Id")->asInteger(), currentId);
    QCOMPARE(idAt(model.currentRow()), currentId);
    // Adjacent rows must compare greater or equal under the dataset's collator; the failing row
    // number is printed.
    for (int row = 1; row < model.rowCount(); ++row)
        QVERIFY2(ds.collator().compare(model.index(row - 1, 1).data().toString(),
                                       model.index(row, 1).data().toString()) >= 0,
                 qPrintable(QString::number(row)));
}

// FieldLink follows the cursor, writes back pending text on post and refreshes only for its own
// field.
void TestDataSetModel::fieldLinkFollowsAndWrites()
{
    auto ds = makePeople();
    FieldLink link(ds.get(), "Nazwisko");
    QSignalSpy refresh(&link, &FieldLink::dataChanged);
    QSignalSpy editing(&link, &FieldLink::editingChanged);
    QVERIFY(link.isActive());
    QCOMPARE(link.text(), QString("Sowa"));
    ds->next();
    QVERIFY(refresh.count() >= 1);
    QCOMPARE(link.text(), QString("Łukasz"));

    // A control typing: edit on the first key, pending text written back when the row is posted.
    QVERIFY(link.edit());
    QCOMPARE(editing.count(), 1);
    link.setModified();
    QString typed = "Łukaszewicz";
    // On post the link emits updateData, and this handler supplies the typed text, just as a
    // control would push its content.
    connect(&link, &FieldLink::updateData, &link, [&] { link.setText(typed); });
    ds->post();
    QCOMPARE(ds->lookup("Id", {2}, "Nazwisko"), QVariant("Łukaszewicz"));
    QCOMPARE(editing.count(), 2);
    // The posted edit is held as one cached change rather than applied.
    QCOMPARE(ds->changeCount(), 1);

    // Another field's change does not refresh this control; its own does.
    ds->edit();
    refresh.clear();
    ds->fieldByName("Imie")->setValue("Jan");
    // Changing Imie must not refresh a link bound to Nazwisko.
    QCOMPARE(refresh.count(), 0);
    ds->fieldByName("Nazwisko")->setValue("Nowak");
    QCOMPARE(refresh.count(), 1);
    // Cancelling drops the unposted "Nowak", so the link shows the posted value again.
    ds->cancel();
    QCOMPARE(link.text(), QString("Łukaszewicz"));

    // Closing deactivates the link; reopening brings it back.
    QSignalSpy active(&link, &FieldLink::activeChanged);
    // Closing empties the link's text and deactivates it; reopening activates it, giving two
    // activeChanged signals.
    ds->close();
    QVERIFY(!link.isActive());
    QCOMPARE(link.text(), QString());
    ds->open();
    QVERIFY(link.isActive());
    QCOMPARE(active.count(), 2);
}

// The link can modify only when no read-only flag is set and the field exists and is not
// calculated.
void TestDataSetModel::fieldLinkReadOnly_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("linkReadOnly");
    QTest::addColumn<bool>("fieldReadOnly");
    QTest::addColumn<bool>("dataSetReadOnly");
    QTest::addColumn<bool>("canModify");
    QTest::newRow("writable") << "Imie" << false << false << false << true;
    QTest::newRow("link read-only") << "Imie" << true << false << false << false;
    QTest::newRow("field read-only") << "Imie" << false << true << false << false;
    QTest::newRow("dataset read-only") << "Imie" << false << false << true << false;
    QTest::newRow("calculated") << "Opis" << false << false << false << false;
    QTest::newRow("missing field") << "Brak" << false << false << false << false;
}

// edit() returns the same answer as canModify(), and the dataset enters Edit only when it
// succeeds.
void TestDataSetModel::fieldLinkReadOnly()
{
    QFETCH(QString, field);
    QFETCH(bool, canModify);
    QFETCH(bool, linkReadOnly);
    QFETCH(bool, fieldReadOnly);
    QFETCH(bool, dataSetReadOnly);
    auto ds = makePeople();
    FieldLink link(ds.get(), field);
    link.setReadOnly(linkReadOnly);
    // The Brak row names no field, so findField returns null and there is no field flag to set.
    if (Field* f = ds->findField(field))
        f->setReadOnly(fieldReadOnly);
    ds->setReadOnly(dataSetReadOnly);
    QCOMPARE(link.canModify(), canModify);
    QCOMPARE(link.edit(), canModify);
    QCOMPARE(ds->state(), canModify ? DataSetState::Edit : DataSetState::Browse);
    // Writing through a link that cannot modify throws DataSetError rather than being silently
    // ignored.
    if (!canModify)
        QVERIFY_THROWS_EXCEPTION(DataSetError, link.setText("x"));
}

QTEST_GUILESS_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
