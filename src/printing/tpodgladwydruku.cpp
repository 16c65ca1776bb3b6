/*
 * Shows a document as page pictures in a dialog. The toPdf hook makes a PDF in a temporary folder
 * (officeToPdf does this with LibreOffice), pdftoppm renders the PDF to PNG pages, and the images
 * are stacked in a zoomable scroll area. showDocument is the entry point: it previews only the
 * "open" of an .rtf file, runs prepare before exec, and otherwise, or on failure, hands the verb
 * and file to a fallback, which also drives the Print and editor buttons.
 */
#include "printing/tpodgladwydruku.h"

#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "reports/xlsxfiller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

namespace valdrin::printing {

namespace {

// At 96 dpi an A4 page would render about 794 pixels wide, close to its size on a common screen at
// zoom 1.0.
constexpr int PageDpi = 96;
// Five minutes, in milliseconds, allowed for any one tool run.
constexpr int ConversionTimeout = 300000;

// Runs a tool (an argument list, no shell) and keeps the window alive meanwhile; false with the
// cause when it could not start, failed, ran too long or was cancelled.
bool runTool(const QString& program, const QStringList& arguments, const std::function<bool()>& cancelled,
             QString* error)
{
    QProcess p;
    // Merging the channels lets the failure log below read the tool's error output together with
    // its normal output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(30000)) {
        *error = QStringLiteral("Nie można uruchomić programu %1.").arg(program);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Polling every 100 ms with processEvents keeps the windows responsive and lets a cancel or
    // the timeout be noticed.
    while (!p.waitForFinished(100)) {
        QCoreApplication::processEvents();
        const bool stop = cancelled && cancelled();
        if (stop || clock.elapsed() > ConversionTimeout) {
            p.kill();
            p.waitForFinished();
            *error = stop ? QStringLiteral("Przerwano przez użytkownika.")
                          : QStringLiteral("Program %1 nie zakończył pracy w wyznaczonym czasie.").arg(program);
            return false;
        }
    }
    // A crash or any non-zero exit code counts as failure; the output goes to the log and only the
    // code goes to the message.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ProgramLog::add(QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(p.readAll()).trimmed()));
        *error = QStringLiteral("Program %1 zakończył pracę z błędem (kod %2).").arg(program).arg(p.exitCode());
        return false;
    }
    return true;
}

// Page files are named like strona-N.png, and N is compared as an integer so strona-10 sorts after
// strona-9, which text order would not do. A name without the pattern counts as page 0.
int pageNumber(const QString& file)
{
    static const QRegularExpression number(QStringLiteral("-(\\d+)\\.png$"));
    const QRegularExpressionMatch m = number.match(file);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

TPodgladWydruku::TPodgladWydruku(const QString& document, QWidget* parent)
    : QDialog(parent)
    , m_document(QFileInfo(document).absoluteFilePath())
{
    setObjectName(QStringLiteral("TPodgladWydruku"));
    setWindowTitle(QStringLiteral("Podgląd wydruku - %1").arg(QFileInfo(document).fileName()));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    shell = [](const QString&, const QString&) {};

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("Strony"));
    m_area->setBackgroundRole(QPalette::Dark);
    m_area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_sheet = new QWidget(m_area);
    m_sheetLayout = new QVBoxLayout(m_sheet);
    m_sheetLayout->setSpacing(12);
    m_sheetLayout->setAlignment(Qt::AlignHCenter);
    m_area->setWidget(m_sheet);
    m_area->setWidgetResizable(true);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("LiczbaStron"));
    auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* smaller = button(QStringLiteral("BtnPomniejsz"), QStringLiteral("Po&mniejsz"));
    QPushButton* larger = button(QStringLiteral("BtnPowieksz"), QStringLiteral("Po&większ"));
    QPushButton* print = button(QStringLiteral("BtnDrukuj"), QStringLiteral("&Drukuj"));
    QPushButton* editor = button(QStringLiteral("BtnEdytor"), QStringLiteral("&Otwórz w edytorze"));
    QPushButton* close = button(QStringLiteral("BtnZamknij"), QStringLiteral("&Zamknij"));
    close->setDefault(true);
    connect(smaller, &QPushButton::clicked, this, &TPodgladWydruku::zoomOut);
    connect(larger, &QPushButton::clicked, this, &TPodgladWydruku::zoomIn);
    connect(print, &QPushButton::clicked, this, &TPodgladWydruku::BtnDrukujClick);
    connect(editor, &QPushButton::clicked, this, &TPodgladWydruku::BtnEdytorClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_info);
    buttons->addStretch();
    for (QPushButton* b : {smaller, larger, print, editor, close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_area, 1);
    layout->addLayout(buttons);
    resize(900, 680);
}

TPodgladWydruku::~TPodgladWydruku() = default;

// Searches PATH for soffice and then libreoffice; an empty result makes showDocument skip the
// preview.
QString TPodgladWydruku::officeProgram()
{
    for (const char* program : {"soffice", "libreoffice"}) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(program));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString TPodgladWydruku::officeToPdf(const QString& document, const QString& folder,
                                     const std::function<bool()>& cancelled, QString* error)
{
    const QString office = officeProgram();
    if (office.isEmpty()) {
        *error = QStringLiteral("Nie znaleziono programu LibreOffice.");
        return {};
    }
    const QString source = QFileInfo(document).absoluteFilePath();
    // The PDF path is predicted as the source's base name plus .pdf in the output folder. It is
    // checked after the run, so a missing file is reported even when the tool exits with code 0.
    const QString target = QDir(folder).absoluteFilePath(QFileInfo(source).completeBaseName() + QStringLiteral(".pdf"));
    if (!runTool(office,
                 reports::XlsxFiller::officeArguments(folder) +
                     QStringList{QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                                 QDir(folder).absolutePath(), source},
                 cancelled, error))
        return {};
    if (!QFileInfo(target).isFile()) {
        *error = QStringLiteral("LibreOffice nie utworzył pliku PDF.");
        return {};
    }
    return target;
}

bool TPodgladWydruku::prepare(QString* error)
{
    QString cause;
    // A null error pointer is redirected to a local string, so the failure paths can always write
    // their cause.
    if (!error)
        error = &cause;
    m_pages.clear();
    // Replacing the unique_ptr deletes the previous QTemporaryDir, which by default removes its
    // files, so a repeated prepare starts from a fresh folder.
    m_folder = std::make_unique<QTemporaryDir>(Paths::tempDir() + QStringLiteral("podglad-XXXXXX"));
    if (!m_folder->isValid()) {
        *error = QStringLiteral("Nie można utworzyć folderu tymczasowego: %1").arg(m_folder->errorString());
        return false;
    }
    const QString folder = m_folder->path();
    // The 0..0 range shows the dialog as busy, and it appears only after 500 ms. The QPointer
    // guards against the dialog being deleted while the tools run and events are processed.
    QPointer<QProgressDialog> progress = new QProgressDialog(QStringLiteral("Przygotowywanie podglądu wydruku..."),
                                                             QStringLiteral("Anuluj"), 0, 0, parentWidget());
    progress->setWindowTitle(windowTitle());
    progress->setMinimumDuration(500);
    progress->setWindowModality(Qt::WindowModal);
    const std::function<bool()> cancelled = [progress] { return progress && progress->wasCanceled(); };
    const auto finish = [progress] {
        if (progress)
            progress->deleteLater();
    };

    // Without a toPdf hook no PDF is made, and the empty path counts as failure.
    const QString pdf = toPdf ? toPdf(m_document, folder, cancelled, error) : QString();
    if (pdf.isEmpty()) {
        finish();
        return false;
    }
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        *error = QStringLiteral("Nie znaleziono programu pdftoppm (pakiet poppler-utils).");
        finish();
        return false;
    }
    const QString prefix = QDir(folder).absoluteFilePath(QStringLiteral("strona"));
    if (!runTool(pdftoppm,
                 {QStringLiteral("-r"), QString::number(PageDpi), QStringLiteral("-png"),
                  QFileInfo(pdf).absoluteFilePath(), prefix},
                 cancelled, error)) {
        finish();
        return false;
    }
    finish();
    QStringList files = QDir(folder).entryList({QStringLiteral("strona-*.png")}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return pageNumber(a) < pageNumber(b); });
    for (const QString& f : files) {
        QImage image(QDir(folder).filePath(f));
        // Files that fail to load are skipped; the preview is refused only when none loads.
        if (!image.isNull())
            m_pages << image;
    }
    if (m_pages.isEmpty()) {
        *error = QStringLiteral("Dokument nie ma żadnej strony do pokazania.");
        return false;
    }
    showPages();
    return true;
}

void TPodgladWydruku::showPages()
{
    // The old page labels are deleted first, so each zoom change rebuilds the whole sheet.
    while (QLayoutItem* item = m_sheetLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_pages.size(); ++i) {
        auto* label = new QLabel(m_sheet);
        label->setObjectName(QStringLiteral("Strona%1").arg(i + 1));
        const QImage& image = m_pages.at(i);
        // Each redraw scales the original image, so repeated zooming loses no quality: an
        // 800-pixel page at zoom 1.25 becomes 1000 pixels.
        label->setPixmap(QPixmap::fromImage(
            m_zoom == 1.0 ? image : image.scaledToWidth(qRound(image.width() * m_zoom), Qt::SmoothTransformation)));
        label->setFrameShape(QFrame::Box);
        m_sheetLayout->addWidget(label, 0, Qt::AlignHCenter);
    }
    m_info->setText(m_pages.size() == 1 ? QStringLiteral("1 strona")
                                        : QStringLiteral("Liczba stron: %1").arg(m_pages.size()));
}

void TPodgladWydruku::zoomIn()
{
    // Starting from 1.0, the steps go 1.25, 1.56, 1.95, 2.44 and 3.05, and after that the check
    // stops further zooming in.
    if (m_zoom < 3.0) {
        m_zoom *= 1.25;
        showPages();
    }
}

void TPodgladWydruku::zoomOut()
{
    // Starting from 1.0, the steps go 0.8, 0.64, 0.51, 0.41, 0.33 and 0.26; 0.33 still passes the
    // check, so the floor ends up just below 0.3.
    if (m_zoom > 0.3) {
        m_zoom /= 1.25;
        showPages();
    }
}

void TPodgladWydruku::BtnDrukujClick()
{
    if (shell)
        shell(QStringLiteral("print"), m_document);
}

void TPodgladWydruku::BtnEdytorClick()
{
    if (shell)
        shell(QStringLiteral("open"), m_document);
}

void TPodgladWydruku::showDocument(const QString& verb, const QString& file, QWidget* parent,
                                   const std::function<void(const QString&, const QString&)>& fallback, bool* told)
{
    // Only opening an .rtf file (any letter case) is previewed; printing and every other type go
    // straight to the fallback.
    if (verb != u"open" || QFileInfo(file).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) != 0) {
        fallback(verb, file);
        return;
    }
    if (officeProgram().isEmpty()) {
        // Said once: the word processor opens the document as it always did.
        if (!told || !*told) {
            if (told)
                *told = true;
            Msg::information(NoOfficeText);
        }
        fallback(verb, file);
        return;
    }
    TPodgladWydruku preview(file, parent);
    // The fallback becomes the preview's shell, so its Print and editor buttons act on the same
    // file in the usual way.
    preview.shell = fallback;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ready = preview.prepare(&error);
    QApplication::restoreOverrideCursor();
    // A failed preview is logged and reported, and the document is then still handed to the
    // fallback.
    if (!ready) {
        ProgramLog::add(QStringLiteral("Podgląd wydruku %1: %2").arg(file, error));
        Msg::warning(FailedText.arg(QFileInfo(file).fileName(), error));
        fallback(verb, file);
        return;
    }
    // The dialog runs modally, and it is destroyed together with its temporary folder when this
    // call returns.
    preview.exec();
}

} // namespace valdrin::printing
