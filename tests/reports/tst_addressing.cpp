/*
 * These tests cover address printing. They check label preset parsing and LabelGrid geometry,
 * envelope preset parsing, building address lines from a profile that mixes text with bracketed
 * field names, and converting parts between field names and their labels. They then check how
 * AddressSheets places labels and envelopes, and finish with a PDF rendered through QPdfWriter and
 * read back by pdftotext. Each data-driven slot pairs with a _data slot whose columns are read
 * with QFETCH or compared with QTEST.
 */
#include "reports/addressing.h"
#include "reports/addressprint.h"

#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin::reports;

class TestAddressing : public QObject {
    Q_OBJECT

    static AddressProfile profile(std::initializer_list<const char*> parts)
    {
        AddressProfile p;
        // Parts are placed from index 0 in the order given; the remaining parts keep their
        // defaults.
        size_t i = 0;
        for (const char* s : parts)
            p.parts[i++] = QString::fromUtf8(s);
        return p;
    }

private slots:
    void labelPresets_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // Columns: the index into labelPresetCaptions, the expected width, height and margins in
        // whole millimetres, and the grid's columns and rows. Sizes round to the nearest
        // millimetre (21,2 gives 21 and 50,8 gives 51). The counts fit the sheet: 5 × 38 = 190 ≤
        // 210 − 10 and 13 × 21 = 273 ≤ 297 − 11.
        QTest::newRow("38 x 21,2 (first: half a label more on top)") << 0 << 38 << 21 << 10 << 11 << 5 << 13;
        QTest::newRow("52 x 29") << 1 << 52 << 29 << 1 << 3 << 4 << 10;
        QTest::newRow("70 x 50,8 rounds up") << 6 << 70 << 51 << 0 << 21 << 3 << 5;
        QTest::newRow("99,1 x 38,1") << 7 << 99 << 38 << 6 << 15 << 2 << 7;
        QTest::newRow("105 x 148") << 13 << 105 << 148 << 0 << 0 << 2 << 2;
    }
    void labelPresets()
    {
        QFETCH(int, index);
        // Only preset 0 is parsed with the second argument true, which is the first row's extra
        // space on top.
        const auto p = parseLabelPreset(labelPresetCaptions().at(index), index == 0);
        QVERIFY(p);
        QTEST(p->width, "width");
        QTEST(p->height, "height");
        QTEST(p->leftMargin, "left");
        QTEST(p->topMargin, "top");
        const LabelGrid g{p->width, p->height, p->leftMargin, p->topMargin};
        QTEST(g.columns(), "columns");
        QTEST(g.rows(), "rows");
        // An empty problem() means the grid is usable.
        QVERIFY(g.problem().isEmpty());
    }

    void summaryLine()
    {
        // 5 columns × 13 rows gives 65 labels in total.
        QCOMPARE((LabelGrid{38, 21, 10, 11}.summary()), QStringLiteral("Kolumn: 5  Rzędów: 13  Razem etykiet: 65"));
    }

    void impossibleSizesAreRefused_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        // In each row the size plus its margin exceeds the 210 × 297 sheet: 210 + 10 > 210, 297 +
        // 1 > 297 and 200 + 38 > 210.
        QTest::newRow("210 wide, margin 10") << 210 << 21 << 10 << 10;
        QTest::newRow("297 high, margin 1") << 38 << 297 << 10 << 1;
        QTest::newRow("margins over the sheet") << 38 << 21 << 200 << 10;
    }
    void impossibleSizesAreRefused()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, left);
        QFETCH(int, top);
        const LabelGrid g{width, height, left, top};
        QCOMPARE(g.perSheet(), 0);
        QCOMPARE(g.problem(), LabelSizeProblemText);
        // Nothing divides by an empty grid.
        const AddressSheets s = AddressSheets::labels({g, QFont()}, {Address{"a", "", "", "", ""}});
        // Zero pages are produced even though one address was given.
        QCOMPARE(s.pageCount(), 0);
    }

    void envelopePresets_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        // Captions give height then width in centimetres, rounded to whole centimetres with halves
        // to the even neighbour: 12,5 → 12, 17,5 → 18, 11,5 → 12, 10,5 → 10.
        QTest::newRow("B6 halves round to even") << "12,5 x 17,5 (B6)" << 12 << 18;
        QTest::newRow("C6") << "11,5 x 16 cm (C6)" << 12 << 16;
        QTest::newRow("DL") << "11 x 22 cm (DL)" << 11 << 22;
        QTest::newRow("#10") << "10,5 x 24 cm (koperta #10)" << 10 << 24;
    }
    void envelopePresets()
    {
        QFETCH(QString, caption);
        const auto p = parseEnvelopePreset(caption);
        QVERIFY(p);
        QTEST(p->heightCm, "height");
        QTEST(p->widthCm, "width");
        // The user-dimensions caption is not a preset and parses to nothing.
        QVERIFY(!parseEnvelopePreset(UserDimensionsCaption));
    }

    void addressLines_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("lines");
        // The expected lines match three parts per line, joined by single spaces with empty parts
        // dropped, and padded to five lines. Parts 0–2 give "Ks. Jan Nowak" and parts 6–7 give
        // "00-950 Warszawa".
        QTest::newRow("fields and text") << QStringList{"Ks.",     "[Imiona]", "[Nazwisko]", "ul.",
                                                        "[Ulica]", "",         "[Kod]",      "[Miejscowosc]"}
                                         << QStringList{"Ks. Jan Nowak", "ul. Polna 1", "00-950 Warszawa", "", ""};
        QTest::newRow("empty field leaves the line empty")
            << QStringList{"[Pusty]", "", "", "[Pusty]"} << QStringList{"", "", "", "", ""};
        // A name not in the card stays in the line literally, brackets included.
        QTest::newRow("unknown field is written as it stands")
            << QStringList{"[Brak]", "[Nazwisko]"} << QStringList{"[Brak] Nowak", "", "", "", ""};
        QTest::newRow("short brackets are text") << QStringList{"[]", "[x"} << QStringList{"[] [x", "", "", "", ""};
    }
    void addressLines()
    {
        QFETCH(QStringList, parts);
        AddressProfile p;
        for (int i = 0; i < parts.size(); ++i)
            p.parts[size_t(i)] = parts.at(i);
        const QHash<QString, QString> card{{"Imiona", "Jan"}, {"Nazwisko", "Nowak"},       {"Ulica", "Polna 1"},
                                           {"Kod", "00-950"}, {"Miejscowosc", "Warszawa"}, {"Pusty", ""}};
        // The lookup separates an unknown field (nullopt) from a known field with an empty value
        // (""). Only the first is written as it stands.
        const QStringList lines = valdrin::reports::addressLines(p, [&](const QString& f) -> std::optional<QString> {
            if (!card.contains(f))
                return std::nullopt;
            return card.value(f);
        });
        QTEST(lines, "lines");
    }

    void partsShownByLabelStoredByName()
    {
        // Keys are stored field names and values are the labels shown to the user.
        const NameMap fields{{"Nazwisko", "Nazwisko"}, {"IndMiejscowosc", "Miejscowość"}, {"Imiona", "Imię"}};
        QCOMPARE(partForDisplay("[IndMiejscowosc]", fields), QStringLiteral("[Miejscowość]"));
        QCOMPARE(partForStorage("[Miejscowość]", fields), QStringLiteral("[IndMiejscowosc]"));
        // Storage lookup ignores case, so "[imiona]" becomes "[Imiona]". Unknown labels and plain
        // text pass through unchanged.
        QCOMPARE(partForStorage("[imiona]", fields), QStringLiteral("[Imiona]"));
        QCOMPARE(partForStorage("[Nieznane]", fields), QStringLiteral("[Nieznane]"));
        QCOMPARE(partForStorage("ul.", fields), QStringLiteral("ul."));
        // The lowest free number is chosen: with 1 and 3 taken, the result is 2.
        QCOMPARE(newProfileName({"Profil adresowania (1)", "Profil adresowania (3)"}),
                 QStringLiteral("Profil adresowania (2)"));
    }

    void labelsOnPagesWithStartOffset()
    {
        // The two leading entries take label places 1 and 2. With 64 people that makes 66 objects
        // at 65 per sheet, hence 2 pages, and object 65 is the first on page 2.
        QList<Address> list(2, Address(AddressLines)); // start label 3
        for (int i = 0; i < 64; ++i)
            list << Address{QStringLiteral("Osoba %1").arg(i), "", "", "", ""};
        const AddressSheets s = AddressSheets::labels({{38, 21, 10, 11}, QFont()}, list);
        QCOMPARE(s.pageCount(), 2);
        // The grid is centred: 5 × 38 = 190 of 210, 13 × 21 = 273 of 297.
        QCOMPARE(s.objectRect(0), QRectF(10, 12, 38, 21));
        // Object 6 is in row 1, column 1 with five columns: x = 10 + 38 = 48 and y = 12 + 21 = 33.
        QCOMPARE(s.objectRect(6), QRectF(48, 33, 38, 21));
        QCOMPARE(s.pageOfObject(65), 1);
        QCOMPARE(s.objectRect(65), s.objectRect(0));
    }

    void envelopePlacement_data()
    {
        QTest::addColumn<int>("along");
        QTest::addColumn<int>("across");
        QTest::addColumn<QRectF>("rect");
        // The three across positions 0, 1 and 2 put the envelope's top at y 100, 50 and 0. The
        // along value 1 in the second row also shifts it to x 77.
        QTest::newRow("front left") << 0 << 0 << QRectF(0, 100, 220, 110);
        QTest::newRow("back middle") << 1 << 1 << QRectF(77, 50, 220, 110);
        QTest::newRow("front right") << 0 << 2 << QRectF(0, 0, 220, 110);
    }
    void envelopePlacement()
    {
        QFETCH(int, along);
        QFETCH(int, across);
        EnvelopeSettings e;
        e.widthMm = 220;
        e.heightMm = 110;
        e.along = AlongSheet(along);
        e.across = AcrossSheet(across);
        // Only the rectangle of the single envelope is checked.
        QTEST(AddressSheets::envelopes(e, {Address(5)}).objectRect(0), "rect");
    }

    void recipientShrinksNeverGrows()
    {
        EnvelopeSettings e;
        e.widthMm = 220;
        e.heightMm = 110;
        e.recipientFont = QFont(QStringLiteral("DejaVu Sans"), 12);
        const Address shortOne{"Jan Nowak", "ul. Polna 1", "00-950 Warszawa", "", ""};
        const Address longOne{QString(200, QLatin1Char('W')), "", "", "", ""};
        const AddressSheets s = AddressSheets::envelopes(e, {shortOne, longOne});
        const auto a = s.envelopeLayout(0);
        // A recipient that already fits keeps its font at scale 1.
        QCOMPARE(a.recipientScale, 1.0);
        QVERIFY(a.recipient.bottom() <= 110 + 100 - 20 + 0.01); // 20 mm above the bottom edge
        QVERIFY(a.recipient.right() <= 200 + 0.01);             // 20 mm before the right edge
        // The recipient either starts in the lower half of the envelope, whose top is at 100 and
        // whose half-height is 55, or reaches the bottom limit of 190.
        QVERIFY(a.recipient.top() >= 100 + 55 - 0.01 || a.recipient.bottom() >= 190 - 0.5);
        const auto b = s.envelopeLayout(1);
        // The 200-character line cannot fit, so it is scaled down to stay between x 10 and x 200.
        QVERIFY(b.recipientScale < 1.0);
        QVERIFY(b.recipient.left() >= 10 - 0.01);
        QVERIFY(b.recipient.right() <= 200 + 0.01);
        // A printer's margin larger than 10 mm moves the sender at the sheet's edge.
        AddressSheets m = s;
        m.setMargins({15, 0, 0, 0});
        // The sender moves to x 15, and y 110 is 10 mm below the envelope's top at 100.
        QCOMPARE(m.envelopeLayout(0).senderOrigin, QPointF(15, 110));
    }

    void labelsToPdfKeepVectorText()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("etykiety.pdf"));
        QList<Address> list;
        // 70 labels at 65 per sheet fill 2 pages, which is why two form feeds are expected from
        // pdftotext.
        for (int i = 0; i < 70; ++i)
            list << Address{QStringLiteral("Ks. Józef Żółć %1").arg(i), "", "ul. Długa 5", "", "00-950 Warszawa"};
        const AddressSheets s =
            AddressSheets::labels({{38, 21, 10, 11}, QFont(QStringLiteral("DejaVu Sans"), 10)}, list);
        {
            QPdfWriter pdf(file);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            // With zero page margins, grid positions in millimetres land on the physical page.
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            pdf.setResolution(600);
            QVERIFY(s.print(pdf));
        }
        QVERIFY(QFileInfo(file).size() > 0);
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (tool.isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess p;
        p.start(tool, {QStringLiteral("-layout"), file, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(text.count(QLatin1Char('\f')), 2);
        // Names with Polish diacritics can only be found if the PDF holds them as text. The first
        // 400 characters are shown on failure.
        QVERIFY2(text.contains(QStringLiteral("Ks. Józef Żółć 0")), qPrintable(text.left(400)));
        QVERIFY(text.contains(QStringLiteral("Ks. Józef Żółć 69")));
    }
};

QTEST_MAIN(TestAddressing)
#include "tst_addressing.moc"
