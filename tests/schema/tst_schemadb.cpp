// The schema built in a real embedded database: structure, defaults, keys, trigger, procedures.
#include "schema/schema.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/schemadb.h"

#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace valdrin;
using valdrin::test::SchemaDatabase;

namespace {

// Runs a query in the given transaction and returns the first column of every row in fetch order;
// the three helpers share the caller's transaction, so a row inserted with exec is visible to the
// next query of the same test.
QVariantList column(fb::Attachment& att, fb::Transaction& tr, const QString& sql, const QVariantList& params = {})
{
    fb::Statement st(att, tr, sql);
    st.setParams(params);
    st.open();
    QVariantList values;
    while (st.fetch())
        values << st.value(0);
    return values;
}

// Like column, but keeps all values of each row.
QList<QVariantList> rows(fb::Attachment& att, fb::Transaction& tr, const QString& sql, const QVariantList& params = {})
{
    fb::Statement st(att, tr, sql);
    st.setParams(params);
    st.open();
    QList<QVariantList> result;
    while (st.fetch())
        result << st.values();
    return result;
}

// Runs a statement that returns no rows, with the ? parameters bound from params in order.
void exec(fb::Attachment& att, fb::Transaction& tr, const QString& sql, const QVariantList& params = {})
{
    fb::Statement st(att, tr, sql);
    st.setParams(params);
    st.execute();
}

} // namespace

// Each test function, and each data row, runs against a new database with one started transaction
// held in m_tr.
class TestSchemaDb : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void setupHoldsSignatureAndVersion();
    void fixedRowsAreStored();
    void columnOrderMatchesDeclaration_data();
    void columnOrderMatchesDeclaration();
    void untouchedRowHasNoNullReferencesOrFlags_data();
    void untouchedRowHasNoNullReferencesOrFlags();
    void uniqueIndexesRefuseDuplicates_data();
    void uniqueIndexesRefuseDuplicates();
    void deletingVehicleRemovesItsInsurance();
    void datesInterval_data();
    void datesInterval();
    void correspondenceHistoryIsDepthFirst();
    void polishTextRoundTrips();
    void commandLineCreatesDatabaseOnce();

private:
    std::unique_ptr<SchemaDatabase> m_db;
    std::unique_ptr<fb::Transaction> m_tr;
};

// A new database per run keeps the rows one test inserts away from every other test; a failed
// check here returns before m_tr is made.
void TestSchemaDb::init()
{
    m_db = std::make_unique<SchemaDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
    m_tr = std::make_unique<fb::Transaction>(m_db->attachment());
    m_tr->start();
}

void TestSchemaDb::cleanup()
{
    // The transaction goes before the database because it belongs to the database's attachment.
    m_tr.reset();
    m_db.reset();
}

void TestSchemaDb::setupHoldsSignatureAndVersion()
{
    // Setup holds exactly three rows; Id 3 holds 10, which commandLineCreatesDatabaseOnce also
    // expects.
    const auto setup = rows(m_db->attachment(), *m_tr, "SELECT Id, Wartosc FROM Setup ORDER BY Id");
    QCOMPARE(setup.size(), 3);
    QCOMPARE(setup.at(0), (QVariantList{1, "Valdrin"}));
    QCOMPARE(setup.at(1), (QVariantList{2, "2"}));
    QCOMPARE(setup.at(2), (QVariantList{3, "10"}));
}

void TestSchemaDb::fixedRowsAreStored()
{
    QHash<QString, int> expected;
    // Counts the declared fixed rows per table; each table must hold exactly that many, so
    // creation adds no other rows to them.
    for (const schema::FixedRow& r : schema::fixedRows())
        ++expected[r.table];
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(fb::scalar(m_db->attachment(), *m_tr, "SELECT COUNT(*) FROM " + it.key()).toInt(), it.value());
    QCOMPARE(fb::scalar(m_db->attachment(), *m_tr, "SELECT Tabela FROM Moduly WHERE Id = 22").toString(),
             QStringLiteral("KsiazkaKancelaryjna2"));
    QCOMPARE(fb::scalar(m_db->attachment(), *m_tr, "SELECT Nazwa FROM Slowniki WHERE Id = 32").toString(),
             QStringLiteral("Kraje"));
    QCOMPARE(fb::scalar(m_db->attachment(), *m_tr, "SELECT Wartosc0 FROM Wartosci WHERE Klucz = 'adrRecipientFont'")
                 .toString(),
             QStringLiteral("Arial;12;"));
    // New rows continue past the fixed ones.
    QCOMPARE(fb::nextValue(m_db->attachment(), *m_tr, "GEN_ADRESOWANIE"), 13);
    QCOMPARE(fb::nextValue(m_db->attachment(), *m_tr, "GEN_UBEZPPOJRODZAJE"), 5);
    QCOMPARE(fb::nextValue(m_db->attachment(), *m_tr, "GEN_OSOBY"), 1);
    QCOMPARE(fb::nextValue(m_db->attachment(), *m_tr, "GEN_SESJA"), 1);
}

void TestSchemaDb::columnOrderMatchesDeclaration_data()
{
    QTest::addColumn<QString>("table");
    // One data row per declared table, named after it.
    for (const schema::TableDef& t : schema::tables())
        QTest::newRow(qPrintable(t.name)) << t.name;
}

void TestSchemaDb::columnOrderMatchesDeclaration()
{
    QFETCH(QString, table);
    // The catalogue stores table names in upper case, so the name is upper-cased for the lookup,
    // and field names are trimmed of the catalogue's padding.
    const QVariantList stored =
        column(m_db->attachment(), *m_tr,
               "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
               "ORDER BY RDB$FIELD_POSITION",
               {table.toUpper()});
    QStringList names;
    for (const QVariant& v : stored)
        names << v.toString();
    // The declared names are upper-cased in one go by joining, upper-casing and splitting: {Id,
    // Nazwa} becomes ID,NAZWA and then {ID, NAZWA}; this holds while no name contains a comma.
    QCOMPARE(names, schema::table(table)->columnNames().join(',').toUpper().split(','));
}

void TestSchemaDb::untouchedRowHasNoNullReferencesOrFlags_data()
{
    QTest::addColumn<QString>("table");
    for (const schema::TableDef& t : schema::tables()) {
        // Only tables with an Id that are not catalogues get a data row, and only if they have at
        // least one flag or reference column.
        if (!t.hasId() || t.kind == schema::TableKind::Catalogue)
            continue;
        const bool relevant = std::any_of(t.columns.cbegin(), t.columns.cend(),
                                          [](const schema::ColumnDef& c) { return c.isFlag() || c.isReference(); });
        if (relevant)
            QTest::newRow(qPrintable(t.name)) << t.name;
    }
}

void TestSchemaDb::untouchedRowHasNoNullReferencesOrFlags()
{
    QFETCH(QString, table);
    const schema::TableDef* t = schema::table(table);
    // Inserting only Id leaves every other column to its default.
    exec(m_db->attachment(), *m_tr, QStringLiteral("INSERT INTO %1 (Id) VALUES (?)").arg(t->name), {900001});
    fb::Statement st(m_db->attachment(), *m_tr, QStringLiteral("SELECT * FROM %1 WHERE Id = 900001").arg(t->name));
    st.open();
    QVERIFY(st.fetch());
    // Index i into the SELECT * row relies on the stored column order matching the declaration
    // order, which columnOrderMatchesDeclaration checks.
    for (int i = 0; i < t->columns.size(); ++i) {
        const schema::ColumnDef& c = t->columns.at(i);
        if (!c.isFlag() && !c.isReference())
            continue;
        // Each flag and reference must be non-null and equal its declared default; other columns
        // are not checked.
        QVERIFY2(!st.isNull(i), qPrintable(c.name));
        QCOMPARE(st.value(i), c.defaultValue());
    }
}

void TestSchemaDb::uniqueIndexesRefuseDuplicates_data()
{
    QTest::addColumn<int>("index");
    const QList<schema::IndexDef>& all = schema::indexes();
    // The data row carries the index's position in schema::indexes(), looked up again in the test.
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).unique)
            QTest::newRow(qPrintable(all.at(i).name)) << i;
}

void TestSchemaDb::uniqueIndexesRefuseDuplicates()
{
    QFETCH(int, index);
    const schema::IndexDef& ix = schema::indexes().at(index);
    const schema::TableDef* t = schema::table(ix.table);
    QVERIFY(t);
    // Columns of the table's other unique indexes differ between the two rows.
    QStringList others;
    // A column already in the tested index is not added again, with names compared without case.
    for (const schema::IndexDef& o : schema::indexes())
        if (o.unique && o.name != ix.name && schema::table(o.table) == t)
            for (const QString& c : o.columns)
                if (!ix.columns.contains(c, Qt::CaseInsensitive))
                    others << c;
    // Index columns get the same value in both rows, 'Ż1' for text and 7 otherwise; the other
    // unique columns get the row's id, e.g. 900001 as text or number, so only the tested index can
    // object.
    auto insert = [&](int id) {
        QStringList names{QStringLiteral("Id")};
        QVariantList values{id};
        for (const QString& c : ix.columns) {
            names << c;
            values << (t->column(c)->isText() ? QVariant(QStringLiteral("Ż1")) : QVariant(7));
        }
        for (const QString& c : others) {
            names << c;
            values << (t->column(c)->isText() ? QVariant(QString::number(id)) : QVariant(id));
        }
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        exec(m_db->attachment(), *m_tr,
             QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t->name, names.join(','), marks.join(',')), values);
    };
    insert(900001);
    try {
        insert(900002);
        QFAIL("duplicate accepted");
    } catch (const fb::Error& e) {
        // The error must name the index as the server stores it, in upper case, so a refusal by
        // some other constraint does not pass.
        QVERIFY2(e.message().contains(ix.name.toUpper()), qPrintable(e.message()));
    }
}

void TestSchemaDb::deletingVehicleRemovesItsInsurance()
{
    auto& att = m_db->attachment();
    exec(att, *m_tr, "INSERT INTO Pojazdy (Id, Nazwa) VALUES (1, 'Fiat')");
    exec(att, *m_tr, "INSERT INTO Pojazdy (Id, Nazwa) VALUES (2, 'Ford')");
    // Policies 1 and 2 belong to vehicle 1 and policy 3 to vehicle 2; deleting vehicle 1 must take
    // both of its policies with it.
    for (const auto& [id, vehicle] : {std::pair{1, 1}, {2, 1}, {3, 2}})
        exec(att, *m_tr, "INSERT INTO UbezpieczeniaPojazdow (Id, IndPojazd, NrPolisy) VALUES (?, ?, 'P')",
             {id, vehicle});
    exec(att, *m_tr, "DELETE FROM Pojazdy WHERE Id = 1");
    QCOMPARE(column(att, *m_tr, "SELECT Id FROM UbezpieczeniaPojazdow ORDER BY Id"), (QVariantList{3}));
}

void TestSchemaDb::datesInterval_data()
{
    // from is an eight-character YYYYMMDD text in which spaces mark an unknown part; sign is 1
    // when until is later, -1 when it is earlier (the dates swap), and 0 in the equal, blank-year
    // and empty cases below.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QDate>("until");
    QTest::addColumn<QVariantList>("expected"); // years, months, days, sign

    // 1980-05-15 to 2024-03-10: 43 years reach 2023-05-15, 9 months reach 2024-02-15, then 14 days
    // to the end of leap February plus 10 give 24.
    QTest::newRow("borrow from leap February") << "19800515" << QDate(2024, 3, 10) << QVariantList{43, 9, 24, 1};
    QTest::newRow("same day") << "20240310" << QDate(2024, 3, 10) << QVariantList{0, 0, 0, 0};
    // Swapped to 2024-03-10 until 2025-01-01: 9 months reach 2024-12-10, then 21 days to December
    // 31 plus 1 give 22, with sign -1.
    QTest::newRow("later date swaps") << "20250101" << QDate(2024, 3, 10) << QVariantList{0, 9, 22, -1};
    // 2023-01-15 to 2024-01-10: 11 months reach 2023-12-15, then 16 days to December 31 plus 10
    // give 26.
    QTest::newRow("borrow from December") << "20230115" << QDate(2024, 1, 10) << QVariantList{0, 11, 26, 1};
    // Only the year is known, so only years has a value: 2024 - 1980 = 44.
    QTest::newRow("blank month and day are null")
        << "1980    " << QDate(2024, 3, 10) << QVariantList{44, QVariant(), QVariant(), 1};
    QTest::newRow("blank year") << "    0310" << QDate(2024, 3, 10) << QVariantList{QVariant(), 0, 0, 0};
    QTest::newRow("empty") << "" << QDate(2024, 3, 10) << QVariantList{QVariant(), QVariant(), QVariant(), 0};
    // Borrowing across February from the 30th: the previous month has no 30th.
    QTest::newRow("clamped previous month") << "20230131" << QDate(2023, 3, 30) << QVariantList{0, 1, 30, 1};
    // A day past the end of its month counts as the month's last day.
    QTest::newRow("clamped own month") << "20230231" << QDate(2023, 3, 1) << QVariantList{0, 0, 1, 1};
    QTest::newRow("clamped equal") << "20230231" << QDate(2023, 2, 28) << QVariantList{0, 0, 0, 0};
}

void TestSchemaDb::datesInterval()
{
    QFETCH(QString, from);
    QFETCH(QDate, until);
    QFETCH(QVariantList, expected);
    const auto result =
        rows(m_db->attachment(), *m_tr, "SELECT YEARS, MONTHS, DAYS, SIGN FROM DATESINTERVAL(?, ?)", {from, until});
    QCOMPARE(result.size(), 1);
    for (int i = 0; i < 4; ++i) {
        // Nullness is compared first, so a null result never passes as 0.
        QCOMPARE(result.at(0).at(i).isNull(), expected.at(i).isNull());
        if (!expected.at(i).isNull())
            QCOMPARE(result.at(0).at(i).toInt(), expected.at(i).toInt());
    }
}

void TestSchemaDb::correspondenceHistoryIsDepthFirst()
{
    auto& att = m_db->attachment();
    // Thread 10: letter 10 answered by 11 and 13; 11 answered by 12. Letter 20 is another thread.
    struct Letter {
        int id, odpNa, poziom, typ;
        const char* temat;
        QDate data;
    };
    // Letter 13 is inserted before 11, so the output order does not follow insertion; LpWatku
    // counts insertions, giving 10, 13, 11, 12 and 20 the numbers 1 to 5.
    const Letter letters[] = {
        {10, -1, 0, 0, "Prośba", QDate(2024, 1, 1)},     {13, 10, 1, 1, nullptr, QDate(2024, 2, 1)},
        {11, 10, 1, 1, "Odpowiedź", QDate(2024, 1, 10)}, {12, 11, 2, 0, "Ponaglenie", QDate(2024, 1, 20)},
        {20, -1, 0, 0, "Inna", QDate(2024, 1, 2)},
    };
    int lp = 0;
    // IndPierwsza points each letter to the first letter of its thread: 20 for letter 20 and 10
    // for the rest.
    for (const Letter& l : letters)
        exec(
            att, *m_tr,
            "INSERT INTO KsiazkaKancelaryjna2 (Id, Rok, NrWatku, LpWatku, IndPierwsza, IndOdpNa, Poziom, IndTypKoresp, "
            "TematSprawy, Data, AdresatNadawca, Oznaczenie) VALUES (?, 2024, 3, ?, ?, ?, ?, ?, ?, ?, 'Kuria', ?)",
            {l.id, ++lp, l.id == 20 ? 20 : 10, l.odpNa, l.poziom, l.typ,
             l.temat ? QVariant(QString::fromUtf8(l.temat)) : QVariant(), l.data, QString::number(l.id)});
    // TRIM(TRAILING) keeps the leading indentation of TEMAT, five spaces per level.
    const auto result = rows(att, *m_tr,
                             "SELECT ID, PIERWSZA, TRIM(TRAILING FROM TEMAT), POZ, TRIM(METRYKA), TRIM(TYP), TRIM(KTO) "
                             "FROM HistoriaKorespondencji(?, 0, 0)",
                             {10});
    // Thread 10 comes back as 10, 11, 12, 13, each reply under the letter it answers; METRYKA is
    // year/thread/LpWatku, e.g. 2024/3/3 for letter 11, a missing subject shows as '-', and letter
    // 20 of the other thread is absent.
    const QList<QVariantList> expected = {
        {10, "Tak", "Prośba", 0, "2024/3/1", "przychodząca", "Kuria"},
        {11, "Nie", "     Odpowiedź", 1, "2024/3/3", "wychodząca", "Kuria"},
        {12, "Nie", "          Ponaglenie", 2, "2024/3/4", "przychodząca", "Kuria"},
        {13, "Nie", "     -", 1, "2024/3/2", "wychodząca", "Kuria"},
    };
    QCOMPARE(result.size(), expected.size());
    // Cells compare as text, so integer and string columns compare alike.
    for (int i = 0; i < expected.size(); ++i)
        for (int c = 0; c < expected.at(i).size(); ++c)
            QCOMPARE(result.at(i).at(c).toString(), expected.at(i).at(c).toString());
}

void TestSchemaDb::polishTextRoundTrips()
{
    const QString text = QStringLiteral("Zażółć gęślą jaźń – ŻÓŁĆ ĘŚĄŹŃ „cytat”");
    // Nazwisko gets the first 25 characters and Adnotacje the whole text.
    exec(m_db->attachment(), *m_tr, "INSERT INTO Osoby (Id, Nazwisko, Adnotacje) VALUES (1, ?, ?)",
         {text.left(25), text});
    // Committed and read through a second attachment, so the text comes back from the stored
    // database and not from this transaction.
    m_tr->commit();
    auto again = m_db->attachAgain();
    fb::Transaction tr(*again);
    const auto result = rows(*again, tr, "SELECT Nazwisko, Adnotacje FROM Osoby WHERE Id = 1");
    QCOMPARE(result.at(0).at(0).toString(), text.left(25));
    QCOMPARE(result.at(0).at(1).toString(), text);
    QCOMPARE(fb::scalar(*again, tr, "SELECT Nazwa FROM Moduly WHERE Id = 23").toString(),
             QStringLiteral("Stara książka kancelaryjna"));
    // The database character set is WIN1250, so every character above, including the dash and the
    // low and high quotation marks, has to be one it can store.
    QCOMPARE(fb::scalar(*again, tr, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE").toString().trimmed(),
             QStringLiteral("WIN1250"));
}

// Runs the built program twice with --create-database on one path: the first run must create a
// database reporting 10 in Setup Id 3, and the second must fail with a message containing 'już
// istnieje' and leave the file byte for byte as it was.
void TestSchemaDb::commandLineCreatesDatabaseOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nowa.fdb");
    const QString program = QStringLiteral(VALDRIN_BINARY_DIR "/bin/Valdrin");
    QVERIFY(QFileInfo::exists(program));

    QProcess first;
    first.start(program, {"--create-database", path});
    // Waits up to 120000 ms, two minutes, for the program to finish.
    QVERIFY(first.waitForFinished(120000));
    QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    {
        fb::ConnectionParams params;
        params.database = path;
        auto att = fb::Attachment::attach(params);
        fb::Transaction tr(*att);
        QCOMPARE(fb::scalar(*att, tr, "SELECT Wartosc FROM Setup WHERE Id = 3").toString(), QStringLiteral("10"));
        tr.commit();
        // Detached so the file is closed when its bytes are read for the later comparison.
        att->detach();
    }
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    QProcess second;
    second.start(program, {"--create-database", path});
    QVERIFY(second.waitForFinished(120000));
    QVERIFY(second.exitCode() != 0);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("już istnieje")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

QTEST_GUILESS_MAIN(TestSchemaDb)
#include "tst_schemadb.moc"
