// Databases of every earlier schema version (built from the schema's own history) brought to the
// current version: the same structure as a new database, every row, blob and generator kept.
#include "schema/schema.h"
#include "schema/schemacreate.h"
#include "schema/schemaupgrade.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/dbquery.h"
#include "support/schemadb.h"
#include "support/tempdb.h"
#include "platform/programlog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace valdrin;
using valdrin::test::SchemaDatabase;
using valdrin::test::TempDatabase;

using valdrin::test::exec;
using valdrin::test::rows;

namespace {

// Each missing or extra line is reported by name first. The final comparison also catches lines
// that are all present but in another order or repeated.
void compareLists(const QStringList& actual, const QStringList& expected)
{
    for (const QString& line : expected)
        QVERIFY2(actual.contains(line), qPrintable(QStringLiteral("missing: ") + line));
    for (const QString& line : actual)
        QVERIFY2(expected.contains(line), qPrintable(QStringLiteral("extra: ") + line));
    QCOMPARE(actual, expected);
}

// The diacritics check that non-ASCII text survives every upgrade step unchanged.
const QString kPolish = QStringLiteral("Zażółć gęślą jaźń ŻÓŁW");

} // namespace

// initTestCase fills m_fresh and m_freshDomains once, before any other slot runs. Every upgrade is
// then compared against that new-database baseline.
class TestSchemaUpgrade : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void upgradeReachesCurrentSchema_data();
    void upgradeReachesCurrentSchema();
    void threadsAreNumbered();
    void unreadableVersionIsRefused_data();
    void unreadableVersionIsRefused();
    void currentVersionIsLeftAlone();
    void flagsNeverUseNativeBoolean();
    void installationColumnsKeepTheirNames();
    void duplicateSharedValuesKeepTheHighestKey();

private:
    // Describes a database created at the current version, one line per schema item.
    QStringList m_fresh;
    // Rows of kDomains for the new database.
    QList<QVariantList> m_freshDomains;
};

namespace {
// Lists the user-defined domains in name order, leaving out system domains and names starting with
// RDB$. The lists can then be compared directly.
const QString kDomains = QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                        "AND RDB$FIELD_NAME NOT STARTING WITH 'RDB$' ORDER BY 1");
}

// The size check above 500 lines guards against an empty or truncated description, which would
// make every comparison trivial.
void TestSchemaUpgrade::initTestCase()
{
    SchemaDatabase fresh;
    QVERIFY2(fresh.isValid(), qPrintable(fresh.errorString()));
    m_fresh = test::describeSchema(fresh.attachment());
    QVERIFY(m_fresh.size() > 500);
    m_freshDomains = rows(fresh.attachment(), kDomains);
}

// Adds one row per version from 1 up to the one before the current version. The current version is
// covered by currentVersionIsLeftAlone.
void TestSchemaUpgrade::upgradeReachesCurrentSchema_data()
{
    QTest::addColumn<int>("version");
    for (int v = 1; v < schema::currentVersion(); ++v)
        QTest::addRow("version %d", v) << v;
}

void TestSchemaUpgrade::upgradeReachesCurrentSchema()
{
    QFETCH(int, version);
    TempDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorString()));
    fb::Attachment& att = db.attachment();
    // createSchemaAt builds the schema as it stood at that version, and storedVersion must read
    // that version back.
    schema::createSchemaAt(att, version);
    QCOMPARE(schema::SchemaUpgrade::storedVersion(att), version);

    // The register's own rows: a person with Polish text and a memo, a town, shared values, a generator.
    const QString memo = kPolish + QStringLiteral("\r\nlinia druga; # trzecia\r\n").repeated(500);
    exec(att, QStringLiteral("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (?, ?)"), {7, kPolish});
    exec(att, QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, IndMiejsceUr, Adnotacje) VALUES (?, ?, ?, ?)"),
         {41, kPolish, 7, memo});
    // The generator is moved to 517 so the test can check later that upgrading keeps it there.
    exec(att, QStringLiteral("ALTER SEQUENCE GEN_OSOBY RESTART WITH 517"));
    // Wartosci and Sygnatury rows are written only for versions 4 and later.
    if (version >= 4) {
        exec(att,
             QStringLiteral("INSERT INTO Wartosci (Klucz, IndUzytkownik, IndTypKlucza, Wartosc0) VALUES (?, ?, ?, ?)"),
             {QStringLiteral("Adres1"), -2, 0, kPolish});
        exec(att,
             QStringLiteral("INSERT INTO Wartosci (Klucz, IndUzytkownik, IndTypKlucza, Wartosc1) VALUES (?, ?, ?, ?)"),
             {QStringLiteral("Licznik"), 3, 1, 12});
        // Signatures without symbols before version 7, where the symbols become unique.
        const QString signature =
            version >= 7
                ? QStringLiteral("INSERT INTO Sygnatury (Id, Nazwa, Symbol) VALUES (?, ?, CAST(? AS VARCHAR(15)))")
                : QStringLiteral("INSERT INTO Sygnatury (Id, Nazwa) VALUES (?, ?)");
        exec(att, signature,
             version >= 7 ? QVariantList{1, QStringLiteral("Personalna"), 1}
                          : QVariantList{1, QStringLiteral("Personalna")});
        exec(att, signature,
             version >= 7 ? QVariantList{2, QStringLiteral("Rzeczowa"), 2}
                          : QVariantList{2, QStringLiteral("Rzeczowa")});
    }
    if (version >= 5) {
        // Before version 8 the column is named ObluczynySzafarz, and from version 8 it is
        // ObloczynySzafarz.
        const QString column = version >= 8 ? QStringLiteral("ObloczynySzafarz") : QStringLiteral("ObluczynySzafarz");
        exec(att, QStringLiteral("UPDATE Osoby SET %1 = ? WHERE Id = 41").arg(column), {kPolish});
    }

    // The catalogue as installations of that time keep it: flags through the old domain, the
    // widened columns at their earlier lengths.
    exec(att, QStringLiteral("UPDATE QRN$POLA SET Domena = 'BOOLEAN' WHERE Domena = ?"), {schema::flagDomain()});
    // Each retype newer than this version has its catalogue length set to the length in the old
    // type's parentheses. For example, "VARCHAR(6)" gives "6)" after the '(', which becomes 6 once
    // the last character is chopped.
    for (const schema::ColumnRetype& r : schema::columnRetypes())
        if (r.version > version)
            exec(att,
                 QStringLiteral("UPDATE QRN$POLA SET Dlugosc = ? WHERE UPPER(NazwaObiektu) = UPPER(?) AND "
                                "UPPER(NazwaPola) = UPPER(?)"),
                 {r.oldType.section(QLatin1Char('('), 1).chopped(1).toInt(), r.table, r.column});

    // Each step runs twice: a step that failed half-way is simply run again.
    schema::SchemaUpgrade upgrade(att);
    // Records the (ordinal, count) pair of every step that upgrade() announces.
    QList<QPair<int, int>> steps;
    upgrade.stepStarted = [&](int ordinal, int count) { steps << qMakePair(ordinal, count); };
    try {
        upgrade.runStep(version);
        // The repeated step must not advance the stored version a second time.
        upgrade.runStep(version);
        QCOMPARE(schema::SchemaUpgrade::storedVersion(att), version + 1);
        // When this step already reaches the current version, upgrade() isn't called.
        if (version + 1 < schema::currentVersion())
            QCOMPARE(upgrade.upgrade(), schema::currentVersion());
    } catch (const fb::Error& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(schema::SchemaUpgrade::storedVersion(att), schema::currentVersion());
    // The two direct runStep calls aren't counted. For example, from version 3 to a current
    // version of 10, upgrade() would report 6 steps, the last as (6, 6).
    const int remaining = schema::currentVersion() - version - 1;
    QCOMPARE(steps.size(), remaining);
    if (remaining > 0)
        QCOMPARE(steps.last(), qMakePair(remaining, remaining));

    // The upgraded structure must match a new database line for line.
    compareLists(test::describeSchema(att), m_fresh);
    // The domains and the catalogue as a new database has them.
    QCOMPARE(rows(att, kDomains), m_freshDomains);
    // No catalogue field may still refer to the BOOLEAN domain, and each retyped column's
    // catalogue length must equal the current size.
    QCOMPARE(rows(att, QStringLiteral("SELECT COUNT(*) FROM QRN$POLA WHERE Domena = 'BOOLEAN'")).at(0).at(0).toInt(),
             0);
    for (const schema::ColumnRetype& r : schema::columnRetypes())
        QCOMPARE(rows(att,
                      QStringLiteral("SELECT Dlugosc FROM QRN$POLA WHERE UPPER(NazwaObiektu) = UPPER(?) AND "
                                     "UPPER(NazwaPola) = UPPER(?)"),
                      {r.table, r.column})
                     .at(0)
                     .at(0)
                     .toInt(),
                 schema::table(r.table)->column(r.column)->size);

    const auto person =
        rows(att, QStringLiteral(
                      "SELECT Nazwisko, IndMiejsceUr, Adnotacje, ObloczynySzafarz, Wydalono FROM Osoby WHERE Id = 41"));
    QCOMPARE(person.size(), 1);
    QCOMPARE(person.at(0).at(0).toString(), kPolish);
    QCOMPARE(person.at(0).at(1).toInt(), 7);
    QCOMPARE(person.at(0).at(2).toString(), memo);
    if (version >= 5)
        QCOMPARE(person.at(0).at(3).toString(), kPolish);
    // Wydalono must read 'F' for the old row, whichever version the row was written at.
    QCOMPARE(person.at(0).at(4).toString(), QStringLiteral("F"));
    // GEN_ID with an increment of 0 reads the generator without moving it.
    QCOMPARE(rows(att, QStringLiteral("SELECT GEN_ID(GEN_OSOBY, 0) FROM RDB$DATABASE")).at(0).at(0).toLongLong(), 517);

    // Every fixed row of a new database is there; the dropped dictionaries are gone.
    for (const schema::FixedRow& r : schema::fixedRows()) {
        if (r.table == QLatin1String("Setup"))
            continue;
        // Counts the rows that match the fixed row's key, and exactly one must exist.
        const auto n = rows(att, r.countStatement(), r.keyValues());
        QVERIFY2(n.at(0).at(0).toInt() == 1,
                 qPrintable(r.table + QLatin1Char(' ') + r.keyValues().value(0).toString()));
    }
    // Dekanaty and Metropolie must no longer be listed in Slowniki.
    QCOMPARE(rows(att, QStringLiteral("SELECT COUNT(*) FROM Slowniki WHERE Nazwa IN ('Dekanaty', 'Metropolie')"))
                 .at(0)
                 .at(0)
                 .toInt(),
             0);
    // Module 22 must point at the action and table of KsiazkaKancelaryjna2.
    QCOMPARE(rows(att, QStringLiteral("SELECT Akcja, Tabela FROM Moduly WHERE Id = 22")).at(0),
             (QVariantList{QStringLiteral("ActKsiazkaKancelaryjna2"), QStringLiteral("KsiazkaKancelaryjna2")}));
    if (version >= 4) {
        const auto values =
            rows(att, QStringLiteral("SELECT Klucz, IndUzytkownik, Wartosc0, Wartosc1, Id FROM Wartosci "
                                     "WHERE Klucz IN ('Adres1', 'Licznik') ORDER BY Klucz"));
        QCOMPARE(values.size(), 2);
        QCOMPARE(values.at(0).at(2).toString(), kPolish);
        QCOMPARE(values.at(1).at(3).toInt(), 12);
        // Shared values written before the upgrade now carry distinct, non-null keys.
        QVERIFY(!values.at(0).at(4).isNull() && values.at(0).at(4) != values.at(1).at(4));
    }
    // A new shared value still gets a fresh key.
    const qint64 next =
        rows(att, QStringLiteral("SELECT NEXT VALUE FOR GEN_WARTOSCI FROM RDB$DATABASE")).at(0).at(0).toLongLong();
    QCOMPARE(rows(att, QStringLiteral("SELECT COUNT(*) FROM Wartosci WHERE Id >= ?"), {next}).at(0).at(0).toInt(), 0);
}

// Runs only the step from version 6 to version 7 on chancery rows grouped by IndPierwsza.
void TestSchemaUpgrade::threadsAreNumbered()
{
    TempDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorString()));
    fb::Attachment& att = db.attachment();
    schema::createSchemaAt(att, 6);
    // Three threads whose first letters are 5, 9 and 12; creation times decide the order inside.
    const QList<QVariantList> letters = {
        {5, 5, QStringLiteral("2020-01-01 10:00:00")},   {9, 9, QStringLiteral("2020-01-02 10:00:00")},
        {10, 9, QStringLiteral("2020-03-01 10:00:00")},  {11, 9, QStringLiteral("2020-02-01 10:00:00")},
        {12, 12, QStringLiteral("2019-01-01 10:00:00")}, {13, 5, QStringLiteral("2020-01-05 10:00:00")},
    };
    // RokMetryki is 2020 and NumerMetryki equals the Id, and Rok and Numer must carry them over.
    for (const QVariantList& l : letters)
        exec(att,
             QStringLiteral(
                 "INSERT INTO KsiazkaKancelaryjna2 (Id, IndPierwsza, DataUtworzenia, RokMetryki, NumerMetryki) "
                 "VALUES (?, ?, CAST(? AS TIMESTAMP), 2020, ?)"),
             {l.at(0), l.at(1), l.at(2), l.at(0)});
    schema::SchemaUpgrade(att).runStep(6);
    const auto numbered =
        rows(att, QStringLiteral("SELECT Id, NrWatku, LpWatku, Rok, Numer FROM KsiazkaKancelaryjna2 ORDER BY Id"));
    // Threads are numbered by first letter 5, 9, 12 even though letter 12 is the oldest. Within
    // thread 9, the creation times give 9 (Jan 2) → 1, 11 (Feb 1) → 2 and 10 (Mar 1) → 3.
    const QList<QList<int>> expected = {{5, 1, 1}, {9, 2, 1}, {10, 2, 3}, {11, 2, 2}, {12, 3, 1}, {13, 1, 2}};
    QCOMPARE(numbered.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(numbered.at(i).at(0).toInt(), expected.at(i).at(0));
        QCOMPARE(numbered.at(i).at(1).toInt(), expected.at(i).at(1));
        QCOMPARE(numbered.at(i).at(2).toInt(), expected.at(i).at(2));
        QCOMPARE(numbered.at(i).at(3).toInt(), 2020);
        QCOMPARE(numbered.at(i).at(4).toInt(), expected.at(i).at(0));
    }
}

// Stored versions that can't be read: text, zero and a null string.
void TestSchemaUpgrade::unreadableVersionIsRefused_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("text") << QStringLiteral("abc");
    QTest::newRow("zero") << QStringLiteral("0");
    QTest::newRow("empty") << QString();
}

// Setup row 3 holds the stored version. upgrade() must throw fb::Error and leave the schema
// exactly as it was.
void TestSchemaUpgrade::unreadableVersionIsRefused()
{
    QFETCH(QString, stored);
    TempDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorString()));
    schema::createSchemaAt(db.attachment(), 3);
    exec(db.attachment(), QStringLiteral("UPDATE Setup SET Wartosc = ? WHERE Id = 3"), {stored});
    const QStringList before = test::describeSchema(db.attachment());
    QVERIFY_THROWS_EXCEPTION(fb::Error, schema::SchemaUpgrade(db.attachment()).upgrade());
    QCOMPARE(test::describeSchema(db.attachment()), before);
}

// At the current version, upgrade() must announce no step and change nothing.
void TestSchemaUpgrade::currentVersionIsLeftAlone()
{
    SchemaDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorString()));
    schema::SchemaUpgrade upgrade(db.attachment());
    int steps = 0;
    upgrade.stepStarted = [&](int, int) { ++steps; };
    QCOMPARE(upgrade.upgrade(), schema::currentVersion());
    QCOMPARE(steps, 0);
    QCOMPARE(test::describeSchema(db.attachment()), m_fresh);
}

void TestSchemaUpgrade::flagsNeverUseNativeBoolean()
{
    // A flag added by a step must accept the "T"/"F" the program writes.
    TempDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorString()));
    fb::Attachment& att = db.attachment();
    schema::createSchemaAt(att, 7);
    schema::SchemaUpgrade(att).upgrade();
    exec(att,
         QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Wydalono, Jubileusz25OdbylSie) VALUES (1, 'A', 'T', 'T')"));
    exec(att, QStringLiteral("INSERT INTO Osoby (Id, Nazwisko) VALUES (2, 'B')"));
    // Row 1 keeps the 'T' values written after the upgrade. Row 2 and the unset SporzadzonoNIP3
    // take the default 'F'.
    QCOMPARE(rows(att, QStringLiteral("SELECT Wydalono, Jubileusz25OdbylSie, SporzadzonoNIP3 FROM Osoby ORDER BY Id")),
             (QList<QVariantList>{{QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("F")},
                                  {QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("F")}}));
    // Counts user columns (system flag 0 or null) whose domain has field type 23, and none may
    // remain.
    QCOMPARE(
        rows(
            att,
            QStringLiteral(
                "SELECT COUNT(*) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                "WHERE F.RDB$FIELD_TYPE = 23 AND COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0"))
            .at(0)
            .at(0)
            .toInt(),
        0);
}

// Columns an installation added itself, named in lower case or through the old flag domain: the
// last step moves and retypes them by their exact names.
void TestSchemaUpgrade::installationColumnsKeepTheirNames()
{
    TempDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorString()));
    fb::Attachment& att = db.attachment();
    schema::createSchemaAt(att, 9);
    // The quoted names keep their lower-case spelling, and "flaga" uses the quoted old flag
    // domain.
    exec(att, QStringLiteral("ALTER TABLE Osoby ADD \"notatka\" VARCHAR(10)"));
    exec(att, QStringLiteral("ALTER TABLE Osoby ADD \"flaga\" \"BOOLEAN\" DEFAULT 'F'"));
    exec(att, QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, \"notatka\", \"flaga\") VALUES (1, 'A', 'n', 'T')"));
    try {
        QCOMPARE(schema::SchemaUpgrade(att).upgrade(), schema::currentVersion());
    } catch (const fb::Error& e) {
        QFAIL(qPrintable(e.message()));
    }
    // Values written before the upgrade must still be readable under the same quoted names.
    QCOMPARE(rows(att, QStringLiteral("SELECT \"notatka\", \"flaga\" FROM Osoby WHERE Id = 1")),
             (QList<QVariantList>{{QStringLiteral("n"), QStringLiteral("T")}}));
    // The upgrade moves the installation's flag column onto the current flag domain.
    QCOMPARE(
        rows(att, QStringLiteral("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                 "'OSOBY' AND RDB$FIELD_NAME = 'flaga'"))
            .at(0)
            .at(0)
            .toString(),
        schema::flagDomain());
    // After every column the program knows.
    const auto last = rows(att, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE "
                                               "RDB$RELATION_NAME = 'OSOBY' ORDER BY RDB$FIELD_POSITION DESC ROWS 2"));
    QCOMPARE(last.size(), 2);
    QVERIFY(schema::table(QStringLiteral("Osoby"))->column(last.at(0).at(0).toString()) == nullptr);
    QVERIFY(schema::table(QStringLiteral("Osoby"))->column(last.at(1).at(0).toString()) == nullptr);
}

// Two shared values for one key and owner: the one with the highest key stays, whatever order they
// were stored in, and each one dropped is named in the log.
void TestSchemaUpgrade::duplicateSharedValuesKeepTheHighestKey()
{
    QTemporaryDir logDir;
    // Mirrors the program log into the temporary directory so the messages can be read back.
    QVERIFY(ProgramLog::setMirrorFile(logDir.filePath(QStringLiteral("Valdrin.log"))));
    TempDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorString()));
    fb::Attachment& att = db.attachment();
    schema::createSchemaAt(att, 9);
    // A step to version 10 that stopped half-way had numbered some of them.
    exec(att, QStringLiteral("ALTER TABLE Wartosci ADD Id INTEGER DEFAULT 0 NOT NULL"));
    const QString insert = QStringLiteral(
        "INSERT INTO Wartosci (Klucz, IndUzytkownik, IndTypKlucza, Wartosc0, Id) VALUES (?, ?, 0, ?, ?)");
    // Kolor is stored with Id 7 before Id 3, and Czcionka twice with Id 0.
    exec(att, insert, {QStringLiteral("Kolor"), -2, QStringLiteral("czerwony"), 7});
    exec(att, insert, {QStringLiteral("Kolor"), -2, QStringLiteral("zielony"), 3});
    exec(att, insert, {QStringLiteral("Czcionka"), 5, QStringLiteral("Arial"), 0});
    exec(att, insert, {QStringLiteral("Czcionka"), 5, QStringLiteral("Tahoma"), 0});
    try {
        schema::SchemaUpgrade(att).upgrade();
    } catch (const fb::Error& e) {
        QFAIL(qPrintable(e.message()));
    }
    // Kolor keeps "czerwony" at Id 7, and Czcionka keeps "Tahoma" while "Arial" is dropped.
    QCOMPARE(rows(att, QStringLiteral("SELECT Klucz, Wartosc0 FROM Wartosci WHERE Klucz IN ('Kolor', 'Czcionka') "
                                      "ORDER BY Klucz")),
             (QList<QVariantList>{{QStringLiteral("Czcionka"), QStringLiteral("Tahoma")},
                                  {QStringLiteral("Kolor"), QStringLiteral("czerwony")}}));
    QCOMPARE(rows(att, QStringLiteral("SELECT Id FROM Wartosci WHERE Klucz = 'Kolor'")).at(0).at(0).toInt(), 7);
    QFile log(ProgramLog::mirrorFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // The log line gives key, user, type, Id and the dropped value.
    QVERIFY(logged.contains(QStringLiteral("Usunięto powtórzoną wartość ustawienia Kolor (użytkownik -2, typ 0, Id 3): "
                                           "zielony")));
    // The Id of the dropped Czcionka row isn't pinned, only the text before and after it.
    QVERIFY(
        logged.contains(QStringLiteral("Usunięto powtórzoną wartość ustawienia Czcionka (użytkownik 5, typ 0, Id ")));
    QVERIFY(logged.contains(QStringLiteral("): Arial")));
}

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
