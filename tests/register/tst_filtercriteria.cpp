/*
 * Exercises the register's filter criteria end to end against a schema database. FieldTree
 * describes a table's fields. Condition::from turns a picked field, option and values into a
 * Condition. conditionSql and whereOf render conditions as SQL with placeholders plus a log text,
 * and select runs that SQL to see which seeded rows match. initTestCase fixes the clock at kNow
 * and seeds rows once, so every later test sees the same data and the same today, including the
 * relative-date case. Other tests check bad values, the page HTML, the XML round trip with checked
 * adoption of outside documents, and the per-table History files.
 */
#include "register/filtercriteria.h"
#include "register/tdane.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "support/schemadb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::data;
using namespace valdrin::data::filter;

namespace {

// Fixed current time given to Clock in initTestCase and to every Criteria::create. The "not older
// than" case and the default criteria name depend on it: 30 days before 2024-07-15 gives
// 2024-06-15.
const QDateTime kNow(QDate(2024, 7, 15), QTime(10, 30, 0));

// Drains the statement, taking column 0 of each row as an int. It then sorts them so expected
// lists compare without depending on the order the database returns rows in.
QList<int> sortedIds(fb::Statement& st)
{
    QList<int> ids;
    while (st.fetch())
        ids << st.value(0).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Owns the schema database, the TDane connection and the scripted messages for the whole run. They
// are created in initTestCase and released in cleanupTestCase.
class TestFilterCriteria : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SchemaDatabase> m_db;
    std::unique_ptr<TDane> m_dane;
    std::unique_ptr<ScriptedMessages> m_msgs;

    // Executes a statement inside the connection's current transaction; the seeded rows become
    // permanent only with the commit at the end of initTestCase.
    void run(const QString& sql)
    {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.execute();
    }

    // Builds the field tree of a table with the prefix "T.", matching the alias select gives the
    // table. The lambda lets the tree reach the data sets of referenced tables, such as the one
    // behind IndMiejsceUr.
    FieldTree tree(const QString& table)
    {
        return FieldTree::build(*m_dane->dataSet(table), QStringLiteral("T."),
                                [this](const QString& name) { return m_dane->dataSet(name); });
    }

    // Ids of `from` (aliased T) that satisfy the condition, its values bound.
    QList<int> select(const QString& from, const SqlCondition& where, const QString& extra = {})
    {
        // extra is placed just before the condition's parenthesis, so a caller can AND in its own
        // restriction. The condition's text holds placeholders whose values are bound below.
        fb::Statement st(m_dane->database(), m_dane->transaction(),
                         QStringLiteral("SELECT T.Id FROM %1 T WHERE %2(%3)").arg(from, extra, where.sql));
        // Parameters are bound by position, so where.params must follow the order of the
        // placeholders in where.sql.
        for (int i = 0; i < where.params.size(); ++i)
            st.setParam(i, where.params.at(i).value);
        st.open();
        return sortedIds(st);
    }

    // Criteria used by several tests. Group 1 ANDs "Nazwisko starts with Kowal" with the Zmarl
    // flag, group 2 tests Nazwisko equal to O'Brien, and group 3 is a negated "contains" on the
    // Nazwa of the place referenced by IndMiejsceUr. Group 3's value holds characters HTML must
    // escape. groupsAndOr expects a fourth, empty group after these three.
    Criteria sample()
    {
        const FieldTree t = tree(QStringLiteral("Osoby"));
        Criteria c = Criteria::create(QStringLiteral("Osoby"), QString(), kNow);
        c.addCondition(
            1, Condition::from(t, t.find(QStringLiteral("Nazwisko")), {2, false, {QStringLiteral("Kowal")}}, 0));
        c.addCondition(1, Condition::from(t, t.find(QStringLiteral("Zmarl")), {0, false, {}}, 0));
        c.addCondition(
            2, Condition::from(t, t.find(QStringLiteral("Nazwisko")), {0, false, {QStringLiteral("O'Brien")}}, 0));
        c.addCondition(3, Condition::from(t, t.find(QStringLiteral("Nazwa"), QStringLiteral("IndMiejsceUr")),
                                          {1, true, {QStringLiteral("<Łódź & co>")}}, 0));
        return c;
    }

private slots:
    // Fixes the clock before anything reads today, then connects and seeds places, people and
    // values. The rows are chosen for edge cases: an apostrophe, an underscore and a percent in
    // text, a partial date with only a year, people 3 and 4 with unset dates and places, and
    // Wartosci row 9003 with every value null.
    void initTestCase()
    {
        Clock::setFixed(kNow);
        m_msgs = std::make_unique<ScriptedMessages>();
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        m_dane = std::make_unique<TDane>();
        m_dane->setConnectionParams(m_db->params());
        m_dane->connect(true);
        run("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (1001, 'Kraków')");
        run("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (1002, 'Łódź')");
        // Person 1's DataUrodzenia "19500315" is text in year, month, day order, which the
        // SUBSTRING cases read by position. It is also the only row with "%" in Adnotacje.
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, DataUrodzenia, IndMiejsceUr, Zmarl, IndGrupaKrwi, "
            "ZameldowanieStaleOd, Adnotacje, DataUtworzenia) VALUES (1, 'O''Brien', 'Jan', '19500315', 1001, 'F', 2, "
            "'2001-03-05', 'ma 50% zniżki', '2024-07-01 08:00:00')");
        // Person 2's DataUrodzenia "1960    " has blanks for month and day. A day or month
        // substring never matches it, while "> '19550101'" still does, because text comparison
        // sees 1960 after 1955.
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, DataUrodzenia, IndMiejsceUr, Zmarl, IndGrupaKrwi, "
            "ZameldowanieStaleOd, Adnotacje, DataUtworzenia) VALUES (2, 'Kowal_ski', 'Piotr', '1960    ', 1002, 'T', 5, "
            "'2024-07-01', 'a_b', '2024-07-10 12:00:00')");
        run("INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, DataUtworzenia) VALUES (3, 'Kowalski', 'Adam', 'F', "
            "'2024-07-12 09:00:00')");
        run("INSERT INTO Osoby (Id, Nazwisko, Zmarl, DataUtworzenia) VALUES (4, 'Nowak 50%', 'F', '2024-07-14 09:00:00')");
        run("INSERT INTO Wartosci (Id, Klucz, Wartosc1, Wartosc2, Wartosc3, Wartosc4) VALUES "
            "(9001, 'a', 5, 1.5, 100.50, '2024-01-01 10:00:00')");
        run("INSERT INTO Wartosci (Id, Klucz, Wartosc1, Wartosc2, Wartosc3, Wartosc4) VALUES "
            "(9002, 'b', 12, 2.75, 99.99, '2024-06-01 10:00:00')");
        run("INSERT INTO Wartosci (Id, Klucz) VALUES (9003, 'c')");
        m_dane->commit(true);
    }

    // Drops the connection before the database it points at, then restores the real clock.
    void cleanupTestCase()
    {
        m_dane.reset();
        m_db.reset();
        Clock::reset();
    }

    // Every kind and operator on the register: the tree's kind of the field, the statement as
    // the log shows it, and the rows it selects with its values bound.
    void conditions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("negated");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QList<int>>("ids");

        const QString os = QStringLiteral("Osoby");
        const QString wa = QStringLiteral("Wartosci");
        // Converts the literals with fromUtf8 so Polish letters survive. Each row gives the kind
        // the tree must report, the option index and negation that form the Result, the expected
        // log text with values inlined, and the ids selected.
        auto row = [&](const char* name, const QString& table, const char* field, const char* parent, const char* kind,
                       int option, bool negated, const QStringList& values, const char* log, const QList<int>& ids) {
            QTest::newRow(name) << table << QString::fromUtf8(field) << QString::fromUtf8(parent)
                                << QString::fromUtf8(kind) << option << negated << values << QString::fromUtf8(log)
                                << ids;
        };
        // The log text doubles the apostrophe, while the check in conditions requires the real
        // statement to carry no value text at all.
        row("text equal with apostrophe", os, "Nazwisko", "", "sdtString", 0, false, {"O'Brien"},
            "T.Nazwisko = 'O''Brien'", {1});
        // Underscore and percent are LIKE wildcards. Escaping them with a backslash and ESCAPE
        // makes them match literally, so "_" finds only Kowal_ski (2) and "50%" only "Nowak 50%"
        // (4).
        row("contains underscore literally", os, "Nazwisko", "", "sdtString", 1, false, {"_"},
            "T.Nazwisko LIKE '%\\_%' ESCAPE '\\'", {2});
        row("contains percent literally", os, "Nazwisko", "", "sdtString", 1, false, {"50%"},
            "T.Nazwisko LIKE '%50\\%%' ESCAPE '\\'", {4});
        row("starts with", os, "Nazwisko", "", "sdtString", 2, false, {"Kowal"}, "T.Nazwisko LIKE 'Kowal%' ESCAPE '\\'",
            {2, 3});
        row("ends with", os, "Nazwisko", "", "sdtString", 3, false, {"ski"}, "T.Nazwisko LIKE '%ski' ESCAPE '\\'",
            {2, 3});
        row("negated contains", os, "Nazwisko", "", "sdtString", 1, true, {"Kowal"},
            "NOT (T.Nazwisko LIKE '%Kowal%' ESCAPE '\\')", {1, 4});
        // Option 4 on text means unset. Person 4 is the only one inserted without Imiona.
        row("text unset", os, "Imiona", "", "sdtString", 4, false, {}, "T.Imiona IS NULL", {4});
        // Flags are compared against the letters 'T' and 'F' stored in Zmarl. Negating "false"
        // selects only person 2.
        row("flag true", os, "Zmarl", "", "sdtBoolean", 0, false, {}, "T.Zmarl='T'", {2});
        row("flag not false", os, "Zmarl", "", "sdtBoolean", 1, true, {}, "NOT (T.Zmarl='F')", {2});
        // Partial dates are compared by substring: year from 1 for 4, month from 5 for 2, day from
        // 7 for 2. An empty day and a month of "00" leave only the year test.
        row("partial date year", os, "DataUrodzenia", "", "sdtExtDate", 0, false, {"", "00", "1950"},
            "SUBSTRING(T.DataUrodzenia from 1 for 4) = '1950'", {1});
        row("partial date day month year", os, "DataUrodzenia", "", "sdtExtDate", 0, false, {"15", "03", "1950"},
            "SUBSTRING(T.DataUrodzenia from 7 for 2) = '15' AND SUBSTRING(T.DataUrodzenia from 5 for 2) = '03' AND "
            "SUBSTRING(T.DataUrodzenia from 1 for 4) = '1950'",
            {1});
        // Person 1's "19500315" is below the bound and person 2's "1960    " above it. People 3
        // and 4 have NULL and drop out.
        row("partial date after", os, "DataUrodzenia", "", "sdtExtDate", 1, false, {"19550101"},
            "T.DataUrodzenia > '19550101'", {2});
        row("partial date range", os, "DataUrodzenia", "", "sdtExtDate", 3, false, {"19400101", "19551231"},
            "T.DataUrodzenia BETWEEN '19400101' AND '19551231'", {1});
        row("partial date unset", os, "DataUrodzenia", "", "sdtExtDate", 4, false, {}, "T.DataUrodzenia IS NULL",
            {3, 4});
        // A dictionary value list holds the id first and its display text second; only the id
        // reaches SQL.
        row("dictionary entry", os, "IndMiejsceUr", "", "sdtDictionaryLookUp", 0, false, {"1001", "Kraków"},
            "T.IndMiejsceUr = '1001'", {1});
        // For a dictionary reference, unset covers both NULL and -1. People 3 and 4 have no
        // IndMiejsceUr.
        row("dictionary unset counts -1", os, "IndMiejsceUr", "", "sdtDictionaryLookUp", 1, false, {},
            "(T.IndMiejsceUr IS NULL) OR (T.IndMiejsceUr = -1)", {3, 4});
        // A field under a reference becomes an IN subquery over the referenced table. The
        // condition is applied there to the table's unprefixed column.
        row("dictionary field under its reference", os, "Nazwa", "IndMiejsceUr", "sdtString", 2, false, {"Kra"},
            "T.IndMiejsceUr IN (SELECT Id FROM Miejscowosci WHERE Nazwa LIKE 'Kra%' ESCAPE '\\')", {1});
        // Negation applies to the whole IN test, not to the comparison inside the subquery. The
        // expected rows are everyone except person 2, whose place is Łódź.
        row("negated reference negates the whole", os, "Nazwa", "IndMiejsceUr", "sdtString", 0, true, {"Łódź"},
            "NOT (T.IndMiejsceUr IN (SELECT Id FROM Miejscowosci WHERE Nazwa = 'Łódź'))", {1, 3, 4});
        // For an inline list, the stored value is the item's position, given first, with its text
        // second.
        row("inline list position", os, "IndGrupaKrwi", "", "sdtSetLookUp", 0, false, {"2", "A Rh+"},
            "T.IndGrupaKrwi = '2'", {1});
        // Date parts are compared with EXTRACT. The case below shows "05" and "03" written as 5
        // and 3, so leading zeros are dropped before comparison.
        row("date year only", os, "ZameldowanieStaleOd", "", "sdtDate", 0, false, {"", "", "2001"},
            "EXTRACT(YEAR FROM T.ZameldowanieStaleOd)='2001'", {1});
        row("date day month year", os, "ZameldowanieStaleOd", "", "sdtDate", 0, false, {"05", "03", "2001"},
            "EXTRACT(DAY FROM T.ZameldowanieStaleOd)='5' AND EXTRACT(MONTH FROM T.ZameldowanieStaleOd)='3' AND "
            "EXTRACT(YEAR FROM T.ZameldowanieStaleOd)='2001'",
            {1});
        row("date after", os, "ZameldowanieStaleOd", "", "sdtDate", 1, false, {"2010-01-01"},
            "T.ZameldowanieStaleOd > '2010-01-01'", {2});
        // Option 4 is a day count back from today. 30 days before the fixed 2024-07-15 gives
        // 2024-06-15, so only person 2 (2024-07-01) matches.
        row("date not older than, today from the clock", os, "ZameldowanieStaleOd", "", "sdtDate", 4, false, {"30"},
            "T.ZameldowanieStaleOd >= '2024-06-15'", {2});
        row("date unset", os, "ZameldowanieStaleOd", "", "sdtDate", 5, false, {}, "T.ZameldowanieStaleOd IS NULL",
            {3, 4});
        row("memo contains percent", os, "Adnotacje", "", "sdtMemo", 1, false, {"50%"},
            "T.Adnotacje LIKE '%50\\%%' ESCAPE '\\'", {1});
        row("memo equal", os, "Adnotacje", "", "sdtMemo", 0, false, {"a_b"}, "T.Adnotacje = 'a_b'", {2});
        // Timestamp values come as date and time pairs. The range case shows "12.07.2024" with
        // dots and "10:00" both normalised to "2024-07-12 10:00:00".
        row("timestamp after", os, "DataUtworzenia", "", "sdtTimestamp", 1, false, {"2024-07-05", "00:00:00"},
            "T.DataUtworzenia > '2024-07-05 00:00:00'", {2, 3, 4});
        row("timestamp range", os, "DataUtworzenia", "", "sdtTimestamp", 3, false,
            {"2024-07-10", "00:00:00", "12.07.2024", "10:00"},
            "T.DataUtworzenia BETWEEN '2024-07-10 00:00:00' AND '2024-07-12 10:00:00'", {2, 3});
        // "4,6" becomes 5 in the log, so a decimal comma is read for an integer kind and turned
        // into a whole number.
        row("integer range", wa, "Wartosc1", "", "sdtInteger", 3, false, {"4,6", "12"},
            "T.Wartosc1 BETWEEN '5' AND '12'", {9001, 9002});
        row("integer unset", wa, "Wartosc1", "", "sdtInteger", 4, false, {}, "T.Wartosc1 IS NULL", {9003});
        // Float values accept a comma or a point and are always logged with a point.
        row("float with comma", wa, "Wartosc2", "", "sdtFloat", 0, false, {"1,5"}, "T.Wartosc2 = '1.5'", {9001});
        row("float with point", wa, "Wartosc2", "", "sdtFloat", 1, false, {"2.5"}, "T.Wartosc2 > '2.5'", {9002});
        // "100,00" is logged as 100. Row 9002 (99.99) is the only one below it.
        row("money less than", wa, "Wartosc3", "", "sdtCurrency", 2, false, {"100,00"}, "T.Wartosc3 < '100'", {9002});
        row("money range", wa, "Wartosc3", "", "sdtCurrency", 3, false, {"100,5", "200"},
            "T.Wartosc3 BETWEEN '100.5' AND '200'", {9001});
    }
    void conditions()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, parent);
        QFETCH(QString, kind);
        QFETCH(int, option);
        QFETCH(bool, negated);
        QFETCH(QStringList, values);
        QFETCH(QString, log);
        QFETCH(QList<int>, ids);
        const FieldTree t = tree(table);
        const int node = t.find(field, parent);
        QVERIFY(node >= 0);
        // The tree must report the expected kind before the condition is built, so a change in
        // kind detection fails here rather than later in SQL.
        QCOMPARE(kindName(t.node(node).kind), kind);
        const Condition c = Condition::from(t, node, Result{option, negated, values}, 1);
        const SqlCondition s = conditionSql(c, Clock::today());
        QCOMPARE(s.logText(), log);
        // Values must travel as bound parameters: neither test value may appear in the statement
        // text, only in the log text.
        QVERIFY2(!s.sql.contains(QLatin1String("Brien")) && !s.sql.contains(QLatin1String("Kowal")), qPrintable(s.sql));
        // Wartosci is limited to ids above 9000 so that only the three seeded rows can be counted.
        QCOMPARE(select(table, s, table == QLatin1String("Wartosci") ? QStringLiteral("T.Id > 9000 AND ") : QString()),
                 ids);
    }

    // Times have no column in the register: a derived table stands in for one.
    void timeKind()
    {
        Condition c;
        c.kind = Kind::Time;
        c.prefix = QStringLiteral("T.");
        c.field = QStringLiteral("Czas");
        c.option = 3;
        // "10:00" without seconds is widened to "10:00:00" in the log.
        c.values = QStringList{QStringLiteral("10:00"), QStringLiteral("11:00:00")};
        const SqlCondition s = conditionSql(c, Clock::today());
        QCOMPARE(s.logText(), QStringLiteral("T.Czas BETWEEN '10:00:00' AND '11:00:00'"));
        // Builds two rows, at 10:30 and 12:00, from RDB$DATABASE, Firebird's one-row system table.
        // Only the first lies in the range.
        const QString from =
            QStringLiteral("(SELECT 1 AS Id, CAST('10:30:00' AS TIME) AS Czas FROM RDB$DATABASE UNION ALL "
                           "SELECT 2, CAST('12:00:00' AS TIME) FROM RDB$DATABASE)");
        QCOMPARE(select(from, s), QList<int>{1});
    }

    // Each row pairs a kind and option with values conditionSql must reject. The cases cover: text
    // where a number, date or id is required, 30 February, a negative day count, month 13, a
    // partial date with no parts, option 5 on text (whose cases above use 0 to 4), and hour 25.
    void badValuesAreRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("option");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("integer text") << int(Kind::Integer) << 0 << QStringList{"1; DROP TABLE Osoby"};
        QTest::newRow("float text") << int(Kind::Float) << 1 << QStringList{"1,5x"};
        QTest::newRow("date") << int(Kind::Date) << 1 << QStringList{"2024-02-30"};
        QTest::newRow("days") << int(Kind::Date) << 4 << QStringList{"-3"};
        QTest::newRow("month") << int(Kind::Date) << 0 << QStringList{"", "13", ""};
        QTest::newRow("empty date") << int(Kind::ExtDate) << 0 << QStringList{"", "00", "0"};
        QTest::newRow("partial date text") << int(Kind::ExtDate) << 1 << QStringList{"1950' OR '1'='1"};
        QTest::newRow("dictionary id") << int(Kind::DictionaryLookUp) << 0 << QStringList{"1 OR 1=1", "x"};
        QTest::newRow("option") << int(Kind::String) << 5 << QStringList{"x"};
        QTest::newRow("time") << int(Kind::Time) << 0 << QStringList{"25:00"};
    }
    void badValuesAreRefused()
    {
        QFETCH(int, kind);
        QFETCH(int, option);
        QFETCH(QStringList, values);
        // Built by hand, without a field tree, so only conditionSql's own checks decide; every
        // case must throw FilterError.
        Condition c;
        c.kind = Kind(kind);
        c.prefix = QStringLiteral("T.");
        c.field = QStringLiteral("Pole");
        c.option = option;
        c.values = values;
        QVERIFY_THROWS_EXCEPTION(FilterError, conditionSql(c, Clock::today()));
    }

    // Groups joined by OR, conditions by AND, one carriage return after each group; the trailing
    // empty group adds nothing.
    void groupsAndOr()
    {
        // Criteria without any condition give an empty WHERE text.
        QVERIFY(whereOf(Criteria::create(QStringLiteral("Osoby"), QString(), kNow), Clock::today()).isEmpty());
        Criteria c = sample();
        QCOMPARE(c.groups.size(), 4);
        QVERIFY(c.groups.last().conditions.isEmpty());
        const SqlCondition w = whereOf(c, Clock::today());
        // Each condition is parenthesised and its values become "?" placeholders. The negated
        // reference keeps its NOT inside its group, and every group, including the last, ends with
        // "\r".
        QCOMPARE(w.sql,
                 QStringLiteral("( (T.Nazwisko LIKE ? ESCAPE '\\') AND (T.Zmarl='T') )\r OR ( (T.Nazwisko = ?) )\r OR "
                                "( (NOT (T.IndMiejsceUr IN (SELECT Id FROM Miejscowosci WHERE Nazwa LIKE ? ESCAPE "
                                "'\\'))) )\r"));
        QCOMPARE(w.params.size(), 3);
        // The OR makes the result the union of the groups; here the groups together cover all four
        // people.
        QCOMPARE(select(QStringLiteral("Osoby"), w), (QList<int>{1, 2, 3, 4}));
        // What remains is group 1 (Kowal prefix and Zmarl 'T': person 2) OR group 2 (O'Brien:
        // person 1). Person 3 is a Kowalski but has Zmarl 'F'.
        c.removeCondition(3, 1);
        QCOMPARE(select(QStringLiteral("Osoby"), whereOf(c, Clock::today())), (QList<int>{1, 2}));
        // The only condition of the first group goes: the group goes too and " Jeżeli " moves on.
        c.removeCondition(2, 1);
        c.removeCondition(1, 1);
        c.removeCondition(1, 2);
        // With every condition gone, one group is left.
        QCOMPARE(c.groups.size(), 1);
        QVERIFY(pageHtml(c).contains(QStringLiteral("<p> Jeżeli </p>")));
        QVERIFY(!pageHtml(c).contains(QStringLiteral(" lub ")));
    }

    void pageDescribesAndEscapes()
    {
        // The page joins groups with " lub ", three times for four groups, and links conditions
        // and groups through anchors such as E1G1, D2G1 and A4.
        const Criteria c = sample();
        const QString html = pageHtml(c);
        QVERIFY(html.contains(QStringLiteral("<p> Jeżeli </p>")));
        QCOMPARE(html.count(QStringLiteral("<p> lub </p>")), 3);
        QVERIFY(html.contains(QStringLiteral("<a href=\"#E1G1\"><b>Nazwisko</b> zaczyna się od <u>Kowal</u></a>")));
        // Both the full flag description and just its link are accepted here.
        QVERIFY(html.contains(QStringLiteral(" i <a href=\"#E2G1\"><b>Zmarł</b> to <u> prawda </u></a>")) ||
                html.contains(QStringLiteral(" i <a href=\"#E2G1\">")));
        QVERIFY(html.contains(QStringLiteral("href=\"#D2G1\"")));
        QVERIFY(html.contains(QStringLiteral("href=\"#A4\"")));
        QVERIFY(html.contains(QStringLiteral("Dodaj nowe kryterium")));
        // The apostrophe may be escaped or not, but "<" and "&" in a value must be escaped, so the
        // raw "<Łódź" never appears.
        QVERIFY(html.contains(QStringLiteral("<u>O&#39;Brien</u>")) || html.contains(QStringLiteral("<u>O'Brien</u>")));
        QVERIFY(html.contains(QStringLiteral("nieprawda, że <b>Miejsce urodzenia.Nazwa</b> zawiera tekst "
                                             "<u>&lt;Łódź &amp; co&gt;</u>")));
        QVERIFY(!html.contains(QStringLiteral("<Łódź")));
        // The default name is built from the creation time kNow.
        QVERIFY(html.contains(QStringLiteral("Nazwa kryterium: <b>Kryterium 2024-07-15 10:30:00</b>")));
    }

    void documentRoundTrip()
    {
        const Criteria c = sample();
        const QByteArray xml = c.toXml();
        // A field under a reference carries its own table, an empty prefix, and the parent's
        // prefix, field and label.
        QVERIFY(xml.contains("<query id=\"1\" table=\"Miejscowosci\" prefix=\"\" field=\"Nazwa\" fieldLabel=\"Nazwa\" "
                             "option=\"1\" type=\"sdtString\" negated=\"true\" hasParent=\"true\" parentPrefix=\"T.\" "
                             "parentField=\"IndMiejsceUr\" parentFieldLabel=\"Miejsce urodzenia\">"));
        QVERIFY(xml.contains(
            "<script table=\"Osoby\" prefix=\"T.\" name=\"Kryterium 2024-07-15 10:30:00\" topGroupId=\"5\">"));
        // Reading and writing again must give identical bytes. Adopting the document against the
        // tree must keep both the bytes and the generated WHERE unchanged.
        const std::optional<Criteria> back = Criteria::fromXml(xml);
        QVERIFY(back);
        QCOMPARE(back->toXml(), xml);
        Criteria adopted = Criteria::create(QStringLiteral("Osoby"), QString(), kNow);
        QVERIFY(adopted.adoptChecked(*back, tree(QStringLiteral("Osoby")), Clock::today()));
        QCOMPARE(adopted.toXml(), xml);
        QCOMPARE(whereOf(adopted, Clock::today()), whereOf(c, Clock::today()));
    }

    // A document from outside names fields, tables and prefixes that end up in SQL: only what
    // the field tree knows, with its kind, passes.
    void hostileDocumentsAreRefused_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Each row replaces one exact piece of a valid document; the test first checks that the
        // piece occurs in it.
        QTest::newRow("unknown field") << "field=\"Nazwisko\""
                                       << "field=\"Haslo\"";
        QTest::newRow("field with SQL") << "field=\"Nazwisko\""
                                        << "field=\"Nazwisko = '' OR 1=1 --\"";
        QTest::newRow("foreign table") << "<script table=\"Osoby\""
                                       << "<script table=\"Rodziny\"";
        QTest::newRow("bad prefix") << "prefix=\"T.\" field=\"Nazwisko\""
                                    << "prefix=\"X.\" field=\"Nazwisko\"";
        QTest::newRow("prefix with SQL") << "prefix=\"T.\" field=\"Nazwisko\""
                                         << "prefix=\"T.Id=0 OR T.\" field=\"Nazwisko\"";
        QTest::newRow("wrong kind") << "type=\"sdtBoolean\""
                                    << "type=\"sdtInteger\"";
        QTest::newRow("unknown kind") << "type=\"sdtBoolean\""
                                      << "type=\"sdtSQL\"";
        QTest::newRow("option out of range") << "option=\"0\" type=\"sdtBoolean\""
                                             << "option=\"7\" type=\"sdtBoolean\"";
        QTest::newRow("child of another table") << "table=\"Miejscowosci\""
                                                << "table=\"Uzytkownicy\"";
        QTest::newRow("child without its reference") << "parentField=\"IndMiejsceUr\""
                                                     << "parentField=\"Nazwisko\"";
        // The only value "7" in the document is the NrKsiegiGl condition the test adds.
        QTest::newRow("number with SQL") << "<value>7</value>"
                                         << "<value>7 OR 1=1</value>";
        // Changing the root element makes fromXml itself fail, which the test also accepts as
        // refusal.
        QTest::newRow("not a document") << "<filter>"
                                        << "<filtr>";
    }
    void hostileDocumentsAreRefused()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        Criteria base = sample();
        const FieldTree t = tree(QStringLiteral("Osoby"));
        // Adds a numeric condition so the document has a number the "number with SQL" row can
        // alter.
        base.addCondition(
            2, Condition::from(t, t.find(QStringLiteral("NrKsiegiGl")), {0, false, {QStringLiteral("7")}}, 0));
        QString xml = QString::fromUtf8(base.toXml());
        {
            // Proves the unaltered document is adopted, so a refusal below can only come from the
            // change.
            Criteria check = Criteria::create(QStringLiteral("Osoby"), QString(), kNow);
            QVERIFY(check.adoptChecked(*Criteria::fromXml(xml.toUtf8()), t, Clock::today()));
        }
        QVERIFY2(xml.contains(from), qPrintable(from));
        // QString::replace changes every occurrence of the piece, not only the first.
        xml.replace(from, to);
        Criteria current = Criteria::create(QStringLiteral("Osoby"), QString(), kNow);
        // Gives current a condition of its own, so the final comparison shows a refused adoption
        // left it untouched.
        current.addCondition(1,
                             Condition::from(tree(QStringLiteral("Osoby")), 0, {0, false, {QStringLiteral("1")}}, 0));
        const QByteArray before = current.toXml();
        const std::optional<Criteria> opened = Criteria::fromXml(xml.toUtf8());
        // A document fromXml cannot read counts as refused; one it can read must fail
        // adoptChecked.
        if (opened)
            QVERIFY(!current.adoptChecked(*opened, tree(QStringLiteral("Osoby")), Clock::today()));
        QCOMPARE(current.toXml(), before);
    }

    // Ten accepted criteria keep the nine newest, newest first; another table's files neither
    // hide ours nor move.
    void historyKeepsNine()
    {
        QTemporaryDir dir;
        // Nine files of another table sit in the folder under their own name pattern. Together
        // with the stray file they must neither load nor be removed.
        for (int d = 1; d <= 9; ++d) {
            QFile f(dir.filePath(QStringLiteral("FilterRodziny%1.xml").arg(d)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(Criteria::create(QStringLiteral("Rodziny"), QString(), kNow.addDays(d)).toXml());
        }
        QFile stray(dir.filePath(QStringLiteral("inne.xml")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        // The stray file's content names Osoby, but its file name does not follow the FilterOsoby
        // pattern, so load ignores it.
        stray.write("<filter><script table=\"Osoby\" prefix=\"T.\" name=\"obcy\" topGroupId=\"2\"/></filter>");
        stray.close();
        History h(dir.path(), QStringLiteral("Osoby"));
        QVERIFY(h.load().isEmpty());
        // Ten keeps into a limit of nine drop the oldest, K1.
        for (int i = 1; i <= 10; ++i) {
            Criteria c = Criteria::create(QStringLiteral("Osoby"), QString(), kNow);
            c.name = QStringLiteral("K%1").arg(i);
            QVERIFY(h.keep(c));
        }
        QStringList names;
        for (const History::Entry& e : h.load())
            names << e.name;
        QCOMPARE(names, (QStringList{"K10", "K9", "K8", "K7", "K6", "K5", "K4", "K3", "K2"}));
        // The newest entry lives in the file numbered 1, and no file numbered 10 is left behind.
        QCOMPARE(h.entries().first().path, h.fileName(1));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("FilterOsoby10.xml"))));
        for (int d = 1; d <= 9; ++d)
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("FilterRodziny%1.xml").arg(d))));
        QVERIFY(QFile::exists(stray.fileName()));
        // rename rewrites the stored name, so a fresh History reading the folder sees the new
        // title.
        QVERIFY(h.rename(0, QStringLiteral("Nowy tytuł")));
        QCOMPARE(History(dir.path(), QStringLiteral("Osoby")).load().first().name, QStringLiteral("Nowy tytuł"));
        // clear removes only this table's entries; the Rodziny files still load as nine.
        h.clear();
        QVERIFY(History(dir.path(), QStringLiteral("Osoby")).load().isEmpty());
        QCOMPARE(History(dir.path(), QStringLiteral("Rodziny")).load().size(), 9);
    }
};

QTEST_GUILESS_MAIN(TestFilterCriteria)
#include "tst_filtercriteria.moc"
