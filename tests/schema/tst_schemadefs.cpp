// Schema definitions as data: conventions every table keeps, and the DDL text where it matters.
#include "schema/schema.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace valdrin::schema;

// Each private slot runs as its own test case, and each slot ending in _data supplies the rows for
// the slot of the same name without the suffix.
class TestSchemaDefs : public QObject {
    Q_OBJECT
private slots:
    void everyTableKeepsTheConventions();
    void identifiersFitFirebird();
    void versionsFollowTheHistory();
    void columnDefinitions_data();
    void columnDefinitions();
    void tableSettings_data();
    void tableSettings();
    void lookupIsCaseInsensitive();
    void ddlOrderAndFlagDomain();
    void fixedRowsFitTheirTables();
    void catalogueDescribesEveryColumn();
    void generatorsStartPastFixedRows();
};

// Walks every table from tables() and checks names and per-column rules first. Catalogue tables
// then skip the key, generator, command and tag checks.
void TestSchemaDefs::everyTableKeepsTheConventions()
{
    // Names are stored upper-cased, so two tables whose names differ only in case fail the
    // uniqueness check.
    QSet<QString> names;
    for (const TableDef& t : tables()) {
        QVERIFY2(!names.contains(t.name.toUpper()), qPrintable(t.name));
        names.insert(t.name.toUpper());
        QSet<QString> columns;
        for (const ColumnDef& c : t.columns) {
            // Column names are unique within a table, also without regard to case.
            QVERIFY2(!columns.contains(c.name.toUpper()), qPrintable(t.name + '.' + c.name));
            columns.insert(c.name.toUpper());
            // A flag must be NOT NULL with a default of 'T' or 'F' and use the BOOL_TF domain, so
            // a stored flag is never null or any other letter.
            if (c.isFlag()) {
                QVERIFY2(c.notNull && (c.defaultSql == "'T'" || c.defaultSql == "'F'"),
                         qPrintable(t.name + '.' + c.name));
                QCOMPARE(c.sqlType(), QStringLiteral("BOOL_TF"));
            }
            // A partial date is shown through the GetExtDate text handler.
            if (c.isPartialDate())
                QCOMPARE(c.getTextHandler, QStringLiteral("GetExtDate"));
            // References have a default ("none" unless a list starts elsewhere): an untouched row has no null in them.
            if (c.isReference() && t.kind != TableKind::Catalogue)
                QVERIFY2(!c.defaultSql.isEmpty(), qPrintable(t.name + '.' + c.name));
            // Inline lists are skipped because their lookup text is a value list such as "(męska,
            // żeńska)". Lookups starting with "V__" are skipped as well. Any other lookup on a
            // reference must name a table known to table().
            if (!c.isInlineList() && c.isReference() && !c.lookupResultField.isEmpty() &&
                !c.lookupResultField.startsWith("V__"))
                QVERIFY2(table(c.lookupResultField), qPrintable(t.name + '.' + c.name + " -> " + c.lookupResultField));
        }
        // Catalogue tables have no Id, generator or command text, so the checks below don't apply
        // to them.
        if (t.kind == TableKind::Catalogue)
            continue;
        QVERIFY2(t.hasId(), qPrintable(t.name));
        // The Id column is typed through the UID domain.
        QCOMPARE(t.column(QStringLiteral("Id"))->sqlType(), QStringLiteral("UID"));
        // The key leads every table but the shared values, whose columns other installations know.
        QCOMPARE(t.columnIndex(QStringLiteral("Id")), t.name == QLatin1String("Wartosci") ? t.columns.size() - 1 : 0);
        // The generator is named GEN_ plus the upper-cased table name, for example Osoby gives
        // GEN_OSOBY.
        QCOMPARE(t.generatorName(), "GEN_" + t.name.toUpper());
        QVERIFY2(!t.commandText.isEmpty(), qPrintable(t.name));
        // A dictionary's tag must be a column index strictly between 0 and the column count, so it
        // never points at Id at index 0. For example, Kraje has tag 1 and 3 columns.
        if (t.isDictionary())
            QVERIFY2(t.tag > 0 && t.tag < t.columns.size(), qPrintable(t.name));
    }
}

// Pins the version in which chosen tables and columns appeared, then checks that the whole history
// is consistent with itself.
void TestSchemaDefs::versionsFollowTheHistory()
{
    const TableDef* osoby = table(QStringLiteral("Osoby"));
    QCOMPARE(osoby->since, 1);
    QCOMPARE(osoby->column(QStringLiteral("Nazwisko"))->since, 1);
    QCOMPARE(osoby->column(QStringLiteral("NrRachunku"))->since, 2);
    QCOMPARE(osoby->column(QStringLiteral("Wydalono"))->since, 8);
    QCOMPARE(osoby->column(QStringLiteral("Podpis"))->since, 9);
    QCOMPARE(table(QStringLiteral("KsiazkaKancelaryjna2"))->since, 6);
    QCOMPARE(table(QStringLiteral("KsiazkaKancelaryjna2"))->column(QStringLiteral("NrWatku"))->since, 7);
    // A column can't appear before its table or after the current version.
    for (const TableDef& t : tables())
        for (const ColumnDef& c : t.columns)
            QVERIFY2(c.since >= t.since && c.since <= currentVersion(), qPrintable(t.name + '.' + c.name));
    // An index needs an existing table no newer than itself. Each of its columns must exist and be
    // no newer than the index.
    for (const IndexDef& i : indexes()) {
        const TableDef* t = table(i.table);
        QVERIFY2(t && i.since >= t->since, qPrintable(i.name));
        for (const QString& c : i.columns)
            QVERIFY2(t->column(c) && t->column(c)->since <= i.since, qPrintable(i.name + ' ' + c));
    }
    // Names and types of then.
    const TableDef five = osoby->atVersion(5);
    // At version 5, Osoby has the column under the name ObluczynyData. It has no ObloczynyData yet
    // and no Wydalono, which appears only from version 8.
    QVERIFY(five.column(QStringLiteral("ObluczynyData")));
    QVERIFY(!five.column(QStringLiteral("ObloczynyData")));
    QVERIFY(!five.column(QStringLiteral("Wydalono")));
    QVERIFY(osoby->atVersion(8).column(QStringLiteral("ObloczynyData")));
    // atVersion gives the type a column had then, not its current one.
    QCOMPARE(table(QStringLiteral("KodyPocztowe"))->atVersion(9).column(QStringLiteral("Nazwa"))->sqlType(),
             QStringLiteral("VARCHAR(6)"));
    // Wartosci had no Id column at version 9.
    QVERIFY(!table(QStringLiteral("Wartosci"))->atVersion(9).hasId());
    // Replaying the history up to the current version must give exactly the current DDL, statement
    // for statement.
    QCOMPARE(ddlStatementsAt(currentVersion()), ddlStatements());
    // Version 1 still uses the quoted "BOOLEAN" domain, and CechaSlo1 is created only from version
    // 2.
    QVERIFY(ddlStatementsAt(1).join(' ').contains(QStringLiteral("\"BOOLEAN\"")));
    QVERIFY(ddlStatementsAt(2).join(' ').contains(QStringLiteral("CREATE TABLE CechaSlo1 (")));
    QVERIFY(!ddlStatementsAt(1).join(' ').contains(QStringLiteral("CREATE TABLE CechaSlo1 (")));
}

// Every generator, table, primary-key, column and index name must be at most 31 characters long
// and usable without quotes.
void TestSchemaDefs::identifiersFitFirebird()
{
    // The name starts with a letter, followed by letters, digits, '_' or '$', so names such as
    // QRN$POLA pass.
    static const QRegularExpression plain("^[A-Za-z][A-Za-z0-9_$]*$");
    QStringList ids = generatorNames();
    for (const TableDef& t : tables()) {
        ids << t.name << t.primaryKeyName() << t.columnNames();
    }
    for (const IndexDef& i : indexes())
        ids << i.name;
    for (const QString& id : ids) {
        QVERIFY2(id.size() <= 31, qPrintable(id));
        QVERIFY2(plain.match(id).hasMatch(), qPrintable(id));
    }
}

// Each row names a column and gives its expected 0-based position, its DDL fragment, its label and
// its lookup text.
void TestSchemaDefs::columnDefinitions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("ddl");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("lookup");

    QTest::newRow("setup value") << "Setup"
                                 << "Wartosc" << 2 << "Wartosc VARCHAR(250)"
                                 << "Wartość"
                                 << "";
    QTest::newRow("flag default T") << "Uzytkownicy"
                                    << "Eksport" << 6 << "Eksport BOOL_TF DEFAULT 'T' NOT NULL"
                                    << "Eksport i import danych"
                                    << "";
    // Position 8 in a table of 9 columns puts Id last.
    QTest::newRow("wartosci key last") << "Wartosci"
                                       << "Id" << 8 << "Id UID NOT NULL"
                                       << ""
                                       << "";
    QTest::newRow("money") << "Wartosci"
                           << "Wartosc3" << 6 << "Wartosc3 NUMERIC(18,2)"
                           << "Money"
                           << "";
    QTest::newRow("float") << "Wartosci"
                           << "Wartosc2" << 5 << "Wartosc2 DOUBLE PRECISION"
                           << "Float"
                           << "";
    QTest::newRow("blob") << "Pliki"
                          << "Plik" << 1 << "Plik BLOB SUB_TYPE BINARY SEGMENT SIZE 256"
                          << ""
                          << "";
    // IndRodzajSkryptu sits at 14 and Skrypt at 15. The lookup is an inline value list.
    QTest::newRow("script moved to 15") << "Raporty"
                                        << "IndRodzajSkryptu" << 14 << "IndRodzajSkryptu SMALLINT DEFAULT 0"
                                        << "Rodzaj skryptu"
                                        << "(Brak, PascalScript, VBScript)";
    QTest::newRow("text") << "Raporty"
                          << "Skrypt" << 15 << "Skrypt BLOB SUB_TYPE TEXT SEGMENT SIZE 256"
                          << ""
                          << "";
    // The inline list defaults to -1, which stands for no choice made.
    QTest::newRow("inline list") << "Imiona"
                                 << "IndPlec" << 3 << "IndPlec SMALLINT DEFAULT -1"
                                 << "Płeć"
                                 << "(męska, żeńska)";
    QTest::newRow("kept typo") << "KategorieDomow"
                               << "Nazwa" << 1 << "Nazwa VARCHAR(50)"
                               << "Nawa kategorii"
                               << "";
    QTest::newRow("instytucje") << "Instytucje"
                                << "Skrot" << 2 << "Skrot VARCHAR(25)"
                                << "Nazwa skrócona"
                                << "";
    QTest::newRow("partial date") << "Osoby"
                                  << "DataUrodzenia" << 18 << "DataUrodzenia CHAR(8)"
                                  << "Data urodzenia"
                                  << "";
    // Unlike DataUrodzenia above, this partial date carries DEFAULT ''.
    QTest::newRow("history default") << "Osoby"
                                     << "DataUrOjca" << 32 << "DataUrOjca CHAR(8) DEFAULT ''"
                                     << "Data urodzenia ojca"
                                     << "";
    QTest::newRow("domain column") << "Osoby"
                                   << "Podpis" << 110 << "Podpis STRING25_FIELD DEFAULT ''"
                                   << ""
                                   << "";
    // A reference stores an INTEGER defaulting to -1, and its lookup names the table Diecezje.
    QTest::newRow("reference") << "Osoby"
                               << "IndKomuniaDeicezja" << 147 << "IndKomuniaDeicezja INTEGER DEFAULT -1"
                               << "Komunia diecezja"
                               << "Diecezje";
    // Position 310 out of 311 columns makes KtoZmodyfikowal the last column of Osoby.
    QTest::newRow("osoby last") << "Osoby"
                                << "KtoZmodyfikowal" << 310 << "KtoZmodyfikowal INTEGER DEFAULT 0"
                                << "Kto zmodyfikował kartę"
                                << "";
    QTest::newRow("chancery audit smallint") << "KsiazkaKancelaryjna2"
                                             << "KtoUtworzyl" << 40 << "KtoUtworzyl SMALLINT DEFAULT 0"
                                             << "Kto utworzył kartę"
                                             << "";
    QTest::newRow("group list") << "Osoby"
                                << "IndGrupaKrwi" << 53 << "IndGrupaKrwi SMALLINT DEFAULT -1"
                                << "Grupa Krwi"
                                << "(0 Rh+, 0 Rh-, A Rh+, A Rh-, B Rh+, B Rh-, AB Rh+,AB Rh-)";
    // In the catalogue, Ukryte is a SMALLINT with default 0 rather than a BOOL_TF column.
    QTest::newRow("catalogue flag") << "QRN$POLA"
                                    << "Ukryte" << 8 << "Ukryte SMALLINT DEFAULT 0 NOT NULL"
                                    << ""
                                    << "";
    QTest::newRow("cecha not null") << "CechaSlo2"
                                    << "Nazwa" << 1 << "Nazwa VARCHAR(75) DEFAULT '' NOT NULL"
                                    << "Cecha indywidualna 2"
                                    << "";
}

// QTEST compares a value with the column of the same name in the current _data row.
void TestSchemaDefs::columnDefinitions()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    const TableDef* t = valdrin::schema::table(table);
    QVERIFY(t);
    QFETCH(int, position);
    // The position is checked before the definition is looked up.
    QCOMPARE(t->columnIndex(column), position);
    const ColumnDef* c = t->column(column);
    QVERIFY(c);
    QTEST(c->ddl(), "ddl");
    QTEST(c->label, "label");
    QTEST(c->lookupResultField, "lookup");
}

// Each row gives a table's command text, whether it uses LkpTransaction, its tag and its column
// count.
void TestSchemaDefs::tableSettings_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("lkp");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("columns");

    QTest::newRow("setup") << "Setup"
                           << "SELECT * FROM Setup ORDER BY Id" << true << 0 << 3;
    QTest::newRow("moduly") << "Moduly"
                            << "SELECT * FROM Moduly ORDER BY Id" << true << 1 << 5;
    QTest::newRow("users") << "Uzytkownicy"
                           << "SELECT * FROM Uzytkownicy ORDER BY Nazwa" << false << 0 << 17;
    QTest::newRow("rights") << "Uprawnienia"
                            << "SELECT * FROM Uprawnienia WHERE IndUzytkownik = :Ind" << false << 0 << 4;
    QTest::newRow("values") << "Wartosci"
                            << "SELECT * FROM Wartosci WHERE Klucz = :Klucz" << true << 0 << 9;
    // The command contains a CRLF line break and is compared exactly.
    QTest::newRow("addressing") << "Adresowanie"
                                << "SELECT * FROM Adresowanie\r\nWHERE Tabela = :Tabela" << true << 0 << 15;
    QTest::newRow("files") << "Pliki"
                           << "SELECT * FROM Pliki WHERE Id = :Ind" << true << 0 << 2;
    QTest::newRow("persons") << "Osoby"
                             << "SELECT * FROM Osoby WHERE Id = :Ind" << false << 0 << 311;
    QTest::newRow("dictionary") << "Kraje"
                                << "SELECT * FROM Kraje ORDER BY Id" << true << 1 << 3;
    QTest::newRow("institutions") << "Instytucje"
                                  << "SELECT * FROM Instytucje ORDER BY Id" << true << 2 << 11;
    QTest::newRow("chancery") << "KsiazkaKancelaryjna2"
                              << "SELECT * FROM KsiazkaKancelaryjna2 WHERE Id = :Ind" << false << 0 << 44;
}

// A table missing from table() stops the row at QVERIFY before any member is read.
void TestSchemaDefs::tableSettings()
{
    QFETCH(QString, table);
    const TableDef* t = valdrin::schema::table(table);
    QVERIFY(t);
    QTEST(t->commandText, "command");
    QTEST(t->transaction == DatasetTransaction::LkpTransaction, "lkp");
    QTEST(t->tag, "tag");
    QTEST(int(t->columns.size()), "columns");
}

// table() and column() match names without regard to case, and an unknown name such as Ulice gives
// a null pointer.
void TestSchemaDefs::lookupIsCaseInsensitive()
{
    QVERIFY(table("OSOBY") == table("Osoby"));
    QVERIFY(table("qrn$pola"));
    QVERIFY(!table("Ulice"));
    const TableDef* osoby = table("osoby");
    // Osoby has 12 calculated fields, and the first of them is IDN.
    QCOMPARE(osoby->calculatedFields.first().name, QStringLiteral("IDN"));
    QCOMPARE(osoby->calculatedFields.size(), 12);
    QCOMPARE(osoby->column("foto")->setTextHandler, QStringLiteral("SetFoto"));
    QCOMPARE(osoby->column("KtoUtworzyl")->getTextHandler, QStringLiteral("GetFullUserName"));
    QCOMPARE(table("KsiazkaKancelaryjna2")->calculatedFields.size(), 2);
}

// Checks the grouping of the generated DDL and that no statement uses the BOOLEAN type.
void TestSchemaDefs::ddlOrderAndFlagDomain()
{
    const QStringList ddl = ddlStatements();
    // Returns the index of the first statement starting with the prefix, or -1 if there is none.
    auto first = [&](const QString& prefix) {
        for (int i = 0; i < ddl.size(); ++i)
            if (ddl.at(i).startsWith(prefix))
                return i;
        return -1;
    };
    const int domain = first("CREATE DOMAIN"), tableAt = first("CREATE TABLE"), sequence = first("CREATE SEQUENCE"),
              index = first("CREATE UNIQUE INDEX"), procedure = first("CREATE PROCEDURE"),
              trigger = first("CREATE TRIGGER");
    // The first domain, table, sequence, unique index, procedure and trigger statements must come
    // in that order, with a domain at index 0. A missing group gives -1 and breaks the chain.
    QVERIFY(domain == 0 && domain < tableAt && tableAt < sequence && sequence < index && index < procedure &&
            procedure < trigger);
    QVERIFY(ddl.contains("CREATE DOMAIN BOOL_TF AS CHAR(1)"));
    QVERIFY(ddl.contains("CREATE SEQUENCE GEN_SESJA"));
    QVERIFY(ddl.contains("CREATE SEQUENCE GEN_KSIAZKAKANCELARYJNA2"));
    // GEN_OPERACJE is created exactly once.
    QCOMPARE(ddl.filter("CREATE SEQUENCE GEN_OPERACJE").size(), 1);
    for (const QString& s : ddl)
        QVERIFY2(!QRegularExpression("\\bBOOLEAN\\b").match(s).hasMatch(), qPrintable(s));
    // The primary-key constraint ends the column list, and the closing parenthesis follows on its
    // own line.
    QVERIFY(table("Setup")->createStatement().endsWith("CONSTRAINT PK_Setup PRIMARY KEY (Id)\n)"));
}

// Every fixed row must fit its table's columns and sizes, and the catalogues Slowniki and Moduly
// must reach the tables they list.
void TestSchemaDefs::fixedRowsFitTheirTables()
{
    const QList<FixedRow> rows = fixedRows();
    for (const FixedRow& r : rows) {
        const TableDef* t = table(r.table);
        QVERIFY2(t, qPrintable(r.table));
        // Each column named in a row needs exactly one value.
        QCOMPARE(r.values.size(), r.columns.size());
        for (int i = 0; i < r.columns.size(); ++i) {
            const ColumnDef* c = t->column(r.columns.at(i));
            QVERIFY2(c, qPrintable(r.table + '.' + r.columns.at(i)));
            // A text value that is not null must not be longer than the column's size in
            // characters.
            if (c->isText() && !r.values.at(i).isNull())
                QVERIFY2(r.values.at(i).toString().size() <= c->size, qPrintable(r.table + '.' + c->name));
        }
    }
    // The first fixed row belongs to Setup, and its insert uses one placeholder per column in the
    // row's column order.
    QCOMPARE(rows.first().insertStatement(), QStringLiteral("INSERT INTO Setup (Id, Klucz, Wartosc) VALUES (?, ?, ?)"));
    // Every dictionary and every module table is reachable from the catalogues.
    QSet<QString> dictionaries, modules;
    for (const FixedRow& r : rows) {
        // In Slowniki rows, value 2 names a dictionary table. In Moduly rows, value 3 names a
        // module table and may be null.
        if (r.table == "Slowniki")
            dictionaries.insert(r.values.at(2).toString());
        if (r.table == "Moduly" && !r.values.at(3).isNull())
            modules.insert(r.values.at(3).toString());
    }
    for (const TableDef& t : tables())
        if (t.isDictionary() && t.name != "Dekanaty" && t.name != "Metropolie")
            QVERIFY2(dictionaries.contains(t.name), qPrintable(t.name));
    // Each table a module names must exist and be of kind Record.
    for (const QString& m : modules)
        QVERIFY2(table(m) && table(m)->kind == TableKind::Record, qPrintable(m));
}

// QRN$OBIEKTY needs one row per non-catalogue table, and QRN$POLA needs one row per column of
// those tables.
void TestSchemaDefs::catalogueDescribesEveryColumn()
{
    int objects = 0, fields = 0;
    QString legitymacja;
    for (const FixedRow& r : fixedRows()) {
        if (r.table == "QRN$OBIEKTY")
            ++objects;
        if (r.table == "QRN$POLA") {
            ++fields;
            // For IndLegitymacjaMiejsce, values 2, 4 and 10 are joined with '/'. The result is
            // compared with the expected control, label and lookup table at the end.
            if (r.values.at(3) == "IndLegitymacjaMiejsce")
                legitymacja =
                    r.values.at(2).toString() + '/' + r.values.at(4).toString() + '/' + r.values.at(10).toString();
        }
    }
    int tablesWithId = 0, columns = 0;
    for (const TableDef& t : tables())
        if (t.kind != TableKind::Catalogue) {
            ++tablesWithId;
            columns += t.columns.size();
        }
    QCOMPARE(objects, tablesWithId);
    QCOMPARE(fields, columns);
    QCOMPARE(legitymacja, QStringLiteral("LookUpCombo/Legitymacja miejsce wydania/Miejscowosci"));
}

// Pins the start values of chosen generators.
void TestSchemaDefs::generatorsStartPastFixedRows()
{
    QHash<QString, qint64> start;
    for (const GeneratorValue& g : generatorStartValues())
        start.insert(g.generator, g.value);
    // QHash::value gives 0 for a generator missing from generatorStartValues(), so a missing
    // generator fails the comparison.
    QCOMPARE(start.value("GEN_ADRESOWANIE"), 12);
    QCOMPARE(start.value("GEN_UBEZPPOJRODZAJE"), 4);
    QCOMPARE(start.value("GEN_WARTOSCI"), 3);
}

// Builds a main() that runs the tests without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSchemaDefs)
#include "tst_schemadefs.moc"
