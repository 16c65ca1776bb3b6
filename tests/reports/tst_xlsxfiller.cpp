#include "reports/xlsxfiller.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <zip.h>

using namespace valdrin::reports;

namespace {

// The parts of a small workbook as a spreadsheet program writes it: shared strings, a date style,
// a formula above and below the repeated rows, a merged cell and the two ranges.
QMap<QString, QByteArray> templateParts()
{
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
    p["xl/worksheets/sheet1.xml"] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><dimension ref="A1:C6"/><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1"><f>1+1</f><v>2</v></c></row><row r="3"><c r="A3" t="s"><v>1</v></c><c r="B3" t="s"><v>2</v></c><c r="C3" s="1" t="s"><v>3</v></c></row><row r="4"><c r="A4" t="s"><v>4</v></c><c r="B4" t="s"><v>6</v></c></row><row r="5"><c r="A5" t="s"><v>5</v></c><c r="B5"><f>SUM(B3:B4)</f><v>0</v></c></row><row r="6"><c r="A6"><v>7</v></c></row></sheetData><mergeCells count="1"><mergeCell ref="A6:B6"/></mergeCells><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><pageSetup paperSize="9" orientation="landscape"/></worksheet>)";
    return p;
}

void writeZip(const QString& path, const QMap<QString, QByteArray>& parts)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(z);
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        void* data = std::malloc(size_t(it.value().size()));
        std::memcpy(data, it.value().constData(), size_t(it.value().size()));
        zip_source_t* src = zip_source_buffer(z, data, zip_uint64_t(it.value().size()), 1);
        QVERIFY(zip_file_add(z, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
    }
    QCOMPARE(zip_close(z), 0);
}

QMap<QString, QByteArray> readZip(const QString& path)
{
    QMap<QString, QByteArray> parts;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        parts.insert(QString::fromUtf8(st.name), data);
    }
    zip_discard(z);
    return parts;
}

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
    QMap<QString, OutCell> cells;
    QXmlStreamReader r(sheet);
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
            cells[current].text += r.readElementText();
        }
    }
    return cells;
}

} // namespace

class TestXlsxFiller : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    XlsxFiller filler()
    {
        XlsxFiller f;
        f.addTable({QStringLiteral("MasterQuery"),
                    {QStringLiteral("Nazwisko"), QStringLiteral("Kwota"), QStringLiteral("Data"), QStringLiteral("ID")},
                    {{QStringLiteral("Nowak"), 10.5, QDate(2024, 3, 1), 1}, {QStringLiteral("=2+2"), 7, QVariant(), 2}},
                    {},
                    {}});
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
        QCOMPARE(after.keys(), before.keys());
        // Only the filled sheet changed.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it.key() != u"xl/worksheets/sheet1.xml")
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        const QMap<QString, OutCell> c = cellsOf(after.value(QStringLiteral("xl/worksheets/sheet1.xml")));
        // Above the bands: untouched.
        QCOMPARE(c["A1"].type, QStringLiteral("s"));
        QCOMPARE(c["C1"].formula, QStringLiteral("1+1"));
        // First master row and its one detail row.
        QCOMPARE(c["A3"].type, QStringLiteral("inlineStr"));
        QCOMPARE(c["A3"].text, QStringLiteral("Nowak"));
        QCOMPARE(c["B3"].type, QString());
        QCOMPARE(c["B3"].value, QStringLiteral("10.5"));
        QCOMPARE(c["C3"].value, QStringLiteral("45352")); // 1 March 2024
        QCOMPARE(c["C3"].style, QStringLiteral("1"));
        QCOMPARE(c["A4"].text, QStringLiteral("  - Prawo jazdy (1)"));
        QCOMPARE(c["B4"].text, QStringLiteral("ważne"));
        // Second master row: text that looks like a formula stays text; its two detail rows.
        QCOMPARE(c["A5"].type, QStringLiteral("inlineStr"));
        QCOMPARE(c["A5"].text, QStringLiteral("=2+2"));
        QVERIFY(c["A5"].formula.isEmpty());
        QVERIFY(c["C5"].value.isEmpty());
        QCOMPARE(c["A6"].text, QStringLiteral("  - Spawacz (2)"));
        QCOMPARE(c["B6"].value, QStringLiteral("3.25"));
        QCOMPARE(c["A7"].text, QStringLiteral("  - Kucharz (3)"));
        QVERIFY(!c.contains("A9") || c["A9"].text.isEmpty());
        // Below the bands: moved down by three rows, formula and merge kept.
        QCOMPARE(c["B8"].formula, QStringLiteral("SUM(B3:B4)"));
        QCOMPARE(c["A9"].value, QStringLiteral("7"));
        const QByteArray sheet = after.value(QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(sheet.contains("<mergeCell ref=\"A9:B9\""), sheet.constData());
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
        QVERIFY(p.waitForFinished(120000));
        QFile csv(m_dir.filePath(QStringLiteral("wynik.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), p.readAllStandardOutput() + p.readAllStandardError());
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n');
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("Nowak,10.5,")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.value(4).startsWith(QStringLiteral("=2+2,7")), qPrintable(lines.join(u'|')));
    }

    void emptyMasterRemovesTheBand()
    {
        const QString in = m_dir.filePath(QStringLiteral("szablon2.xlsx"));
        const QString out = m_dir.filePath(QStringLiteral("wynik2.xlsx"));
        writeZip(in, templateParts());
        XlsxFiller f;
        f.addTable({QStringLiteral("MasterQuery"), {QStringLiteral("Nazwisko")}, {}, {}, {}});
        QVERIFY(f.fill(in, out));
        const QMap<QString, OutCell> c = cellsOf(readZip(out).value(QStringLiteral("xl/worksheets/sheet1.xml")));
        QCOMPARE(c["A3"].type, QStringLiteral("s"));
        QCOMPARE(c["A3"].value, QStringLiteral("5")); // "Razem" moved up
        QCOMPARE(c["B3"].formula, QStringLiteral("SUM(B3:B4)"));
    }

    void cancelLeavesNoFile()
    {
        const QString in = m_dir.filePath(QStringLiteral("szablon3.xlsx"));
        const QString out = m_dir.filePath(QStringLiteral("wynik3.xlsx"));
        writeZip(in, templateParts());
        XlsxFiller f = filler();
        f.progress = [](int row, int) { return row < 2; };
        QVERIFY(!f.fill(in, out));
        QVERIFY(!QFile::exists(out));
    }

    void notAWorkbook()
    {
        const QString in = m_dir.filePath(QStringLiteral("zly.xlsx"));
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("to nie jest skoroszyt");
        f.close();
        XlsxFiller filler;
        QVERIFY_THROWS_EXCEPTION(EXlsxFill, filler.fill(in, m_dir.filePath(QStringLiteral("x.xlsx"))));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.xlsx"))));
    }
};

QTEST_MAIN(TestXlsxFiller)
#include "tst_xlsxfiller.moc"
