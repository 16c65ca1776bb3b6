/*
 * Tests the print preview window with its two outside hooks replaced by lambdas: toPdf returns a
 * PDF made by writePdf, and shell records the verb and file it is given instead of launching
 * anything. prepare() has to run before the page count, the pages or the window are used. The
 * tests then click the window's buttons and compare the recorded hook calls. The static
 * showDocument path is tested separately, with one told flag shared across several calls.
 */
#include "platform/messages.h"
#include "platform/paths.h"
#include "printing/tpodgladwydruku.h"

#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;
using printing::TPodgladWydruku;

namespace {

// What LibreOffice would make of the document: an A4 PDF of `pages` pages.
QString writePdf(const QString& folder, int pages)
{
    // Every call writes the same file name, so a second call into the same folder replaces the
    // earlier PDF.
    const QString file = QDir(folder).filePath(QStringLiteral("dokument.pdf"));
    QPdfWriter pdf(file);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(96);
    QPainter p(&pdf);
    for (int i = 0; i < pages; ++i) {
        // QPdfWriter already starts on a page, so newPage is called only between pages; calling it
        // for the first page too would add an empty leading page.
        if (i > 0)
            pdf.newPage();
        p.drawText(100, 100, QStringLiteral("Strona %1").arg(i + 1));
    }
    return file;
}

} // namespace

class TestPrintPreview : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_document;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("VALDRIN_HOME", m_dir.path().toUtf8());
        // A QSKIP in initTestCase skips every test in the class, not only this one.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm is not installed");
        m_document = m_dir.filePath(QStringLiteral("Zaświadczenie.rtf"));
        QFile f(m_document);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi Zaświadczenie\\par}");
    }

    // The pages of the converted document are shown in the window; "Drukuj" and "Otwórz w edytorze"
    // hand the document itself to the desktop.
    void pagesShownInTheProgram()
    {
        TPodgladWydruku preview(m_document);
        QString converted;
        // The std::function<bool()> argument is ignored. The hook returns a two-page PDF in the
        // folder prepare hands it, and the page count checked below comes from that file.
        preview.toPdf = [&](const QString& document, const QString& folder, const std::function<bool()>&, QString*) {
            converted = document;
            return writePdf(folder, 2);
        };
        QStringList asked;
        preview.shell = [&](const QString& verb, const QString& file) { asked << verb + QLatin1Char(' ') + file; };
        QString error;
        QVERIFY2(preview.prepare(&error), qPrintable(error));
        // The hook is given the document's absolute path, not a relative one.
        QCOMPARE(converted, QFileInfo(m_document).absoluteFilePath());
        QCOMPARE(preview.pageCount(), 2);
        // Worked number: 210 mm / 25.4 × 96 ≈ 793.7, so an A4 page rendered at 96 dpi is 794
        // pixels wide give or take rounding, hence the tolerance of 2.
        QVERIFY(qAbs(preview.page(0).width() - 794) <= 2); // A4 at 96 dpi
        QVERIFY(preview.page(0).height() > preview.page(0).width());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(preview.findChild<QLabel*>(QStringLiteral("Strona1")));
        QVERIFY(preview.findChild<QLabel*>(QStringLiteral("Strona2")));
        QCOMPARE(preview.findChild<QLabel*>(QStringLiteral("LiczbaStron"))->text(), QStringLiteral("Liczba stron: 2"));
        // The width is read before the zoom click so the check can require a strict increase in
        // the rendered pixmap.
        const int width = preview.findChild<QLabel*>(QStringLiteral("Strona1"))->pixmap().width();
        preview.findChild<QPushButton*>(QStringLiteral("BtnPowieksz"))->click();
        QVERIFY(preview.findChild<QLabel*>(QStringLiteral("Strona1"))->pixmap().width() > width);
        preview.findChild<QPushButton*>(QStringLiteral("BtnDrukuj"))->click();
        preview.findChild<QPushButton*>(QStringLiteral("BtnEdytor"))->click();
        const QString doc = QFileInfo(m_document).absoluteFilePath();
        // Both buttons hand over the original document, not the converted PDF, in click order:
        // print first, then open.
        QCOMPARE(asked, (QStringList{QStringLiteral("print ") + doc, QStringLiteral("open ") + doc}));
        // The pages were made in the private temporary folder.
        QVERIFY(!QDir(Paths::tempDir()).entryList({QStringLiteral("podglad-*")}, QDir::Dirs).isEmpty());
    }

    void failedConversionSaysWhy()
    {
        TPodgladWydruku preview(m_document);
        // The hook signals failure by returning an empty path and filling *error. prepare must
        // pass that text on unchanged and leave no pages.
        preview.toPdf = [](const QString&, const QString&, const std::function<bool()>&, QString* error) {
            *error = QStringLiteral("Program soffice zakończył pracę z błędem (kod 1).");
            return QString();
        };
        QString error;
        QVERIFY(!preview.prepare(&error));
        QCOMPARE(error, QStringLiteral("Program soffice zakończył pracę z błędem (kod 1)."));
        QCOMPARE(preview.pageCount(), 0);
    }

    // Without LibreOffice the user is told once and the word processor opens the document as before;
    // other documents and verbs go straight to the desktop.
    void withoutOfficeTheWordProcessorOpens()
    {
        // When an office program is found, showDocument takes another path, so the checks below
        // hold only when none is found.
        if (!TPodgladWydruku::officeProgram().isEmpty())
            QSKIP("LibreOffice is installed");
        ScriptedMessages boxes;
        QStringList handed;
        const auto desktop = [&](const QString& verb, const QString& file) {
            handed << verb + QLatin1Char(' ') + file;
        };
        // The same told flag goes to every call. After the first notice no further one is shown,
        // which is why three calls for the RTF document produce a single message.
        bool told = false;
        TPodgladWydruku::showDocument(QStringLiteral("open"), m_document, nullptr, desktop, &told);
        TPodgladWydruku::showDocument(QStringLiteral("open"), m_document, nullptr, desktop, &told);
        TPodgladWydruku::showDocument(QStringLiteral("print"), m_document, nullptr, desktop, &told);
        // A spreadsheet path is also handed straight to the desktop and adds no message.
        TPodgladWydruku::showDocument(QStringLiteral("open"), QStringLiteral("/tmp/wynik.xlsx"), nullptr, desktop,
                                      &told);
        QCOMPARE(boxes.texts(), QStringList{TPodgladWydruku::NoOfficeText});
        QCOMPARE(handed, (QStringList{QStringLiteral("open ") + m_document, QStringLiteral("open ") + m_document,
                                      QStringLiteral("print ") + m_document, QStringLiteral("open /tmp/wynik.xlsx")}));
    }
};

QTEST_MAIN(TestPrintPreview)
#include "tst_printpreview.moc"
