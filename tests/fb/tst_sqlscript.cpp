// Statement files and table scripts: reading a file into statements, writing a table as a script
// and running it back, on a real embedded database.
#include "fb/attachment.h"
#include "fb/error.h"
#include "fb/sqlscript.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/codec1250.h"
#include "support/tempdb.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::fb;

namespace {

// Carries semicolons, CR LF, a lone CR, a line starting with "#", a line holding only ";", a "--"
// line and apostrophes, each of which the script reader treats specially outside quotes. As the
// body of row 1 it must come back from an exported script as one unchanged value.
const QString Memo =
    QStringLiteral("Pierwsza linia; z średnikiem;\r\n# nie komentarz 'cudzysłów'\n;\n-- też nie\rkoniec");

} // namespace

// Tests the statement reader, table-name detection, table export, script running with blocks,
// cancellation and file encoding. Each helper below opens, uses and commits its own transaction,
// so every step is committed before the next one reads.
class TestSqlScript : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDatabase> db;

    Attachment& att() { return db->attachment(); }
    // Commits at once, so the next helper call, in a new transaction, sees the change.
    void exec(const QString& sql, const QVariantList& params = {})
    {
        Transaction tr(att());
        tr.start();
        Statement st(att(), tr, sql);
        st.setParams(params);
        st.execute();
        tr.commit();
    }
    // Ordered by the first column so that comparisons do not depend on storage order; the table
    // name goes into the SQL text as given.
    QList<QVariantList> rows(const QString& table)
    {
        Transaction tr(att());
        tr.start();
        Statement st(att(), tr, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        st.open();
        QList<QVariantList> out;
        while (st.fetch())
            out << st.values();
        tr.commit();
        return out;
    }
    // The member shadows fb::scalar, so the library call needs its namespace.
    QVariant scalar(const QString& sql)
    {
        Transaction tr(att());
        tr.start();
        const QVariant v = fb::scalar(att(), tr, sql);
        tr.commit();
        return v;
    }
    // The script is written into memory and read back as UTF-8.
    QString script(const QString& table)
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        SqlScript::writeTable(att(), table, out);
        return QString::fromUtf8(out.data());
    }
    // errors is run's return value; events holds every report in order.
    struct Run {
        int errors = 0;
        QList<ScriptEvent> events;
    };
    Run runText(const QString& text)
    {
        Run r;
        ScriptRunner runner(att());
        // The runner and the lambda's reference to r live only within this call.
        runner.report = [&r](const ScriptEvent& e) { r.events << e; };
        r.errors = runner.run(SqlScript::read(text));
        return r;
    }

private slots:
    // Notatki has one column of each kind the table writer must render; GEN_NOTATKI is the
    // generator its script sets; Dziennik takes statements outside blocks; PISZ updates Notatki
    // while returning rows, for queriesCannotWrite.
    void initTestCase()
    {
        db = std::make_unique<test::TempDatabase>();
        QVERIFY2(db->isValid(), qPrintable(db->errorString()));
        Transaction tr(att());
        tr.start();
        executeImmediate(
            att(), tr,
            QStringLiteral("CREATE TABLE Notatki (Id INTEGER NOT NULL PRIMARY KEY, Tytul VARCHAR(60), "
                           "Kod CHAR(4), Tresc BLOB SUB_TYPE TEXT, Dane BLOB SUB_TYPE 0, Dzien DATE, "
                           "Godzina TIME, Zmiana TIMESTAMP, Kwota NUMERIC(15,2), Miara DOUBLE PRECISION)"));
        executeImmediate(att(), tr, QStringLiteral("CREATE SEQUENCE GEN_NOTATKI"));
        executeImmediate(att(), tr, QStringLiteral("CREATE TABLE Dziennik (Id INTEGER, Opis VARCHAR(40))"));
        executeImmediate(att(), tr,
                         QStringLiteral("CREATE PROCEDURE PISZ RETURNS (X INTEGER) AS BEGIN "
                                        "UPDATE Notatki SET Tytul = 'Zmiana'; X = 1; SUSPEND; END"));
        tr.commit();
    }

    void cleanupTestCase() { db.reset(); }

    // Runs before every slot: both tables are emptied, then rows 1, 7 and 3 are inserted, row 1
    // with every column, row 7 with an empty title and row 3 with only its Id.
    void init()
    {
        exec(QStringLiteral("DELETE FROM Notatki"));
        exec(QStringLiteral("DELETE FROM Dziennik"));
        exec(QStringLiteral("INSERT INTO Notatki VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {1, QStringLiteral("Zażółć gęślą jaźń, ks. O'Brien"), QStringLiteral("ab"), Memo,
              QByteArray("\x00\x01\xFF'\n", 5), QDate(1999, 12, 31), QTime(7, 5, 9, 120),
              QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 250)), 1234.5, 0.1});
        exec(QStringLiteral("INSERT INTO Notatki (Id, Tytul) VALUES (7, '')"));
        exec(QStringLiteral("INSERT INTO Notatki (Id) VALUES (3)"));
    }

    void reader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("statements");
        // statements lists the expected texts in order; blocks gives the block name of each one,
        // empty outside a block.
        QTest::addColumn<QStringList>("blocks");

        // A final statement without a semicolon still counts, and line ends between statements are
        // not kept in the texts.
        QTest::newRow("three and a trailing one")
            << "SELECT 1 FROM RDB$DATABASE;\nUPDATE A SET B = 1\n  WHERE C = 2;\r\nDELETE FROM A;\nSELECT 2 FROM X"
            << QStringList{"SELECT 1 FROM RDB$DATABASE;", "UPDATE A SET B = 1\n  WHERE C = 2;", "DELETE FROM A;",
                           "SELECT 2 FROM X"}
            << QStringList{"", "", "", ""};
        // Lines starting with "#" are dropped even when they hold an apostrophe or a semicolon,
        // while a blank line inside a statement stays.
        QTest::newRow("comment lines, an apostrophe in one") << "# don't run this\n# neither;\nSELECT 1\n\nFROM X;\n#\n"
                                                             << QStringList{"SELECT 1\n\nFROM X;"} << QStringList{""};
        // Inside single or double quotes, semicolons, "#" lines and line breaks belong to the text
        // and '' stays one escaped quote; after "--" a semicolon does not end the statement.
        QTest::newRow("quotes keep line breaks, semicolons and hashes")
            << "INSERT INTO A VALUES ('x;\n# y\r\nz'';\n', \"Q;\n\");\nSELECT 1 -- c;\nFROM X;"
            << QStringList{"INSERT INTO A VALUES ('x;\n# y\r\nz'';\n', \"Q;\n\");", "SELECT 1 -- c;\nFROM X;"}
            << QStringList{"", ""};
        // The comment line is kept at the head of the next statement with its CR LF turned into
        // LF, while the CR LF inside the literal stays as it is.
        QTest::newRow("polish text, windows line ends")
            << "SELECT 'Zażółć' FROM X;\r\n\r\n-- gęślą\r\nSELECT 'jaźń\r\n;' FROM X;\r\n"
            << QStringList{"SELECT 'Zażółć' FROM X;", "-- gęślą\nSELECT 'jaźń\r\n;' FROM X;"} << QStringList{"", ""};
        QTest::newRow("block comment across lines")
            << "/* a;\n# b */ SELECT 1 FROM X;" << QStringList{"/* a;\n# b */ SELECT 1 FROM X;"} << QStringList{""};
        // Statements between "# BEGIN T" and "# END T" belong to block T, and so does the DELETE
        // FROM T just above the marker; the DELETE of another table stays outside.
        QTest::newRow("table block takes its DELETE")
            << "DELETE FROM Inna;\nDELETE FROM T;\n# BEGIN T\nINSERT INTO T VALUES ('1');\n# END T\nSELECT 1 FROM T;"
            << QStringList{"DELETE FROM Inna;", "DELETE FROM T;", "INSERT INTO T VALUES ('1');", "SELECT 1 FROM T;"}
            << QStringList{"", "T", "T", ""};
    }

    void reader()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, statements);
        QFETCH(QStringList, blocks);
        const QList<ScriptStatement> read = SqlScript::read(text);
        QStringList texts;
        QStringList names;
        for (const ScriptStatement& s : read) {
            texts << s.text;
            names << s.block;
        }
        QCOMPARE(texts, statements);
        QCOMPARE(names, blocks);
        // From a file in pieces that cut lines, quotes, "\r\n", "--" and letters anywhere.
        for (const qint64 piece : {1, 2, 3, 7}) {
            QBuffer file;
            file.setData(text.toUtf8());
            QVERIFY(file.open(QIODevice::ReadOnly));
            texts.clear();
            for (const ScriptStatement& s : SqlScript::readFile(file, piece))
                texts << s.text;
            QCOMPARE(texts, statements);
        }
    }

    void exportedTable_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("table");
        // Only a bare "SELECT * FROM name", in any case, spacing and with a trailing semicolon,
        // yields a name; a condition, a column list, a second statement or a quote yield none.
        QTest::newRow("plain") << "SELECT * FROM Osoby"
                               << "Osoby";
        QTest::newRow("lower case, semicolon") << "  select * from osoby ; "
                                               << "osoby";
        QTest::newRow("condition") << "SELECT * FROM Osoby WHERE Id = 1"
                                   << "";
        QTest::newRow("columns") << "SELECT Id FROM Osoby"
                                 << "";
        QTest::newRow("second statement") << "SELECT * FROM Osoby;DROP TABLE Osoby"
                                          << "";
        QTest::newRow("quote") << "SELECT * FROM Osoby'"
                               << "";
        // 51 letters, one more than the fifty a name may have.
        QTest::newRow("longer than fifty") << "SELECT * FROM " + QString(51, QLatin1Char('A')) << "";
    }

    void exportedTable()
    {
        QFETCH(QString, statement);
        QFETCH(QString, table);
        QCOMPARE(SqlScript::exportedTable(statement), table);
    }

    void tableScriptRunsBackToTheSameRows()
    {
        const QList<QVariantList> before = rows(QStringLiteral("Notatki"));
        const QString text = script(QStringLiteral("Notatki"));
        // Column names come out in upper case, and every value is written as a quoted literal,
        // numbers included.
        QVERIFY(
            text.startsWith(QStringLiteral("DELETE FROM Notatki;\n# BEGIN Notatki\nINSERT INTO Notatki (ID, TYTUL, "
                                           "KOD, TRESC, DANE, DZIEN, GODZINA, ZMIANA, KWOTA, MIARA) VALUES ('1', ")));
        // Dates, times and timestamps keep their milliseconds, and the NUMERIC value has two
        // decimals.
        QVERIFY(text.contains(QStringLiteral("'1999-12-31', '07:05:09.120', '2024-02-29 23:59:58.250', '1234.50'")));
        QVERIFY(text.contains(QStringLiteral("VALUES ('3', NULL, NULL")));
        // 7 is the largest Id among rows 1, 3 and 7, and the generator name is built from the
        // table name.
        QVERIFY(text.endsWith(QStringLiteral("SET GENERATOR GEN_Notatki TO 7;\n# END Notatki\n")));

        // Changed values and an extra row 99 must all be undone by running the script.
        exec(QStringLiteral("UPDATE Notatki SET Tytul = 'inny', Tresc = NULL"));
        exec(QStringLiteral("INSERT INTO Notatki (Id) VALUES (99)"));
        const Run run = runText(text);
        QCOMPARE(run.errors, 0);
        // One event for each of the five statements, numbered from 1.
        QCOMPARE(run.events.size(), 5); // DELETE, three INSERTs, the generator
        QCOMPARE(run.events.first().number, 1);
        QCOMPARE(run.events.last().number, 5);
        QCOMPARE(rows(QStringLiteral("Notatki")), before);
        QCOMPARE(scalar(QStringLiteral("SELECT GEN_ID(GEN_NOTATKI, 0) FROM RDB$DATABASE")).toInt(), 7);
    }

    void failingInsertLeavesTheTableAsItWas()
    {
        QString text = script(QStringLiteral("Notatki"));
        // A row the table cannot take, after the DELETE and the good rows; then a statement
        // after the block, which still runs.
        text.replace(QStringLiteral("# END Notatki\n"),
                     QStringLiteral("INSERT INTO Notatki (Id, Kwota) VALUES ('4', 'nie liczba');\n# END Notatki\n"
                                    "INSERT INTO Dziennik VALUES (1, 'po bloku');\n"));
        // The generator restarts at 2, away from the script's 7, so any change to it would show.
        exec(QStringLiteral("UPDATE Notatki SET Tytul = 'bieżący' WHERE Id = 1"));
        exec(QStringLiteral("ALTER SEQUENCE GEN_NOTATKI RESTART WITH 2"));
        const int generator = scalar(QStringLiteral("SELECT GEN_ID(GEN_NOTATKI, 0) FROM RDB$DATABASE")).toInt();
        const QList<QVariantList> before = rows(QStringLiteral("Notatki"));
        const Run run = runText(text);
        QCOMPARE(run.errors, 1);
        QCOMPARE(rows(QStringLiteral("Notatki")), before);
        QCOMPARE(scalar(QStringLiteral("SELECT Opis FROM Dziennik")).toString(), QStringLiteral("po bloku"));
        QCOMPARE(run.events.size(), 3);
        QCOMPARE(run.events.at(0).kind, ScriptEvent::Failed);
        QCOMPARE(run.events.at(0).number, 6);
        QVERIFY(run.events.at(0).serverError);
        // A failure from the server carries its nonzero SQL code.
        QVERIFY(run.events.at(0).sqlCode != 0);
        QCOMPARE(run.events.at(1).kind, ScriptEvent::BlockRolledBack);
        QCOMPARE(run.events.at(1).block, QStringLiteral("Notatki"));
        QCOMPARE(run.events.at(1).first, 1);
        QCOMPARE(run.events.at(1).last, 6);
        QCOMPARE(run.events.at(2).kind, ScriptEvent::Done);
        QCOMPARE(run.events.at(2).number, 7);
        // The generator, which no rollback restores, is set only when the rest of the block went in.
        QCOMPARE(scalar(QStringLiteral("SELECT GEN_ID(GEN_NOTATKI, 0) FROM RDB$DATABASE")).toInt(), generator);
    }

    void statementsRunNumberedPastErrors()
    {
        // The missing table fails statement 2; the statements around it still run, so Dziennik
        // ends with two rows.
        const Run run = runText(QStringLiteral("INSERT INTO Dziennik VALUES (1, 'a');\n"
                                               "INSERT INTO Brak VALUES (2);\n"
                                               "SELECT * FROM Dziennik;\n"
                                               "INSERT INTO Dziennik VALUES (3, 'c')"));
        QCOMPARE(run.errors, 1);
        QCOMPARE(run.events.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(run.events.at(i).number, i + 1);
        QCOMPARE(run.events.at(1).kind, ScriptEvent::Failed);
        // A SELECT reports the number of rows it returned, here the one row inserted by statement
        // 1.
        QCOMPARE(run.events.at(2).rows, 1);
        QCOMPARE(run.events.at(3).kind, ScriptEvent::Done);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Dziennik")).toInt(), 2);
    }

    void blockInsertsOfEveryForm()
    {
        // Block inserts with an expression, a function call, a negative number, a quoted number,
        // lower-case keywords with a space before ";", 5.0 for an integer, and a literal holding
        // '' with a comma and parentheses.
        const Run run = runText(QStringLiteral("DELETE FROM Dziennik;\n# BEGIN Dziennik\n"
                                               "INSERT INTO Dziennik VALUES (1, 'a' || 'b');\n"
                                               "INSERT INTO Dziennik (Id, Opis) VALUES (2, UPPER('x'));\n"
                                               "INSERT INTO Dziennik (Id, Opis) VALUES (-3, '');\n"
                                               "insert into Dziennik (Id, Opis) values ('4', NULL) ;\n"
                                               "INSERT INTO Dziennik (Id, Opis) VALUES (5.0, 'O''Brien, (x)');\n"
                                               "# END Dziennik"));
        QCOMPARE(run.errors, 0);
        Transaction tr(att());
        Statement st(att(), tr, QStringLiteral("SELECT Id, Opis FROM Dziennik ORDER BY Id"));
        st.open();
        QList<QVariantList> got;
        while (st.fetch())
            got << st.values();
        // Sorted by Id, so -3 comes first; the empty text and the NULL stay distinct.
        const QList<QVariantList> expected = {{-3, QString(QLatin1String(""))},
                                              {1, QStringLiteral("ab")},
                                              {2, QStringLiteral("X")},
                                              {4, QVariant()},
                                              {5, QStringLiteral("O'Brien, (x)")}};
        QCOMPARE(got, expected);
    }

    void longMemoRunsBack()
    {
        // Longer than any text literal may be: the block's rows go in as bound values.
        QString memo;
        // Lines of about 35 characters are added until the memo passes 70000 characters.
        for (int i = 0; memo.size() < 70000; ++i)
            memo += QStringLiteral("Wiersz %1: zażółć; 'gęślą' jaźń\n").arg(i);
        // The memo goes in as a bound parameter, as no single literal may hold it.
        exec(QStringLiteral("UPDATE Notatki SET Tresc = ? WHERE Id = 7"), {memo});
        const QList<QVariantList> before = rows(QStringLiteral("Notatki"));
        const QString text = script(QStringLiteral("Notatki"));
        exec(QStringLiteral("UPDATE Notatki SET Tresc = NULL"));
        QCOMPARE(runText(text).errors, 0);
        QCOMPARE(rows(QStringLiteral("Notatki")), before);
    }

    void cancelRollsBackTheOpenBlock()
    {
        const QList<QVariantList> before = rows(QStringLiteral("Notatki"));
        QString text =
            script(QStringLiteral("Notatki")) + QStringLiteral("INSERT INTO Dziennik VALUES (1, 'za późno');\n");
        ScriptRunner runner(att());
        QList<ScriptEvent> events;
        runner.report = [&events](const ScriptEvent& e) { events << e; };
        runner.progress = [](int done, int) { return done < 3; }; // the user stops at the fourth statement
        // A cancel is not an error: run returns 0 and cancelled() is true. The block's DELETE and
        // inserts are undone, the statement after the block never runs, and the only event is the
        // block's rollback.
        QCOMPARE(runner.run(SqlScript::read(text)), 0);
        QVERIFY(runner.cancelled());
        QCOMPARE(rows(QStringLiteral("Notatki")), before);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Dziennik")).toInt(), 0);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().kind, ScriptEvent::BlockRolledBack);
    }

    void queriesCannotWrite_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("select") << "SELECT X FROM PISZ";
        // A leading comment and lower-case keywords must not hide that the statement is a query.
        QTest::newRow("comment first") << "/* odczyt */ select x from pisz;";
        QTest::newRow("with") << "WITH A AS (SELECT X FROM PISZ) SELECT * FROM A";
    }

    void queriesCannotWrite()
    {
        QFETCH(QString, statement);
        ScriptRunner runner(att());
        // Each query reads from PISZ, which updates Notatki; the run must fail on the server side
        // and leave no title changed.
        const ScriptEvent ev = runner.runOne(statement);
        QCOMPARE(ev.kind, ScriptEvent::Failed);
        QVERIFY(ev.serverError);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Notatki WHERE Tytul = 'Zmiana'")).toInt(), 0);
    }

    void filesAreOwnerOnlyAndReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Notatki.sql"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A file already exists with group and other read permissions, so the write must also
        // narrow existing permissions.
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        old.close();
        // 3 matches the three rows inserted by init.
        QCOMPARE(SqlScript::writeTableFile(att(), QStringLiteral("Notatki"), path), 3);
        // Only owner read and write remain; ReadUser and WriteUser are the owner's own bits as Qt
        // reports them for the current user.
        QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QFile in(path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // In the file the name's apostrophe is doubled inside the quoted literal.
        QVERIFY(SqlScript::decode(in.readAll()).contains(QStringLiteral("'Zażółć gęślą jaźń, ks. O''Brien'")));
        // Files of Windows desktops come in their code page.
        QCOMPARE(SqlScript::decode(toWin1250(QStringLiteral("SELECT 'Łódź';"))), QStringLiteral("SELECT 'Łódź';"));
        QBuffer old1250;
        old1250.setData(toWin1250(QStringLiteral("SELECT 'Zażółć';\nSELECT 'gęślą jaźń'")));
        QVERIFY(old1250.open(QIODevice::ReadOnly));
        // Bytes in the Windows code page, read in 4-byte pieces, still give two statements, the
        // last one without a semicolon.
        const QList<ScriptStatement> read = SqlScript::readFile(old1250, 4);
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(1).text, QStringLiteral("SELECT 'gęślą jaźń'"));
    }
};

QTEST_GUILESS_MAIN(TestSqlScript)
#include "tst_sqlscript.moc"
