/*
 * Checks the SQL text the register layer builds, comparing each builder's output with exact
 * expected strings. Values travel as parameters, and logText renders them inline as quoted
 * literals, so most expectations are written in that logged form. The update plan builds four
 * related statements from a list of columns: an update guarded by the old values, a count with the
 * same guard, a count by key alone, and an update by key alone. The main query builder gives its
 * own text and two variants that add a condition on Id, one for Ids above a parameter and one for
 * a single Id.
 */
#include "register/mainquery.h"
#include "register/sqlgen.h"

#include <QtTest>

using namespace valdrin::data;
using namespace valdrin::data::sql;

Q_DECLARE_METATYPE(QList<valdrin::data::sql::Column>)

namespace {

// A key column: the first flag is set and the old and new values are both the id. It is never
// assigned, so alone it gives no update.
Column key(qint64 id)
{
    return Column{QStringLiteral("Id"), ValueKind::Integer, true, false, false, id, id};
}

// The third flag marks the column as assigned. This puts it in SET and, for comparable kinds, puts
// its old value in WHERE.
Column changed(const char* name, ValueKind kind, const QVariant& oldValue, const QVariant& newValue)
{
    return Column{QString::fromUtf8(name), kind, false, false, true, oldValue, newValue};
}

// An unassigned column. noAssignedColumnNoUpdate shows that such columns alone yield no changes.
Column same(const char* name, ValueKind kind, const QVariant& value)
{
    return Column{QString::fromUtf8(name), kind, false, false, false, value, value};
}

} // namespace

class TestSqlGen : public QObject {
    Q_OBJECT
private slots:
    void literal_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // Every literal is quoted, numbers included. An empty text is NULL, a decimal comma
        // becomes a dot, apostrophes are doubled, and timestamps lose their milliseconds.
        QTest::newRow("null") << QVariant() << int(ValueKind::Integer) << "NULL";
        QTest::newRow("empty text") << QVariant(QString()) << int(ValueKind::Text) << "NULL";
        QTest::newRow("number quoted") << QVariant(12) << int(ValueKind::Integer) << "'12'";
        QTest::newRow("negative") << QVariant(-1) << int(ValueKind::Integer) << "'-1'";
        QTest::newRow("float dot") << QVariant(12.5) << int(ValueKind::Float) << "'12.5'";
        QTest::newRow("decimal text comma")
            << QVariant(QStringLiteral("1234,50")) << int(ValueKind::Decimal) << "'1234.50'";
        QTest::newRow("apostrophe") << QVariant(QStringLiteral("O'Brien")) << int(ValueKind::Text) << "'O''Brien'";
        QTest::newRow("polish") << QVariant(QStringLiteral("Łódź")) << int(ValueKind::Text) << "'Łódź'";
        QTest::newRow("date") << QVariant(QDate(2024, 3, 1)) << int(ValueKind::Date) << "'2024-03-01'";
        QTest::newRow("time") << QVariant(QTime(7, 5, 9)) << int(ValueKind::Time) << "'07:05:09'";
        QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2024, 3, 1), QTime(13, 4, 5, 678)))
                                   << int(ValueKind::Timestamp) << "'2024-03-01 13:04:05'";
        QTest::newRow("memo") << QVariant(QStringLiteral("a'b\nc")) << int(ValueKind::Memo) << "'a''b\nc'";
    }
    void literal()
    {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        QCOMPARE(sql::literal(value, ValueKind(kind)), expected);
    }

    void update_data()
    {
        QTest::addColumn<QList<Column>>("columns");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("countByKey");
        QTest::addColumn<QString>("retry");
        QTest::addColumn<int>("paramCount");

        // SET names are upper-cased while WHERE keeps the given names. Unassigned columns do not
        // appear, and the 3 parameters are the new value, the old value and the Id.
        QTest::newRow("one text column") << QList<Column>{key(7),
                                                          changed("Nazwisko", ValueKind::Text, QStringLiteral("Kowal"),
                                                                  QStringLiteral("O'Brien")),
                                                          same("Imiona", ValueKind::Text, QStringLiteral("Jan"))}
                                         << "UPDATE Osoby SET NAZWISKO='O''Brien' WHERE Nazwisko='Kowal' AND Id='7'"
                                         << "SELECT Count(*) FROM Osoby WHERE Nazwisko='Kowal' AND Id='7'"
                                         << "SELECT Count(*) FROM Osoby WHERE Id='7'"
                                         << "UPDATE Osoby SET NAZWISKO='O''Brien' WHERE Id='7'" << 3;
        QTest::newRow("memo compared by its old text")
            << QList<Column>{key(7),
                             changed("Adnotacje", ValueKind::Memo, QStringLiteral("stare"), QStringLiteral("nowe"))}
            << "UPDATE Osoby SET ADNOTACJE='nowe' WHERE Adnotacje='stare' AND Id='7'"
            << "SELECT Count(*) FROM Osoby WHERE Adnotacje='stare' AND Id='7'"
            << "SELECT Count(*) FROM Osoby WHERE Id='7'"
            << "UPDATE Osoby SET ADNOTACJE='nowe' WHERE Id='7'" << 3;
        // The blob's old value is not compared, so only the new value and the Id are parameters.
        QTest::newRow("binary blob left out")
            << QList<Column>{key(7), changed("Plik", ValueKind::Blob, QByteArray("ab"), QByteArray("cd"))}
            << "UPDATE Osoby SET PLIK='cd' WHERE Id='7'"
            << "SELECT Count(*) FROM Osoby WHERE Id='7'"
            << "SELECT Count(*) FROM Osoby WHERE Id='7'"
            << "UPDATE Osoby SET PLIK='cd' WHERE Id='7'" << 2;
        // IS NULL takes no parameter, and the two audit columns are set but not compared. This
        // gives 4 parameters: three SET values and the Id.
        QTest::newRow("null old value, audit columns not compared")
            << QList<Column>{key(3), changed("IndImie", ValueKind::Integer, QVariant(), 5),
                             changed("DataModyfikacji", ValueKind::Timestamp, QDateTime(QDate(2020, 1, 1), QTime(8, 0)),
                                     QDateTime(QDate(2024, 3, 1), QTime(9, 30))),
                             changed("KtoZmodyfikowal", ValueKind::Integer, 0, 2)}
            << "UPDATE Osoby SET INDIMIE='5', DATAMODYFIKACJI='2024-03-01 09:30:00', KTOZMODYFIKOWAL='2' "
               "WHERE IndImie IS NULL AND Id='3'"
            << "SELECT Count(*) FROM Osoby WHERE IndImie IS NULL AND Id='3'"
            << "SELECT Count(*) FROM Osoby WHERE Id='3'"
            << "UPDATE Osoby SET INDIMIE='5', DATAMODYFIKACJI='2024-03-01 09:30:00', KTOZMODYFIKOWAL='2' WHERE Id='3'"
            << 4;
        // The NULL assignment still counts as a parameter. The total is 3 SET values, 3 old values
        // and the Id, so 7.
        QTest::newRow("cleared text becomes NULL, dates and numbers")
            << QList<Column>{key(9), changed("Pesel", ValueKind::Text, QStringLiteral("123"), QString()),
                             changed("DowodData", ValueKind::Date, QDate(2001, 2, 3), QDate(2011, 2, 3)),
                             changed("NrKsiegiGl", ValueKind::Integer, 12, 13)}
            << "UPDATE Osoby SET PESEL=NULL, DOWODDATA='2011-02-03', NRKSIEGIGL='13' "
               "WHERE Pesel='123' AND DowodData='2001-02-03' AND NrKsiegiGl='12' AND Id='9'"
            << "SELECT Count(*) FROM Osoby WHERE Pesel='123' AND DowodData='2001-02-03' AND NrKsiegiGl='12' AND Id='9'"
            << "SELECT Count(*) FROM Osoby WHERE Id='9'"
            << "UPDATE Osoby SET PESEL=NULL, DOWODDATA='2011-02-03', NRKSIEGIGL='13' WHERE Id='9'" << 7;
        // The empty old text is inlined as '' instead of bound, leaving only the new value and the
        // Id as parameters.
        QTest::newRow("empty old text matches NULL or empty")
            << QList<Column>{key(1), changed("Email", ValueKind::Text, QString(""), QStringLiteral("a@b.pl"))}
            << "UPDATE Osoby SET EMAIL='a@b.pl' WHERE (Email IS NULL OR Email = '') AND Id='1'"
            << "SELECT Count(*) FROM Osoby WHERE (Email IS NULL OR Email = '') AND Id='1'"
            << "SELECT Count(*) FROM Osoby WHERE Id='1'"
            << "UPDATE Osoby SET EMAIL='a@b.pl' WHERE Id='1'" << 2;
    }
    void update()
    {
        QFETCH(QList<Column>, columns);
        const UpdatePlan plan = buildUpdate(QStringLiteral("Osoby"), columns);
        // Every row above assigns at least one column.
        QVERIFY(plan.hasChanges());
        QTEST(plan.update.logText(), "update");
        QTEST(plan.count.logText(), "count");
        QTEST(plan.countByKey.logText(), "countByKey");
        // The retry drops every old-value condition and keeps the key alone.
        QTEST(plan.updateByKey.logText(), "retry");
        QTEST(int(plan.update.params.size()), "paramCount");
        // Every placeholder must have exactly one bound value.
        QCOMPARE(plan.update.sql.count(QLatin1Char('?')), plan.update.params.size());
        // Values must not be spliced into the SQL. The one quote allowed is the inlined
        // empty-string comparison.
        QVERIFY(!plan.update.sql.contains(QLatin1Char('\'')) || plan.update.sql.contains(QLatin1String("= ''")));
    }

    void noAssignedColumnNoUpdate()
    {
        QVERIFY(!buildUpdate(QStringLiteral("Osoby"), {key(1), same("Nazwisko", ValueKind::Text, QStringLiteral("x"))})
                     .hasChanges());
    }

    void insertAndDelete()
    {
        // Unassigned columns still go into an insert. The delete uses the key alone, so it binds
        // one parameter.
        const QList<Column> cols{key(5), same("Nazwa", ValueKind::Text, QStringLiteral("D'Arc")),
                                 same("Uwagi", ValueKind::Memo, QVariant()),
                                 same("Data", ValueKind::Date, QDate(2024, 3, 1))};
        const Statement ins = buildInsert(QStringLiteral("Kraje"), cols);
        QCOMPARE(ins.sql, QStringLiteral("INSERT INTO Kraje (Id, Nazwa, Uwagi, Data) VALUES (?, ?, ?, ?)"));
        QCOMPARE(
            ins.logText(),
            QStringLiteral("INSERT INTO Kraje (Id, Nazwa, Uwagi, Data) VALUES ('5', 'D''Arc', NULL, '2024-03-01')"));
        const Statement del = buildDelete(QStringLiteral("Kraje"), cols);
        QCOMPARE(del.logText(), QStringLiteral("DELETE FROM Kraje WHERE Id='5'"));
        QCOMPARE(del.params.size(), 1);
    }

    void secretMaskedInLogNotInDump()
    {
        Column pass = changed("Haslo", ValueKind::Text, QStringLiteral("stare"), QStringLiteral("nowe"));
        pass.secret = true;
        // The log masks the value on both sides, while the bound parameter and the dump line carry
        // the real text.
        const UpdatePlan plan = buildUpdate(QStringLiteral("Uzytkownicy"), {key(2), pass});
        QCOMPARE(plan.update.logText(),
                 QStringLiteral("UPDATE Uzytkownicy SET HASLO='*****' WHERE Haslo='*****' AND Id='2'"));
        QCOMPARE(plan.update.params.at(0).value.toString(), QStringLiteral("nowe"));
        QCOMPARE(dumpInsertLine(QStringLiteral("Uzytkownicy"), {key(2), pass}),
                 QStringLiteral("INSERT INTO Uzytkownicy (Id, Haslo) VALUES ('2', 'nowe');"));
    }

    void generator()
    {
        // The generator name is GEN_ with the table name upper-cased, and it steps by one.
        QCOMPARE(generatorQuery(QStringLiteral("DomyZakonne")),
                 QStringLiteral("SELECT GEN_ID(GEN_DOMYZAKONNE, 1) AS ID FROM RDB$DATABASE"));
    }

    void addIdCondition_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // An existing WHERE and everything after it is replaced. Otherwise the condition goes
        // before ORDER BY, or it is appended with a trailing space.
        QTest::newRow("where replaced") << "SELECT * FROM Osoby where Id = :Ind ORDER BY Id"
                                        << "SELECT * FROM Osoby WHERE Id=42";
        QTest::newRow("before order") << "SELECT * FROM Kraje ORDER BY Id"
                                      << "SELECT * FROM Kraje WHERE Id=42 ORDER BY Id";
        QTest::newRow("appended") << "SELECT * FROM Kraje"
                                  << "SELECT * FROM Kraje WHERE Id=42 ";
    }
    void addIdCondition()
    {
        QFETCH(QString, text);
        QTEST(sql::addIdCondition(text, 42), "expected");
    }

    void tableOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The table is the word after FROM, whatever the case and across line breaks. The result
        // is empty when there is no FROM.
        QTest::newRow("plain") << "SELECT * FROM Osoby WHERE Id = :Ind"
                               << "Osoby";
        QTest::newRow("line break") << "SELECT *\r\nFROM Adresowanie\r\nWHERE Tabela = :Tabela"
                                    << "Adresowanie";
        QTest::newRow("lower case") << "select * from PARAMETRY where IndRaport = :Ind"
                                    << "PARAMETRY";
        QTest::newRow("none") << "EXECUTE PROCEDURE X"
                              << "";
    }
    void tableOfText()
    {
        QFETCH(QString, text);
        QTEST(sql::tableOfText(text), "expected");
    }

    void positional()
    {
        // The quoted ':Not' is left alone. A name used twice is listed twice, in order, one for
        // each placeholder.
        const PositionalSql p =
            toPositional(QStringLiteral("SELECT ':Not' AS A FROM T WHERE X <= :Dzis AND (Y >= :Dzis) AND Id = :Ind"));
        QCOMPARE(p.sql, QStringLiteral("SELECT ':Not' AS A FROM T WHERE X <= ? AND (Y >= ?) AND Id = ?"));
        QCOMPARE(p.names, (QStringList{"Dzis", "Dzis", "Ind"}));
    }

    void mainQuery_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("forced");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("newRows");
        QTest::addColumn<QString>("oneRow");
        // Lines are joined by carriage returns. The Id condition takes one parameter.
        QTest::newRow("bare") << ""
                              << ""
                              << ""
                              << "SELECT T.Id, T.Nazwa\rFROM Kraje T"
                              << "SELECT T.Id, T.Nazwa\rFROM Kraje T\rWHERE (T.Id > ?)"
                              << "SELECT T.Id, T.Nazwa\rFROM Kraje T\rWHERE (T.Id = ?)";
        // An existing filter is put in parentheses before the Id condition is ANDed to it. The
        // ORDER BY inside the string literal is not taken for a clause, and the real ORDER BY is
        // kept.
        QTest::newRow("filter with OR and order")
            << "T.Nazwa = 'A' OR T.Nazwa LIKE 'ORDER BY%'"
            << ""
            << "T.Nazwa"
            << "SELECT T.Id, T.Nazwa\rFROM Kraje T\rWHERE T.Nazwa = 'A' OR T.Nazwa LIKE 'ORDER BY%'\rORDER BY T.Nazwa"
            << "SELECT T.Id, T.Nazwa\rFROM Kraje T\rWHERE (T.Nazwa = 'A' OR T.Nazwa LIKE 'ORDER BY%') AND (T.Id > ?)"
               "\rORDER BY T.Nazwa"
            << "SELECT T.Id, T.Nazwa\rFROM Kraje T\rWHERE (T.Nazwa = 'A' OR T.Nazwa LIKE 'ORDER BY%') AND (T.Id = ?)"
               "\rORDER BY T.Nazwa";
        // A forced condition replaces the user filter entirely, also in both Id variants.
        QTest::newRow("forced where wins") << "T.Id > 5"
                                           << "T.Id = 1"
                                           << ""
                                           << "SELECT T.Id, T.Nazwa\rFROM Kraje T\rWHERE T.Id = 1"
                                           << "SELECT T.Id, T.Nazwa\rFROM Kraje T\rWHERE (T.Id = 1) AND (T.Id > ?)"
                                           << "SELECT T.Id, T.Nazwa\rFROM Kraje T\rWHERE (T.Id = 1) AND (T.Id = ?)";
    }
    void mainQuery()
    {
        QFETCH(QString, where);
        QFETCH(QString, forced);
        QFETCH(QString, order);
        MainQuery q{QStringLiteral("T.Id, T.Nazwa"), QStringLiteral("Kraje T"), where, order, forced};
        QVERIFY(q.isValid());
        QTEST(q.text(), "text");
        QTEST(q.newRowsText(), "newRows");
        QTEST(q.oneRowText(), "oneRow");
        // Without a select list the query is not valid.
        const MainQuery noSelect{QString(), QStringLiteral("Kraje T"), {}, {}, {}};
        QVERIFY(!noSelect.isValid());
    }
};

QTEST_GUILESS_MAIN(TestSqlGen)
#include "tst_sqlgen.moc"
