/*
 * Tests GridFile, which saves grid column layouts as XML and reads them back. A round trip must
 * give back equal columns, while parse must tolerate bad numbers, unknown elements and attributes,
 * and fail only on malformed XML or a wrong root element. Colours are accepted only as six-digit
 * hex; anything else leaves an invalid colour that serialize then omits.
 */
#include "dataset/gridfile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin::data;

class TestGridFile : public QObject {
    Q_OBJECT

private slots:
    // Sets every property of one column, including a title with XML special characters, to check
    // that escaping and all attributes survive write and read.
    void roundTrip()
    {
        GridColumn a;
        a.fieldName = QStringLiteral("Nazwisko");
        a.title = QStringLiteral("Nazwisko & \"imię\" <zakonne>");
        a.width = 131;
        a.alignment = Qt::AlignRight | Qt::AlignVCenter;
        a.font = GridFont{QStringLiteral("DejaVu Sans"), 9, false, true, false, false};
        a.titleFont = GridFont{QStringLiteral("DejaVu Sans"), 9, true, false, true, true};
        a.color = QColor(0xFF, 0xFF, 0xE0);
        a.titleAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
        a.titleColor = QColor(0xC0, 0xC0, 0xC0);
        GridColumn b;
        b.fieldName = QStringLiteral("Id");
        b.title = QStringLiteral("Lp.");
        b.visible = false;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Osoby.grid"));
        // The second column keeps defaults except for a title and visible set to false, so default
        // values round-trip as well.
        QVERIFY(GridFile::write(path, {a, b}));
        const auto back = GridFile::read(path);
        QVERIFY(back);
        QCOMPARE(back->size(), 2);
        QVERIFY(back->at(0) == a);
        QVERIFY(back->at(1) == b);
    }

    // Rows give input XML, whether it parses, and the field names and widths expected.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<int>>("widths");

        QTest::newRow("empty grid") << QByteArray("<grid/>") << true << QStringList{} << QList<int>{};
        // A column with only a field gets width 64 by default.
        QTest::newRow("defaults") << QByteArray("<grid><column field='A'/></grid>") << true << QStringList{"A"}
                                  << QList<int>{64};
        // A width that is not a number, or is negative, leaves the default in place instead of
        // failing the parse.
        QTest::newRow("bad numbers keep defaults")
            << QByteArray("<grid><column field='A' width='x'/><column field='B' width='-5'/></grid>") << true
            << QStringList{"A", "B"} << QList<int>{64, 64};
        // Columns nested inside unknown elements are not read, and unknown attributes and children
        // of a column are skipped.
        QTest::newRow("unknown parts skipped")
            << QByteArray("<grid version='7'><extra><column field='Z'/></extra><column field='A' width='10' "
                          "colour='red'><shadow/></column></grid>")
            << true << QStringList{"A"} << QList<int>{10};
        QTest::newRow("not xml") << QByteArray("Nazwisko=120") << false << QStringList{} << QList<int>{};
        QTest::newRow("other root") << QByteArray("<columns/>") << false << QStringList{} << QList<int>{};
        // XML that ends before the root is closed fails as a whole rather than returning the
        // columns read so far.
        QTest::newRow("cut short") << QByteArray("<grid><column field='A'>") << false << QStringList{} << QList<int>{};
        // A column without a field still loads, with an empty name and title.
        QTest::newRow("column without field")
            << QByteArray("<grid><column width='3'/></grid>") << true << QStringList{""} << QList<int>{3};
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QStringList, fields);
        QFETCH(QList<int>, widths);
        const auto columns = GridFile::parse(text);
        QCOMPARE(bool(columns), valid);
        if (!columns)
            return;
        QStringList gotFields;
        QList<int> gotWidths;
        for (const GridColumn& c : *columns) {
            gotFields << c.fieldName;
            gotWidths << c.width;
            // A missing title defaults to the field name, and every parsed column is visible.
            QCOMPARE(c.title, c.fieldName); // a missing title is the field's name
            QVERIFY(c.visible);
        }
        QCOMPARE(gotFields, fields);
        QCOMPARE(gotWidths, widths);
    }

    // Only #RRGGBB is accepted; names, short forms, alpha and bad hex digits all give an invalid
    // QColor.
    void colours_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QColor>("color");
        QTest::newRow("rgb") << "#1a2B3c" << QColor(0x1A, 0x2B, 0x3C);
        QTest::newRow("name") << "red" << QColor();
        QTest::newRow("short") << "#f00" << QColor();
        QTest::newRow("with alpha") << "#80ff0000" << QColor();
        QTest::newRow("not hex") << "#gg0000" << QColor();
    }
    void colours()
    {
        QFETCH(QString, attribute);
        QFETCH(QColor, color);
        const QByteArray text = "<grid><column field='A' color='" + attribute.toUtf8() + "' titleColor='" +
                                attribute.toUtf8() + "'/></grid>";
        // "olor=" matches both color= and titleColor=, so the check after this covers both
        // attributes: they are written back only when the colour was understood.
        const auto columns = GridFile::parse(text);
        QVERIFY(columns);
        QCOMPARE(columns->first().color, color);
        QCOMPARE(columns->first().titleColor, color);
        // What was not understood is not written back.
        QCOMPARE(GridFile::serialize(*columns).contains("olor="), color.isValid());
    }

    // A path in a directory that does not exist makes read return nothing and write return false.
    void missingFileGivesNothing()
    {
        QVERIFY(!GridFile::read(QStringLiteral("/nonexistent/Osoby.grid")));
        QVERIFY(!GridFile::write(QStringLiteral("/nonexistent/Osoby.grid"), {}));
    }
};

QTEST_GUILESS_MAIN(TestGridFile)
#include "tst_gridfile.moc"
