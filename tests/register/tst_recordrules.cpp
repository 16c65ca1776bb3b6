/*
 * Tests the record-rule functions as pure string and number mappings, needing no database. idn
 * joins a two-digit type code chosen from the table name, matched case-insensitively and 00 for
 * other tables, with the id padded to six digits. parseIdn reverses only well-formed
 * eight-character texts and returns type 0 and id 0 for anything else. storeDwellingNumber pads
 * house and flat parts into a sortable stored form, and showDwellingNumber turns that back into
 * "house/flat".
 */
#include "register/recordrules.h"

#include <QtTest>

using namespace valdrin::data;

class TestRecordRules : public QObject {
    Q_OBJECT
private slots:
    void idn_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("expected");
        // Osoby maps to 01 and 123 pads to 000123, giving 01000123.
        QTest::newRow("person") << "Osoby" << qint64(123) << "01000123";
        QTest::newRow("house") << "DomyZakonne" << qint64(5) << "02000005";
        QTest::newRow("community") << "Wspolnoty" << qint64(999999) << "03999999";
        QTest::newRow("family") << "RODZINY" << qint64(1) << "04000001";
        QTest::newRow("other") << "Kraje" << qint64(7) << "00000007";
        // An id over six digits is not cut, so the result grows to nine characters.
        QTest::newRow("seven digits kept") << "Osoby" << qint64(1234567) << "011234567";
    }
    void idn()
    {
        QFETCH(QString, table);
        QFETCH(qint64, id);
        QTEST(valdrin::data::idn(table, id), "expected");
    }

    void parseIdn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("id");
        QTest::newRow("person") << "01000123" << 1 << qint64(123);
        QTest::newRow("family") << "04999999" << 4 << qint64(999999);
        // The nine-character form idn can produce is still rejected here.
        QTest::newRow("nine characters") << "011234567" << 0 << qint64(0);
        QTest::newRow("second digit zero") << "00000123" << 0 << qint64(0);
        QTest::newRow("first digit not zero") << "11000123" << 0 << qint64(0);
        // A zero id is rejected like a malformed text.
        QTest::newRow("id all zero") << "01000000" << 0 << qint64(0);
        QTest::newRow("letter") << "0100012a" << 0 << qint64(0);
        QTest::newRow("blank") << "01 00123" << 0 << qint64(0);
        QTest::newRow("short") << "0100012" << 0 << qint64(0);
    }
    void parseIdn()
    {
        QFETCH(QString, text);
        const ParsedIdn p = valdrin::data::parseIdn(text);
        QTEST(p.type, "type");
        QTEST(p.id, "id");
    }

    void moduleOfRecordType()
    {
        QCOMPARE(valdrin::data::moduleOfRecordType(1).module, 13);
        QCOMPARE(valdrin::data::moduleOfRecordType(1).action, QStringLiteral("ActOsoby"));
        QCOMPARE(valdrin::data::moduleOfRecordType(2).action, QStringLiteral("ActDomyZakonne"));
        QCOMPARE(valdrin::data::moduleOfRecordType(3).module, 12);
        QCOMPARE(valdrin::data::moduleOfRecordType(4).action, QStringLiteral("ActRodziny"));
        QCOMPARE(valdrin::data::moduleOfRecordType(5).module, 0);
        QVERIFY(valdrin::data::moduleOfRecordType(0).action.isEmpty());
    }

    void dwelling_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Worked: "12" is right-aligned in four and padded to ten columns, then "3" is
        // right-aligned in four, giving fourteen characters.
        QTest::newRow("house and flat") << "12/3"
                                        << "  12         3"
                                        << "12/3";
        QTest::newRow("trimmed parts") << " 12a / 14 "
                                       << "  12a       14"
                                       << "12a/14";
        QTest::newRow("house only") << "7"
                                    << "   7"
                                    << "7";
        QTest::newRow("letter first") << "B"
                                      << "    B"
                                      << "B";
        QTest::newRow("four digits") << "1234/56789"
                                     << "1234      56789"
                                     << "1234/56789";
        // A part longer than ten characters is cut to ten.
        QTest::newRow("long part cut") << "123456789012"
                                       << "1234567890"
                                       << "1234567890";
        QTest::newRow("empty house") << "/5"
                                     << "             5"
                                     << "/5";
        // An empty flat part adds nothing, and the house keeps no trailing padding.
        QTest::newRow("empty flat") << "5/"
                                    << "   5"
                                    << "5";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void dwelling()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(storeDwellingNumber(typed), stored);
        QTEST(showDwellingNumber(stored), "shown");
    }

    // Leading blanks make the stored form sort by number: "   9" sorts before "  10" because a
    // blank sorts before a digit.
    void dwellingSortsNumerically()
    {
        QVERIFY(storeDwellingNumber(QStringLiteral("9")) < storeDwellingNumber(QStringLiteral("10")));
        QVERIFY(storeDwellingNumber(QStringLiteral("10/2")) < storeDwellingNumber(QStringLiteral("10/11")));
    }
};

QTEST_GUILESS_MAIN(TestRecordRules)
#include "tst_recordrules.moc"
