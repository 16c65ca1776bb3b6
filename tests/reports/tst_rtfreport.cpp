/*
 * Exercises the RTF report engine end to end: most cases write a Word-style template into a
 * temporary directory, run TRtfReport on it through fill() and compare the output's plain text,
 * also through unrtf when it is installed. initTestCase fixes the clock and puts an Osoby dataset
 * under m_owner, so reports parented to m_owner see that table without registering it. Label
 * values come from datasets, host callbacks such as UnknownLabel, GetFieldValue and
 * GetDatasetByName, or built-in labels. Barcode and picture cases decode the embedded metafile or
 * JPEG hex to check digits and image properties.
 */
#include "dataset/dataset.h"
#include "dataset/field.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "reports/rtfreport.h"
#include "rtftext.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::reports;

namespace {

// Word-like prologue declaring code page 1250, a font, a colour table and an rsid table;
// document() adds paragraph properties and closes the outer group.
const QByteArray Header =
    "{\\rtf1\\ansi\\ansicpg1250\\uc1\\deff0\\deflang1045{\\fonttbl{\\f0\\froman\\fcharset238\\fprq2 Times New Roman;}}\r\n"
    "{\\colortbl;\\red0\\green0\\blue0;}{\\*\\rsidtbl \\rsid1\\rsid2}\\paperw11906\\paperh16838\\ltrsect\r\n";

// A paragraph the way Word writes it: its text in one run, the mark in another.
QByteArray para(const QByteArray& text)
{
    // The \par sits in its own run, so a label never shares a group with the paragraph mark.
    return "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 " + text +
           "}{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 \r\n\\par }";
}

QByteArray document(const QByteArray& body)
{
    // The body follows an open \pard, and the trailing brace closes the group the header opened.
    return Header + "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\widctlpar\\pararsid1 \\f0\\fs24\\lang1045 " + body +
           "\r\n}";
}

// Modules of an Interleaved 2 of 5 bitmap back to digits; empty when the pattern is not valid.
QString decodeI2of5(const QString& modules)
{
    // Expected layout: 11 quiet white modules, start 1010, 72 data modules, stop 11101 and 11
    // quiet modules, so 11 + 4 + 72 + 5 + 11 = 103.
    if (modules.size() != 103 || !modules.startsWith(QString(11, u'0') + QStringLiteral("1010")) ||
        !modules.endsWith(QStringLiteral("11101") + QString(11, u'0')))
        return {};
    // Data modules start after the 11 quiet modules and the four start modules.
    const QString body = modules.mid(15, 72);
    QList<int> widths;
    // Collapses the data modules into run lengths, alternating bar and space and starting with a
    // bar.
    for (qsizetype i = 0; i < body.size();) {
        qsizetype j = i;
        while (j < body.size() && body[j] == body[i])
            ++j;
        widths.append(int(j - i));
        i = j;
    }
    // Eight digits make four interleaved pairs of ten elements each, so exactly 40 runs; each
    // digit has two wide and three narrow elements, 9 modules, giving 4 * 18 = 72.
    if (widths.size() != 40)
        return {};
    static const QStringList patterns = {"00110", "10001", "01001", "11000", "00101",
                                         "10100", "01100", "00011", "10010", "01010"};
    QString digits;
    // In each pair the bars (even runs) spell the first digit and the spaces (odd runs) the
    // second; a width of 3 counts as wide, anything else as narrow.
    for (int pair = 0; pair < 4; ++pair) {
        QString bars, spaces;
        for (int e = 0; e < 5; ++e) {
            bars += widths[pair * 10 + e * 2] == 3 ? u'1' : u'0';
            spaces += widths[pair * 10 + e * 2 + 1] == 3 ? u'1' : u'0';
        }
        digits += QString::number(patterns.indexOf(bars)) + QString::number(patterns.indexOf(spaces));
    }
    return digits;
}

QByteArray hexData(const QByteArray& rtf, const QByteArray& after)
{
    // Decodes the hex text that follows `after` up to the next closing brace, dropping the line
    // breaks RTF writers put into long hex runs; empty when `after` is absent.
    const qsizetype at = rtf.indexOf(after);
    if (at < 0)
        return {};
    const qsizetype end = rtf.indexOf('}', at);
    QByteArray hex = rtf.mid(at + after.size(), end - at - after.size());
    hex.replace("\r", "").replace("\n", "");
    return QByteArray::fromHex(hex);
}

// The bitmap of the one stretch-DIB record of a metafile, as '1' for black and '0' for white.
QString metafileModules(const QByteArray& wmf)
{
    auto u16 = [&wmf](qsizetype at) { return qFromLittleEndian<quint16>(wmf.constData() + at); };
    auto u32 = [&wmf](qsizetype at) { return qFromLittleEndian<quint32>(wmf.constData() + at); };
    // Checks the WMF header: type 1, a header of 9 words, and a file size in 16-bit words that
    // matches the byte count.
    if (wmf.size() < 18 || u16(0) != 1 || u16(2) != 9 || qsizetype(u32(6)) * 2 != wmf.size())
        return {};
    // Walks records from the end of the 18-byte header until it meets the stretch-DIB record.
    for (qsizetype at = 18; at + 6 <= wmf.size();) {
        // Record sizes are in 16-bit words; a size under 6 bytes could keep the walk from
        // advancing, so it ends the search.
        const qsizetype size = qsizetype(u32(at)) * 2;
        if (size < 6)
            return {};
        if (u16(at + 4) == 0x0F43) {
            // Skips the 6-byte record header and the fixed stretch-DIB parameters to reach the
            // bitmap header.
            const qsizetype dib = at + 6 + 4 + 2 + 16;
            const int width = int(u32(dib + 4));
            // Only a bitmap one row high with one bit per pixel is read.
            if (u32(dib + 8) != 1 || u16(dib + 14) != 1)
                return {};
            // Pixel bits start after the 40-byte bitmap header and a two-entry, 8-byte colour
            // table; the most significant bit is the leftmost pixel, and a set bit is read as
            // white.
            const qsizetype bits = dib + 40 + 8;
            QString m;
            for (int x = 0; x < width; ++x)
                m += (uchar(wmf[bits + x / 8]) & (0x80 >> (x % 8))) ? u'0' : u'1';
            return m;
        }
        at += size;
    }
    return {};
}

} // namespace

// All cases share m_dir, so they reuse file names such as szablon.rtf and wynik.rtf and rely on
// overwriting them.
class TestRtfReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Parent for the shared dataset and for most reports, which is how those reports find the
    // Osoby table.
    QObject m_owner;
    RtfMemoryDataSet* m_persons = nullptr;
    ScriptedMessages* m_messages = nullptr;

    // Returns the path after the QFile goes out of scope, so the file is closed and flushed before
    // the report opens it; failing to open it stops the whole test run.
    QString writeTemplate(const QByteArray& rtf, const QString& name = QStringLiteral("szablon.rtf"))
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write template");
        f.write(rtf);
        return path;
    }

    // Fills the body and returns the result file's bytes.
    QByteArray fill(TRtfReport& report, const QByteArray& body)
    {
        // Each call overwrites the same template and output names, so a report can be filled
        // several times in one test and only the latest result is read.
        report.setInFileName(writeTemplate(document(body)));
        const QString out = m_dir.filePath(QStringLiteral("wynik.rtf"));
        report.Execute(out);
        QFile f(out);
        // An unreadable output gives an empty array rather than a failure.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    static void answerLabels(TRtfReport& report, const QHash<QString, QString>& values)
    {
        // Captures the map by value, since the callback outlives this call; unmatched names,
        // including the empty one, come back as '?' plus the name, which makes unknown labels
        // visible in the text.
        report.UnknownLabel = [values](TRtfReport*, const QString& name, const QStringList&, TRtfStatusInfo,
                                       QString& result) { result = values.value(name, QStringLiteral("?") + name); };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A fixed clock makes the date labels' expected strings deterministic.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        // Parented to m_owner and named Osoby, so a report created with m_owner as parent resolves
        // the Osoby table to it without registering it.
        m_persons = new RtfMemoryDataSet({"Imie", "Nazwisko", "Miejscowość", "Dom"}, &m_owner);
        m_persons->setObjectName(QStringLiteral("Osoby"));
        m_persons->appendRow({"Łukasz", "Żółkiewski", "Kraków", "A"});
        // Read by the picture test to see which errors the engine reported.
        m_messages = new ScriptedMessages;
    }
    void cleanupTestCase()
    {
        delete m_messages;
        // Restores the real clock so later suites are unaffected.
        Clock::reset();
    }

    void labels_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole label") << para("[Osoby.Nazwisko]") << "Żółkiewski\n";
        // Word splits labels at revision, language and bookmark boundaries; the engine must
        // reassemble the name across these groups and across line breaks.
        QTest::newRow("split by rsid") << QByteArray("{\\insrsid1 [Osoby.Na}{\\insrsid2 zwisko]}\\par ")
                                       << "Żółkiewski\n";
        QTest::newRow("split by language")
            << QByteArray("{\\lang1045\\langfe1045 [Osoby.}{\\lang1033\\langfe1033\\langnp1033 Imie]}\\par ")
            << "Łukasz\n";
        QTest::newRow("split by bookmark")
            << QByteArray("{\\insrsid1 [Osoby.}{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}{\\insrsid2 Imie]}\\par ")
            << "Łukasz\n";
        QTest::newRow("split over a line break")
            << QByteArray("{\\insrsid1 Pan [Osoby.Im\r\nie] i [Osoby.Nazwisko].}\\par ")
            << "Pan Łukasz i Żółkiewski.\n";
        QTest::newRow("field name with hex escapes") << para("[Osoby.Miejscowo\\'9c\\'e6]") << "Kraków\n";
        QTest::newRow("field name with unicode escapes")
            << para("[Osoby.Miejscowo\\u347\\'9c\\u263\\'e6]") << "Kraków\n";
        // [Data] gives the short form, while the long form, a lowercase name and Format= patterns
        // all come from the same fixed clock.
        QTest::newRow("short date") << para("[Data]") << "05/03/2024\n";
        QTest::newRow("long date") << para("[Data d\\'b3uga]") << "5 marca 2024\n";
        QTest::newRow("long date, unicode and split")
            << QByteArray("{\\insrsid1 [Data d}{\\insrsid2 \\u322\\'b3uga]}\\par ") << "5 marca 2024\n";
        QTest::newRow("date in other case is long") << para("[data]") << "5 marca 2024\n";
        QTest::newRow("date format") << para("[Data; Format=dd.mm.yyyy]") << "05.03.2024\n";
        QTest::newRow("date format, month name")
            << para("[Data; Format=d mmmm yyyy, hh:nn]") << "5 marca 2024, 10:00\n";
        // [(] and [)] produce literal brackets; an unclosed '[' is kept as text.
        QTest::newRow("literal brackets") << para("[(]x[)]") << "[x]\n";
        QTest::newRow("unclosed bracket") << QByteArray("{\\insrsid1 a [ b}{\\b c}\\par ") << "a [ bc\n";
        QTest::newRow("double brackets") << para("[[Tytul]]") << "?[Tytul]\n";
        // [Autonumer] counts each occurrence, so two of them give 1 and 2.
        QTest::newRow("page and running number") << para("[Strona] [Autonumer] [Autonumer]") << "1 1 2\n";
        // [Lp] and [Nr] are empty outside a section rather than an error.
        QTest::newRow("record symbols outside a section") << para("<[Lp]><[Nr]>") << "<><>\n";
        QTest::newRow("unknown label") << para("[Nieznana; a=1]") << "?Nieznana\n";
        // An empty label still calls UnknownLabel, with an empty name.
        QTest::newRow("label with no name") << para("[]") << "?\n";
    }
    // Each row runs a fresh report with an UnknownLabel that answers '?' plus the name.
    void labels()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        TRtfReport report(&m_owner);
        answerLabels(report, {});
        const QByteArray out = fill(report, body);
        // Checked through the project's plain-text reader and, where unrtf exists, through an
        // independent reader with whitespace collapsed.
        QCOMPARE(rtftest::plainText(out), expected);
        if (rtftest::haveUnrtf())
            QCOMPARE(rtftest::simplified(rtftest::unrtfText(report.OutFileName())), rtftest::simplified(expected));
        // After a successful run the report is inactive again.
        QCOMPARE(report.Status(), stInactive);
        QVERIFY(!report.Active());
    }

    void formattingInsideALabelFollowsTheValue()
    {
        TRtfReport report(&m_owner);
        // The label starts in a bold run and ends in an italic one: the value goes into the first
        // run, the label's tail is cut from the second, and the bookmark groups stay.
        const QByteArray out = fill(
            report,
            "{\\rtlch \\b\\insrsid1 [Osoby.Imi}{\\rtlch \\i\\insrsid2 e] ma}{\\*\\bkmkstart x}{\\*\\bkmkend x}\\par ");
        QVERIFY2(
            out.contains(
                "{\\rtlch \\b\\insrsid1 {\\uc1 \\u321\\'a3ukasz}}{\\rtlch \\i\\insrsid2  ma}{\\*\\bkmkstart x}{\\*\\bkmkend x}\\par "),
            out.constData());
    }

    void boldMarkup()
    {
        TRtfReport report(&m_owner);
        answerLabels(report, {{"Tytul", "<b>Wniosek</b> nr 5"}});
        const QByteArray out = fill(report, para("[Tytul]"));
        // The <b>…</b> markup in a value becomes an RTF bold group.
        QVERIFY(out.contains("{\\b Wniosek} nr 5"));
    }

    void translatedNames()
    {
        TRtfReport report(&m_owner);
        // Each entry maps a template name to a real one; 'Osoba.[]=Osoby' renames the whole table,
        // and TranslateTableName maps the real name back.
        report.setNamesTranslator({"Osoba.Nazwisko rodowe=Osoby.Nazwisko", "Osoba.[]=Osoby"});
        QByteArray out = fill(report, para("[Osoba.Nazwisko rodowe]"));
        QCOMPARE(rtftest::plainText(out), QStringLiteral("Żółkiewski\n"));
        QCOMPARE(report.TranslateTableName(QStringLiteral("Osoby")), QStringLiteral("Osoba"));
        // With the translator off the alias is unknown, so it falls through to UnknownLabel.
        report.setEnableTranslator(false);
        answerLabels(report, {});
        out = fill(report, para("[Osoba.Nazwisko rodowe]"));
        QCOMPARE(rtftest::plainText(out), QStringLiteral("?Osoba.Nazwisko rodowe\n"));
    }

    void valuesAreEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("unicode");
        // Braces, backslashes, a literal \par and a tab in a value must come out as text, not as
        // RTF control.
        const QString mixed = QStringLiteral("Nawiasy {a} i }{, ukośnik \\ oraz \\par, tab\tkoniec");
        QTest::newRow("braces, backslash, tab") << mixed << false;
        QTest::newRow("braces, backslash, tab (unicode)") << mixed << true;
        QTest::newRow("polish") << QStringLiteral("Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ") << false;
        QTest::newRow("polish (unicode)") << QStringLiteral("Zażółć gęślą jaźń") << true;
        // Characters outside code page 1250 must still reach the reader with UseUnicode off.
        QTest::newRow("outside the code page") << QStringLiteral("Жук „x” €") << false;
        QTest::newRow("line breaks") << QStringLiteral("pierwsza\r\ndruga\ntrzecia") << false;
    }
    void valuesAreEscaped()
    {
        QFETCH(QString, value);
        QFETCH(bool, unicode);
        TRtfReport report(&m_owner);
        report.setUseUnicode(unicode);
        answerLabels(report, {{"V", value}});
        const QByteArray out = fill(report, para("<[V]>"));
        QString expected = value;
        // CRLF in a value is read back as one line break.
        expected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QCOMPARE(rtftest::plainText(out), QLatin1Char('<') + expected + QStringLiteral(">\n"));
        // Braces stay balanced, so the document still ends where it should.
        const QList<RtfToken> tokens = tokenizeRtf(out);
        QVERIFY(!tokens.isEmpty());
        // Depth 1 for the last token means every group a value could open was closed again.
        QCOMPARE(tokens.last().depth, 1);
        // unrtf 0.21 drops the text after a "\uc1\uN*" substitute, so it only checks the code-page form.
        if (rtftest::haveUnrtf() && !unicode)
            QCOMPARE(rtftest::simplified(rtftest::unrtfText(report.OutFileName())),
                     rtftest::simplified(u'<' + expected + u'>'));
    }

    void sections_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("expected");
        const QStringList seven = {"A", "B", "C", "D", "E", "F", "G"};
        const QByteArray grouped = para("Przed") + para("[Skanuj; Tabela=Lista; %1]") + para("Grupa:") +
                                   para("[Dane]") + para("[Nr]/[Lp]. [Lista.Imie]") + para("[Stopka]") +
                                   para("Koniec grupy") + para("[Koniec]") + para("Po");
        // Expected output for three groups of 3, 3 and 1 rows: [Nr] restarts at 1 in each group
        // while [Lp] runs on, and a page break \f separates the groups.
        const QString groups =
            "Przed\nGrupa:\n1/1. A\n2/2. B\n3/3. C\nKoniec grupy\n\f\nGrupa:\n1/4. D\n2/5. E\n3/6. F\nKoniec grupy\n\f\n"
            "Grupa:\n1/7. G\nKoniec grupy\nPo\n";
        QTest::newRow("groups of 3 by count") << QByteArray(grouped).replace("%1", "Grupa=3") << seven << groups;
        QString byControl = groups;
        // Grouping by a control field keeps [Nr] equal to [Lp], so '1/4. D' becomes '4/4. D'.
        byControl.replace(QRegularExpression(QStringLiteral("\\d/(\\d)")), QStringLiteral("\\1/\\1"));
        QTest::newRow("groups by control field")
            << QByteArray(grouped).replace("%1", "KontrolaGrupowania=Dom") << seven << byControl;
        // ZnakPodziału=1, written with a code-page escape, puts an empty paragraph between rows.
        QTest::newRow("plain repetition with separator")
            << para("[Skanuj; Tabela=Lista; ZnakPodzia\\'b3u=1]") + para("[Lista.Imie]") + para("[Koniec]") + para("Po")
            << QStringList{"A", "B", "C"} << "A\n\nB\n\nC\nPo\n";
        // [Dalej] moves to the next row within one pass, so each of the three rows is still
        // printed once.
        QTest::newRow("next record inside the repeated part")
            << para("[Skanuj; Tabela=Lista]") + para("[Lista.Imie]") + para("[Dalej]") + para("[Lista.Imie]") +
                   para("[Koniec]") + para("Po")
            << QStringList{"A", "B", "C"} << "A\nB\nC\nPo\n";
        // Text sharing a paragraph with a section label is dropped with it.
        QTest::newRow("section label shares its run")
            << para("ignored [Skanuj; Tabela=Lista] ignored") + para("[Lista.Imie]") + para("x [Koniec] y") + para("Po")
            << QStringList{"A", "B"} << "A\nB\nPo\n";
        // With an empty table everything up to its matching [Koniec] is skipped, including a
        // nested section over a table that has rows.
        QTest::newRow("empty dataset") << para("A") + para("[Skanuj; Tabela=Lista]") + para("B") +
                                              para("[Skanuj; Tabela=Osoby]") + para("C") + para("[Koniec]") +
                                              para("D") + para("[Koniec]") + para("E")
                                       << QStringList{} << "A\nE\n";
        QTest::newRow("empty dataset, end label split")
            << para("A") + para("[Skanuj; Tabela=Lista]") + para("B") +
                   "{\\insrsid1 [Kon}{\\insrsid2 iec]}{\\insrsid1 \\par }" + para("E")
            << QStringList{} << "A\nE\n";
        QTest::newRow("split section labels")
            << QByteArray("{\\insrsid1 [Skanuj; Tab}{\\insrsid2 ela=Lista]}\\par ") + para("[Lista.Imie]") +
                   "{\\insrsid1 [Kon}{\\lang1033 iec]}\\par " + para("Po")
            << QStringList{"A", "B"} << "A\nB\nPo\n";
    }
    void sections()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        RtfMemoryDataSet list({"Imie", "Dom"});
        // Dom values are assigned by row position; houses.value gives an empty string past the
        // seventh row.
        const QStringList houses = {"X", "X", "X", "Y", "Y", "Y", "Z"};
        for (int i = 0; i < rows.size(); ++i)
            list.appendRow({rows[i], houses.value(i)});
        TRtfReport report(&m_owner);
        // Registered under Lista explicitly, since this dataset has no owner the report could
        // search.
        report.RegisterDataset(&list, QStringLiteral("Lista"));
        QStringList events;
        // The callbacks record the order of group starts, footers and completion; it is compared
        // only for the grouping rows, which must give three begin/footer pairs and one complete.
        report.OnGroupBegin = [&events](TRtfReport*, RtfDataSource*, TRtfScanInfoItem*) { events << "begin"; };
        report.OnFooter = [&events](TRtfReport*, RtfDataSource*, TRtfScanInfoItem*) { events << "footer"; };
        report.OnScanComplete = [&events](TRtfReport*, RtfDataSource*, TRtfScanInfoItem*) { events << "complete"; };
        const QByteArray out = fill(report, body);
        QCOMPARE(rtftest::plainText(out), expected);
        QCOMPARE(tokenizeRtf(out).last().depth, 1);
        if (QByteArray(QTest::currentDataTag()).startsWith("groups"))
            QCOMPARE(events, QStringList({"begin", "footer", "begin", "footer", "begin", "footer", "complete"}));
    }

    void nesting_data()
    {
        QTest::addColumn<int>("levels");
        QTest::newRow("five") << 5;
        QTest::newRow("six") << 6;
    }
    void nesting()
    {
        QFETCH(int, levels);
        // Declared before the report so the datasets are destroyed after it.
        std::vector<std::unique_ptr<RtfMemoryDataSet>> sets;
        TRtfReport report(&m_owner);
        QByteArray body = para("Start");
        for (int level = 1; level <= levels; ++level) {
            // Each level gets its own two-row table T1..Tn and one more section label.
            sets.push_back(std::make_unique<RtfMemoryDataSet>(QStringList{"N"}));
            sets.back()->appendRow({"a"});
            sets.back()->appendRow({"b"});
            report.RegisterDataset(sets.back().get(), QStringLiteral("T%1").arg(level));
            body += para("[Skanuj; Tabela=T" + QByteArray::number(level) + "]");
        }
        // Only the innermost section prints its field, once per combination of rows.
        body += para("X[T" + QByteArray::number(levels) + ".N]");
        for (int level = 1; level <= levels; ++level)
            body += para("[Koniec]");
        body += para("Koniec");
        // Depths up to MaxNesting must fill; deeper ones must throw and leave the report aborted
        // and inactive.
        if (levels <= TRtfReport::MaxNesting) {
            const QString text = rtftest::plainText(fill(report, body));
            // Each level has two rows, so the innermost line repeats 2^levels times, half with a
            // and half with b: for five levels, 16 Xa and 16 Xb.
            QCOMPARE(text.count(QLatin1String("Xa")), 1 << (levels - 1));
            QCOMPARE(text.count(QLatin1String("Xb")), 1 << (levels - 1));
            QVERIFY(text.startsWith(QLatin1String("Start\n")) && text.endsWith(QLatin1String("Koniec\n")));
        } else {
            try {
                // The exception must come from fill; reaching QFAIL means the deeper template was
                // accepted.
                fill(report, body);
                QFAIL("six nested sections were accepted");
            } catch (const ERtfReport& e) {
                QCOMPARE(e.message(),
                         QStringLiteral("Przekroczono maksymalną dozwoloną głęgokość zagnieżdżeń tabel w raporcie."));
            }
            QVERIFY(report.Aborted());
            QVERIFY(!report.Active());
            QCOMPARE(report.Status(), stInactive);
        }
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Structural labels outside a section are errors; '[ koniec ]' shows that names are
        // trimmed and matched without case, and the message uses the canonical spelling.
        QTest::newRow("data outside") << para("[Dane]")
                                      << "Identyfikator [Dane] występuje poza główną sekcją skanowania.";
        QTest::newRow("footer outside") << para("[Stopka]")
                                        << "Identyfikator [Stopka] występuje poza główną sekcją skanowania.";
        QTest::newRow("next outside") << para("[Dalej]")
                                      << "Identyfikator [Dalej] występuje poza główną sekcją skanowania.";
        QTest::newRow("end outside") << para("[ koniec ]")
                                     << "Identyfikator [Koniec] występuje poza główną sekcją skanowania.";
        // A section label without Tabela fails, with the label text after a newline.
        QTest::newRow("no table") << para("[Skanuj; Grupa=2]")
                                  << "Niepoprawna nazwa tabeli lub jej brak w sekcji Skanuj.\nSkanuj; Grupa=2";
    }
    void errors()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        TRtfReport report(&m_owner);
        try {
            fill(report, body);
            QFAIL("no error");
        } catch (const ERtfReport& e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(!report.Active());
    }

    void registryAndFileErrors()
    {
        TRtfReport report(&m_owner);
        report.setInFileName(m_dir.filePath(QStringLiteral("brak.rtf")));
        // A missing template throws; the second call reads the message, which
        // QVERIFY_THROWS_EXCEPTION does not expose.
        QVERIFY_THROWS_EXCEPTION(ERtfReport, report.Execute());
        try {
            report.Execute();
        } catch (const ERtfReport& e) {
            QCOMPARE(e.message(), QStringLiteral("Plik \"%1\" nie istnieje.").arg(report.InFileName()));
        }
        QCOMPARE(report.DatasetCount(), 1); // the owner's dataset
        try {
            // Indexes outside the registry throw with the valid range in the message.
            report.DatasetInfo(1);
            QFAIL("no error");
        } catch (const ERtfReport& e) {
            QCOMPARE(e.message(), QStringLiteral("Indeks 1 poza zakresem [0..0]."));
        }
        try {
            // Unknown tables throw rather than giving empty text.
            report.GetFieldText(QStringLiteral("Domy.Nazwa"), {});
            QFAIL("no error");
        } catch (const ERtfReport& e) {
            QCOMPARE(e.message(), QStringLiteral("Tabela \"Domy\" nie istnieje lub nie została zadeklarowana."));
        }
        // Field lookup ignores case, and an unknown column is not a field label.
        QVERIFY(report.IsFieldLabel(QStringLiteral("Osoby.nazwisko")));
        QVERIFY(!report.IsFieldLabel(QStringLiteral("Osoby.Wiek")));
        QCOMPARE(report.FindLabelField(QStringLiteral("Osoby.Imie")).DataSet, m_persons);
    }

    void events()
    {
        RtfMemoryDataSet houses({"Nazwa"});
        houses.appendRow({"Dom {1}"});
        TRtfReport report(&m_owner);
        // The host supplies tables the registry lacks; a table it resolves stays reachable through
        // DatasetByName afterwards.
        report.GetDatasetByName = [&houses](TRtfReport*, const QString& table, RtfDataSource*& ds, bool&) {
            if (table == u"Domy")
                ds = &houses;
        };
        // GetFieldValue sees the dataset's text first and may replace it; it also receives the
        // label without parameters and the parameters split at ';' and trimmed.
        report.GetFieldValue = [](TRtfReport*, const TRtfField& field, const QString& label, const QStringList& params,
                                  TRtfStatusInfo status, QString& value) {
            if (field.FieldName == u"Imie")
                value = QStringLiteral("%1|%2|%3|%4").arg(value, label, params.join(u','), QString::number(status));
        };
        const QByteArray out = fill(report, para("[Domy.Nazwa] [Osoby.Imie; Wielkie= tak ;x]"));
        // Braces in a dataset value are escaped and read back as text.
        QCOMPARE(rtftest::plainText(out), QStringLiteral("Dom {1} Łukasz|Osoby.Imie|Wielkie= tak,x|2\n"));
        QCOMPARE(report.DatasetByName(QStringLiteral("Domy")), &houses);

        // A host that cancels ends the run quietly.
        report.GetDatasetByName = [](TRtfReport*, const QString&, RtfDataSource*&, bool& canContinue) {
            canContinue = false;
        };
        // Clearing canContinue ends the run without an exception, unlike the errors above; Aborted
        // reports it.
        fill(report, para("A") + para("[Skanuj; Tabela=Inne]") + para("B") + para("[Koniec]"));
        QVERIFY(report.Aborted());
        QVERIFY(!report.Active());

        TRtfReport stopping(&m_owner);
        stopping.UnknownLabel = [](TRtfReport* sender, const QString&, const QStringList&, TRtfStatusInfo, QString& r) {
            r = QStringLiteral("stop");
            // Abort from inside a callback stops filling, so the later field label is never
            // replaced by its value.
            sender->Abort();
        };
        const QByteArray stopped = fill(stopping, para("A [Stop] B") + para("[Osoby.Imie]"));
        QVERIFY(stopping.Aborted());
        QVERIFY(!rtftest::plainText(stopped).contains(QStringLiteral("Łukasz")));
    }

    void barcode_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("digits");
        // Digits are taken from the value and padded on the left to eight; nine or more, or none
        // at all, give no picture.
        QTest::newRow("seven digits") << "1234567"
                                      << "01234567";
        QTest::newRow("eight digits") << "90817263"
                                      << "90817263";
        QTest::newRow("digits among other characters") << "PL 12-34-56-78"
                                                       << "12345678";
        QTest::newRow("nine digits") << "123456789"
                                     << "";
        QTest::newRow("ten digits") << "1234567890"
                                    << "";
        QTest::newRow("none") << "abc"
                              << "";
    }
    void barcode()
    {
        QFETCH(QString, value);
        QFETCH(QString, digits);
        TRtfReport report(&m_owner);
        // Any label answers with the barcode code of the current row's value, captured by
        // reference.
        report.UnknownLabel = [&value](TRtfReport* sender, const QString&, const QStringList&, TRtfStatusInfo,
                                       QString& r) { r = sender->BarcodeCode(value); };
        const QByteArray out = fill(report, para("Kod: [Kod] koniec"));
        // The internal placeholder must never leak into the output, and the picture adds no text.
        QVERIFY(!out.contains("[[RtfCode]]"));
        // The label vanishes from the text, leaving the two surrounding spaces.
        QCOMPARE(rtftest::plainText(out), QStringLiteral("Kod:  koniec\n"));
        if (digits.isEmpty()) {
            QVERIFY(!out.contains("\\pict"));
            return;
        }
        // Scaling, size and shape properties of the barcode picture are pinned to exact values.
        QVERIFY(out.contains("\\picscalex100\\picscaley3000"));
        QVERIFY(out.contains("\\picw2672\\pich26\\picwgoal1515\\pichgoal15\\wmetafile8"));
        QVERIFY(out.contains("{\\sn shapeType}{\\sv 75}"));
        // Reads the metafile hex back, extracts its bitmap row and decodes the bars to check the
        // digits end to end.
        const QByteArray wmf = hexData(out, "\\wmetafile8");
        QCOMPARE(decodeI2of5(metafileModules(wmf)), digits);
    }

    void jpegPicture()
    {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString jpg = m_dir.filePath(QStringLiteral("zdjecie.jpg"));
        QVERIFY(image.save(jpg, "JPEG"));
        const QString png = m_dir.filePath(QStringLiteral("zdjecie.png"));
        QVERIFY(image.save(png, "PNG"));
        // A text file with a .jpg name, so reading it as a picture fails.
        const QString broken = writeTemplate("nie obrazek", QStringLiteral("zepsute.jpg"));

        QString file;
        TRtfReport report(&m_owner);
        // PictureCode's result replaces any label; the file variable selects the picture for each
        // run.
        report.UnknownLabel = [&file](TRtfReport* sender, const QString&, const QStringList&, TRtfStatusInfo,
                                      QString& r) { r = sender->PictureCode(file, 50, 5000, 50); };
        file = jpg;
        QByteArray out = fill(report, para("[Foto]"));
        // A 2:1 picture in a 50 x 50 mm box: 50 x 25 mm at 400 px / 50 mm.
        QVERIFY2(out.contains(
                     "{\\pict\\jpegblip\\picw50\\pich25\\picwgoal2835\\pichgoal1418\\picscalex100\\picscaley100\r\n"),
                 out.left(2000).constData());
        // The hex after the picture header is the JPEG itself, which must load at the original
        // 400x200.
        const QByteArray data = hexData(out, "\\picscaley100\r\n");
        QImage back;
        QVERIFY(back.loadFromData(data, "JPEG"));
        QCOMPARE(back.size(), QSize(400, 200));
        // JFIF density fields: unit 1 is dots per inch, and 400 px over 50 mm is 8 px/mm, about
        // 203.2 dpi, stored as 203 on both axes.
        QCOMPARE(data.at(13), char(1));
        QCOMPARE(qFromBigEndian<quint16>(data.constData() + 14), quint16(203));
        QCOMPARE(qFromBigEndian<quint16>(data.constData() + 16), quint16(203));

        // Cleared so only messages from the next two runs are checked.
        m_messages->clear();
        file = png;
        // A PNG is skipped without a message, while an unreadable file is skipped and reported
        // once.
        QVERIFY(!fill(report, para("[Foto]")).contains("\\pict"));
        file = broken;
        QVERIFY(!fill(report, para("[Foto]")).contains("\\pict"));
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Błąd w trakcie odczytu z pliku %1.").arg(broken)});
    }

    void outputFilesAndShell()
    {
        QStringList shell;
        QString dir;
        QString first;
        {
            // Scoped so the report's destruction can be checked after the block.
            TRtfReport report(&m_owner);
            // Shell is captured instead of launching a program; only the verb and the file name
            // are kept.
            report.Shell = [&shell](const QString& verb, const QString& file) {
                shell << verb + u' ' + QFileInfo(file).fileName();
            };
            report.setInFileName(writeTemplate(document(para("[Osoby.Imie]"))));
            report.Execute();
            first = report.OutFileName();
            dir = report.TemporaryDir();
            QVERIFY(first.startsWith(dir));
            // Generated names are 'w', ten digits and a run counter starting at 1.
            QVERIFY(
                QRegularExpression(QStringLiteral("^w\\d{10}1\\.rtf$")).match(QFileInfo(first).fileName()).hasMatch());
            // The temporary directory must deny read and write to group and others.
            QCOMPARE(QFileInfo(dir).permissions() &
                         (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                     QFile::Permissions());
            // The next run bumps the counter to 2; mode 1 prints and mode 3 opens, giving exactly
            // two shell calls.
            report.ExecuteAndShow(1);
            QCOMPARE(QFileInfo(report.OutFileName()).fileName(),
                     QFileInfo(first).fileName().replace(QStringLiteral("1.rtf"), QStringLiteral("2.rtf")));
            report.ShowResult(3);
            QCOMPARE(shell.size(), 2);
            QVERIFY(shell[0].startsWith(u"print w") && shell[1].startsWith(u"open w"));

            const QString fixed = m_dir.filePath(QStringLiteral("stala.rtf"));
            // A fixed output name overrides the name passed to Execute.
            report.setOutFileName(fixed);
            report.Execute(m_dir.filePath(QStringLiteral("inna.rtf")));
            QCOMPARE(report.OutFileName(), fixed);
            QVERIFY(QFile::exists(fixed));
            try {
                // Showing a file that does not exist throws with the same message as a missing
                // template.
                report.ShowResult(0, m_dir.filePath(QStringLiteral("brak.rtf")));
                QFAIL("no error");
            } catch (const ERtfReport& e) {
                QCOMPARE(e.message(),
                         QStringLiteral("Plik \"%1\" nie istnieje.").arg(m_dir.filePath(QStringLiteral("brak.rtf"))));
            }
            // Output files persist while the report lives.
            QVERIFY(QFile::exists(first));
        }
        // The generated files go with the component that made them.
        QVERIFY(!QFile::exists(first));
        // Only the files go; the directory itself remains.
        QVERIFY(QDir(dir).exists());
    }

    void clientDataSetsOfTheDataModule()
    {
        QObject owner;
        // Owned by the owner object and named Domy, so the report finds it without
        // RegisterDataset.
        auto* houses = new data::DataSet(&owner);
        houses->setName(QStringLiteral("Domy"));
        houses->setFieldDefs({data::FieldDef{.name = "Nazwa", .size = 60},
                              data::FieldDef{.name = "Zalozony", .type = data::FieldType::Date}});
        houses->open();
        houses->appendRecord({QStringLiteral("Dom {św.} Józefa"), QDate(1921, 5, 3)});
        houses->appendRecord({QStringLiteral("Dom Ducha"), QVariant()});
        // Field text goes through the dataset's own getText handler, which also turns a null date
        // into 'brak'.
        houses->findField(QStringLiteral("Zalozony"))->setOnGetText([](const data::Field& f, bool) {
            return f.isNull() ? QStringLiteral("brak") : f.value().toDate().toString(QStringLiteral("yyyy"));
        });
        TRtfReport report(&owner);
        const QByteArray out = fill(report, para("[Skanuj; Tabela=Domy]") +
                                                para("[Lp]. [Domy.Nazwa] ([Domy.zalozony])") + para("[Koniec]"));
        QCOMPARE(rtftest::plainText(out), QStringLiteral("1. Dom {św.} Józefa (1921)\n2. Dom Ducha (brak)\n"));
        // An owner-found dataset is listed in DatasetInfo like a registered one.
        QCOMPARE(report.DatasetInfo(0).Name, QStringLiteral("Domy"));
    }

    void fillHarnessOnAWordLetter()
    {
        // Paths come from build-time macros; the helper takes the template, the JSON data and the
        // output path.
        const QString helper = QStringLiteral(VALDRIN_BINARY_DIR "/bin/helper_rtffill");
        const QString out = m_dir.filePath(QStringLiteral("list.rtf"));
        QProcess p;
        p.start(helper, {QStringLiteral(VALDRIN_FIXTURES_DIR "/rtf/letter_word.rtf"),
                         QStringLiteral(VALDRIN_FIXTURES_DIR "/rtf/letter_data.json"), out});
        // Waits without a timeout, so a hung helper hangs the test.
        QVERIFY(p.waitForFinished(-1));
        QCOMPARE(p.exitCode(), 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray rtf = f.readAll();
        const QString expected = QStringLiteral(
            "Kraków, 5 marca 2024\nSzanowny Pani\nŁukasz Żółkiewski\nul. Świętojańska 12/3\n30-001 Kraków\n"
            "Uprzejmie informujemy, że Pańskie zgłoszenie nr 1 zostało przyjęte.\n"
            "Prosimy o kontakt {pilne}\tw biurze\\sekretariacie.\n");
        QCOMPARE(rtftest::plainText(rtf), expected);
        // The Word bookmark's start and end survive filling.
        QCOMPARE(rtf.count("_GoBack"), 2);
        QVERIFY(rtf.contains("\\b\\insrsid4613326 {\\uc1 \\u321\\'a3ukasz}}"));
        if (rtftest::haveUnrtf())
            QCOMPARE(rtftest::simplified(rtftest::unrtfText(out)), rtftest::simplified(expected));
    }
};

QTEST_MAIN(TestRtfReport)
#include "tst_rtfreport.moc"
