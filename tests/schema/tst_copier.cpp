// The rebuild of a database file from the schema code: a version-7 register carried into a new
// file at version 8 with every row, blob and generator, and an old file that nothing touches when
// the rebuild fails.
#include "schema/copier.h"
#include "schema/schema.h"
#include "schema/schemacreate.h"
#include "schema/schemaupgrade.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "support/dbquery.h"
#include "support/schemadb.h"
#include "support/tempdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace valdrin;
using valdrin::test::TempDatabase;

using valdrin::test::exec;
using valdrin::test::rows;
using valdrin::test::value;

namespace {

// SHA-256 of a file's bytes, used to show that a file was left untouched; a file that cannot be
// opened gives an empty array, which never equals a real 32-byte digest.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Every row of a table as sorted text, the columns named by `columns` (blobs as hex).
QStringList tableText(fb::Attachment& att, const QString& table, const QStringList& columns)
{
    // Column and table names are quoted so the server takes them exactly as spelled, in the form
    // the catalogue returns them.
    QStringList quotedColumns;
    for (const QString& c : columns)
        quotedColumns << QLatin1Char('"') + c + QLatin1Char('"');
    QStringList out;
    for (const QVariantList& r :
         rows(att, QStringLiteral("SELECT %1 FROM \"%2\"").arg(quotedColumns.join(QStringLiteral(", ")), table))) {
        QStringList cells;
        // A null cell reads <null> so it differs from an empty string, and a byte array is written
        // as hex so a blob compares as text; the cells are then joined with '|' into one line per
        // row.
        for (const QVariant& v : r)
            cells << (v.isNull()                                   ? QStringLiteral("<null>")
                      : v.metaType().id() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                   : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    // The query has no ORDER BY, so two databases may return rows in different orders; sorting the
    // lines makes the comparison depend only on content.
    out.sort();
    return out;
}

// Column names of a table in alphabetical order, trimmed because the catalogue pads them with
// spaces; comparing two such lists checks the same set of columns, not their positions.
QStringList columnsOf(fb::Attachment& att, const QString& table)
{
    QStringList out;
    for (const QVariantList& r :
         rows(att,
              QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? ORDER BY 1"),
              {table}))
        out << r.at(0).toString().trimmed();
    return out;
}

// Text with Polish letters, put into many columns to check that non-ASCII characters survive the
// rebuild.
const QString kPolish = QStringLiteral("Zażółć gęślą jaźń ŻÓŁW");

// 800 copies of a 26-character line with CR LF ends follow the 22-character kPolish, 20,822
// characters in all, so Adnotacje holds a long multi-line text.
QString kMemo()
{
    return kPolish + QStringLiteral("\r\nlinia druga; # trzecia\r\n").repeated(800);
}

} // namespace

// Each test builds its own temporary database; m_fresh holds the schema description of a freshly
// created database, gathered once in initTestCase and compared with a rebuilt file upgraded to the
// current version.
class TestCopier : public QObject {
    Q_OBJECT

    QStringList m_fresh;

    // A version-7 register with rows in every kind of column, advanced generators, changed template
    // rows and two tables the schema does not know. Detached; returns its file.
    static void fill(fb::Attachment& att)
    {
        // The version-7 schema must exist before any row goes in; the rebuild later carries these
        // rows into a version-8 file.
        schema::createSchemaAt(att, 7);
        const QString memo = kMemo();
        // Place 7 is the one that person 41 points to through IndMiejsceUr.
        exec(att, QStringLiteral("INSERT INTO Miejscowosci (Id, Nazwa) VALUES (?, ?)"), {7, kPolish});
        // Person 41 fills a text, the long memo, a date kept as padded text, a DATE, a timestamp
        // and a 'T' flag; the spot checks after the rebuild read each one back.
        exec(att,
             QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, IndMiejsceUr, Adnotacje, DataUrodzenia, Dowod2Data, "
                            "DataUtworzenia, ObluczynySzafarz, Zmarl) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'T')"),
             {41, kPolish, 7, memo, QStringLiteral("1950  12"), QDate(1999, 12, 31),
              QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8)), kPolish});
        // Explicit NULLs, checked after the rebuild to still be null rather than empty or
        // defaulted.
        exec(att, QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Adnotacje, Dowod2Numer) VALUES (42, 'Nowak', NULL, "
                                 "NULL)"));
        QByteArray picture;
        // 70000 bytes, more than the 65535 one blob segment can hold; byte i is i*7 mod 256, so
        // byte 37 is 259 mod 256 = 3.
        for (int i = 0; i < 70000; ++i)
            picture.append(char(i * 7 % 256));
        exec(att, QStringLiteral("INSERT INTO Pliki (Id, Plik) VALUES (?, ?)"), {3, picture});
        // One row with a double, an 18-digit decimal given as text and the leap day 2020-02-29, so
        // each numeric and time kind has to be carried.
        exec(att,
             QStringLiteral("INSERT INTO Wartosci (Klucz, IndUzytkownik, IndTypKlucza, Wartosc0, Wartosc2, Wartosc3, "
                            "Wartosc4) VALUES (?, -2, 3, ?, ?, ?, ?)"),
             {QStringLiteral("Kwota"), kPolish, 0.1, QStringLiteral("1234567890123456.78"),
              QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58))});
        // Generators moved away from their template values, so the rebuilt file must take the old
        // database's values; GEN_OSOBY is checked for 517 later.
        exec(att, QStringLiteral("ALTER SEQUENCE GEN_OSOBY RESTART WITH 517"));
        exec(att, QStringLiteral("ALTER SEQUENCE GEN_PLIKI RESTART WITH 90"));
        // The template's own rows of these tables give way to the old database's.
        exec(att, QStringLiteral("DELETE FROM Slowniki WHERE Id = 44"));
        exec(att, QStringLiteral("UPDATE Slowniki SET Nazwa = ? WHERE Id = 1"), {QStringLiteral("Imiona własne")});
        // All template rows go, so the only row left is Id 7, which the rebuilt table must match
        // exactly.
        exec(att, QStringLiteral("DELETE FROM UbezpPojRodzaje"));
        exec(att, QStringLiteral("INSERT INTO UbezpPojRodzaje (Id, Nazwa) VALUES (7, ?)"),
             {QStringLiteral("OC własne")});
        // Tables of the old database the new one does not hold.
        exec(att, QStringLiteral("CREATE TABLE Notatki (Id INTEGER, Tekst VARCHAR(40))"));
        // Notatki holds two rows and Pusta none; these become the leftBehind entries with row
        // counts 2 and 0.
        exec(att, QStringLiteral("CREATE TABLE Pusta (Id INTEGER)"));
        exec(att, QStringLiteral("INSERT INTO Notatki (Id, Tekst) VALUES (1, ?)"), {kPolish});
        exec(att, QStringLiteral("INSERT INTO Notatki (Id, Tekst) VALUES (2, NULL)"));
    }

    // File names in a folder sorted by name, used to show that no temporary or extra file stays
    // behind.
    static QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

private slots:
    // Built once for all tests: the description of a database created directly at the current
    // version.
    void initTestCase()
    {
        test::SchemaDatabase fresh;
        QVERIFY2(fresh.isValid(), qPrintable(fresh.errorString()));
        m_fresh = test::describeSchema(fresh.attachment());
    }

    void rebuildCarriesEveryRowBlobAndGenerator()
    {
        TempDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        fill(db.attachment());
        // Detached so the file is closed before it is hashed and copied.
        db.attachment().detach();
        const QByteArray before = fileHash(db.path());

        // What the step does in place, for comparison.
        const QString reference = db.folder() + QStringLiteral("/reference.fdb");
        // The copy takes the same step in place and serves as the reference that every rebuilt
        // table is compared with.
        QVERIFY(QFile::copy(db.path(), reference));
        fb::ConnectionParams referenceParams = db.params();
        referenceParams.database = reference;
        {
            auto ref = fb::Attachment::attach(referenceParams);
            schema::SchemaUpgrade(*ref).runStep(7);
            ref->detach();
        }

        schema::DatabaseCopier copier(db.params(), 8);
        // prepare runs the same step on the source as the reference got, so both sides hold the
        // same rows before comparison.
        copier.prepare = [](fb::Attachment& source) { schema::SchemaUpgrade(source).runStep(7); };
        QList<int> counts;
        int total = 0;
        // Records each distinct count and the last total; returning false cancels the run, as the
        // cancel case of the failure test uses, while here it goes on whenever a table is named.
        copier.progress = [&](int count, int all, const QString& table) {
            if (counts.isEmpty() || counts.last() != count)
                counts << count;
            total = all;
            return !table.isEmpty();
        };
        // Any database error becomes a test failure that shows the error's message.
        try {
            copier.run();
        } catch (const fb::Error& e) {
            QFAIL(qPrintable(e.message()));
        }
        // One step per table, catalogue included, by one.
        QCOMPARE(counts.size(), total);
        QCOMPARE(counts.first(), 1);
        QCOMPARE(counts.last(), total);
        QCOMPARE(copier.tablesCopied(), total);
        // Left-behind tables come in name order with their catalogue spelling, NOTATKI then PUSTA,
        // each with the number of rows it held.
        QCOMPARE(copier.leftBehind().size(), 2);
        QCOMPARE(copier.leftBehind().at(0).name, QStringLiteral("NOTATKI"));
        QCOMPARE(copier.leftBehind().at(0).rows, 2);
        QCOMPARE(copier.leftBehind().at(1).name, QStringLiteral("PUSTA"));
        QCOMPARE(copier.leftBehind().at(1).rows, 0);
        // The old file is aside, untouched; nothing else is left in the folder.
        const QString aside = copier.oldFile();
        QCOMPARE(fileHash(aside), before);
        // The rebuilt file now has the old name test.fdb, while the original lives on under the
        // aside name.
        QCOMPARE(filesIn(db.folder()), (QStringList{QStringLiteral("reference.fdb"), QStringLiteral("test.fdb"),
                                                    QFileInfo(aside).fileName()}));
        // A left-behind table held rows: the old file stays where the message says.
        copier.finish();
        QCOMPARE(copier.oldFile(), aside);
        QVERIFY(QFile::exists(aside));

        auto att = fb::Attachment::attach(db.params());
        auto ref = fb::Attachment::attach(referenceParams);
        // The rebuilt file reports the copier's target version, 8.
        QCOMPARE(schema::SchemaUpgrade::storedVersion(*att), 8);
        // Built quickly, kept safely: the new file writes through like the old one.
        QCOMPARE(value(*att, QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
        // The left-behind table is absent from the new file.
        QCOMPARE(value(*att, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NOTATKI'"))
                     .toInt(),
                 0);
        // Every table the step's database has holds the same rows in the rebuilt one.
        for (const QVariantList& t :
             rows(*ref, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) "
                                       "= 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"))) {
            // Only user tables of the reference are walked (system flag 0, no view source); the
            // two left-behind tables still exist there but not in the rebuilt file, so they are
            // skipped.
            const QString table = t.at(0).toString().trimmed();
            if (table == QLatin1String("NOTATKI") || table == QLatin1String("PUSTA"))
                continue;
            const QStringList columns = columnsOf(*ref, table);
            // The column sets match first, so the row texts built from the reference's column list
            // compare like for like.
            QCOMPARE(columnsOf(*att, table), columns);
            QCOMPARE(tableText(*att, table, columns), tableText(*ref, table, columns));
        }
        // Spot checks of the kinds of value.
        const auto person =
            rows(*att, QStringLiteral("SELECT Nazwisko, Adnotacje, DataUrodzenia, Dowod2Data, DataUtworzenia, "
                                      "ObloczynySzafarz, Zmarl FROM Osoby WHERE Id = 41"));
        QCOMPARE(person.size(), 1);
        QCOMPARE(person.at(0).at(0).toString(), kPolish);
        QCOMPARE(person.at(0).at(1).toString(), kMemo());
        QCOMPARE(person.at(0).at(2).toString(), QStringLiteral("1950  12"));
        QCOMPARE(person.at(0).at(3).toDate(), QDate(1999, 12, 31));
        QCOMPARE(person.at(0).at(4).toDateTime(), QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8)));
        QCOMPARE(person.at(0).at(5).toString(), kPolish);
        QCOMPARE(person.at(0).at(6).toString(), QStringLiteral("T"));
        const auto empty = rows(*att, QStringLiteral("SELECT Adnotacje, Dowod2Numer FROM Osoby WHERE Id = 42"));
        QVERIFY(empty.at(0).at(0).isNull());
        QVERIFY(empty.at(0).at(1).isNull());
        QCOMPARE(value(*att, QStringLiteral("SELECT Plik FROM Pliki WHERE Id = 3")).toByteArray().size(), 70000);
        QCOMPARE(value(*att, QStringLiteral("SELECT Plik FROM Pliki WHERE Id = 3")),
                 value(*ref, QStringLiteral("SELECT Plik FROM Pliki WHERE Id = 3")));
        // Cast to text so all 18 significant digits come back exactly; reading through a double
        // would keep only about 15 to 17.
        QCOMPARE(value(*att, QStringLiteral("SELECT CAST(Wartosc3 AS VARCHAR(30)) FROM Wartosci WHERE Klucz = 'Kwota'"))
                     .toString(),
                 QStringLiteral("1234567890123456.78"));
        // Template rows replaced by the old database's.
        QCOMPARE(value(*att, QStringLiteral("SELECT COUNT(*) FROM Slowniki WHERE Id = 44")).toInt(), 0);
        QCOMPARE(value(*att, QStringLiteral("SELECT Nazwa FROM Slowniki WHERE Id = 1")).toString(),
                 QStringLiteral("Imiona własne"));
        QCOMPARE(rows(*att, QStringLiteral("SELECT Id, Nazwa FROM UbezpPojRodzaje")),
                 (QList<QVariantList>{{7, QStringLiteral("OC własne")}}));
        // Every generator where the old database left it.
        for (const QVariantList& g : rows(*ref, QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                                               "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))) {
            // GEN_ID with step 0 reads a generator without advancing it, so comparing the two
            // files leaves both generators where they were.
            const QString sql = QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(g.at(0).toString());
            QCOMPARE(value(*att, sql).toLongLong(), value(*ref, sql).toLongLong());
        }
        QCOMPARE(value(*att, QStringLiteral("SELECT GEN_ID(GEN_OSOBY, 0) FROM RDB$DATABASE")).toLongLong(), 517);
        ref->detach();

        // The later steps make it what a new database is.
        QCOMPARE(schema::SchemaUpgrade(*att).upgrade(), schema::currentVersion());
        const QStringList upgraded = test::describeSchema(*att);
        for (const QString& line : m_fresh)
            QVERIFY2(upgraded.contains(line), qPrintable(QStringLiteral("missing: ") + line));
        for (const QString& line : upgraded)
            QVERIFY2(m_fresh.contains(line), qPrintable(QStringLiteral("extra: ") + line));
        att->detach();
    }

    // A version-8 file rebuilt at the same version with no prepare: with nothing left behind,
    // finish deletes the aside file and clears oldFile, leaving only test.fdb.
    void oldFileGoesWhenNothingIsLeftBehind()
    {
        TempDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        schema::createSchemaAt(db.attachment(), 8);
        exec(db.attachment(), QStringLiteral("INSERT INTO Osoby (Id, Nazwisko) VALUES (1, ?)"), {kPolish});
        db.attachment().detach();
        schema::DatabaseCopier copier(db.params(), 8);
        copier.run();
        QVERIFY(copier.leftBehind().isEmpty());
        // Before finish, the original still sits at oldFile.
        QVERIFY(QFile::exists(copier.oldFile()));
        copier.finish();
        QVERIFY(copier.oldFile().isEmpty());
        QCOMPARE(filesIn(db.folder()), QStringList{QStringLiteral("test.fdb")});
        auto att = fb::Attachment::attach(db.params());
        QCOMPARE(value(*att, QStringLiteral("SELECT Nazwisko FROM Osoby WHERE Id = 1")).toString(), kPolish);
        att->detach();
    }

    // With test.przed-przebudowa.fdb already taken by an earlier kept file, the copier puts the
    // original under the -2 name instead, and finish leaves the earlier file's bytes as they were.
    void anOlderKeptFileIsNeverReplaced()
    {
        TempDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        schema::createSchemaAt(db.attachment(), 8);
        db.attachment().detach();
        const QString kept = db.folder() + QStringLiteral("/test.przed-przebudowa.fdb");
        {
            QFile older(kept);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("rows of a table left behind earlier");
        }
        const QByteArray before = fileHash(db.path());
        schema::DatabaseCopier copier(db.params(), 8);
        copier.run();
        QCOMPARE(copier.oldFile(), db.folder() + QStringLiteral("/test.przed-przebudowa-2.fdb"));
        QCOMPARE(fileHash(copier.oldFile()), before);
        copier.finish();
        QCOMPARE(fileHash(kept),
                 QCryptographicHash::hash("rows of a table left behind earlier", QCryptographicHash::Sha256));
    }

    // After run, test.fdb is the rebuilt file, so its hash differs; undo puts the original bytes
    // back and leaves no other file in the folder.
    void undoPutsTheOldFileBack()
    {
        TempDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        schema::createSchemaAt(db.attachment(), 8);
        db.attachment().detach();
        const QByteArray before = fileHash(db.path());
        schema::DatabaseCopier copier(db.params(), 8);
        copier.run();
        QVERIFY(fileHash(db.path()) != before);
        copier.undo();
        QCOMPARE(fileHash(db.path()), before);
        QCOMPARE(filesIn(db.folder()), QStringList{QStringLiteral("test.fdb")});
    }

    // One row per way the rebuild can stop: an old column the new table lacks, a null the new NOT
    // NULL refuses, and a cancel from progress.
    void failureLeavesTheOldFileAsItWas_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("old column the new table lacks") << QStringLiteral("column");
        QTest::newRow("not null the old rows do not meet") << QStringLiteral("null");
        QTest::newRow("cancelled between tables") << QStringLiteral("cancel");
    }

    void failureLeavesTheOldFileAsItWas()
    {
        QFETCH(QString, fault);
        TempDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        fill(db.attachment());
        if (fault == QLatin1String("column")) {
            // The version-8 Osoby has no Dodatkowa and every row holds a value there, so the rows
            // cannot be carried.
            exec(db.attachment(), QStringLiteral("ALTER TABLE Osoby ADD Dodatkowa VARCHAR(10)"));
            exec(db.attachment(), QStringLiteral("UPDATE Osoby SET Dodatkowa = 'x'"));
        }
        db.attachment().detach();
        const QByteArray before = fileHash(db.path());

        schema::DatabaseCopier copier(db.params(), 8);
        copier.prepare = [&](fb::Attachment& source) {
            schema::SchemaUpgrade(source).runStep(7);
            // A row the new schema refuses: the flag it declares not null.
            if (fault == QLatin1String("null")) {
                // Dropping NOT NULL on the source lets person 42 hold a null Wydalono, which the
                // new table refuses on insert.
                exec(source, QStringLiteral("ALTER TABLE Osoby ALTER Wydalono DROP NOT NULL"));
                exec(source, QStringLiteral("UPDATE Osoby SET Wydalono = NULL WHERE Id = 42"));
            }
        };
        // In the cancel case progress allows counts 1 to 4 and returns false on the fifth table;
        // the other cases always continue.
        copier.progress = [&](int count, int, const QString&) { return fault != QLatin1String("cancel") || count < 5; };
        // failed turns true only when the exception matches the fault: CannotCarry for the column
        // and null cases, Cancelled for cancel; a run that throws nothing leaves it false.
        bool failed = false;
        try {
            copier.run();
        } catch (const fb::Error& e) {
            failed = fault != QLatin1String("cancel");
            QVERIFY(!e.message().isEmpty());
            // A table that does not fit the new file is told apart: the step can still run in place.
            QVERIFY(dynamic_cast<const schema::DatabaseCopier::CannotCarry*>(&e));
        } catch (const schema::DatabaseCopier::Cancelled&) {
            failed = fault == QLatin1String("cancel");
        }
        QVERIFY(failed);
        // Whichever way the run stopped, the original file keeps its bytes and version 7 whatever
        // prepare did to the source, and no aside or partial file remains.
        QCOMPARE(fileHash(db.path()), before);
        QCOMPARE(filesIn(db.folder()), QStringList{QStringLiteral("test.fdb")});
        QVERIFY(copier.oldFile().isEmpty());
        auto att = fb::Attachment::attach(db.params());
        QCOMPARE(schema::SchemaUpgrade::storedVersion(*att), 7);
        att->detach();
    }

    // canRebuild refuses names with a host part, in host:path and host/port:path forms, and
    // accepts a local file path; otherAttachments counts attachments besides the given one, rising
    // to 1 while a second is open.
    void serverDatabasesAndOtherAttachments()
    {
        QVERIFY(!schema::DatabaseCopier::canRebuild(QStringLiteral("127.0.0.1:/srv/firebird/baza.fdb")));
        QVERIFY(!schema::DatabaseCopier::canRebuild(QStringLiteral("serwer/3050:baza")));
        TempDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorString()));
        QVERIFY(schema::DatabaseCopier::canRebuild(db.path()));
        QCOMPARE(schema::DatabaseCopier::otherAttachments(db.attachment()), 0);
        auto other = db.attachAgain();
        QCOMPARE(schema::DatabaseCopier::otherAttachments(db.attachment()), 1);
        other->detach();
        QCOMPARE(schema::DatabaseCopier::otherAttachments(db.attachment()), 0);
    }
};

QTEST_GUILESS_MAIN(TestCopier)
#include "tst_copier.moc"
