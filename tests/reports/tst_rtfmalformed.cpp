// Malformed and hostile templates: the engine finishes or reports an error, never crashes or hangs.
#include "reports/rtfreport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin::reports;

namespace {
// Prologue shared by most rows: it opens the outer group and a paragraph but never closes them, so
// each row decides how, or whether, the document ends.
const QByteArray Head = "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Arial;}}\n\\pard ";
}

class TestRtfMalformed : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Each row is a raw template byte string; most append their damage after the well-formed
    // prologue so the engine gets past the header first.
    void templates_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no body") << QByteArray("{\\rtf1\\ansi Tekst bez akapitu}");
        // The only \pard sits inside a nested group, so the outer level has no paragraph at all.
        QTest::newRow("pard at depth 2 only") << QByteArray("{\\rtf1{\\pard [Osoby.Imie]}}");
        QTest::newRow("unbalanced opening") << Head + "{{{{ [Osoby.Imie] {\\b x";
        QTest::newRow("unbalanced closing") << Head + "}}}}} [Osoby.Imie] }}}\\par }}";
        QTest::newRow("truncated escapes") << Head + "a\\'4";
        QTest::newRow("truncated unicode") << Head + "[Osoby.Imie\\u";
        QTest::newRow("truncated unicode minus") << Head + "[Data \\u-";
        QTest::newRow("lone backslash") << Head + "[x\\";
        // Six brace bytes follow \bin6, so counting them as groups and skipping them as binary
        // data give different nesting.
        QTest::newRow("bin with braces") << Head + "{\\*\\blob\\bin6 }}}{{{ }[Osoby.Imie]\\par }";
        // The binary length exceeds both the input and a 32-bit integer.
        QTest::newRow("bin beyond the end") << Head + "\\bin99999999999 {";
        // The explicit length keeps the NUL and what follows it; the plain char-pointer
        // constructor would stop at the NUL.
        QTest::newRow("nul in the middle") << Head + QByteArray("[Osoby.Imie]\0[Dane]", 20) + "\\par }";
        // Two hundred thousand nested groups probe for unbounded recursion.
        QTest::newRow("deep nesting") << Head + QByteArray(200000, '{') + "[Osoby.Imie]" + QByteArray(200000, '}');
        QTest::newRow("unclosed labels") << Head + QByteArray(5000, '[') + "\\par " + QByteArray(3000, '[') + "}";
        QTest::newRow("long label") << Head + "[" + QByteArray(3000, 'a') + "]\\par }";
        QTest::newRow("double bracket at the end") << Head + "[[";
        QTest::newRow("label is the last token") << Head + "\\par [Skanuj; Tabela=Osoby]";
        QTest::newRow("section never closed") << Head + "[Skanuj; Tabela=Osoby]\\par [Osoby.Imie]\\par [Dane]\\par }";
        QTest::newRow("end before start") << Head + "[Skanuj; Tabela=Osoby]\\par [Koniec]\\par [Koniec]\\par }";
        QTest::newRow("footer after end") << Head + "[Skanuj; Tabela=Osoby]\\par A\\par [Koniec]\\par [Stopka]\\par }";
        QTest::newRow("labels without paragraphs")
            << Head + "[Skanuj; Tabela=Osoby][Dane][Osoby.Imie][Stopka][Dalej][Koniec]}";
        QTest::newRow("footer before data")
            << Head + "[Skanuj; Tabela=Osoby; Grupa=2]\\par [Stopka]\\par F\\par [Dane]\\par D\\par [Koniec]\\par }";
        QTest::newRow("next without footer")
            << Head + "[Skanuj; Tabela=Pusta]\\par [Dalej]\\par [Stopka]\\par [Koniec]\\par }";
        QTest::newRow("nested in footer")
            << Head +
                   "[Skanuj; Tabela=Osoby]\\par [Stopka]\\par [Skanuj; Tabela=Osoby]\\par x\\par [Koniec]\\par [Koniec]\\par }";
        // Negative, non-numeric and unknown parameter values on a section label, followed by the
        // record-number labels.
        QTest::newRow("group parameters")
            << Head +
                   "[Skanuj; Tabela=Osoby; Grupa=-5; ZnakPodzia\\'b3u=9; ZnakPodzia\\'b3uGrupy=x; KontrolaGrupowania=Brak]\\par [Nr][Lp]\\par [Koniec]\\par }";
        // The label's closing bracket lies outside a \themedata group that contains a stray '['.
        QTest::newRow("themedata boundary") << Head + "[Osoby.{\\*\\themedata 504b[}\\par ]}";
        QTest::newRow("second data label loops back")
            << Head +
                   "[Skanuj; Tabela=Osoby]\\par [Dane]\\par x [Osoby.Imie]\\par [Skanuj; Tabela=Pusta]\\par y\\par [Skanuj; Tabela=Osoby]\\par [Koniec]\\par [Dane]\\par }";
        QTest::newRow("same table nested and rewound")
            << Head +
                   "[Skanuj; Tabela=Osoby]\\par a\\par [Skanuj; Tabela=Osoby; Grupa=2]\\par b\\par [Koniec]\\par [Dalej]\\par [Koniec]\\par }";
        // Forty section labels with no closing label, well past the nesting depth the engine
        // accepts.
        QByteArray nested = Head;
        for (int i = 0; i < 40; ++i)
            nested += "[Skanuj; Tabela=Osoby]\\par ";
        QTest::newRow("forty nested sections") << nested + "}";
    }

    void templates()
    {
        QFETCH(QByteArray, rtf);
        // Tokens are contiguous and cover the file up to a NUL byte.
        const QList<RtfToken> tokens = tokenizeRtf(rtf);
        // Each token must start where the previous one ended and be non-empty, so the running sum
        // is the covered length.
        qsizetype at = 0;
        for (const RtfToken& t : tokens) {
            QCOMPARE(qsizetype(t.start), at);
            QVERIFY(t.fullLength() > 0);
            at += t.fullLength();
        }
        const qsizetype nul = rtf.indexOf('\0');
        // With tokens present they must reach the first NUL or the end of the input; an empty
        // list, as for the empty row, skips this check.
        if (!tokens.isEmpty())
            QCOMPARE(at, nul < 0 ? rtf.size() : nul);

        RtfMemoryDataSet persons({"Imie"});
        persons.appendRow({"Jan"});
        persons.appendRow({"Anna"});
        RtfMemoryDataSet empty({"Imie"});
        TRtfReport report;
        report.RegisterDataset(&persons, QStringLiteral("Osoby"));
        report.RegisterDataset(&empty, QStringLiteral("Pusta"));
        // Unknown labels are answered with barcode code when the name's length is odd and with a
        // lone-brace-and-backslash string otherwise, so inserted text also stresses the writer.
        report.UnknownLabel = [](TRtfReport* sender, const QString& name, const QStringList&, TRtfStatusInfo,
                                 QString& r) {
            r = name.size() % 2 ? sender->BarcodeCode(QStringLiteral("1234567")) : QStringLiteral("{\\}");
        };
        // Execute reads the template from the input file name, so each row is written to disk
        // first.
        const QString in = m_dir.filePath(QStringLiteral("in.rtf"));
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rtf);
        f.close();
        report.setInFileName(in);
        // Failing with ERtfReport is allowed, but the error must carry a message; any other
        // exception fails the row.
        try {
            report.Execute(m_dir.filePath(QStringLiteral("out.rtf")));
        } catch (const ERtfReport& e) {
            QVERIFY(!e.message().isEmpty());
        }
        // Whether it finished or threw, the report must be left inactive.
        QVERIFY(!report.Active());
        QCOMPARE(report.Status(), stInactive);
    }

    // Reuses the malformed rows; the test body keeps only those without any '['.
    void textWithoutLabelsIsCopied_data() { templates_data(); }
    void textWithoutLabelsIsCopied()
    {
        QFETCH(QByteArray, rtf);
        if (rtf.contains('['))
            QSKIP("holds labels");
        const QString in = m_dir.filePath(QStringLiteral("plain.rtf"));
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rtf);
        f.close();
        TRtfReport report;
        report.setInFileName(in);
        const QString out = m_dir.filePath(QStringLiteral("plain-out.rtf"));
        if (tokenizeRtf(rtf).isEmpty()) {
            // No body to fill: refused, instead of an empty document that passes for the form.
            QVERIFY_THROWS_EXCEPTION(ERtfReport, report.Execute(out));
            return;
        }
        // Without labels the output must equal the input byte for byte, cut at the first NUL since
        // tokens stop there.
        report.Execute(out);
        QFile o(out);
        QVERIFY(o.open(QIODevice::ReadOnly));
        const qsizetype nul = rtf.indexOf('\0');
        QCOMPARE(o.readAll(), rtf.left(nul < 0 ? rtf.size() : nul));
    }
};

QTEST_GUILESS_MAIN(TestRtfMalformed)
#include "tst_rtfmalformed.moc"
