/*
 * Previews and prints a built set of envelope or label sheets in a main window. An AddressPaintBox
 * inside the scroll area paints either one page or, in single view, one object. It asks the window
 * for the sheets, scale and position. m_position counts pages or objects according to m_single,
 * and the view switch converts between the two. Every change of zoom, position, view or window
 * size ends in updateView(), which resizes the box and refreshes the counter and navigation
 * actions. Printer margins are measured into m_sheets before printing and previewing. PDF output
 * uses zero margins and a file that replaces the target only on success.
 */
#include "printing/tadresowaniedruk.h"
#include "ui_tadresowaniedruk.h"

#include "platform/messages.h"
#include "platform/savename.h"
#include "platform/programlog.h"
#include "reports/outputfile.h"

#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>

namespace valdrin::printing {

namespace {
// Border and Shadow are added to the box size in relayout() and taken off the viewport in scale(),
// so the fitted page and its shadow stay inside the viewport.
constexpr int Border = 12; // pixels around the page in the preview
constexpr int Shadow = 4;
} // namespace

// Paints only what is shown: the current page (or one envelope or label).
class AddressPaintBox : public QWidget {
public:
    explicit AddressPaintBox(TAdresowanieDruk* owner)
        : m_owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // In single view the size of object 0 is used as the paper, and the sheet size is used when
    // there are no objects.
    QSizeF paperMm() const
    {
        const auto& s = m_owner->sheets();
        if (m_owner->singleView())
            return s.objectCount() > 0 ? s.objectRect(0).size() : s.sheetSize();
        return s.sheetSize();
    }
    void relayout()
    {
        const QSizeF mm = paperMm();
        const double k = m_owner->scale();
        // For example, an A4 sheet (210 x 297 mm) at 2 px/mm gives 420 + 24 + 4 = 448 by 594 + 28
        // = 622 pixels.
        resize(int(mm.width() * k) + 2 * Border + Shadow, int(mm.height() * k) + 2 * Border + Shadow);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The whole widget is filled, which matches the opaque-paint attribute: dark background,
        // then the shadow offset by Shadow, then the white page.
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const QSizeF mm = paperMm();
        const double k = m_owner->scale();
        const QRectF page(Border, Border, mm.width() * k, mm.height() * k);
        p.fillRect(page.translated(Shadow, Shadow), Qt::darkGray);
        p.fillRect(page, Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The clip, translation and scale let the sheets paint in millimetres from the page's
        // corner.
        p.setClipRect(page);
        p.translate(page.topLeft());
        p.scale(k, k);
        const auto& s = m_owner->sheets();
        if (m_owner->singleView())
            s.paintObject(p, m_owner->position());
        else
            s.paintPage(p, m_owner->position());
    }

private:
    TAdresowanieDruk* m_owner;
};

TAdresowanieDruk::TAdresowanieDruk(reports::AddressSheets sheets, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::TAdresowanieDruk)
    , m_sheets(std::move(sheets))
{
    ui->setupUi(this);
    // The window deletes itself when closed, so it needs no owner to clean it up.
    setAttribute(Qt::WA_DeleteOnClose);
    m_box = new AddressPaintBox(this);
    ui->ScrollBox->setWidget(m_box);
    ui->ScrollBox->setBackgroundRole(QPalette::Dark);

    // Action groups are exclusive, so only one zoom action and one view action is checked at a
    // time.
    auto* zoomGroup = new QActionGroup(this);
    for (QAction* a : {ui->ActCalaStrona, ui->ActSkala11, ui->ActDoSzerokosci})
        zoomGroup->addAction(a);
    auto* viewGroup = new QActionGroup(this);
    viewGroup->addAction(ui->ActCalaStronaWidok);
    viewGroup->addAction(ui->ActPojedynczy);
    connect(ui->ActCalaStrona, &QAction::triggered, this, &TAdresowanieDruk::ActCalaStronaExecute);
    connect(ui->ActSkala11, &QAction::triggered, this, &TAdresowanieDruk::ActSkala11Execute);
    connect(ui->ActDoSzerokosci, &QAction::triggered, this, &TAdresowanieDruk::ActDoSzerokosciExecute);
    connect(ui->ActDrukuj, &QAction::triggered, this, &TAdresowanieDruk::ActDrukujExecute);
    connect(ui->ActUstawieniaDrukarki, &QAction::triggered, this, &TAdresowanieDruk::ActUstawieniaDrukarkiExecute);
    connect(ui->ActZapiszPdf, &QAction::triggered, this, &TAdresowanieDruk::ActZapiszPdfExecute);
    connect(ui->ActZamknij, &QAction::triggered, this, &QWidget::close);
    connect(ui->ActPierwszy, &QAction::triggered, this, &TAdresowanieDruk::ActPierwszyExecute);
    connect(ui->ActPoprzedni, &QAction::triggered, this, &TAdresowanieDruk::ActPoprzedniExecute);
    connect(ui->ActNastepny, &QAction::triggered, this, &TAdresowanieDruk::ActNastepnyExecute);
    connect(ui->ActOstatni, &QAction::triggered, this, &TAdresowanieDruk::ActOstatniExecute);
    connect(ui->ActCalaStronaWidok, &QAction::triggered, this, [this] { setSingleView(false); });
    connect(ui->ActPojedynczy, &QAction::triggered, this, [this] { setSingleView(true); });

    // One printer object is kept for the print dialog and page setup, so the user's choices carry
    // over between uses.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    preparePrinter(*m_printer);
    // The preview starts with the default printer's unprintable margins.
    m_sheets.setMargins(measureMargins(*m_printer, m_sheets.kind() == reports::AddressSheets::Kind::Envelopes));
    updateView();
}

TAdresowanieDruk::~TAdresowanieDruk()
{
    delete ui;
}

void TAdresowanieDruk::preparePrinter(QPrinter& printer) const
{
    printer.setFullPage(true); // coordinates from the sheet's corner; margins are measured apart
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Envelopes are laid out on a landscape A4 sheet and labels on a portrait one.
    printer.setPageOrientation(m_sheets.kind() == reports::AddressSheets::Kind::Envelopes ? QPageLayout::Landscape
                                                                                          : QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("Adresowanie kopert"));
}

reports::PrinterMargins TAdresowanieDruk::measureMargins(QPrinter& printer, bool landscape)
{
    QPageLayout layout = printer.pageLayout();
    // Orientation is set on a copy of the layout, so the margins follow the turned sheet without
    // changing the printer.
    layout.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The device's unprintable strips (none for PDF), for the sheet as it is turned.
    const QMarginsF m = layout.minimumMargins();
    // Millimetres per layout unit. For example, a minimum margin of 18 pt becomes 18 × 25.4 / 72 =
    // 6.35 mm.
    const double k = [&] {
        switch (layout.units()) {
        case QPageLayout::Millimeter: return 1.0;
        case QPageLayout::Point: return 25.4 / 72;
        case QPageLayout::Inch: return 25.4;
        case QPageLayout::Pica: return 25.4 / 6;
        case QPageLayout::Didot: return 0.376;
        case QPageLayout::Cicero: return 4.512;
        }
        return 1.0;
    }();
    return {m.left() * k, m.top() * k, m.right() * k, m.bottom() * k};
}

double TAdresowanieDruk::scale() const
{
    // Screen pixels per millimetre: at 96 dpi this is about 3.78, which is the 1:1 scale.
    const double screen = logicalDpiX() / 25.4;
    if (m_zoom == Zoom::OneToOne)
        return screen;
    const QSizeF mm = m_single && m_sheets.objectCount() > 0 ? m_sheets.objectRect(0).size() : m_sheets.sheetSize();
    // This is the room left for the page after the border and shadow.
    const QSize view = ui->ScrollBox->viewport()->size() - QSize(2 * Border + Shadow, 2 * Border + Shadow);
    // qMax(1, …) keeps the scale positive when the viewport is smaller than the border.
    const double w = qMax(1, view.width()) / mm.width();
    if (m_zoom == Zoom::FitWidth)
        return w;
    // Whole page takes the smaller of the width and height fits. For example, 600 x 400 px of room
    // for A4 gives min(600/210, 400/297) ≈ 1.35 px/mm.
    return qMin(w, qMax(1, view.height()) / mm.height());
}

int TAdresowanieDruk::positions() const
{
    return m_single ? m_sheets.objectCount() : m_sheets.pageCount();
}

void TAdresowanieDruk::setPosition(int position)
{
    // The position is clamped to the valid range, so with no pages or objects it stays at 0.
    m_position = qBound(0, position, qMax(0, positions() - 1));
    updateView();
}

void TAdresowanieDruk::setSingleView(bool on)
{
    if (m_single == on)
        return;
    // Keep the place: the first object of the page, or the page of the object.
    if (on) {
        // This finds the first object on the current page or later. With eight labels a page, page
        // 1 gives object 8.
        int first = 0;
        while (first < m_sheets.objectCount() && m_sheets.pageOfObject(first) < m_position)
            ++first;
        m_position = first;
    } else {
        m_position = m_sheets.pageOfObject(m_position);
    }
    m_single = on;
    (on ? ui->ActPojedynczy : ui->ActCalaStronaWidok)->setChecked(true);
    // setPosition() clamps the converted position and refreshes the view.
    setPosition(m_position);
}

void TAdresowanieDruk::setZoom(Zoom zoom)
{
    m_zoom = zoom;
    // All three actions are set, so a direct call leaves the toolbar matching m_zoom.
    ui->ActCalaStrona->setChecked(zoom == Zoom::WholePage);
    ui->ActSkala11->setChecked(zoom == Zoom::OneToOne);
    ui->ActDoSzerokosci->setChecked(zoom == Zoom::FitWidth);
    updateView();
}

QString TAdresowanieDruk::counterText() const
{
    QString pattern = QStringLiteral("Strona %1 z %2");
    if (m_single)
        pattern = m_sheets.kind() == reports::AddressSheets::Kind::Envelopes ? QStringLiteral("Koperta %1 z %2")
                                                                             : QStringLiteral("Etykieta %1 z %2");
    // With nothing to show, the counter reads "0 z 0" instead of "1 z 0".
    return pattern.arg(positions() ? m_position + 1 : 0).arg(positions());
}

void TAdresowanieDruk::updateView()
{
    m_box->relayout();
    statusBar()->showMessage(counterText());
    const bool more = m_position + 1 < positions();
    ui->ActPierwszy->setEnabled(m_position > 0);
    ui->ActPoprzedni->setEnabled(m_position > 0);
    ui->ActNastepny->setEnabled(more);
    ui->ActOstatni->setEnabled(more);
}

void TAdresowanieDruk::resizeEvent(QResizeEvent* event)
{
    // The fitted scales depend on the viewport size, so the box is laid out again after a resize
    // and when the window is first shown.
    QMainWindow::resizeEvent(event);
    updateView();
}

void TAdresowanieDruk::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    updateView();
}

void TAdresowanieDruk::ActCalaStronaExecute()
{
    setZoom(Zoom::WholePage);
}
void TAdresowanieDruk::ActSkala11Execute()
{
    setZoom(Zoom::OneToOne);
}
void TAdresowanieDruk::ActDoSzerokosciExecute()
{
    setZoom(Zoom::FitWidth);
}
void TAdresowanieDruk::ActPierwszyExecute()
{
    setPosition(0);
}
void TAdresowanieDruk::ActPoprzedniExecute()
{
    setPosition(m_position - 1);
}
void TAdresowanieDruk::ActNastepnyExecute()
{
    setPosition(m_position + 1);
}
void TAdresowanieDruk::ActOstatniExecute()
{
    setPosition(positions() - 1);
}

bool TAdresowanieDruk::printOn(QPrinter& printer)
{
    // Page size and orientation are set again after any dialog has run, and the margins are then
    // measured for this printer.
    preparePrinter(printer);
    m_sheets.setMargins(measureMargins(printer, m_sheets.kind() == reports::AddressSheets::Kind::Envelopes));
    // The preview repaints with the new margins.
    m_box->update();
    return m_sheets.print(printer);
}

void TAdresowanieDruk::ActDrukujExecute()
{
    preparePrinter(*m_printer);
    // The shared printer is pointed at a device rather than a file before the dialog opens.
    m_printer->setOutputFormat(QPrinter::NativeFormat);
    m_printer->setOutputFileName(QString());
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!printOn(*m_printer))
        Msg::error(QStringLiteral("Nie można rozpocząć drukowania na wybranej drukarce."));
}

void TAdresowanieDruk::ActUstawieniaDrukarkiExecute()
{
    preparePrinter(*m_printer);
    QPageSetupDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Page setup can change the printer, so the margins are measured again and the preview is
    // refreshed.
    m_sheets.setMargins(measureMargins(*m_printer, m_sheets.kind() == reports::AddressSheets::Kind::Envelopes));
    updateView();
}

bool TAdresowanieDruk::saveToPdf(const QString& fileName, QString* error)
{
    // The PDF is written to the temporary name, and commit() puts it in place of fileName.
    reports::ReplacingFile out(fileName);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.temporaryName());
    preparePrinter(printer);
    // The printer margins are saved and restored, so the preview keeps them after the PDF is
    // written with none.
    const reports::PrinterMargins saved = m_sheets.margins();
    m_sheets.setMargins({}); // a PDF has no unprintable strips
    const bool ok = m_sheets.print(printer);
    m_sheets.setMargins(saved);
    // An empty output file also counts as a failure, and then nothing is committed.
    if (!ok || QFileInfo(out.temporaryName()).size() == 0 || !out.commit()) {
        if (error)
            *error = QStringLiteral("Nie można zapisać pliku „%1”.").arg(fileName);
        return false;
    }
    ProgramLog::add(QStringLiteral("Adresowanie kopert: zapisano %1").arg(fileName));
    return true;
}

void TAdresowanieDruk::ActZapiszPdfExecute()
{
    // The default folder is Documents, or the home folder when the system gives no such location.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QString name = withDefaultSuffix(QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz jako PDF"),
                                                                        dir + QStringLiteral("/Adresowanie.pdf"),
                                                                        QStringLiteral("Dokument PDF (*.pdf)")),
                                           QStringLiteral(".pdf"));
    // Cancelling the file dialog leaves an empty name.
    if (name.isEmpty())
        return;
    QString error;
    if (!saveToPdf(name, &error))
        Msg::error(error);
}

} // namespace valdrin::printing
