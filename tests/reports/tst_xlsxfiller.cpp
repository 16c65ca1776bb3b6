/*
 * Tests for XlsxFiller, which copies an .xlsx template and repeats the rows of named ranges once
 * per data row. Each test builds a workbook from in-memory XML parts and zips it with writeZip. It
 * fills the workbook and reads the parts back with readZip. cellsOf then flattens a sheet into a
 * map from cell reference to type, value, style, formula and text, so results can be compared cell
 * by cell. Other tests check the changed formulas, merges, defined names and calculation settings,
 * the refusal of broken or oversized archives, and that a failed or cancelled fill leaves no
 * output file.
 */
#include "reports/xlsxfiller.h"
#include "xlsxparts.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

using namespace valdrin::reports;
using xlsxtest::readZip;
using xlsxtest::writeZip;
using Formulas = QMap<QString, QString>; // cell -> formula

namespace {

// The parts of a small workbook as a spreadsheet program writes it: shared strings, a date style,
// a formula above and below the repeated rows, a merged cell and the two ranges.
QMap<QString, QByteArray> templateParts()
{
    // Shared string 2 splits its placeholder over two rich-text runs, and string 4 holds two
    // placeholders with leading blanks; the tests expect both to be recognised. The names wrapped
    // in double underscores mark the rows filled for the tables MasterQuery (rows 3–4) and
    // SlaveQuery (row 4).
    QMap<QString, QByteArray> p;
    p["[Content_Types].xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)";
    p["_rels/.rels"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    p["xl/workbook.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Lista osób" sheetId="1" r:id="rId1"/></sheets><definedNames><definedName name="__MasterQuery__">'Lista osób'!$A$3:$C$4</definedName><definedName name="__SlaveQuery__">'Lista osób'!$A$4:$C$4</definedName><definedName name="_xlnm.Print_Area" localSheetId="0">'Lista osób'!$A$1:$C$6</definedName></definedNames></workbook>)";
    p["xl/_rels/workbook.xml.rels"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
    p["xl/styles.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>)";
    p["xl/sharedStrings.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="7" uniqueCount="7"><si><t>Lista osób</t></si><si><t>&lt;#MasterQuery.Nazwisko&gt;</t></si><si><r><t>&lt;#MasterQuery.</t></r><r><rPr><b/></rPr><t>Kwota&gt;</t></r></si><si><t>&lt;#MasterQuery.Data&gt;</t></si><si><t xml:space="preserve">  - &lt;#SlaveQuery.Nazwa&gt; (&lt;#SlaveQuery.Ile&gt;)</t></si><si><t>Razem</t></si><si><t>&lt;#SlaveQuery.Uwagi&gt;</t></si></sst>)";
    // Cell indices into the shared strings: A3=1, B3=2, C3=3 with the date style 1, A4=4, B4=6,
    // A5=5 ("Razem"); C5 points below the bands at A6, whose value is 7.
    p["xl/worksheets/sheet1.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><dimension ref="A1:C6"/><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1"><f>1+1</f><v>2</v></c></row><row r="3"><c r="A3" t="s"><v>1</v></c><c r="B3" t="s"><v>2</v></c><c r="C3" s="1" t="s"><v>3</v></c></row><row r="4"><c r="A4" t="s"><v>4</v></c><c r="B4" t="s"><v>6</v></c></row><row r="5"><c r="A5" t="s"><v>5</v></c><c r="B5"><f>SUM(B3:B4)</f><v>0</v></c><c r="C5"><f>A6*2</f><v>14</v></c></row><row r="6"><c r="A6"><v>7</v></c></row></sheetData><mergeCells count="2"><mergeCell ref="A6:B6"/><mergeCell ref="B4:C4"/></mergeCells><conditionalFormatting sqref="B3"><cfRule type="expression" dxfId="0" priority="1"><formula>$B3&gt;100</formula></cfRule></conditionalFormatting><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><pageSetup paperSize="9" orientation="landscape"/></worksheet>)";
    return p;
}

// One sheet with a one-row range of persons at row 5: a sum above it, a formula inside it, and
// below it a total, a merge, a conditional format and the print area.
QMap<QString, QByteArray> listParts()
{
    QMap<QString, QByteArray> p = templateParts();
    p.remove(QStringLiteral("xl/sharedStrings.xml"));
    // Besides the filled range, the workbook names a cell on another sheet, which must keep its
    // address, and has a calcPr with its own calcId, to which fullCalcOnLoad is added.
    p["xl/workbook.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Dane" sheetId="1" r:id="rId1"/></sheets><definedNames><definedName name="__vOsoby__">Dane!$A$5:$D$5</definedName><definedName name="_xlnm.Print_Area" localSheetId="0">Dane!$A$1:$D$8</definedName><definedName name="Inne">Inny!$B$5</definedName></definedNames><calcPr calcId="191029"/></workbook>)";
    // Formulas that only look like references are traps here: LOG10 is a function name, "B5"
    // inside CONCATENATE is a string literal, and Inny!B5 is on another sheet, so none of them may
    // move with the rows.
    p["xl/worksheets/sheet1.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="C1"><f>SUM(B5:B5)</f><v>0</v></c></row><row r="5"><c r="A5" t="inlineStr"><is><t>&lt;#vOsoby.Nazwisko&gt;</t></is></c><c r="B5" t="inlineStr"><is><t>&lt;#vOsoby.Kwota&gt;</t></is></c><c r="C5"><f>B5*2</f></c></row><row r="7"><c r="B7"><f>SUM(B5:B6)+B8+Inny!B5+LOG10(1)</f></c><c r="D7" t="str"><f>CONCATENATE("B5",A8)</f><v>B5</v></c></row><row r="8"><c r="B8"><v>1</v></c></row></sheetData><mergeCells count="1"><mergeCell ref="A8:C8"/></mergeCells><conditionalFormatting sqref="B5"><cfRule type="expression" dxfId="0" priority="1"><formula>B5&gt;100</formula></cfRule></conditionalFormatting><rowBreaks count="1" manualBreakCount="1"><brk id="7" max="16383" man="1"/></rowBreaks></worksheet>)";
    return p;
}

// The list workbook with a calculation chain, as a spreadsheet program saves it.
QMap<QString, QByteArray> chainParts()
{
    QMap<QString, QByteArray> p = listParts();
    // The chain lists C1, the one formula above the range, so it stays valid. The test still
    // expects the chain part and both of its mentions to be removed.
    p["xl/calcChain.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="C1" i="1"/></calcChain>)";
    // Each replace inserts the new entry just before the closing tag of its part, so the
    // relationship and the content-type override sit beside the existing ones.
    p["xl/_rels/workbook.xml.rels"].replace(
        "</Relationships>",
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>)");
    p["[Content_Types].xml"].replace(
        "</Types>",
        R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>)");
    return p;
}

// One cell as read back: type is the t attribute, style the s attribute, value the v element,
// formula the f element, and text every t element joined.
struct OutCell {
    QString type;
    QString value;
    QString style;
    QString formula;
    QString text;
};

// Cell reference -> what the sheet holds.
QMap<QString, OutCell> cellsOf(const QByteArray& sheet)
{
    // Cells are found by their r attribute alone, so a reference missing from the map means the
    // sheet wrote no c element for it.
    QMap<QString, OutCell> cells;
    QXmlStreamReader r(sheet);
    // Holds the reference of the c element last opened, because v, f and t come as its children
    // after it.
    QString current;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"c") {
            current = r.attributes().value(QStringLiteral("r")).toString();
            cells[current].type = r.attributes().value(QStringLiteral("t")).toString();
            cells[current].style = r.attributes().value(QStringLiteral("s")).toString();
        } else if (r.isStartElement() && r.name() == u"v") {
            cells[current].value = r.readElementText();
        } else if (r.isStartElement() && r.name() == u"f") {
            cells[current].formula = r.readElementText();
        } else if (r.isStartElement() && r.name() == u"t") {
            // Appends instead of assigning, so rich text split into several runs reads back as one
            // string.
            cells[current].text += r.readElementText();
        }
    }
    return cells;
}

} // namespace

class TestXlsxFiller : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Builds a filler with two tables: each SlaveQuery row carries an ID matching a MasterQuery
    // row, so Nowak (ID 1) gets one detail row and "=2+2" (ID 2) gets two.
    XlsxFiller filler()
    {
        XlsxFiller f;
        f.addTable({QStringLiteral("MasterQuery"),
                    {QStringLiteral("Nazwisko"), QStringLiteral("Kwota"), QStringLiteral("Data"), QStringLiteral("ID")},
                    {{QStringLiteral("Nowak"), 10.5, QDate(2024, 3, 1), 1}, {QStringLiteral("=2+2"), 7, QVariant(), 2}},
                    {},
                    {}});
        // The last two fields name the master table and the column that links the tables; the ID
        // column has no placeholder in the template and is used only for matching.
        f.addTable({QStringLiteral("SlaveQuery"),
                    {QStringLiteral("Nazwa"), QStringLiteral("Ile"), QStringLiteral("Uwagi"), QStringLiteral("ID")},
                    {{QStringLiteral("Prawo jazdy"), 1, QStringLiteral("ważne"), 1},
                     {QStringLiteral("Spawacz"), 2, 3.25, 2},
                     {QStringLiteral("Kucharz"), 3, QVariant(), 2}},
                    QStringLiteral("MasterQuery"),
                    QStringLiteral("ID")});
        return f;
    }

private slots:
    void masterAndDetailBands()
    {
        const QString in = m_dir.filePath(QStringLiteral("szablon.xlsx"));
        const QString out = m_dir.filePath(QStringLiteral("wynik.xlsx"));
        writeZip(in, templateParts());
        XlsxFiller f = filler();
        QVERIFY(f.fill(in, out));
        const QMap<QString, QByteArray> before = readZip(in);
        const QMap<QString, QByteArray> after = readZip(out);
        // Output holds exactly the template's part names: none is added or dropped.
        QCOMPARE(after.keys(), before.keys());
        // Only the filled sheet and the workbook (its print area) changed.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key() != u"xl/worksheets/sheet1.xml" && it.key() != u"xl/workbook.xml")
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        const QByteArray book = after.value(QStringLiteral("xl/workbook.xml"));
        // The print area grows from $C$6 to $C$9: the two band rows become five (master, detail,
        // master, detail, detail), so everything below shifts by 3.
        QVERIFY2(book.contains("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'Lista osób'!$A$1:$C$9<"),
                 book.constData());
        // The template has no calcPr, so a fresh one is expected, asking the reader to recompute
        // all formulas on load.
        QVERIFY2(book.contains("<calcPr fullCalcOnLoad=\"1\"/>"), book.constData());
        const QMap<QString, OutCell> c = cellsOf(after.value(QStringLiteral("xl/worksheets/sheet1.xml")));
        // Above the bands: untouched.
        QCOMPARE(c["A1"].type, QStringLiteral("s"));
        QCOMPARE(c["C1"].formula, QStringLiteral("1+1"));
        // First master row and its one detail row.
        QCOMPARE(c["A3"].type, QStringLiteral("inlineStr"));
        QCOMPARE(c["A3"].text, QStringLiteral("Nowak"));
        QCOMPARE(c["B3"].type, QString());
        QCOMPARE(c["B3"].value, QStringLiteral("10.5"));
        // The cell keeps style 1, whose number format 164 is dd/mm/yyyy, so the day number shows
        // as a date.
        QCOMPARE(c["C3"].value, QStringLiteral("45352")); // 1 March 2024
        QCOMPARE(c["C3"].style, QStringLiteral("1"));
        // Both placeholders in the one string are replaced in place and the two leading blanks are
        // kept.
        QCOMPARE(c["A4"].text, QStringLiteral("  - Prawo jazdy (1)"));
        // B4 came from the detail row's Uwagi placeholder; the third detail row's null Uwagi is
        // not checked here.
        QCOMPARE(c["B4"].text, QStringLiteral("ważne"));
        // Second master row: text that looks like a formula stays text; its two detail rows.
        QCOMPARE(c["A5"].type, QStringLiteral("inlineStr"));
        QCOMPARE(c["A5"].text, QStringLiteral("=2+2"));
        QVERIFY(c["A5"].formula.isEmpty());
        // The null Data of the second master row leaves C5 with no v element.
        QVERIFY(c["C5"].value.isEmpty());
        QCOMPARE(c["A6"].text, QStringLiteral("  - Spawacz (2)"));
        QCOMPARE(c["B6"].value, QStringLiteral("3.25"));
        QCOMPARE(c["A7"].text, QStringLiteral("  - Kucharz (3)"));
        // A9 may exist but carries no text: the numeric cell from A6 lands there.
        QVERIFY(!c.contains("A9") || c["A9"].text.isEmpty());
        // Below the bands: moved down by three rows; the sum covers every filled row, references
        // follow the cells they point at, stale results are left for the reader to compute.
        QCOMPARE(c["B8"].formula, QStringLiteral("SUM(B3:B7)"));
        QVERIFY(c["B8"].value.isEmpty());
        QCOMPARE(c["C8"].formula, QStringLiteral("A9*2"));
        QCOMPARE(c["C1"].formula, QStringLiteral("1+1"));
        QCOMPARE(c["A9"].value, QStringLiteral("7"));
        const QByteArray sheet = after.value(QStringLiteral("xl/worksheets/sheet1.xml"));
        // A merge below moves, one inside the detail rows is repeated with them.
        QVERIFY2(sheet.contains("<mergeCells count=\"4\">"), sheet.constData());
        // Matching the opening quote of each ref keeps, for example, "B4:C4" from matching inside
        // a longer ref.
        for (const char* merge : {"\"A9:B9\"", "\"B4:C4\"", "\"B6:C6\"", "\"B7:C7\""})
            QVERIFY2(sheet.contains(QByteArray("<mergeCell ref=") + merge), merge);
        // The conditional format covers every master row's cells.
        QVERIFY2(sheet.contains("<conditionalFormatting sqref=\"B3:B5\">"), sheet.constData());
        // Written in the sheet's own default namespace, as spreadsheet programs expect.
        QVERIFY2(
            sheet.contains("<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Nowak</t></is></c>"),
            sheet.constData());
        QVERIFY(sheet.contains("paperSize=\"9\""));

        // LibreOffice reads the result as the same table.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");
        QProcess p;
        p.start(office, XlsxFiller::officeArguments(m_dir.path()) +
                            QStringList{QStringLiteral("--convert-to"), QStringLiteral("csv"),
                                        QStringLiteral("--outdir"), m_dir.path(), out});
        // LibreOffice writes the CSV next to the workbook under the output's base name, which is
        // why wynik.csv is read.
        QVERIFY(p.waitForFinished(120000));
        QFile csv(m_dir.filePath(QStringLiteral("wynik.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), p.readAllStandardOutput() + p.readAllStandardError());
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("Nowak,10.5,")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.value(4).startsWith(QStringLiteral("=2+2,7")), qPrintable(lines.join(u'|')));
        // Row 8 sums B3..B7: 10.5 + 7 + 3.25 = 20.75. The text "ważne" and the empty B7 add
        // nothing. C8 is A9*2 = 7*2 = 14.
        QVERIFY2(lines.value(7).startsWith(QStringLiteral("Razem,20.75,14")), qPrintable(lines.join(u'|')));
    }

    void emptyMasterRemovesTheBand()
    {
        const QString in = m_dir.filePath(QStringLiteral("szablon2.xlsx"));
        const QString out = m_dir.filePath(QStringLiteral("wynik2.xlsx"));
        writeZip(in, templateParts());
        XlsxFiller f;
        // A master table with a column but no rows: the template's bands (rows 3 and 4) are
        // expected to be deleted, not filled.
        f.addTable({QStringLiteral("MasterQuery"), {QStringLiteral("Nazwisko")}, {}, {}, {}});
        QVERIFY(f.fill(in, out));
        const QMap<QString, OutCell> c = cellsOf(readZip(out).value(QStringLiteral("xl/worksheets/sheet1.xml")));
        QCOMPARE(c["A3"].type, QStringLiteral("s"));
        // Two rows removed, so row 5 moves to row 3 and keeps its shared string index 5.
        QCOMPARE(c["A3"].value, QStringLiteral("5")); // "Razem" moved up
        // The rows the sum covered are gone, as a spreadsheet program shows deleted rows.
        QCOMPARE(c["B3"].formula, QStringLiteral("SUM(#REF!)"));
        // A6*2 in C5 becomes A4*2 in C3, the shift of -2 applied to both the cell and its
        // reference.
        QCOMPARE(c["C3"].formula, QStringLiteral("A4*2"));
        const QByteArray book = readZip(out).value(QStringLiteral("xl/workbook.xml"));
        // The print area end moves from row 6 to row 4.
        QVERIFY2(book.contains(">'Lista osób'!$A$1:$C$4<"), book.constData());
    }

    // Everything that points at the filled rows or below them follows them.
    void referencesFollowTheRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<Formulas>("formulas");
        QTest::addColumn<QStringList>("sheetHas");
        QTest::addColumn<QStringList>("bookHas");
        using F = Formulas;
        // 300 rows fill rows 5..304, a shift of 299. SUM(B5:B6) becomes SUM(B5:B305), B8 becomes
        // B307, the break at 7 moves to 306, and Inny!B5, LOG10 and the literal "B5" stay as they
        // are.
        QTest::newRow("300 rows") << 300
                                  << F{{"C1", "SUM(B5:B304)"},
                                       {"C5", "B5*2"},
                                       {"C304", "B304*2"},
                                       {"B306", "SUM(B5:B305)+B307+Inny!B5+LOG10(1)"},
                                       {"D306", "CONCATENATE(\"B5\",A307)"}}
                                  << QStringList{"<mergeCell ref=\"A307:C307\"/>", "sqref=\"B5:B304\"",
                                                 "<formula>B5&gt;100</formula>", "<brk id=\"306\""}
                                  << QStringList{">Dane!$A$1:$D$307<", ">Dane!$A$5:$D$304<", ">Inny!$B$5<"};
        // One row fills the single template row exactly, so nothing below moves.
        QTest::newRow("one row") << 1
                                 << F{{"C1", "SUM(B5:B5)"},
                                      {"C5", "B5*2"},
                                      {"B7", "SUM(B5:B6)+B8+Inny!B5+LOG10(1)"},
                                      {"D7", "CONCATENATE(\"B5\",A8)"}}
                                 << QStringList{"<mergeCell ref=\"A8:C8\"/>", "sqref=\"B5\"", "<brk id=\"7\""}
                                 << QStringList{">Dane!$A$1:$D$8<"};
        // The range row is deleted, a shift of -1. SUM(B5:B5) above loses its only row and becomes
        // #REF!, while SUM(B5:B6) below shrinks to SUM(B5:B5).
        QTest::newRow("no rows") << 0
                                 << F{{"C1", "SUM(#REF!)"},
                                      {"B6", "SUM(B5:B5)+B7+Inny!B5+LOG10(1)"},
                                      {"D6", "CONCATENATE(\"B5\",A7)"}}
                                 << QStringList{"<mergeCell ref=\"A7:C7\"/>", "<brk id=\"6\""}
                                 << QStringList{">Dane!$A$1:$D$7<"};
    }
    void referencesFollowTheRows()
    {
        QFETCH(int, count);
        QFETCH(Formulas, formulas);
        QFETCH(QStringList, sheetHas);
        QFETCH(QStringList, bookHas);
        const QString in = m_dir.filePath(QStringLiteral("lista.xlsx"));
        const QString out = m_dir.filePath(QStringLiteral("lista-wynik.xlsx"));
        writeZip(in, listParts());
        // The last three fields (rows, master table, link column) are empty: this is a plain list
        // with no master.
        XlsxTable persons{QStringLiteral("vOsoby"), {QStringLiteral("Nazwisko"), QStringLiteral("Kwota")}, {}, {}, {}};
        for (int i = 0; i < count; ++i)
            persons.rows << QVariantList{QStringLiteral("Osoba %1").arg(i + 1), i + 1};
        XlsxFiller f;
        f.addTable(persons);
        // The set holds the table name in lower case, read from the template before any fill.
        QCOMPARE(XlsxFiller::tablesUsed(in), QSet<QString>{QStringLiteral("vosoby")});
        QVERIFY(f.fill(in, out));
        const QMap<QString, QByteArray> parts = readZip(out);
        const QByteArray sheet = parts.value(QStringLiteral("xl/worksheets/sheet1.xml"));
        const QMap<QString, OutCell> c = cellsOf(sheet);
        for (auto it = formulas.cbegin(); it != formulas.cend(); ++it) {
            QVERIFY2(c.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(c[it.key()].formula, it.value());
            // Every formula is expected without a cached value, leaving the computation to the
            // reader.
            QVERIFY(c[it.key()].value.isEmpty());
        }
        if (count > 0) {
            // Data starts at row 5, so row n lands in row 4+n; for 300 rows, A304 holds "Osoba
            // 300" and B304 holds 300.
            QCOMPARE(c[QStringLiteral("A%1").arg(4 + count)].text, QStringLiteral("Osoba %1").arg(count));
            QCOMPARE(c[QStringLiteral("B%1").arg(4 + count)].value, QString::number(count));
        } else {
            // With no rows, the format's only cell is deleted, so the whole conditionalFormatting
            // element is expected to be gone.
            QVERIFY(!sheet.contains("<conditionalFormatting"));
        }
        for (const QString& part : sheetHas)
            QVERIFY2(sheet.contains(part.toUtf8()), qPrintable(part + u'\n' + QString::fromUtf8(sheet.right(600))));
        const QByteArray book = parts.value(QStringLiteral("xl/workbook.xml"));
        for (const QString& part : bookHas)
            QVERIFY2(book.contains(part.toUtf8()), book.constData());
        // calcPr already present keeps its calcId and gains fullCalcOnLoad.
        QVERIFY2(book.contains("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"), book.constData());
    }

    // A calculation chain lists formula cells by their old places: it goes, with its mentions.
    void calculationChainIsDropped()
    {
        const QMap<QString, QByteArray> p = chainParts();
        const QString in = m_dir.filePath(QStringLiteral("lancuch.xlsx"));
        const QString out = m_dir.filePath(QStringLiteral("lancuch-wynik.xlsx"));
        writeZip(in, p);
        XlsxFiller f;
        // One row fits the one-row range, so no row moves, yet the chain is still expected to be
        // removed.
        f.addTable({QStringLiteral("vOsoby"), {QStringLiteral("Nazwisko")}, {{QStringLiteral("Nowak")}}, {}, {}});
        QVERIFY(f.fill(in, out));
        const QMap<QString, QByteArray> after = readZip(out);
        QVERIFY(!after.contains(QStringLiteral("xl/calcChain.xml")));
        QVERIFY(!after.value(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("calcChain"));
        // The other relationships and content-type entries must survive the removal of the
        // calcChain entries.
        QVERIFY(after.value(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("worksheets/sheet1.xml"));
        QVERIFY(!after.value(QStringLiteral("[Content_Types].xml")).contains("calcChain"));
        QVERIFY(after.value(QStringLiteral("[Content_Types].xml")).contains("/xl/styles.xml"));
        // styles.xml is compared byte for byte with the template's copy.
        QCOMPARE(after.value(QStringLiteral("xl/styles.xml")), p.value(QStringLiteral("xl/styles.xml")));
    }

    void cancelLeavesNoFile()
    {
        const QString in = m_dir.filePath(QStringLiteral("szablon3.xlsx"));
        const QString out = m_dir.filePath(QStringLiteral("wynik3.xlsx"));
        writeZip(in, templateParts());
        XlsxFiller f = filler();
        // Returning false from the callback cancels the fill; here it does so once the reported
        // row reaches 2, partway through the master rows.
        f.progress = [](int row, int) { return row < 2; };
        // A cancelled fill returns false rather than throwing.
        QVERIFY(!f.fill(in, out));
        QVERIFY(!QFile::exists(out));
    }

    // A small template that unpacks to more than one part may hold, or whose parts together do, is
    // refused before the memory is taken, and no output is left.
    void oversizedTemplatesAreRefused()
    {
        // Blanks compress to almost nothing: a few hundred kilobytes that unpack to megabytes.
        const QString blanks = m_dir.filePath(QStringLiteral("spacje.bin"));
        // Writes size blanks in 1 MiB chunks; the last chunk is cut to what is left.
        auto writeBlanks = [&](qint64 size) {
            QFile f(blanks);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray chunk(1024 * 1024, ' ');
            for (qint64 left = size; left > 0; left -= chunk.size())
                QVERIFY(f.write(chunk.constData(), qMin<qint64>(left, chunk.size())) > 0);
        };
        // Adds the blanks file to an existing archive through libzip; ZIP_FL_OVERWRITE replaces an
        // entry of the same name.
        auto addEntry = [&](const QString& zipFile, const QString& entry) {
            int error = 0;
            zip_t* z = zip_open(QFile::encodeName(zipFile).constData(), 0, &error);
            QVERIFY(z);
            zip_source_t* src = zip_source_file(z, QFile::encodeName(blanks).constData(), 0, -1);
            QVERIFY(src);
            QVERIFY(zip_file_add(z, entry.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) >= 0);
            // libzip reads the source file when the archive is closed, so the blanks file must
            // keep its contents until zip_close returns.
            QCOMPARE(zip_close(z), 0);
        };

        // One part too large: the sheet itself.
        const QString one = m_dir.filePath(QStringLiteral("bomba1.xlsx"));
        writeZip(one, templateParts());
        // One byte over the per-part cap, replacing the sheet, so the limit is met on a part the
        // filler must read.
        writeBlanks(XlsxFiller::MaxEntrySize + 1);
        addEntry(one, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The archive stays small on disk; the size check has to look at the unpacked sizes the
        // zip declares, not at the file size.
        QVERIFY(QFileInfo(one).size() < 1024 * 1024);
        const QString out = m_dir.filePath(QStringLiteral("bomba-wynik.xlsx"));
        XlsxFiller f = filler();
        try {
            f.fill(one, out);
            QFAIL("the template was filled");
        } catch (const EXlsxFill& e) {
            // The per-part refusal and the total refusal are matched by different wordings of the
            // message.
            QVERIFY2(e.message().contains(QStringLiteral("zbyt duża")), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(out));
        // tablesUsed reads the same archive and must refuse it the same way.
        QVERIFY_THROWS_EXCEPTION(EXlsxFill, XlsxFiller::tablesUsed(one));

        // Every part within its cap, all of them together over the sum.
        const QString many = m_dir.filePath(QStringLiteral("bomba2.xlsx"));
        writeZip(many, templateParts());
        // Each extra part stays 1 KiB under the per-part cap, so only the total can trip.
        const qint64 part = XlsxFiller::MaxEntrySize - 1024;
        writeBlanks(part);
        // The loop stops once i*part exceeds the total cap, so the parts added together exceed it.
        // For example, with a total cap of 3*part, i runs 0..3: four parts, 4*part in all, before
        // the template's own parts are counted.
        for (qint64 i = 0; i * part <= XlsxFiller::MaxUnpackedSize; ++i)
            addEntry(many, QStringLiteral("xl/worksheets/dodatek%1.xml").arg(i));
        try {
            XlsxFiller::tablesUsed(many);
            QFAIL("the template was read whole");
        } catch (const EXlsxFill& e) {
            QVERIFY2(e.message().contains(QStringLiteral("zbyt duży")), qPrintable(e.message()));
        }
        QFile::remove(blanks);
    }

    // A range named down to row 2,147,483,647 ends with the sheet: one copy is written at once, and a
    // fill that would need more rows than a sheet has is refused.
    void rangeToTheEndOfTheSheet()
    {
        QMap<QString, QByteArray> p = listParts();
        // The range now ends at the largest 32-bit signed row number.
        p["xl/workbook.xml"].replace("Dane!$A$5:$D$5", "Dane!$A$5:$D$2147483647");
        const QString in = m_dir.filePath(QStringLiteral("koniec.xlsx"));
        const QString out = m_dir.filePath(QStringLiteral("koniec-wynik.xlsx"));
        writeZip(in, p);
        XlsxFiller f;
        f.addTable({QStringLiteral("vOsoby"),
                    {QStringLiteral("Nazwisko"), QStringLiteral("Kwota")},
                    {{QStringLiteral("Nowak"), 3}},
                    {},
                    {}});
        // One data row fills the first row of the range without a second copy.
        QVERIFY(f.fill(in, out));
        const QMap<QString, OutCell> cells = cellsOf(readZip(out).value(QStringLiteral("xl/worksheets/sheet1.xml")));
        QCOMPARE(cells.value(QStringLiteral("A5")).text, QStringLiteral("Nowak"));

        XlsxFiller two;
        two.addTable({QStringLiteral("vOsoby"),
                      {QStringLiteral("Nazwisko"), QStringLiteral("Kwota")},
                      {{QStringLiteral("Nowak"), 3}, {QStringLiteral("Kowalski"), 4}},
                      {},
                      {}});
        QFile::remove(out);
        // Two rows would push the range end past the last row a sheet can have, so the fill
        // throws.
        QVERIFY_THROWS_EXCEPTION(EXlsxFill, two.fill(in, out));
        QVERIFY(!QFile::exists(out));
    }

    void notAWorkbook()
    {
        const QString in = m_dir.filePath(QStringLiteral("zly.xlsx"));
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Plain text, not a zip archive.
        f.write("to nie jest skoroszyt");
        f.close();
        XlsxFiller filler;
        // Unreadable input throws instead of returning false, and no output file is created.
        QVERIFY_THROWS_EXCEPTION(EXlsxFill, filler.fill(in, m_dir.filePath(QStringLiteral("x.xlsx"))));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.xlsx"))));
    }
};

// Generates main() running every private slot; the moc include supplies the meta-object code for
// the class declared in this file.
QTEST_MAIN(TestXlsxFiller)
#include "tst_xlsxfiller.moc"
