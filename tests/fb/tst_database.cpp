/*
 * Tests the database wrapper against one temporary database that is created in initTestCase and
 * shared by every test slot. Most slots get a fresh, committed table from newTable, write to it
 * through Statement or executeImmediate in a Transaction, and read it back through a second
 * transaction or the scalar helper. Some slots build shared objects once, behind a static flag,
 * because data-driven slots run once per row. procedureOutputs depends on the KINDS_PROC procedure
 * that statementKinds creates, so it relies on QtTest running private slots in the order they are
 * declared.
 */
#include "fb/attachment.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "fb/usertext.h"
#include "fb/transaction.h"
#include "platform/codec1250.h"
#include "support/tempdb.h"

#include <QRandomGenerator>
#include <QtTest>

#include <firebird/Interface.h>

using namespace valdrin;
using namespace valdrin::fb;

namespace {

// Holds every lowercase and uppercase Polish letter with diacritics. Several tests expect it to
// survive the round trip as text, as a literal, as a large blob and in error messages.
const QString Polish = QStringLiteral("Zażółć gęślą jaźń ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ");

// Fills size / 4 whole 32-bit words from a generator with a fixed seed, so two calls with the same
// size give the same words. The binary blob row relies on this, because it builds its input and
// its expected value with separate calls. For 5 * 1024 * 1024 + 3 bytes that is 1310720 words,
// which cover 5242880 bytes.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

} // namespace

// Each private slot is one test case. Slots with a _data companion run once for each row that the
// companion adds.
class TestDatabase : public QObject {
    Q_OBJECT

private:
    // Owns the temporary database and its main attachment. It is built in initTestCase and
    // destroyed in cleanupTestCase, so no test may run without it.
    std::unique_ptr<test::TempDatabase> db;
    // Gives each table made by newTable a name not used before, so tests sharing the database
    // never collide.
    int tableCounter = 0;

    Attachment& att() { return db->attachment(); }

    // A fresh table with the given column definitions, committed.
    QString newTable(const QString& columns)
    {
        // The counter is incremented before use, so the first table is T1 and the third call
        // yields T3.
        const QString name = QStringLiteral("T%1").arg(++tableCounter);
        Transaction tr(att());
        // The CREATE is committed at once so that later transactions in the calling test can see
        // the new table.
        executeImmediate(att(), tr, QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns));
        tr.commit();
        return name;
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<test::TempDatabase>();
        // Stops every test that follows if the temporary database could not be made, and shows the
        // reason.
        QVERIFY2(db->isValid(), qPrintable(db->errorString()));
    }

    // Releases the database and its attachment before QtTest exits, so its teardown runs while the
    // test application still exists.
    void cleanupTestCase() { db.reset(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("stored"); // the server's own text of the value, when it matters

        // 2^53 + 1 = 9007199254740993 would become ...992 if it passed through a double, so this
        // row catches a BIGINT that is converted to double on the way.
        const qint64 big = (Q_INT64_C(1) << 53) + 1; // not representable as a double
        QTest::newRow("smallint") << "SMALLINT" << QVariant(-7) << QVariant(-7) << "-7";
        QTest::newRow("integer") << "INTEGER" << QVariant(2147483647) << QVariant(2147483647) << "2147483647";
        QTest::newRow("bigint") << "BIGINT" << QVariant(big) << QVariant(big) << QString::number(big);
        QTest::newRow("bigint min") << "BIGINT" << QVariant(std::numeric_limits<qint64>::min())
                                    << QVariant(std::numeric_limits<qint64>::min()) << "-9223372036854775808";
        // The expected value is a double, so roundTrip compares it fuzzily; the stored text checks
        // the exact digits the server keeps.
        QTest::newRow("numeric from text")
            << "NUMERIC(18,2)" << QVariant("12345678901.23") << QVariant(12345678901.23) << "12345678901.23";
        // 0.1 + 0.2 is 0.30000000000000004 as a double. Stored at scale 2 it must read back as
        // 0.3, and the server shows it as "0.30".
        QTest::newRow("numeric from double") << "NUMERIC(9,2)" << QVariant(0.1 + 0.2) << QVariant(0.3) << "0.30";
        // An integer written to a scaled column is expected back as a double, 5.0. The server pads
        // it to four decimals, giving "5.0000".
        QTest::newRow("decimal from int") << "DECIMAL(18,4)" << QVariant(5) << QVariant(5.0) << "5.0000";
        QTest::newRow("numeric negative") << "NUMERIC(4,1)" << QVariant("-12.5") << QVariant(-12.5) << "-12.5";
        // An empty stored text skips the CAST check, because the server's text for a double is not
        // fixed here.
        QTest::newRow("double") << "DOUBLE PRECISION" << QVariant(3.14159) << QVariant(3.14159) << "";
        QTest::newRow("varchar polish") << "VARCHAR(100)" << QVariant(Polish) << QVariant(Polish) << Polish;
        QTest::newRow("varchar empty") << "VARCHAR(10)" << QVariant(QString("")) << QVariant(QString("")) << "";
        // The input has seven characters and keeps its inner blanks. CHAR(8) pads it with one
        // trailing blank, and that blank comes back in the value.
        QTest::newRow("char keeps blanks") << "CHAR(8)" << QVariant("19  0 5") << QVariant("19  0 5 ") << "19  0 5 ";
        // CHAR length counts characters, not Win1250 bytes: two letters are padded with one blank
        // to reach three.
        QTest::newRow("char polish") << "CHAR(3)" << QVariant("ĄŻ") << QVariant("ĄŻ ") << "ĄŻ ";
        QTest::newRow("flag text") << "CHAR(1)" << QVariant("T") << QVariant("T") << "T";
        // A bool written to a one-character column is expected to arrive as the letter "F" for
        // false.
        QTest::newRow("flag from bool") << "CHAR(1)" << QVariant(false) << QVariant("F") << "F";
        QTest::newRow("int into text") << "VARCHAR(5)" << QVariant(42) << QVariant("42") << "42";
        QTest::newRow("date") << "DATE" << QVariant(QDate(2024, 2, 29)) << QVariant(QDate(2024, 2, 29)) << "2024-02-29";
        QTest::newRow("date from text") << "DATE" << QVariant("2001-12-31") << QVariant(QDate(2001, 12, 31))
                                        << "2001-12-31";
        QTest::newRow("old date") << "DATE" << QVariant(QDate(1805, 1, 2)) << QVariant(QDate(1805, 1, 2))
                                  << "1805-01-02";
        // The server shows time with four fractional digits, so 123 ms appears as .1230.
        QTest::newRow("time") << "TIME" << QVariant(QTime(13, 45, 7, 123)) << QVariant(QTime(13, 45, 7, 123))
                              << "13:45:07.1230";
        QTest::newRow("timestamp") << "TIMESTAMP" << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 5)))
                                   << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58, 5)))
                                   << "1999-12-31 23:59:58.0050";
        // A bare date written to a TIMESTAMP column is expected back as that date at midnight.
        QTest::newRow("timestamp from date")
            << "TIMESTAMP" << QVariant(QDate(2020, 5, 1)) << QVariant(QDateTime(QDate(2020, 5, 1), QTime(0, 0)))
            << "2020-05-01 00:00:00.0000";
        QTest::newRow("boolean") << "BOOLEAN" << QVariant(true) << QVariant(true) << "TRUE";
        // 5000 copies of the Polish text make a text blob far larger than any VARCHAR. It has no
        // stored text because the CAST to VARCHAR(200) could not hold it.
        QTest::newRow("text blob") << "BLOB SUB_TYPE TEXT" << QVariant(Polish.repeated(5000))
                                   << QVariant(Polish.repeated(5000)) << "";
        QTest::newRow("binary blob") << "BLOB SUB_TYPE BINARY" << QVariant(randomBytes(5 * 1024 * 1024 + 3))
                                     << QVariant(randomBytes(5 * 1024 * 1024 + 3)) << "";
        QTest::newRow("empty blob") << "BLOB SUB_TYPE BINARY" << QVariant(QByteArray("")) << QVariant(QByteArray(""))
                                    << "";
        // Every listed type must store NULL both from an invalid QVariant and from a null QString.
        // By contrast, an empty but non-null string stays empty, as the varchar empty row shows.
        for (const char* type : {"INTEGER", "BIGINT", "NUMERIC(15,2)", "VARCHAR(10)", "CHAR(8)", "DATE", "TIMESTAMP",
                                 "BLOB SUB_TYPE TEXT", "BLOB SUB_TYPE BINARY"}) {
            QTest::addRow("null %s", type) << type << QVariant() << QVariant() << "";
            QTest::addRow("null string %s", type) << type << QVariant(QString()) << QVariant() << "";
        }
    }

    void roundTrip()
    {
        QFETCH(QString, type);
        QFETCH(QVariant, input);
        QFETCH(QVariant, expected);
        QFETCH(QString, stored);
        // The table has a single column V of the row's type, so each row writes and reads exactly
        // one value.
        const QString table = newTable(QStringLiteral("V %1").arg(type));

        Transaction tr(att());
        Statement insert(att(), tr, QStringLiteral("INSERT INTO %1 (V) VALUES (?)").arg(table));
        // The single placeholder must be counted before setParam(0, ...) is used.
        QCOMPARE(insert.paramCount(), 1);
        insert.setParam(0, input);
        // execute returns the affected row count, which is one for a single-row INSERT.
        QCOMPARE(insert.execute(), 1);
        tr.commit();

        // The read happens in a separate read-only transaction after the commit, so the value
        // checked is the one the server kept, not anything held by the writer.
        Transaction reader(att(), {.readOnly = true});
        Statement select(att(), reader, QStringLiteral("SELECT V FROM %1").arg(table));
        select.open();
        QVERIFY(select.fetch());
        const QVariant got = select.value(0);
        // An invalid expected value marks the null rows; only they may read back as SQL NULL.
        QCOMPARE(select.isNull(0), !expected.isValid());
        // Doubles are compared with qFuzzyCompare, because scaled NUMERIC and DECIMAL values come
        // back as doubles, such as 12345678901.23.
        if (expected.typeId() == QMetaType::Double)
            QVERIFY2(qFuzzyCompare(got.toDouble(), expected.toDouble()), qPrintable(got.toString()));
        else
            QCOMPARE(got, expected);
        // The value's metatype must match what column(0) reports, so callers can trust the column
        // description before they fetch. This is skipped for NULL, which carries no type.
        if (expected.isValid())
            QCOMPARE(got.metaType(), select.column(0).metaType());
        // Exactly one row was inserted, so a second fetch must report the end of the cursor.
        QVERIFY(!select.fetch());

        if (!stored.isEmpty()) {
            // Casting to VARCHAR inside the server yields the server's own rendering, which is
            // independent of the wrapper's conversion back to Qt types.
            const QVariant text =
                scalar(att(), reader, QStringLiteral("SELECT CAST(V AS VARCHAR(200)) FROM %1").arg(table));
            QCOMPARE(text.toString(), stored);
        }
    }

    // Text reaches the file as Windows-1250 bytes, not as bytes of some other encoding.
    void polishTextIsStoredAsWin1250()
    {
        // The OCTETS cast returns the column's raw bytes. Comparing them with toWin1250 checks the
        // bytes that were stored, not only the decoded text.
        const QString table = newTable(QStringLiteral("V VARCHAR(100)"));
        Transaction tr(att());
        Statement insert(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (?)").arg(table));
        insert.setParam(0, Polish);
        insert.execute();
        const QVariant raw =
            scalar(att(), tr, QStringLiteral("SELECT CAST(V AS VARCHAR(100) CHARACTER SET OCTETS) FROM %1").arg(table));
        QCOMPARE(raw.toByteArray(), toWin1250(Polish));
        // A literal in the statement text travels the same way.
        QCOMPARE(scalar(att(), tr, QStringLiteral("SELECT '%1' FROM RDB$DATABASE").arg(Polish)).toString(), Polish);
        // A Polish literal inside a WHERE clause must match the parameter-bound value, so both
        // paths use the same encoding.
        QCOMPARE(scalar(att(), tr, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE V = '%2'").arg(table, Polish)).toInt(),
                 1);
    }

    // The Greek and Japanese characters have no Win1250 form. The test expects execute to throw
    // instead of storing substituted characters. The COUNT afterwards shows that no row was
    // written and that the same transaction can still be used.
    void textOutsideWin1250IsRefused()
    {
        const QString table = newTable(QStringLiteral("V VARCHAR(100)"));
        Transaction tr(att());
        Statement insert(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (?)").arg(table));
        insert.setParam(0, QStringLiteral("Ωμέγα 日本"));
        QVERIFY_THROWS_EXCEPTION(Error, insert.execute());
        QCOMPARE(scalar(att(), tr, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
    }

    // The length check is left to the server. The test expects its message, which mentions
    // truncation, to reach the Error unchanged.
    void tooLongTextIsAServerError()
    {
        const QString table = newTable(QStringLiteral("V VARCHAR(3)"));
        Transaction tr(att());
        Statement insert(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (?)").arg(table));
        insert.setParam(0, QStringLiteral("abcd"));
        try {
            insert.execute();
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QLatin1String("truncation")), qPrintable(e.message()));
        }
    }

    void columnInfo()
    {
        // The columns cover each ColumnType the wrapper maps, so every entry of the description
        // can be checked against a known declaration.
        const QString table = newTable(QStringLiteral(
            "ID INTEGER NOT NULL, NAZWA VARCHAR(40), DATAUR CHAR(8), KWOTA NUMERIC(15,2), OPIS BLOB SUB_TYPE TEXT, "
            "FOTO BLOB SUB_TYPE BINARY, KIEDY TIMESTAMP"));
        Transaction tr(att());
        Statement s(att(), tr,
                    QStringLiteral("SELECT ID, NAZWA AS \"Imię i nazwisko\", DATAUR, KWOTA, OPIS, FOTO, KIEDY, "
                                   "ID + 1 AS NASTEPNY FROM %1")
                        .arg(table));
        // The statement is only prepared and described here; it is never opened, so the checks
        // cover metadata alone.
        QVERIFY(s.isSelect());
        QCOMPARE(s.type(), StatementType::Select);
        QCOMPARE(s.columnCount(), 8);
        // One row of expected metadata. fromTable is false for computed columns, which have no
        // source relation and whose name is not checked.
        struct Expect {
            const char* name;
            QString alias;
            bool fromTable;
            ColumnType type;
            int charLength;
            int scale;
            bool nullable;
        };
        // A scale of -2 for NUMERIC(15,2) shows that scale is reported as a negative power of ten.
        // charLength is only non-zero for character columns.
        const Expect expected[] = {
            {"ID", "ID", true, ColumnType::Integer, 0, 0, false},
            {"NAZWA", QStringLiteral("Imię i nazwisko"), true, ColumnType::VarChar, 40, 0, true},
            {"DATAUR", "DATAUR", true, ColumnType::Char, 8, 0, true},
            {"KWOTA", "KWOTA", true, ColumnType::Numeric, 0, -2, true},
            {"OPIS", "OPIS", true, ColumnType::TextBlob, 0, 0, true},
            {"FOTO", "FOTO", true, ColumnType::Blob, 0, 0, true},
            {"KIEDY", "KIEDY", true, ColumnType::Timestamp, 0, 0, true},
            {"ADD", "NASTEPNY", false, ColumnType::BigInt, 0, 0, false}, // ID + 1 cannot be null
        };
        for (int i = 0; i < 8; ++i) {
            const ColumnInfo& c = s.column(i);
            QCOMPARE(c.alias, expected[i].alias);
            // For a computed column only an empty relation is checked, because the server supplies
            // the field name itself.
            if (expected[i].fromTable) {
                QCOMPARE(c.name, QString::fromLatin1(expected[i].name));
                QCOMPARE(c.relation, table);
            } else {
                QVERIFY(c.relation.isEmpty());
            }
            QCOMPARE(c.type, expected[i].type);
            QCOMPARE(c.charLength, expected[i].charLength);
            QCOMPARE(c.scale, expected[i].scale);
            QCOMPARE(c.nullable, expected[i].nullable);
        }
        // The lookup ignores case and matches the alias first: "imię I NAZWISKO" finds column 1
        // through its quoted alias.
        QCOMPARE(s.columnIndex(QStringLiteral("imię I NAZWISKO")), 1);
        QCOMPARE(s.columnIndex(QStringLiteral("nazwa")), 1); // field name when no alias matches
        QCOMPARE(s.columnIndex(QStringLiteral("nastepny")), 7);
        // An unknown name yields -1, not an exception.
        QCOMPARE(s.columnIndex(QStringLiteral("brak")), -1);
    }

    // The insert, update, delete and procedure rows need KINDS and KINDS_PROC, which the first run
    // of statementKinds creates.
    void statementKinds_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("params");
        QTest::newRow("select") << "SELECT * FROM RDB$DATABASE WHERE RDB$RELATION_ID = ?" << int(StatementType::Select)
                                << 1;
        QTest::newRow("for update") << "SELECT * FROM RDB$DATABASE FOR UPDATE" << int(StatementType::SelectForUpdate)
                                    << 0;
        QTest::newRow("insert") << "INSERT INTO KINDS VALUES (?, ?)" << int(StatementType::Insert) << 2;
        QTest::newRow("update") << "UPDATE KINDS SET B = ? WHERE A = ?" << int(StatementType::Update) << 2;
        QTest::newRow("delete") << "DELETE FROM KINDS" << int(StatementType::Delete) << 0;
        // statementKinds only reads type() and paramCount() from this statement and never executes
        // it.
        QTest::newRow("ddl") << "CREATE TABLE KINDS2 (A INTEGER)" << int(StatementType::Ddl) << 0;
        QTest::newRow("procedure") << "EXECUTE PROCEDURE KINDS_PROC(?)" << int(StatementType::ExecProcedure) << 1;
    }

    void statementKinds()
    {
        QFETCH(QString, sql);
        QFETCH(int, kind);
        QFETCH(int, params);
        // The static flag keeps the setup to the first data row. Without it, the second row would
        // try to create KINDS again and fail.
        static bool made = false;
        if (!made) {
            Transaction tr(att());
            executeImmediate(att(), tr, QStringLiteral("CREATE TABLE KINDS (A INTEGER, B VARCHAR(10))"));
            executeImmediate(
                att(), tr,
                QStringLiteral("CREATE PROCEDURE KINDS_PROC (X INTEGER) RETURNS (Y INTEGER, Z VARCHAR(20)) AS "
                               "BEGIN Y = X * 2; Z = 'Łódź ' || X; END"));
            tr.commit();
            made = true;
        }
        // Each row prepares its statement in a fresh transaction. That transaction is never
        // committed, so nothing the test does is kept.
        Transaction tr(att());
        Statement s(att(), tr, sql);
        QCOMPARE(int(s.type()), kind);
        QCOMPARE(s.paramCount(), params);
    }

    // Calls the procedure made by statementKinds. An input of 21 gives Y = 21 * 2 = 42 and Z =
    // 'Łódź ' || 21.
    void procedureOutputs()
    {
        Transaction tr(att());
        Statement s(att(), tr, QStringLiteral("EXECUTE PROCEDURE KINDS_PROC(?)"));
        s.setParam(0, 21);
        // A procedure call returns its outputs straight after execute. value() reads them by name
        // without fetch, and the lookup ignores case, as "y" shows.
        s.execute();
        QCOMPARE(s.value(QStringLiteral("y")).toInt(), 42);
        QCOMPARE(s.value(QStringLiteral("Z")).toString(), QStringLiteral("Łódź 21"));
    }

    void reexecuteWithNewParams()
    {
        const QString table = newTable(QStringLiteral("A INTEGER, B VARCHAR(20)"));
        Transaction tr(att());
        Statement insert(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(table));
        // One prepared INSERT is executed five times with new parameters, giving rows A = 0 to 4.
        for (int i = 0; i < 5; ++i) {
            insert.setParams({i, QStringLiteral("wiersz %1 ż").arg(i)});
            insert.execute();
        }
        Statement update(att(), tr, QStringLiteral("UPDATE %1 SET B = ? WHERE A >= ?").arg(table));
        update.setParams({QStringLiteral("zmienione"), 3});
        // A >= 3 matches rows 3 and 4, so both execute and affectedRows report 2.
        QCOMPARE(update.execute(), 2);
        QCOMPARE(update.affectedRows(), 2);
        Statement select(att(), tr, QStringLiteral("SELECT A, B FROM %1 WHERE A < ? ORDER BY A").arg(table));
        // The same SELECT is reopened with a new limit. A < 2 yields rows 0 and 1, and A < 5
        // yields all five; row 0 keeps its original text because the update did not touch it.
        for (int limit : {2, 5}) {
            select.setParam(0, limit);
            select.open();
            QStringList seen;
            while (select.fetch())
                seen << select.value(QStringLiteral("b")).toString();
            QCOMPARE(seen.size(), limit);
            QCOMPARE(seen.first(), QStringLiteral("wiersz 0 ż"));
        }
        QCOMPARE(scalar(att(), tr, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE B = ?").arg(table),
                        {QStringLiteral("zmienione")})
                     .toInt(),
                 2);
        // When the query returns no row, scalar gives an invalid QVariant instead of throwing.
        QVERIFY(!scalar(att(), tr, QStringLiteral("SELECT A FROM %1 WHERE A < 0").arg(table)).isValid());
    }

    // The visibility check runs once with reader and writer on one attachment and once on two.
    void readCommittedSeesCommittedChanges_data()
    {
        QTest::addColumn<bool>("sameAttachment");
        QTest::newRow("same attachment") << true;
        QTest::newRow("two attachments") << false;
    }

    void readCommittedSeesCommittedChanges()
    {
        QFETCH(bool, sameAttachment);
        const QString table = newTable(QStringLiteral("A INTEGER"));
        // other stays null when both transactions share the main attachment, and writerAtt then
        // refers to att() instead.
        auto other = sameAttachment ? nullptr : db->attachAgain();
        Attachment& writerAtt = sameAttachment ? att() : *other;
        Transaction reader(att());
        Transaction writer(writerAtt);
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
        QCOMPARE(scalar(att(), reader, count).toInt(), 0);
        executeImmediate(writerAtt, writer, QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
        QCOMPARE(scalar(att(), reader, count).toInt(), 0); // not yet committed
        writer.commit();
        QVERIFY(reader.isActive());
        // The reader was started before the insert and is still active, yet it must see the
        // committed row; the test relies on this transaction default.
        QCOMPARE(scalar(att(), reader, count).toInt(), 1);
    }

    // Two attachments update the same row. The test expects the second update to fail at once with
    // a lock conflict; if that transaction waited, the test would block forever.
    void noWaitFailsAtOnceOnALockedRow()
    {
        const QString table = newTable(QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, B VARCHAR(10)"));
        {
            Transaction tr(att());
            executeImmediate(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(table));
            tr.commit();
        }
        // A separate attachment is used, so the conflict is between two connections rather than
        // inside one.
        auto other = db->attachAgain();
        Transaction first(att());
        Transaction second(*other);
        executeImmediate(att(), first, QStringLiteral("UPDATE %1 SET B = 'x' WHERE ID = 1").arg(table));
        try {
            executeImmediate(*other, second, QStringLiteral("UPDATE %1 SET B = 'y' WHERE ID = 1").arg(table));
            QFAIL("the second update did not fail");
        } catch (const Error& e) {
            QVERIFY2(e.lockConflict(), qPrintable(e.message()));
            // The expected SQL code is checked as well as lockConflict(), and a lock conflict must
            // not count as a lost connection.
            QCOMPARE(e.sqlCode(), -913);
            QVERIFY(!e.connectionLost());
        }
        QVERIFY(second.isActive()); // the failed statement does not end the transaction
        // Committing the first transaction releases its row lock before the test ends.
        first.commit();
    }

    void readOnlyTransactionRefusesWrites()
    {
        const QString table = newTable(QStringLiteral("A INTEGER"));
        // The readOnly option is given with a designated initializer. The test expects any write
        // in such a transaction to throw.
        Transaction tr(att(), {.readOnly = true});
        QVERIFY_THROWS_EXCEPTION(Error,
                                 executeImmediate(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table)));
    }

    // Rows 1 to 3 are inserted, then the transaction is committed with retaining. The observer
    // sees 3 rows, and the open cursor goes on to row 2. Next, 4 is inserted and rolled back with
    // retaining, and 5 is inserted and committed for good. That leaves rows 1, 2, 3 and 5, a count
    // of 4.
    void retainingKeepsTheTransactionUsable()
    {
        const QString table = newTable(QStringLiteral("A INTEGER"));
        Transaction tr(att());
        Transaction observer(att(), {.readOnly = true});
        const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
        for (int i = 1; i <= 3; ++i)
            executeImmediate(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table).arg(i));
        Statement cursor(att(), tr, QStringLiteral("SELECT A FROM %1 ORDER BY A").arg(table));
        cursor.open();
        QVERIFY(cursor.fetch());
        QCOMPARE(cursor.value(0).toInt(), 1);

        tr.commitRetaining();
        QVERIFY(tr.isActive());
        QCOMPARE(scalar(att(), observer, count).toInt(), 3);
        QVERIFY(cursor.fetch()); // the cursor survives
        QCOMPARE(cursor.value(0).toInt(), 2);

        executeImmediate(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (4)").arg(table));
        tr.rollbackRetaining();
        QVERIFY(tr.isActive());
        QCOMPARE(scalar(att(), tr, count).toInt(), 3);
        executeImmediate(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (5)").arg(table));
        tr.commit();
        QVERIFY(!tr.isActive());
        QCOMPARE(scalar(att(), observer, count).toInt(), 4);
        // A hard commit closes the cursor; it does not come back to life.
        QVERIFY_THROWS_EXCEPTION(Error, cursor.fetch());
    }

    // Leaving the block destroys tr without a commit, and the test expects its INSERT to be rolled
    // back.
    void destroyedTransactionRollsBack()
    {
        const QString table = newTable(QStringLiteral("A INTEGER"));
        {
            Transaction tr(att());
            executeImmediate(att(), tr, QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table));
        }
        Transaction check(att());
        QCOMPARE(scalar(att(), check, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
        // Running the query through scalar has already started check, so an explicit start must
        // throw.
        QVERIFY_THROWS_EXCEPTION(Error, check.start()); // started by the query already
        check.commit();
        // After the commit the transaction is no longer active, so committing it again throws.
        QVERIFY_THROWS_EXCEPTION(Error, check.commit());
    }

    // The sequence starts at 1. The lowercase name reaches the same sequence, and an increment of
    // 10 goes from 2 to 12. tr is used again after its commit, so nextValue must work on it. This
    // slot creates GEN_OSOBY without any guard, so it can run only once on a database.
    void generators()
    {
        Transaction tr(att());
        executeImmediate(att(), tr, QStringLiteral("CREATE SEQUENCE GEN_OSOBY"));
        tr.commit();
        QCOMPARE(nextValue(att(), tr, QStringLiteral("GEN_OSOBY")), 1);
        QCOMPARE(nextValue(att(), tr, QStringLiteral("gen_osoby")), 2);
        QCOMPARE(nextValue(att(), tr, QStringLiteral("GEN_OSOBY"), 10), 12);
        QCOMPARE(currentValue(att(), tr, QStringLiteral("GEN_OSOBY")), 12);
        // Rolling back must not undo the increments, so the current value stays at 12.
        tr.rollback(); // generators are outside transactions
        QCOMPARE(currentValue(att(), tr, QStringLiteral("GEN_OSOBY")), 12);
    }

    // The rows define a valid name: it is not empty, starts with a letter, and uses only ASCII
    // letters, digits, _ and $. Quotes, blanks, Polish letters and SQL text are refused.
    void generatorNamesAreChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "GEN_OSOBY" << true;
        QTest::newRow("dollar") << "GEN$X" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("digit first") << "1GEN" << false;
        QTest::newRow("injection") << "GEN_OSOBY, 1) FROM RDB$DATABASE; DROP TABLE X --" << false;
        QTest::newRow("quote") << "GEN\"X" << false;
        QTest::newRow("blank") << "GEN X" << false;
        QTest::newRow("polish") << "GEN_ŻÓŁW" << false;
    }

    void generatorNamesAreChecked()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isValidIdentifier(name), valid);
        // An invalid name is expected to make nextValue throw before it is placed into SQL text,
        // which is why the injection row matters.
        if (!valid) {
            Transaction tr(att());
            QVERIFY_THROWS_EXCEPTION(Error, nextValue(att(), tr, name));
        }
    }

    // Each row causes one failure and names the SQL code, the gds code and a piece of text that
    // must appear in the message. The unique row depends on the row with ID 1 that
    // errorsCarryMessageAndCodes inserts.
    void errorsCarryMessageAndCodes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("sqlCode");
        QTest::addColumn<qint64>("gds");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("syntax") << "SELEC 1 FROM RDB$DATABASE" << -104 << qint64(isc_dsql_error) << "Token unknown";
        QTest::newRow("unknown table") << "SELECT * FROM NIE_MA_TAKIEJ" << -204 << qint64(isc_dsql_error)
                                       << "NIE_MA_TAKIEJ";
        QTest::newRow("unique") << "INSERT INTO ERRS VALUES (1)" << -803 << qint64(isc_unique_key_violation) << "ERRS";
        QTest::newRow("polish exception")
            << "EXECUTE PROCEDURE ERRS_PROC" << -836 << qint64(isc_except) << QStringLiteral("Błąd: zażółć gęślą jaźń");
        QTest::newRow("division") << "SELECT 1 / 0 FROM RDB$DATABASE" << -802 << qint64(isc_arith_except)
                                  << "divide by zero";
    }

    void errorsCarryMessageAndCodes()
    {
        QFETCH(QString, sql);
        QFETCH(int, sqlCode);
        QFETCH(qint64, gds);
        QFETCH(QString, fragment);
        // The static flag makes the setup run once over all data rows, as in statementKinds.
        static bool made = false;
        if (!made) {
            Transaction tr(att());
            executeImmediate(att(), tr, QStringLiteral("CREATE TABLE ERRS (ID INTEGER NOT NULL PRIMARY KEY)"));
            executeImmediate(att(), tr, QStringLiteral("CREATE EXCEPTION ERRS_EX 'Błąd: zażółć gęślą jaźń'"));
            executeImmediate(att(), tr, QStringLiteral("CREATE PROCEDURE ERRS_PROC AS BEGIN EXCEPTION ERRS_EX; END"));
            // The DDL is committed before the INSERT that uses the new table. tr is then used
            // again, and the second commit keeps row 1 for the unique row.
            tr.commit();
            executeImmediate(att(), tr, QStringLiteral("INSERT INTO ERRS VALUES (1)"));
            tr.commit();
            made = true;
        }
        Transaction tr(att());
        try {
            Statement s(att(), tr, sql);
            // Some errors appear only when rows are produced, as with division by zero in a
            // SELECT, so selects are opened and fetched and other statements are executed.
            if (s.isSelect()) {
                s.open();
                s.fetch();
            } else {
                s.execute();
            }
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(fragment), qPrintable(e.message()));
            QCOMPARE(e.sqlCode(), sqlCode);
            QVERIFY2(e.hasGdsCode(gds), qPrintable(QString::number(e.gdsCode())));
            // What the user reads: the Polish text for failures met in normal work (the duplicate
            // key here), the server's own message for the rest.
            const QString user = userErrorText(e.gdsCodes());
            // what() returns the user text when userErrorText gives one, and otherwise the
            // server's message, encoded as UTF-8.
            QCOMPARE(QString::fromUtf8(e.what()), user.isEmpty() ? e.message() : user);
            // Among these rows, only the duplicate key has its own user text.
            QCOMPARE(user.isEmpty(), gds != qint64(isc_unique_key_violation));
            QVERIFY(!e.connectionLost());
        }
    }

    void connectionLostIsRecognised_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("gds");
        QTest::addColumn<bool>("lost");
        QTest::newRow("text") << "Error reading data from the connection.\nConnection LOST to database" << qint64(0)
                              << true;
        QTest::newRow("network") << "network error" << qint64(isc_network_error) << true;
        QTest::newRow("shutdown") << "database shutdown" << qint64(isc_shutdown) << true;
        QTest::newRow("attachment shutdown") << "connection shutdown" << qint64(isc_att_shutdown) << true;
        QTest::newRow("write") << "write failed" << qint64(isc_net_write_err) << true;
        QTest::newRow("conflict") << "update conflicts" << qint64(isc_update_conflict) << false;
        QTest::newRow("own error") << "Brak połączenia" << qint64(0) << false;
    }

    void connectionLostIsRecognised()
    {
        QFETCH(QString, message);
        QFETCH(qint64, gds);
        QFETCH(bool, lost);
        // The Error is built by hand, without a server, with SQL code 0 and either no gds code or
        // one. This tests connectionLost by itself: the first row is recognised from its message
        // text alone, the others from their code.
        const Error e(message, 0, gds ? QList<qint64>{gds} : QList<qint64>{});
        QCOMPARE(e.connectionLost(), lost);
    }

    // Attaching to a file that does not exist must throw an I/O error whose message names the
    // file.
    void attachingAMissingFileFails()
    {
        ConnectionParams p;
        p.database = db->folder() + QStringLiteral("/brak.fdb");
        try {
            Attachment::attach(p);
            QFAIL("attached to nothing");
        } catch (const Error& e) {
            QVERIFY2(e.hasGdsCode(isc_io_error), qPrintable(e.message()));
            QVERIFY(e.message().contains(QLatin1String("brak.fdb")));
        }
    }

    // A file name with Polish letters must be created, attached again after a detach, and removed
    // by dropDatabase. A quoted Polish alias must come back unchanged.
    void polishPathAndNames()
    {
        test::TempDatabase polish(QStringLiteral("Kartoteka zażółć.fdb"));
        QVERIFY2(polish.isValid(), qPrintable(polish.errorString()));
        QVERIFY(QFileInfo::exists(polish.path()));
        Transaction tr(polish.attachment());
        Statement s(polish.attachment(), tr, QStringLiteral("SELECT 1 AS \"Wiek ŚĆ\" FROM RDB$DATABASE"));
        QCOMPARE(s.column(0).alias, QStringLiteral("Wiek ŚĆ"));
        tr.commit();
        polish.attachment().detach();
        auto again = polish.attachAgain();
        QVERIFY(again->isConnected());
        again->dropDatabase();
        QVERIFY(!QFileInfo::exists(polish.path()));
    }

    // Only an existing local file counts as local. A host prefix, a host with port, a missing file
    // or a folder does not.
    void isLocalDatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("local");
        QTest::newRow("existing file") << db->path() << true;
        QTest::newRow("missing file") << db->folder() + "/nic.fdb" << false;
        QTest::newRow("server") << "127.0.0.1:" + db->path() << false;
        QTest::newRow("server with port") << "localhost/3050:/srv/x.fdb" << false;
        QTest::newRow("drive letter, missing") << "C:/KV_VALDRIN_2.GDB" << false;
        QTest::newRow("folder") << db->folder() << false;
    }

    void isLocalDatabase()
    {
        QFETCH(QString, name);
        QFETCH(bool, local);
        QCOMPARE(Attachment::isLocalDatabase(name), local);
    }

    // Detaching must end the open transaction: the statement and the transaction then throw
    // instead of touching the gone connection. The objects are then destroyed with the attachment
    // before its transaction, and this must not fail. Because the INSERT was never committed, the
    // table is empty.
    void detachEndsTransactionsAndLeavesObjectsSafe()
    {
        auto second = db->attachAgain();
        const QString table = newTable(QStringLiteral("A INTEGER"));
        auto tr = std::make_unique<Transaction>(*second);
        auto s = std::make_unique<Statement>(*second, *tr, QStringLiteral("INSERT INTO %1 VALUES (7)").arg(table));
        s->execute();
        second->detach();
        QVERIFY(!second->isConnected());
        QVERIFY(!tr->isActive());
        QVERIFY_THROWS_EXCEPTION(Error, s->execute());
        QVERIFY_THROWS_EXCEPTION(Error, tr->start());
        s.reset();
        second.reset(); // attachment gone before its transaction
        tr.reset();
        Transaction check(att());
        QCOMPARE(scalar(att(), check, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
    }
};

// The test runs without a GUI. The moc include is needed because TestDatabase is declared in this
// source file with Q_OBJECT.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
