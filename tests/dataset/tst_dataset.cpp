/*
 * Exercises DataSet through Qt Test. Each slot builds a fresh dataset, usually with makePeople,
 * drives it, and compares state, cursor, values and change log with expected results. Data-driven
 * slots pair an X_data function, which declares columns and adds rows, with a body that QFETCHes
 * them. run interprets semicolon-separated step scripts so one table row can describe a whole
 * editing sequence. describe, describeLog and snapshot turn the change log and the dataset state
 * into comparable strings and structs, and makeNotes supplies memo rows for the text-storage tests
 * at the end.
 */
#include "datasetfixture.h"

#include "dataset/field.h"

#include <QSignalSpy>
#include <QTest>

using namespace valdrin::data;
using namespace valdrin::data::test;

namespace {

// Maps states to the names used in stateMachine's table. Any value not listed yields an empty
// string.
QString stateName(DataSetState s)
{
    switch (s) {
    case DataSetState::Inactive: return "Inactive";
    case DataSetState::Browse: return "Browse";
    case DataSetState::Edit: return "Edit";
    case DataSetState::Insert: return "Insert";
    }
    return {};
}

// Runs "edit;set:Nazwisko=Nowak;post" style scripts.
void run(DataSet& ds, const QString& script)
{
    // Steps are split on ';' with empty pieces dropped, then at the first ':' into op and
    // argument; the argument keeps any later colons. "set:Nazwisko=Nowak" gives op "set" and arg
    // "Nazwisko=Nowak".
    for (const QString& step : script.split(';', Qt::SkipEmptyParts)) {
        const QString op = step.section(':', 0, 0);
        const QString arg = step.section(':', 1);
        if (op == "edit")
            ds.edit();
        else if (op == "post")
            ds.post();
        else if (op == "cancel")
            ds.cancel();
        else if (op == "append")
            ds.append();
        else if (op == "insert")
            ds.insert();
        else if (op == "delete")
            ds.deleteRecord();
        else if (op == "first")
            ds.first();
        else if (op == "next")
            ds.next();
        else if (op == "prior")
            ds.prior();
        else if (op == "last")
            ds.last();
        else if (op == "goto")
            ds.setRecNo(arg.toInt());
        else if (op == "locate")
            QVERIFY2(ds.locate("Id", arg.toInt()), qPrintable(step));
        else if (op == "sort")
            ds.setIndexFieldNames(arg);
        else if (op == "set") {
            // The field name is the text before the first '=' and the value is everything after
            // it. The literal <null> becomes an invalid QVariant, so a script can null a field.
            // Other values always arrive as QString, so numeric fields such as Id receive text
            // like "8".
            const QString value = arg.section('=', 1);
            ds.fieldByName(arg.section('=', 0, 0))->setValue(value == "<null>" ? QVariant() : QVariant(value));
        } else if (op == "merge")
            ds.mergeChangeLog();
        else if (op == "cancelUpdates")
            ds.cancelUpdates();
        else if (op == "revert")
            ds.revertRecord();
        else
            QFAIL(qPrintable("unknown step " + step));
    }
}

// Prints an invalid QVariant as <null>, which keeps null distinguishable from an empty string in
// log text.
QString valueText(const QVariant& v)
{
    return v.isValid() ? v.toString() : QStringLiteral("<null>");
}

// "Modify 2: Nazwisko Łukasz→Nowak" — the fields that differ, with old and new values.
QString describe(const DataSet& ds, const Change& c)
{
    // Indexed by c.kind, so the order must follow Change's Insert, Modify, Delete numbering.
    static const char* kinds[] = {"Insert", "Modify", "Delete"};
    // Inserts take the key from newValues and the other kinds from oldValues. key.value(0) gives
    // an invalid QVariant, printed <null>, if the list is empty.
    const QVariantList& key = c.kind == Change::Insert ? c.newValues : c.oldValues;
    QString s = QString("%1 %2").arg(kinds[c.kind], valueText(key.value(0)));
    QStringList parts;
    // For a modify, each column from 1 onward whose isChanged flag is set is listed as name
    // old→new. Column 0 is skipped because it already heads the text.
    if (c.kind == Change::Modify)
        for (int i = 1; i < ds.fieldCount(); ++i)
            if (c.isChanged(i))
                parts << QString("%1 %2→%3")
                             .arg(ds.field(i)->name(), valueText(c.oldValues[i]), valueText(c.newValues[i]));
    // Inserts and deletes report only column 1, the surname.
    if (c.kind == Change::Insert)
        parts << "Nazwisko " + valueText(c.newValues[1]);
    if (c.kind == Change::Delete)
        parts << "Nazwisko " + valueText(c.oldValues[1]);
    return s + ": " + parts.join(", ");
}

QStringList describeLog(const DataSet& ds)
{
    QStringList out;
    for (const Change& c : ds.changes())
        out << describe(ds, c);
    return out;
}

// The defaulted operator== compares every member, so one comparison checks that state, count,
// position, current values and log all stayed the same.
struct Snapshot {
    DataSetState state;
    int count;
    int recNo;
    QVariantList values;
    QStringList log;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const DataSet& ds)
{
    // Field values are read only while the dataset is active; an inactive dataset contributes an
    // empty list.
    return {ds.state(), ds.recordCount(), ds.recNo(), ds.isActive() ? ds.fieldValues() : QVariantList(),
            describeLog(ds)};
}

} // namespace

// Each private slot is a Qt Test case. A slot named X_data supplies the rows that X runs, once per
// row.
class TestDataSet : public QObject {
    Q_OBJECT
private slots:
    void stateMachine_data();
    void stateMachine();
    void beforeHandlerVetoLeavesEverything_data();
    void beforeHandlerVetoLeavesEverything();
    void changeLog_data();
    void changeLog();
    void requiredFields_data();
    void requiredFields();
    void cursorFlags();
    void sortPolish_data();
    void sortPolish();
    void sortKeepsCurrentAndBookmarks();
    void postRepositionsInIndex();
    void locate_data();
    void locate();
    void lookupAndCalcFields();
    void filter();
    void textHandlers_data();
    void textHandlers();
    void attachedTextHandlers();
    void applyUpdates_data();
    void applyUpdates();
    void applyWithoutHandlerKeepsChanges();
    void unwrittenChangeBackIntoTheEdit();
    void packets();
    void nullDistinctFromEmpty();
    void disableControlsBatchesNotifications();
    void bulkLoadKeepsTypes();
    void textOverwrites_data();
    void textOverwrites();
    void textPoolCompactionKeepsValues();
};

void TestDataSet::stateMachine_data()
{
    // Columns: script, then expected state, record count, current Id (-1 when Id is null) and
    // current surname.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("currentId");
    QTest::addColumn<QString>("surname");

    QTest::newRow("edit keeps row") << "goto:2;edit"
                                    << "Edit" << 7 << 2 << "Łukasz";
    QTest::newRow("edit set post") << "goto:2;edit;set:Nazwisko=Nowak;post"
                                   << "Browse" << 7 << 2 << "Nowak";
    QTest::newRow("edit set cancel") << "goto:2;edit;set:Nazwisko=Nowak;cancel"
                                     << "Browse" << 7 << 2 << "Łukasz";
    QTest::newRow("append post goes last") << "append;set:Id=8;set:Nazwisko=Nowy;post"
                                           << "Browse" << 8 << 8 << "Nowy";
    // The inserted row goes before position 3 and is posted there, so the trailing next lands on
    // Id 3, now at position 4.
    QTest::newRow("insert before current") << "goto:3;insert;set:Id=9;set:Nazwisko=Wstawiony;post;next"
                                           << "Browse" << 8 << 3 << "Lucjan";
    QTest::newRow("insert cancel") << "goto:3;insert;set:Nazwisko=X;cancel"
                                   << "Browse" << 7 << 3 << "Lucjan";
    QTest::newRow("delete moves to next") << "goto:3;delete"
                                          << "Browse" << 6 << 4 << "Ścisło";
    // last reaches Id 7. After deleting it there is no following row, so the cursor falls back to
    // the new last row, Id 6.
    QTest::newRow("delete last moves back") << "last;delete"
                                            << "Browse" << 6 << 6 << "lucjan";
    // A delete while inserting is expected to discard the unposted row rather than remove a stored
    // one. The count stays 7 and the first row becomes current again.
    QTest::newRow("delete in insert cancels") << "append;set:Nazwisko=X;delete"
                                              << "Browse" << 7 << 1 << "Sowa";
    // Moving off a modified edit posts it, so prior returns to a row that keeps the new surname.
    QTest::newRow("scroll posts modified edit") << "edit;set:Nazwisko=Nowak;next;prior"
                                                << "Browse" << 7 << 1 << "Nowak";
    // An edit without any field change is dropped by the move, and the cursor reaches Id 5.
    QTest::newRow("scroll cancels untouched edit") << "goto:4;edit;next"
                                                   << "Browse" << 7 << 5 << "Zenon";
    // append first posts the pending edit, then opens an empty row whose null Id reads as -1 and
    // whose surname is empty.
    QTest::newRow("append while editing posts first") << "edit;set:Imie=Ola;append"
                                                      << "Insert" << 7 << -1 << "";
    QTest::newRow("defaults in new row") << "append"
                                         << "Insert" << 7 << -1 << "";
}

void TestDataSet::stateMachine()
{
    QFETCH(QString, state);
    QFETCH(int, count);
    QFETCH(int, currentId);
    QFETCH(QString, surname);
    QFETCH(QString, script);
    auto ds = makePeople();
    run(*ds, script);
    QCOMPARE(stateName(ds->state()), state);
    QCOMPARE(ds->recordCount(), count);
    const QVariant id = ds->fieldByName("Id")->value();
    // A null Id maps to -1 so that rows in Insert state can be compared with the table.
    QCOMPARE(id.isValid() ? id.toInt() : -1, currentId);
    QCOMPARE(ds->fieldByName("Nazwisko")->asString(), surname);
    // A new row must already carry the Aktywny default "T" from its FieldDef.
    if (ds->state() == DataSetState::Insert)
        QCOMPARE(ds->fieldByName("Aktywny")->asString(), QString("T"));
}

void TestDataSet::beforeHandlerVetoLeavesEverything_data()
{
    // Columns: the event whose handler will throw, a setup script run before the snapshot, and the
    // operation that should raise that event.
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("operation");

    QTest::newRow("beforeEdit") << "beforeEdit"
                                << "goto:2"
                                << "edit";
    QTest::newRow("beforeInsert") << "beforeInsert"
                                  << "goto:2"
                                  << "insert";
    // append is expected to raise beforeInsert just as insert does.
    QTest::newRow("beforeInsert on append") << "beforeInsert"
                                            << ""
                                            << "append";
    QTest::newRow("onNewRecord") << "onNewRecord"
                                 << "goto:2"
                                 << "append";
    QTest::newRow("beforePost edit") << "beforePost"
                                     << "goto:2;edit;set:Nazwisko=Nowak"
                                     << "post";
    QTest::newRow("beforePost insert") << "beforePost"
                                       << "append;set:Id=8;set:Nazwisko=Nowy"
                                       << "post";
    QTest::newRow("beforeCancel") << "beforeCancel"
                                  << "goto:2;edit;set:Nazwisko=Nowak"
                                  << "cancel";
    // The setup posts a change first, so the snapshot holds a non-empty log that the vetoed delete
    // must leave intact.
    QTest::newRow("beforeDelete") << "beforeDelete"
                                  << "goto:2;edit;set:Nazwisko=Nowak;post;goto:5"
                                  << "delete";
    QTest::newRow("beforeScroll") << "beforeScroll"
                                  << "goto:2"
                                  << "next";
    // The veto sits on beforePost. last must post the pending edit before it moves, and a refused
    // post must stop the move as well.
    QTest::newRow("beforeScroll on post of edit") << "beforePost"
                                                  << "goto:2;edit;set:Imie=Ola"
                                                  << "last";
    // close is not a run step; the body calls close() directly for this row.
    QTest::newRow("beforeClose") << "beforeClose"
                                 << "goto:2;edit;set:Nazwisko=Nowak;post"
                                 << "close";
}

void TestDataSet::beforeHandlerVetoLeavesEverything()
{
    QFETCH(QString, setup);
    QFETCH(QString, event);
    QFETCH(QString, operation);
    auto ds = makePeople();
    run(*ds, setup);
    // Taken after setup and before any handler is installed, so the comparison covers only the
    // effect of the vetoed operation.
    const Snapshot before = snapshot(*ds);
    const DataSetEvent veto = [](DataSet&) { throw DataSetError("Odmowa"); };
    DataSetEvents& e = ds->events();
    // Selects the handler slot by name. Of the names in the table, only beforeClose falls to the
    // final branch.
    DataSetEvent* slot = event == "beforeEdit"     ? &e.beforeEdit
                         : event == "beforeInsert" ? &e.beforeInsert
                         : event == "onNewRecord"  ? &e.onNewRecord
                         : event == "beforePost"   ? &e.beforePost
                         : event == "beforeCancel" ? &e.beforeCancel
                         : event == "beforeDelete" ? &e.beforeDelete
                         : event == "beforeScroll" ? &e.beforeScroll
                                                   : &e.beforeClose;
    *slot = veto;
    bool after = false;
    // The chained assignment gives every after-handler the same flag-setting callback, so any
    // after event that fires fails the test.
    e.afterEdit = e.afterInsert = e.afterPost = e.afterCancel = e.afterDelete = e.afterScroll =
        e.afterClose = [&](DataSet&) { after = true; };
    // The veto's DataSetError must pass through run or close() to this catch. Reaching QFAIL means
    // the exception was swallowed.
    try {
        if (operation == "close")
            ds->close();
        else
            run(*ds, operation);
        QFAIL("the veto did not reach the caller");
    } catch (const DataSetError& err) {
        QCOMPARE(err.message(), QString("Odmowa"));
    }
    QVERIFY(!after);
    QCOMPARE(snapshot(*ds), before);
}

void TestDataSet::changeLog_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("log");

    // Each row gives a script and the describe() text expected for each log entry, in log order.
    QTest::newRow("one modify") << "goto:2;edit;set:Nazwisko=Nowak;post"
                                << QStringList{"Modify 2: Nazwisko Łukasz→Nowak"};
    // Two posts to one row fold into a single Modify whose old values are those loaded, not those
    // from the first post.
    QTest::newRow("modify twice keeps original old values")
        << "goto:2;edit;set:Nazwisko=Nowak;post;edit;set:Nazwisko=Kowal;set:Imie=Jan;post"
        << QStringList{"Modify 2: Nazwisko Łukasz→Kowal, Imie Piotr→Jan"};
    // Posting the loaded value back removes the Modify entry altogether.
    QTest::newRow("modify back to original leaves nothing")
        << "goto:2;edit;set:Nazwisko=Nowak;post;edit;set:Nazwisko=Łukasz;post" << QStringList{};
    QTest::newRow("edit without change leaves nothing") << "goto:2;edit;post" << QStringList{};
    // Editing a row inserted in this session updates its Insert entry instead of adding a Modify.
    QTest::newRow("insert then modify stays insert")
        << "append;set:Id=8;set:Nazwisko=Nowy;post;edit;set:Nazwisko=Nowszy;post"
        << QStringList{"Insert 8: Nazwisko Nowszy"};
    // Deleting a row inserted in this session drops its Insert, leaving nothing.
    QTest::newRow("insert then delete vanishes") << "append;set:Id=8;set:Nazwisko=Nowy;post;delete" << QStringList{};
    // The Delete keeps the values as loaded, not the modification posted just before it.
    QTest::newRow("modify then delete keeps original")
        << "goto:3;edit;set:Nazwisko=Nowak;post;delete" << QStringList{"Delete 3: Nazwisko Lucjan"};
    QTest::newRow("changes in order")
        << "goto:5;delete;goto:1;edit;set:Imie=Ola;post;append;set:Id=8;set:Nazwisko=Nowy;post"
        << QStringList{"Delete 5: Nazwisko Zenon", "Modify 1: Imie Anna→Ola", "Insert 8: Nazwisko Nowy"};
    // mergeChangeLog makes the current values the new baseline and empties the log.
    QTest::newRow("merge forgets") << "goto:2;edit;set:Nazwisko=Nowak;post;merge" << QStringList{};
    QTest::newRow("merge then modify has merged old")
        << "goto:2;edit;set:Nazwisko=Nowak;post;merge;edit;set:Nazwisko=Kowal;post"
        << QStringList{"Modify 2: Nazwisko Nowak→Kowal"};
}

void TestDataSet::changeLog()
{
    QFETCH(QString, script);
    QFETCH(QStringList, log);
    auto ds = makePeople();
    run(*ds, script);
    QCOMPARE(describeLog(*ds), log);
    // changeCount must agree with the number of entries that changes() lists.
    QCOMPARE(ds->changeCount(), int(describeLog(*ds).size()));

    // Cancelling every update brings the original rows back in their order.
    ds->cancelUpdates();
    QCOMPARE(ds->changeCount(), 0);
    // After a merge the baseline differs from a fresh load, so only rows without the merge prefix
    // compare with makePeople. The null check covers a missing data tag.
    if (!QTest::currentDataTag() || !QByteArray(QTest::currentDataTag()).startsWith("merge")) {
        auto fresh = makePeople();
        QCOMPARE(ids(*ds), ids(*fresh));
        for (int i = 0; i < fresh->recordCount(); ++i)
            QCOMPARE(ds->valueAt(i, 1), fresh->valueAt(i, 1));
    }
}

void TestDataSet::requiredFields_data()
{
    QTest::addColumn<QVariant>("surname");
    QTest::addColumn<bool>("accepted");
    // Null, empty and blank-only text all count as missing for the required Nazwisko; only real
    // text is accepted.
    QTest::newRow("null") << QVariant() << false;
    QTest::newRow("empty") << QVariant("") << false;
    QTest::newRow("blanks") << QVariant("   ") << false;
    QTest::newRow("text") << QVariant("Nowak") << true;
}

void TestDataSet::requiredFields()
{
    QFETCH(QVariant, surname);
    QFETCH(bool, accepted);
    auto ds = makePeople();
    bool afterPost = false;
    ds->events().afterPost = [&](DataSet&) { afterPost = true; };
    ds->append();
    ds->fieldByName("Id")->setValue(8);
    ds->fieldByName("Imie")->setValue("Ola");
    ds->fieldByName("Nazwisko")->setValue(surname);
    if (accepted) {
        ds->post();
        QCOMPARE(ds->recordCount(), 8);
        QCOMPARE(ds->changeCount(), 1);
        return;
    }
    try {
        ds->post();
        QFAIL("posted without a required value");
    } catch (const DataSetError& e) {
        // The refusal's message names the field, so the user knows which value to supply.
        QCOMPARE(e.message(), QString("Pole \"Nazwisko\" musi mieć wartość."));
    }
    // The user's row is still there to be corrected; nothing was stored or logged.
    QVERIFY(!afterPost);
    QCOMPARE(ds->state(), DataSetState::Insert);
    QCOMPARE(ds->fieldByName("Imie")->asString(), QString("Ola"));
    QCOMPARE(ds->recordCount(), 7);
    QCOMPARE(ds->changeCount(), 0);
    // Once corrected, the same unposted row posts and produces exactly one log entry.
    ds->fieldByName("Nazwisko")->setValue("Nowak");
    ds->post();
    QCOMPARE(ds->changeCount(), 1);
}

void TestDataSet::cursorFlags()
{
    auto ds = makePeople();
    // A freshly opened dataset is on its first row, with bof set and eof clear.
    QVERIFY(ds->bof());
    QVERIFY(!ds->eof());
    QList<int> seen;
    // The loop sees all seven Ids. The test expects eof to be set by the failed next past the end
    // while recNo stays at 7.
    for (ds->first(); !ds->eof(); ds->next())
        seen << ds->fieldByName("Id")->value().toInt();
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(ds->recNo(), 7);
    // moveBy returns the distance actually moved. From 7, -3 reaches 4; from 4, -10 can go only 3
    // rows, to position 1, and sets bof.
    QCOMPARE(ds->moveBy(-3), -3);
    QCOMPARE(ds->recNo(), 4);
    QCOMPARE(ds->moveBy(-10), -3);
    QVERIFY(ds->bof());
    int scrolls = 0;
    ds->events().afterScroll = [&](DataSet&) { ++scrolls; };
    ds->prior(); // already first: no move, no scroll event
    QCOMPARE(scrolls, 0);
    // From position 1, last is one real move, so afterScroll fires once, and eof is expected to be
    // set right after it.
    ds->last();
    QVERIFY(ds->eof());
    QCOMPARE(scrolls, 1);

    DataSet empty;
    empty.setFieldDefs(personDefs());
    // Opened without setLoader or loaded rows, the dataset is expected to be empty, with bof and
    // eof both set and recNo 0.
    empty.open();
    QVERIFY(empty.isEmpty() && empty.bof() && empty.eof());
    QCOMPARE(empty.recNo(), 0);
    // Deleting from an empty dataset throws DataSetError.
    QVERIFY_THROWS_EXCEPTION(DataSetError, empty.deleteRecord());
    empty.edit(); // an edit of nothing starts a new row
    QCOMPARE(empty.state(), DataSetState::Insert);
}

void TestDataSet::sortPolish_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QList<int>>("order");
    // Polish alphabet: L < Ł, S < Ś; lower case sorts beside its upper case.
    QTest::newRow("surname") << "Nazwisko" << QList<int>{6, 3, 2, 1, 7, 4, 5};
    // DESC reverses the collation, but rows with equal keys keep load order: Ids 1 and 7 stay 1,
    // 7, while 3 and 6 swap because their surnames differ in case.
    QTest::newRow("surname desc") << "Nazwisko DESC" << QList<int>{5, 4, 1, 7, 2, 3, 6};
    // The second key Imie DESC puts 7 before 1 within the shared surname; the other rows have
    // distinct surnames and are unaffected.
    QTest::newRow("surname, name desc") << "Nazwisko;Imie DESC" << QList<int>{6, 3, 2, 7, 1, 4, 5};
    // Amounts in ascending order are 0, 3, 3, 7.25, 10.5, 42 and 100. Ids 2 and 4 tie at 3 and
    // keep load order.
    QTest::newRow("amount stable on ties") << "Kwota" << QList<int>{6, 2, 4, 3, 1, 7, 5};
    // The tie at 3 falls to Nazwisko ascending, and Id 2's Ł sorts before Id 4's Ś.
    QTest::newRow("amount desc, surname") << "Kwota DESC;Nazwisko" << QList<int>{5, 7, 1, 3, 2, 4, 6};
    // An empty index name restores load order.
    QTest::newRow("no index") << "" << QList<int>{1, 2, 3, 4, 5, 6, 7};
}

void TestDataSet::sortPolish()
{
    QFETCH(QString, index);
    QFETCH(QList<int>, order);
    auto ds = makePeople();
    ds->setIndexFieldNames(index);
    QCOMPARE(ids(*ds), order);
    // For the no index row the names must read back empty. The other rows compare indexFieldNames
    // with itself, so only the order is checked.
    QCOMPARE(ds->indexFieldNames(),
             QString(QTest::currentDataTag() == QByteArray("no index") ? "" : ds->indexFieldNames()));
}

void TestDataSet::sortKeepsCurrentAndBookmarks()
{
    auto ds = makePeople();
    ds->locate("Id", 4);
    const Bookmark b4 = ds->bookmark();
    ds->locate("Id", 2);
    const Bookmark b2 = ds->bookmark();
    // Re-sorting keeps Id 2 current. In descending surname order (5, 4, 1, 7, 2, 3, 6) it is
    // fifth.
    ds->setIndexFieldNames("Nazwisko DESC");
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 2); // current row kept
    QCOMPARE(ds->recNo(), 5);
    QVERIFY(ds->gotoBookmark(b4));
    QCOMPARE(ds->fieldByName("Nazwisko")->asString(), QString("Ścisło"));
    // Inserted rows do not disturb older bookmarks.
    ds->append();
    ds->fieldByName("Id")->setValue(8);
    ds->fieldByName("Nazwisko")->setValue("Aaa");
    ds->post();
    const Bookmark b8 = ds->bookmark();
    QVERIFY(ds->gotoBookmark(b2));
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 2);
    QVERIFY(ds->gotoBookmark(b8));
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 8);
    QCOMPARE(ds->recNo(), 8); // "Aaa" last in descending order
    // Filtered out: valid but not reachable; deleted: invalid.
    ds->setFilter([](DataSet& d) { return d.fieldByName("Id")->asInteger() != 2; });
    ds->setFiltered(true);
    // bookmarkValid only asks whether the row still exists; gotoBookmark also needs the row to be
    // visible under the filter.
    QVERIFY(ds->bookmarkValid(b2));
    QVERIFY(!ds->gotoBookmark(b2));
    ds->setFiltered(false);
    QVERIFY(ds->gotoBookmark(b2));
    // The previous gotoBookmark left b2's row current, so this deletes Id 2.
    ds->deleteRecord();
    QVERIFY(!ds->bookmarkValid(b2));
    QVERIFY(!ds->gotoBookmark(b2));
    // close and open reload the rows. The test expects bookmarks taken earlier to be invalid, even
    // for a row that loads again.
    ds->close();
    ds->open();
    QVERIFY(!ds->bookmarkValid(b4)); // rows of an earlier opening
}

void TestDataSet::postRepositionsInIndex()
{
    auto ds = makePeople();
    ds->setIndexFieldNames("Nazwisko");
    ds->locate("Id", 5); // Zenon, last
    ds->edit();
    ds->fieldByName("Nazwisko")->setValue("Abacki");
    // Posting re-sorts the renamed row to the front of the index, and the cursor follows it to
    // position 1.
    ds->post();
    QCOMPARE(ids(*ds), (QList<int>{5, 6, 3, 2, 1, 7, 4}));
    QCOMPARE(ds->recNo(), 1);
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 5);
    ds->insert();
    ds->fieldByName("Id")->setValue(9);
    // insert puts the row before the current one, but posting re-sorts it: Ł follows L and
    // precedes the other Ł surname, between Ids 3 and 2.
    ds->fieldByName("Nazwisko")->setValue("Łaski");
    ds->post();
    QCOMPARE(ids(*ds), (QList<int>{5, 6, 3, 9, 2, 1, 7, 4}));
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 9);
}

void TestDataSet::locate_data()
{
    // Columns: field names, values, option bits and the expected Id, or -1 when nothing should
    // match.
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("id");

    const int ci = int(LocateOption::CaseInsensitive), pk = int(LocateOption::PartialKey);
    QTest::newRow("id") << "Id" << QVariantList{4} << 0 << 4;
    // Text that converts to a number matches the integer field; text that does not convert is
    // simply a miss.
    QTest::newRow("id as text") << "Id" << QVariantList{"5"} << 0 << 5;
    QTest::newRow("id not a number") << "Id" << QVariantList{"abc"} << 0 << -1;
    QTest::newRow("exact") << "Nazwisko" << QVariantList{"Lucjan"} << 0 << 3;
    // An exact, case-sensitive match finds Id 6's lower-case spelling, not Id 3.
    QTest::newRow("case matters") << "Nazwisko" << QVariantList{"lucjan"} << 0 << 6;
    // Ignoring case, both Ids 3 and 6 match, and the first in index order, Id 3, wins.
    QTest::newRow("case insensitive first") << "Nazwisko" << QVariantList{"LUCJAN"} << ci << 3;
    // A prefix matches only when PartialKey is given.
    QTest::newRow("partial is not exact") << "Nazwisko" << QVariantList{"Łuk"} << 0 << -1;
    QTest::newRow("partial") << "Nazwisko" << QVariantList{"Łuk"} << pk << 2;
    // Case folding also covers the Ł of the prefix.
    QTest::newRow("partial case insensitive diacritics") << "Nazwisko" << QVariantList{"łUK"} << (pk | ci) << 2;
    QTest::newRow("two fields") << "Nazwisko;Imie" << QVariantList{"Sowa", "Bożena"} << 0 << 7;
    // Options apply to every field. Both prefixes, compared without case, match only Id 7.
    QTest::newRow("two fields partial") << "Nazwisko;Imie" << QVariantList{"sow", "b"} << (pk | ci) << 7;
    // Ids 2 and 4 both hold 3. The first in Id order, 2, is found.
    QTest::newRow("amount") << "Kwota" << QVariantList{3.0} << 0 << 2;
    // Amount text is read with a comma decimal separator, so "7,25" matches 7.25.
    QTest::newRow("amount text") << "Kwota" << QVariantList{"7,25"} << 0 << 3;
    // With PartialKey the text "10" prefixes both 10.5 (Id 1) and 100 (Id 5); Id 1 comes first in
    // Id order.
    QTest::newRow("amount partial text") << "Kwota" << QVariantList{"10"} << pk << 1;
    QTest::newRow("none") << "Nazwisko" << QVariantList{"Brak"} << ci << -1;
}

void TestDataSet::locate()
{
    QFETCH(QString, fields);
    QFETCH(QVariantList, values);
    QFETCH(int, options);
    QFETCH(int, id);
    auto ds = makePeople();
    ds->setIndexFieldNames("Id DESC"); // locate finds the first in index order
    ds->setIndexFieldNames("Id");
    // Starting on the last row, Id 7, shows that a hit is searched from the start of the index and
    // a miss leaves the cursor on Id 7.
    ds->last();
    const bool found = ds->locate(fields, values, LocateOptions(options));
    QCOMPARE(found, id >= 0);
    QCOMPARE(ds->fieldByName("Id")->asInteger(), found ? id : 7); // a miss does not move
}

void TestDataSet::lookupAndCalcFields()
{
    auto ds = makePeople();
    ds->locate("Id", 1);
    // lookup returns the result field's value, a QVariantList when several result fields are
    // named, and an invalid QVariant when nothing matches.
    QCOMPARE(ds->lookup("Nazwisko;Imie", {"Sowa", "Bożena"}, "Id"), QVariant(7));
    QCOMPARE(ds->lookup("Id", {3}, "Nazwisko;Imie"), QVariant(QVariantList{"Lucjan", "Ewa"}));
    QVERIFY(!ds->lookup("Id", {99}, "Nazwisko").isValid());
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 1); // lookup does not move

    const int opis = ds->fieldIndex("Opis");
    QCOMPARE(ds->fieldByName("Opis")->asString(), QString("Sowa Anna"));
    // Calculated values are also available for rows that are not current, through valueAt.
    QCOMPARE(ds->valueAt(3, opis).toString(), QString("Ścisło Jan"));
    ds->edit();
    ds->fieldByName("Imie")->setValue("Ola");
    QCOMPARE(ds->fieldByName("Opis")->asString(), QString("Sowa Ola")); // follows the edit buffer
    // A calculated field refuses direct writes with DataSetError.
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds->fieldByName("Opis")->setValue("x"));
    ds->cancel();
    QCOMPARE(ds->fieldByName("Opis")->asString(), QString("Sowa Anna"));

    // A lookup field reads another dataset by key.
    auto houses = std::make_unique<DataSet>();
    houses->setFieldDefs({FieldDef{.name = "Id", .type = FieldType::Integer}, FieldDef{.name = "Nazwa", .size = 20}});
    houses->open();
    houses->appendRecord({3, "Dom Lucjana"});
    // rel keeps a raw pointer to houses. houses is declared first, so it is destroyed after rel.
    DataSet rel;
    rel.setFieldDefs({FieldDef{.name = "IndDom", .type = FieldType::Integer}, FieldDef{.name = "Dom",
                                                                                       .lookupResultField = "Nazwa",
                                                                                       .kind = FieldKind::Lookup,
                                                                                       .keyFields = "IndDom",
                                                                                       .lookupDataSet = houses.get(),
                                                                                       .lookupKeyFields = "Id"}});
    rel.open();
    // appendRecord receives only the first field. Dom is filled by looking up houses, where Id
    // equals this row's IndDom.
    rel.appendRecord({3});
    rel.appendRecord({4});
    QCOMPARE(rel.valueAt(0, 1).toString(), QString("Dom Lucjana"));
    // No house has Id 4, so that row's lookup value is null.
    QVERIFY(!rel.valueAt(1, 1).isValid());
}

void TestDataSet::filter()
{
    auto ds = makePeople();
    ds->locate("Id", 3);
    // Kwota >= 5 keeps Ids 1 (10.5), 3 (7.25), 5 (100) and 7 (42).
    ds->setFilter([](DataSet& d) { return d.fieldByName("Kwota")->asFloat() >= 5; });
    QCOMPARE(ids(*ds), (QList<int>{1, 2, 3, 4, 5, 6, 7})); // not yet switched on
    ds->setFiltered(true);
    QCOMPARE(ids(*ds), (QList<int>{1, 3, 5, 7}));
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 3); // still current
    // Id 2 exists but is filtered out, and the test expects findRow to miss it.
    QCOMPARE(ds->findRow("Id", {2}), -1);
    // A posted row that leaves the filter disappears from the view, not from the data.
    ds->edit();
    ds->fieldByName("Kwota")->setValue(1);
    ds->post();
    QCOMPARE(ids(*ds), (QList<int>{1, 5, 7}));
    QCOMPARE(ds->changeCount(), 1);
    // Among the visible rows, descending amounts give 5 (100), 7 (42), 1 (10.5).
    ds->setIndexFieldNames("Kwota DESC");
    QCOMPARE(ids(*ds), (QList<int>{5, 7, 1}));
    ds->setFiltered(false);
    // Unfiltered, Id 3 now holds 1, so it sorts after Ids 2 and 4 (both 3) and before Id 6 (0).
    QCOMPARE(ids(*ds), (QList<int>{5, 7, 1, 2, 4, 3, 6}));
}

void TestDataSet::textHandlers_data()
{
    // Columns: field type, display format, stored value, expected display text and expected edit
    // text.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("edit");

    // The group separator expected in display text is the no-break space U+00A0, not an ordinary
    // space.
    const QString nb = QString(QChar(0x00A0));
    QTest::newRow("money") << int(FieldType::Bcd) << "#,##0.00" << QVariant(12345.5) << "12" + nb + "345,50"
                           << "12345,50";
    // A four-digit amount is expected without any group separator.
    QTest::newRow("money four digits") << int(FieldType::Bcd) << "#,##0.00" << QVariant(1234.5) << "1234,50"
                                       << "1234,50";
    QTest::newRow("float plain") << int(FieldType::Float) << "" << QVariant(0.25) << "0,25"
                                 << "0,25";
    QTest::newRow("float optional decimals") << int(FieldType::Float) << "0.##" << QVariant(2.5) << "2,5"
                                             << "2,5";
    QTest::newRow("integer") << int(FieldType::Integer) << "" << QVariant(-42) << "-42"
                             << "-42";
    QTest::newRow("date") << int(FieldType::Date) << "" << QVariant(QDate(2024, 3, 1)) << "01.03.2024"
                          << "01.03.2024";
    // displayFormat affects only the display text; the edit text keeps the default form.
    QTest::newRow("date format") << int(FieldType::Date) << "yyyy-MM-dd" << QVariant(QDate(2024, 3, 1)) << "2024-03-01"
                                 << "01.03.2024";
    QTest::newRow("time format") << int(FieldType::Time) << "H:mm" << QVariant(QTime(9, 5)) << "9:05"
                                 << "09:05:00";
    QTest::newRow("datetime") << int(FieldType::DateTime) << "" << QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 30)))
                              << "01.03.2024 08:30:00"
                              << "01.03.2024 08:30:00";
    // Null gives empty text in both forms.
    QTest::newRow("null") << int(FieldType::Integer) << "" << QVariant() << ""
                          << "";
    // FixedChar keeps trailing blanks in both texts, and the eight characters fit the size 8 set
    // in the body.
    QTest::newRow("fixed char keeps blanks") << int(FieldType::FixedChar) << "" << QVariant("1990    ") << "1990    "
                                             << "1990    ";
}

void TestDataSet::textHandlers()
{
    QFETCH(int, type);
    QFETCH(QString, format);
    QFETCH(QString, display);
    QFETCH(QString, edit);
    QFETCH(QVariant, value);
    DataSet ds;
    // One field per case. Size 8 matters only for the text types.
    ds.setFieldDefs({FieldDef{.name = "V", .type = FieldType(type), .size = 8, .displayFormat = format}});
    ds.open();
    ds.append();
    Field* f = ds.field(0);
    f->setValue(value);
    ds.post();
    QCOMPARE(f->displayText(), display);
    QCOMPARE(f->text(), edit);
    // The edit text reads back as the same value.
    ds.edit();
    // Feeding the edit text back must reproduce the stored value exactly, so edit text may lose
    // nothing.
    f->setText(edit);
    QCOMPARE(f->value(), value);
}

void TestDataSet::attachedTextHandlers()
{
    auto ds = makePeople();
    Field* active = ds->fieldByName("Aktywny");
    // The handlers map the stored T/F to tak/nie in both directions and pass any other value
    // through unchanged.
    active->setOnGetText([](const Field& f, bool) {
        const QString v = f.asString();
        return v == "T" ? QString("tak") : v == "F" ? QString("nie") : v;
    });
    active->setOnSetText([](Field& f, const QString& t) { f.setValue(t == "tak" ? "T" : t == "nie" ? "F" : t); });
    QCOMPARE(ds->displayTextAt(0, active->index()), QString("tak"));
    ds->edit();
    active->setText("nie");
    QCOMPARE(active->value(), QVariant("F"));
    QVERIFY(!active->asBoolean());
    ds->post();
    QCOMPARE(active->displayText(), QString("nie"));
    // With the handlers cleared, the raw stored value shows again.
    active->clearTextHandlers();
    QCOMPARE(active->displayText(), QString("F"));

    // Bad input is refused with a message and leaves the value alone.
    ds->edit();
    Field* amount = ds->fieldByName("Kwota");
    try {
        amount->setText("dużo");
        QFAIL("accepted a non-number");
    } catch (const DataSetError& e) {
        QCOMPARE(e.message(), QString("Wartość \"dużo\" nie jest poprawna dla pola \"Kwota\"."));
    }
    // The refused text left Kwota at row 1's loaded 10.5.
    QCOMPARE(amount->asFloat(), 10.5);
    QVERIFY_THROWS_EXCEPTION(DataSetError,
                             ds->fieldByName("Imie")->setValue(QString(31, 'x'))); // longer than the field
    // An integer field refuses a fractional value rather than rounding it.
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds->fieldByName("Id")->setValue(1.5));
}

void TestDataSet::applyUpdates_data()
{
    // Columns: the action returned for the failed Modify, the log expected afterwards, Id 2's
    // surname and whether Id 8 can be found.
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<QString>("surname2"); // row 2 afterwards
    QTest::addColumn<bool>("row8Visible");

    // Skip leaves the failed Modify pending, while the written Delete and Insert leave the log.
    QTest::newRow("skip") << int(ReconcileAction::Skip) << QStringList{"Modify 2: Nazwisko Łukasz→Nowak"} << "Nowak"
                          << true;
    // Abort stops at the error, so the Insert that follows is never written and stays pending.
    QTest::newRow("abort") << int(ReconcileAction::Abort)
                           << QStringList{"Modify 2: Nazwisko Łukasz→Nowak", "Insert 8: Nazwisko Nowy"} << "Nowak"
                           << true;
    // Merge keeps the posted value locally and drops the entry.
    QTest::newRow("merge") << int(ReconcileAction::Merge) << QStringList{} << "Nowak" << true;
    // Cancel discards the change and restores the loaded surname.
    QTest::newRow("cancel") << int(ReconcileAction::Cancel) << QStringList{} << "Łukasz" << true;
    // Correct keeps the entry, carrying the new value the reconcile handler wrote into it.
    QTest::newRow("correct") << int(ReconcileAction::Correct) << QStringList{"Modify 2: Nazwisko Łukasz→Poprawiony"}
                             << "Poprawiony" << true;
}

void TestDataSet::applyUpdates()
{
    QFETCH(QStringList, pending);
    QFETCH(QString, surname2);
    QFETCH(bool, row8Visible);
    QFETCH(int, action);
    auto ds = makePeople();
    // This produces a log of Delete 5, Modify 2 and Insert 8, in that order.
    run(*ds, "goto:5;delete;goto:2;edit;set:Nazwisko=Nowak;post;append;set:Id=8;set:Nazwisko=Nowy;post");
    QStringList written;
    // The writer fails every Modify by throwing. The other kinds are recorded and reported as
    // applied.
    ds->events().beforeUpdateRecord = [&](DataSet& d, Change& c) {
        if (c.kind == Change::Modify)
            throw DataSetError("violation of FOREIGN KEY constraint");
        written << describe(d, c);
        return UpdateResult::Applied;
    };
    QStringList reconciled;
    // The reconcile handler rewrites the new surname before returning the action; only Correct is
    // expected to keep that rewrite.
    ds->events().onReconcileError = [&](DataSet& d, Change& c, const QString& error) {
        reconciled << describe(d, c) + " / " + error;
        c.newValues[1] = "Poprawiony";
        return ReconcileAction(action);
    };
    const int errors = ds->applyUpdates(-1);
    // The one failed Modify is the only error counted, whatever the action.
    QCOMPARE(errors, 1);
    QCOMPARE(reconciled, QStringList{"Modify 2: Nazwisko Łukasz→Nowak / violation of FOREIGN KEY constraint"});
    const bool aborted = action == int(ReconcileAction::Abort);
    QCOMPARE(written, aborted ? QStringList{"Delete 5: Nazwisko Zenon"}
                              : QStringList({"Delete 5: Nazwisko Zenon", "Insert 8: Nazwisko Nowy"}));
    QCOMPARE(describeLog(*ds), pending);
    QCOMPARE(ds->lookup("Id", {2}, "Nazwisko").toString(), surname2);
    QCOMPARE(ds->findRow("Id", {8}) >= 0, row8Visible);
    // The applied Delete keeps Id 5 out of the data in every case.
    QCOMPARE(ds->findRow("Id", {5}), -1);
}

void TestDataSet::applyWithoutHandlerKeepsChanges()
{
    auto ds = makePeople();
    run(*ds, "goto:2;edit;set:Nazwisko=Nowak");
    // Nothing writes the change: it must stay pending, never count as saved.
    QCOMPARE(ds->applyUpdates(0), 1);
    QCOMPARE(ds->state(), DataSetState::Browse); // the edit was posted locally first
    QCOMPARE(ds->changeCount(), 1);
    // A skipped change is not an error but stays pending too.
    ds->events().beforeUpdateRecord = [](DataSet&, Change&) { return UpdateResult::Skipped; };
    // Skipped reports no error, yet changeCount stays 1.
    QCOMPARE(ds->applyUpdates(0), 0);
    QCOMPARE(ds->changeCount(), 1);
    QVERIFY_THROWS_EXCEPTION(DataSetError, ds->refresh()); // would throw the change away
}

void TestDataSet::unwrittenChangeBackIntoTheEdit()
{
    auto ds = makePeople();
    ds->setIndexFieldNames("Nazwisko");
    // A modification: the stored row returns to its old values, the edit holds the posted ones.
    QVERIFY(ds->locate("Id", 2));
    ds->edit();
    ds->fieldByName("Imie")->setValue("Paweł");
    // hasUnpostedChanges compares the edit buffer with the stored row, so restoring the stored
    // Imie clears it.
    QVERIFY(ds->hasUnpostedChanges());
    ds->fieldByName("Imie")->setValue("Piotr");
    QVERIFY(!ds->hasUnpostedChanges()); // set back to what is stored
    ds->fieldByName("Nazwisko")->setValue("Adamski");
    ds->post();
    const Bookmark modified = ds->bookmark();
    ds->first();
    // Called from another row, resumeEdit moves to the bookmarked row, takes its entry out of the
    // log and reopens it as an edit.
    QVERIFY(ds->resumeEdit(modified));
    QCOMPARE(ds->state(), DataSetState::Edit);
    QVERIFY(ds->isModified());
    QVERIFY(ds->hasUnpostedChanges());
    QCOMPARE(ds->changeCount(), 0);
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 2);
    QCOMPARE(ds->fieldByName("Nazwisko")->asString(), QString("Adamski"));
    // Cancelling now drops the change entirely: the loaded surname returns, and the bookmark has
    // nothing left to resume.
    ds->cancel();
    QCOMPARE(ds->fieldByName("Nazwisko")->asString(), QString("Łukasz"));
    QVERIFY(!ds->resumeEdit(modified)); // nothing pending any more

    // An insert leaves the rows and waits in the Insert state.
    const int rows = ds->recordCount();
    ds->append();
    ds->fieldByName("Id")->setValue(99);
    ds->fieldByName("Nazwisko")->setValue("Nowy");
    ds->post();
    QCOMPARE(ds->recordCount(), rows + 1);
    // For an insert, resumeEdit takes the row out of the stored rows again, so the count drops
    // until the next post.
    QVERIFY(ds->resumeEdit(ds->bookmark()));
    QCOMPARE(ds->state(), DataSetState::Insert);
    QCOMPARE(ds->recordCount(), rows);
    QCOMPARE(ds->fieldByName("Nazwisko")->asString(), QString("Nowy"));
    QVERIFY(ds->hasUnpostedChanges());
    ds->post();
    QCOMPARE(ds->recordCount(), rows + 1);
    QCOMPARE(ds->changeCount(), 1);
    ds->mergeChangeLog();

    // A delete comes back whole.
    QVERIFY(ds->locate("Id", 5));
    ds->deleteRecord();
    QCOMPARE(ds->recordCount(), rows);
    // After mergeChangeLog the delete is the only entry, so constFirst returns it.
    const Change deleted = ds->changes().constFirst();
    // revertChange puts the deleted row back and removes its entry from the log.
    QVERIFY(ds->revertChange(deleted.bookmark));
    QCOMPARE(ds->recordCount(), rows + 1);
    QCOMPARE(ds->changeCount(), 0);
    QVERIFY(ds->locate("Id", 5));
    QCOMPARE(ds->fieldByName("Nazwisko")->asString(), QString("Zenon"));
}

void TestDataSet::packets()
{
    // With packets of three, opening loads Ids 1 to 3.
    auto ds = makePeople(3);
    QCOMPARE(ids(*ds), (QList<int>{1, 2, 3}));
    QVERIFY(ds->hasMoreRows());
    ds->setIndexFieldNames("Nazwisko");
    ds->locate("Id", 2);
    // fetchMore returns the number of rows added (Ids 4 to 6). They join the current Nazwisko
    // order while Id 2 stays current.
    QCOMPARE(ds->fetchMore(), 3);
    QCOMPARE(ids(*ds), (QList<int>{6, 3, 2, 1, 4, 5}));
    QCOMPARE(ds->fieldByName("Id")->asInteger(), 2);
    // fetchAll loads the remaining Id 7, after which no rows are left.
    ds->fetchAll();
    QVERIFY(!ds->hasMoreRows());
    QCOMPARE(ids(*ds), (QList<int>{6, 3, 2, 1, 7, 4, 5}));
    ds->refresh(); // back to the first packet, still in index order
    // Ids 1 to 3 sorted by surname give 3, 2, 1. This relies on the loader having rewound to the
    // first row when it ran out.
    QCOMPARE(ids(*ds), (QList<int>{3, 2, 1}));
}

void TestDataSet::nullDistinctFromEmpty()
{
    auto ds = makePeople();
    Field* name = ds->fieldByName("Imie");
    ds->edit();
    name->setValue("");
    QVERIFY(!name->isNull());
    ds->post();
    QVERIFY(!name->isNull());
    // The log records an empty string for Imie, not null.
    QCOMPARE(ds->changes().first().newValues[2], QVariant(QString("")));
    ds->edit();
    name->clear();
    ds->post();
    QVERIFY(name->isNull());
    QCOMPARE(name->oldValue(), QVariant("Anna")); // the value before any pending change
    Field* amount = ds->fieldByName("Kwota");
    ds->edit();
    // For a numeric field, empty text means null.
    amount->setText("");
    QVERIFY(amount->isNull());
}

void TestDataSet::disableControlsBatchesNotifications()
{
    auto ds = makePeople();
    QSignalSpy resets(ds.get(), &DataSet::resetDone);
    QSignalSpy changed(ds.get(), &DataSet::rowChanged);
    QSignalSpy moved(ds.get(), &DataSet::currentChanged);
    // The calls nest, so controls resume only after the second enableControls.
    ds->disableControls();
    ds->disableControls();
    for (ds->first(); !ds->eof(); ds->next()) {
        ds->edit();
        ds->fieldByName("Kwota")->setValue(1);
        ds->post();
    }
    ds->enableControls();
    // While disabled, none of the three signals fires, not even after the first enableControls.
    QCOMPARE(resets.count() + changed.count() + moved.count(), 0);
    ds->enableControls();
    // The second enableControls emits one reset and one currentChanged in place of the per-row
    // signals; rowChanged stays at 0.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(moved.count(), 1);
    // No loaded amount equals 1, so each of the seven posts logs a Modify.
    QCOMPARE(ds->changeCount(), 7);
}

void TestDataSet::bulkLoadKeepsTypes()
{
    DataSet ds;
    ds.setFieldDefs({FieldDef{.name = "D", .type = FieldType::Date}, FieldDef{.name = "T", .type = FieldType::DateTime},
                     FieldDef{.name = "B", .type = FieldType::Blob}, FieldDef{.name = "N", .type = FieldType::BigInt},
                     FieldDef{.name = "M", .type = FieldType::Memo}});
    ds.open();
    // The time carries milliseconds, so the comparison below also checks sub-second precision
    // through loading.
    const QDateTime when(QDate(1899, 12, 30), QTime(23, 59, 59, 999));
    // loadRows appends rows through the RowAppender straight into the open dataset.
    ds.loadRows([&](RowAppender& out) {
        out.beginRow();
        out.setValue(0, QDate(1410, 7, 15));
        out.setValue(1, when);
        out.setBytes(2, QByteArray("\0\x01", 2));
        out.setInteger(3, Q_INT64_C(9007199254740993));
        out.setString(4, u"zażółć gęślą jaźń");
        out.beginRow(); // all null
    });
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.valueAt(0, 0), QVariant(QDate(1410, 7, 15)));
    QCOMPARE(ds.valueAt(0, 1), QVariant(when));
    QCOMPARE(ds.valueAt(0, 2), QVariant(QByteArray("\0\x01", 2)));
    QCOMPARE(ds.valueAt(0, 3).toLongLong(), Q_INT64_C(9007199254740993));
    QCOMPARE(ds.valueAt(0, 4).toString(), QString("zażółć gęślą jaźń"));
    for (int f = 0; f < 5; ++f)
        QVERIFY(!ds.valueAt(1, f).isValid());
    QCOMPARE(ds.changeCount(), 0); // loading is not a change
}

void TestDataSet::textOverwrites_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QString longText = QString("Ż").repeated(70) + QString("a").repeated(60); // 200 UTF-8 bytes
    const QString veryLong = QString("ść").repeated(9000);                          // 36,000 bytes
    // Each row gives two values written in turn to the same cell; the tags name the storage case
    // each pair exercises.
    QTest::newRow("shorter in place") << "Kowalska"
                                      << "Ko";
    QTest::newRow("longer moves") << "Ko"
                                  << "Kowalska-Nowak";
    QTest::newRow("Polish letters") << "Sowa"
                                    << "Źdźbło żółwia";
    QTest::newRow("empty then text") << ""
                                     << "Nowak";
    QTest::newRow("text then empty") << "Nowak"
                                     << "";
    QTest::newRow("two-byte length") << "x" << longText;
    QTest::newRow("three-byte length") << longText << veryLong;
    QTest::newRow("long shrinks to short") << veryLong << "y";
    // Written as raw UTF-8 bytes; the character outside the BMP becomes a surrogate pair in
    // QString.
    QTest::newRow("outside the BMP") << "Ala" << QString::fromUtf8("Ala \xF0\x9F\x98\x80 ma kota");
}

namespace {
// Four rows of a memo column, the way a query loads them.
std::unique_ptr<DataSet> makeNotes()
{
    auto ds = std::make_unique<DataSet>();
    ds->setFieldDefs(
        {FieldDef{.name = "Id", .type = FieldType::Integer}, FieldDef{.name = "Uwagi", .type = FieldType::Memo}});
    ds->open();
    ds->loadRows([](RowAppender& out) {
        // The null pointer leaves row 3's note unset, so it loads as null beside row 2's empty
        // string.
        const char16_t* notes[] = {u"Ala", u"", nullptr, u"Ewa"};
        for (int i = 0; i < 4; ++i) {
            out.beginRow();
            out.setInteger(0, i + 1);
            if (notes[i])
                out.setString(1, notes[i]);
            out.endRow();
        }
    });
    return ds;
}

QVariantList column(const DataSet& ds, int field)
{
    // Reads one field over the visible rows in current order.
    QVariantList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, field);
    return out;
}
} // namespace

// Cells of a text column share one pool: rewriting one never disturbs its neighbours, and empty
// stays distinct from null through every rewrite.
void TestDataSet::textOverwrites()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    auto ds = makeNotes();
    Field* notes = ds->fieldByName("Uwagi");
    // Baseline taken before any write. Only row 2's entry changes later, so every neighbour must
    // keep its value.
    QVariantList expected = column(*ds, 1);
    QCOMPARE(expected, (QVariantList{"Ala", "", QVariant(), "Ewa"}));
    // Row 2 holds the empty note, so the first write starts from an empty, non-null cell.
    ds->setRecNo(2);
    for (const QString& value : {first, second}) {
        ds->edit();
        notes->setValue(value);
        ds->post();
        QVERIFY(!notes->isNull());
        QCOMPARE(notes->asString(), value);
    }
    ds->edit();
    // Clearing and then rewriting also covers a cell that went null in between.
    notes->clear();
    ds->post();
    QVERIFY(notes->isNull());
    ds->edit();
    notes->setValue(second);
    ds->post();
    expected[1] = second;
    QCOMPARE(column(*ds, 1), expected);
    // oldValue still reports the loaded empty string, because no update was applied.
    QCOMPARE(notes->oldValue(), QVariant(""));
}

void TestDataSet::textPoolCompactionKeepsValues()
{
    auto ds = makeNotes();
    Field* notes = ds->fieldByName("Uwagi");
    // Ever longer texts move to the end of the pool; enough garbage makes it compact.
    for (int i = 1; i <= 12; ++i) {
        for (int row = 1; row <= 2; ++row) {
            ds->setRecNo(row);
            ds->edit();
            // Each value is i*40000 two-byte letters plus a digit, from about 80 KB to 960 KB.
            // Over both rows that is 80000 × 78 × 2 ≈ 12.5 MB.
            notes->setValue(QString("ą").repeated(i * 40000) + QString::number(row));
            ds->post();
        }
    }
    // 10u << 20 is 10 MiB. Storage must stay under it even though more than that was written.
    QVERIFY(ds->storageBytes() < 10u << 20); // 12.5 MB were written
    const QString last = QString("ą").repeated(12 * 40000);
    QCOMPARE(column(*ds, 1), (QVariantList{last + "1", last + "2", QVariant(), "Ewa"}));
    ds->setIndexFieldNames("Uwagi");
    // Rows 1 and 2 share the long prefix and differ only in the final digit, so 1 sorts before 2.
    QCOMPARE(column(*ds, 0), (QVariantList{3, 1, 2, 4})); // null first; "ą" sorts with "a"
}

// Generates a main that runs every slot without a GUI application.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
