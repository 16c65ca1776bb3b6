/*
 * Walks the user through a four-page wizard that writes chosen fields of a module's cards to a
 * spreadsheet or a text file. The pages pick the cards (all, the selection or the current card),
 * then the checked fields and their order, then the format and file, and finally show a summary.
 * BtnZakonczClick collects the ids and streams each row through PublicationWriter, then opens the
 * result. m_running blocks navigation, closing and a second run while rows are written, and
 * m_cancelled lets Anuluj stop a run between cards.
 */
#include "printing/tkreatorpublikacji.h"
#include "ui_tkreatorpublikacji.h"

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "register/tdane.h"
#include "reports/addressdata.h"
#include "reports/rtfreport.h"
#include "shell/panel.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace valdrin::printing {

using reports::PublicationWriter;

TKreatorPublikacji::TKreatorPublikacji(data::TDane& dane, const QString& moduleTitle, AddressingSource source,
                                       QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TKreatorPublikacji)
    , m_dane(dane)
    , m_module(moduleTitle)
    , m_source(std::move(source))
{
    ui->setupUi(this);
    connect(ui->BtnDalej, &QPushButton::clicked, this, &TKreatorPublikacji::BtnDalejClick);
    connect(ui->BtnWstecz, &QPushButton::clicked, this, &TKreatorPublikacji::BtnWsteczClick);
    connect(ui->BtnZakoncz, &QPushButton::clicked, this, &TKreatorPublikacji::BtnZakonczClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &TKreatorPublikacji::BtnAnulujClick);
    connect(ui->Przegladaj, &QPushButton::clicked, this, &TKreatorPublikacji::PrzegladajClick);
    // Quick mode only applies to the whole grid, so it is enabled just while PrintAll is checked;
    // each of the three radios re-evaluates this when toggled.
    for (QRadioButton* r : {ui->PrintAll, ui->PrintSelected, ui->PrintOne})
        connect(r, &QRadioButton::toggled, this, [this] { ui->QuickMode->setEnabled(ui->PrintAll->isChecked()); });
    for (QRadioButton* r : {ui->FormatCSV, ui->FormatXLS, ui->FormatTXT})
        connect(r, &QRadioButton::toggled, this, &TKreatorPublikacji::setFileExtension);
    connect(ui->ZaznaczWszystkie, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < ui->Rubryki->count(); ++i)
            ui->Rubryki->item(i)->setCheckState(Qt::Checked);
    });
    connect(ui->UsunZaznaczenie, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < ui->Rubryki->count(); ++i)
            ui->Rubryki->item(i)->setCheckState(Qt::Unchecked);
    });
    connect(ui->ZaznaczOdznacz, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* it = ui->Rubryki->currentItem())
            it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    // Moves the current field up (-1) or down (+1), and a move past either end, such as row 0 with
    // -1, does nothing. The item itself is taken out and reinserted, so its check state and stored
    // field name go with it; this list order becomes the column order of the output.
    const auto move = [this](int by) {
        const int row = ui->Rubryki->currentRow();
        if (row < 0 || row + by < 0 || row + by >= ui->Rubryki->count())
            return;
        QListWidgetItem* it = ui->Rubryki->takeItem(row);
        ui->Rubryki->insertItem(row + by, it);
        ui->Rubryki->setCurrentRow(row + by);
    };
    connect(ui->PrzesunWyzej, &QPushButton::clicked, this, [move] { move(-1); });
    connect(ui->PrzesunNizej, &QPushButton::clicked, this, [move] { move(1); });
    connect(ui->Plik, &QLineEdit::returnPressed, this, &TKreatorPublikacji::PrzegladajClick);
    openDocument = [](const QString& file) { reports::TRtfReport::desktopShell(QStringLiteral("open"), file); };

    // A scope with nothing to act on is disabled: an empty selection greys out PrintSelected, and
    // a current id of 0 greys out PrintOne.
    const bool selection = !m_source.selectedIds.isEmpty();
    ui->PrintSelected->setEnabled(selection);
    ui->PrintOne->setEnabled(m_source.currentId != 0);
    ui->PrintAll->setChecked(true);
    // The fields of the module's main dataset by their labels; reference columns are left out.
    static const QRegularExpression reference(QStringLiteral("^Ind[A-ZĄĆĘŁŃÓŚŹŻ]"));
    if (data::DataSet* ds = m_dane.dataSet(m_source.table))
        for (int i = 0; i < ds->fieldCount(); ++i) {
            const data::Field* f = ds->field(i);
            const QString label = f->displayLabel();
            // The length test keeps a four-character label such as "IndX". "IndKlient" is skipped,
            // while "Indeks" stays because its fourth letter is lower case.
            if (label.size() > 4 && reference.match(label).hasMatch())
                continue;
            auto* it = new QListWidgetItem(label, ui->Rubryki);
            // The field name, not the label, goes to UserRole; checkedFields returns these names,
            // and the labels serve only as column titles.
            it->setData(Qt::UserRole, f->name());
            it->setCheckState(Qt::Checked);
        }
    showPage(PageScope);
}

TKreatorPublikacji::~TKreatorPublikacji()
{
    delete ui;
}

int TKreatorPublikacji::page() const
{
    return ui->Strony->currentIndex();
}

PublicationWriter::Format TKreatorPublikacji::format() const
{
    if (ui->FormatCSV->isChecked())
        return PublicationWriter::Format::Csv;
    if (ui->FormatTXT->isChecked())
        return PublicationWriter::Format::Txt;
    return PublicationWriter::Format::Xlsx;
}

QString TKreatorPublikacji::fileName() const
{
    return ui->Plik->text();
}

QStringList TKreatorPublikacji::checkedFields() const
{
    QStringList out;
    for (int i = 0; i < ui->Rubryki->count(); ++i)
        if (ui->Rubryki->item(i)->checkState() == Qt::Checked)
            out << ui->Rubryki->item(i)->data(Qt::UserRole).toString();
    return out;
}

// On the summary page Zakończ replaces Dalej, and while a run is going on Wstecz and Zakończ are
// both disabled.
void TKreatorPublikacji::showPage(int page)
{
    ui->Strony->setCurrentIndex(page);
    ui->BtnWstecz->setEnabled(page != PageScope && !m_running);
    ui->BtnDalej->setVisible(page != PageSummary);
    ui->BtnZakoncz->setVisible(page == PageSummary);
    ui->BtnZakoncz->setEnabled(!m_running);
}

// An empty name becomes "Publikacja" in the Documents folder, or in the program folder when that
// location is missing. Only the last suffix is then swapped for the format's extension:
// "raport.v2.csv" keeps "raport.v2" as its base.
void TKreatorPublikacji::setFileExtension()
{
    QString name = ui->Plik->text();
    if (name.isEmpty()) {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (dir.isEmpty() || !QDir(dir).exists())
            dir = Paths::programDir();
        name = QDir(dir).filePath(QStringLiteral("Publikacja"));
    }
    const QFileInfo info(name);
    name = info.dir().filePath(info.completeBaseName() + PublicationWriter::extension(format()));
    ui->Plik->setText(name);
}

// The filter caption is the chosen format's radio text. Overwriting is not confirmed here because
// that question is asked when the user leaves the format page, and the picked name is forced back
// to the format's extension.
void TKreatorPublikacji::PrzegladajClick()
{
    const QString pattern = QStringLiteral("*") + PublicationWriter::extension(format());
    const QString caption = (format() == PublicationWriter::Format::Csv   ? ui->FormatCSV
                             : format() == PublicationWriter::Format::Txt ? ui->FormatTXT
                                                                          : ui->FormatXLS)
                                ->text();
    const QString name =
        QFileDialog::getSaveFileName(this, QString(), ui->Plik->text(), QStringLiteral("%1 (%2)").arg(caption, pattern),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (!name.isEmpty()) {
        ui->Plik->setText(name);
        setFileExtension();
    }
}

void TKreatorPublikacji::BtnDalejClick()
{
    switch (page()) {
    case PageScope:
        if (!ui->PrintAll->isChecked())
            ui->QuickMode->setChecked(false);
        showPage(PageFields);
        break;
    case PageFields: {
        // Every checked field is written: the text formats and the .xlsx workbook have no column
        // limit the old 255-column sheets had.
        if (checkedFields().isEmpty()) {
            Msg::information(NoFieldsText);
            return;
        }
        setFileExtension();
        showPage(PageFormat);
        break;
    }
    case PageFormat: {
        // Only an explicit Yes goes on; No and Cancel both keep the user on the format page.
        if (QFileInfo::exists(fileName()) &&
            Msg::ask(ExistsText, Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning) != Msg::Yes)
            return;
        QStringList lines;
        const QRadioButton* scope = ui->PrintAll->isChecked()        ? ui->PrintAll
                                    : ui->PrintSelected->isChecked() ? ui->PrintSelected
                                                                     : ui->PrintOne;
        const QRadioButton* fmt = format() == PublicationWriter::Format::Csv   ? ui->FormatCSV
                                  : format() == PublicationWriter::Format::Txt ? ui->FormatTXT
                                                                               : ui->FormatXLS;
        // Checked fields are numbered by their position among the checked ones only: with A
        // checked, B unchecked and C checked, the summary shows "1. A" and "2. C". The
        // single-space entries act as blank separator lines.
        lines << scope->text() << QStringLiteral(" ") << QStringLiteral("Format publikacji:") << fmt->text()
              << QStringLiteral(" ") << QStringLiteral("&Nazwa pliku:") << fileName() << QStringLiteral(" ")
              << QStringLiteral("Rubryki w kolejności do publikacji:");
        int n = 0;
        for (int i = 0; i < ui->Rubryki->count(); ++i)
            if (ui->Rubryki->item(i)->checkState() == Qt::Checked)
                lines << QStringLiteral("%1. %2").arg(++n).arg(ui->Rubryki->item(i)->text());
        lines << QStringLiteral(" ");
        // The radio texts and the file-name label carry & mnemonic markers, which are stripped so
        // the summary reads as plain text.
        for (QString& l : lines)
            l.remove(QLatin1Char('&'));
        ui->Parametry->setPlainText(lines.join(QLatin1Char('\n')));
        showPage(PageSummary);
        break;
    }
    default: break;
    }
}

void TKreatorPublikacji::BtnWsteczClick()
{
    if (!m_running && page() > PageScope)
        showPage(page() - 1);
}

void TKreatorPublikacji::BtnAnulujClick()
{
    if (m_running) {
        m_cancelled = true; // the run stops at the next card; the old file stays
        return;
    }
    reject();
}

void TKreatorPublikacji::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QList<qint64> TKreatorPublikacji::chosenIds()
{
    if (ui->PrintOne->isChecked())
        return m_source.currentId ? QList<qint64>{m_source.currentId} : QList<qint64>{};
    if (ui->PrintSelected->isChecked())
        return m_source.selectedIds;
    // The whole-grid ids are complete only after the panel has loaded, so a nested event loop
    // waits for loadingFinished. It also ends if the panel is destroyed, so a closed panel cannot
    // leave the wait hanging.
    if (m_source.panel && m_source.panel->isLoading()) {
        ui->PostepTekst->setText(QStringLiteral("Proszę czekać..."));
        QEventLoop loop;
        connect(m_source.panel, &shell::TPanel::loadingFinished, &loop, &QEventLoop::quit);
        connect(m_source.panel, &QObject::destroyed, &loop, &QEventLoop::quit);
        // Loading may have finished between the first check and the connects, and then no signal
        // would end exec; this second check skips the loop in that case.
        if (m_source.panel && m_source.panel->isLoading())
            loop.exec();
    }
    QList<qint64> ids = m_source.allIds ? m_source.allIds() : QList<qint64>{};
    // Order ignored: the grid's own rows (its view and filter) in Id order.
    if (ui->QuickMode->isChecked())
        std::sort(ids.begin(), ids.end());
    return ids;
}

void TKreatorPublikacji::BtnZakonczClick()
{
    if (m_running)
        return;
    m_running = true;
    m_cancelled = false;
    showPage(PageSummary);
    const QList<qint64> ids = chosenIds();
    const QStringList fields = checkedFields();
    QStringList titles;
    for (int i = 0; i < ui->Rubryki->count(); ++i)
        if (ui->Rubryki->item(i)->checkState() == Qt::Checked)
            titles << ui->Rubryki->item(i)->text();
    const int total = int(ids.size());
    // The maximum is at least 1, because with no cards a 0..0 range would make QProgressBar show a
    // busy indicator.
    ui->Postep->setRange(0, qMax(1, total));
    PublicationWriter writer(format(), fileName());
    bool ok = writer.begin(m_module, Clock::now(), total, titles);
    try {
        if (ok)
            reports::AddressStore(m_dane).publicationRows(
                m_source.table, ids, fields, [&](int done, const QVariantList& values) {
                    if (!writer.addRow(values)) {
                        ok = false;
                        return false;
                    }
                    ui->Postep->setValue(done);
                    // qMin caps the shown card number: with total 10, a done of 9 shows "Karta 10
                    // z 10", and a done of 10 still shows 10.
                    ui->PostepTekst->setText(QStringLiteral("Karta %1 z %2").arg(qMin(done + 1, total)).arg(total));
                    // Events are processed after every fifth row (done 4, 9, 14, ...) so the
                    // window repaints and an Anuluj click can set m_cancelled; the callback's
                    // return value then stops the loop.
                    if (done % 5 == 4)
                        QCoreApplication::processEvents();
                    return !m_cancelled;
                });
    } catch (const std::exception& e) {
        ok = false;
        ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + QString::fromStdString(e.what()));
        Msg::error(QString::fromStdString(e.what()));
        m_running = false;
        showPage(PageSummary);
        return;
    }
    m_running = false;
    if (m_cancelled) {
        showPage(PageSummary);
        ui->PostepTekst->setText(QStringLiteral("Publikacja przerwana."));
        return; // nothing written over the old file
    }
    // finish runs only when begin and every row succeeded. The writer's own error text is
    // preferred, and a generic message naming the file is used when it has none.
    if (!ok || !writer.finish()) {
        Msg::error(writer.errorString().isEmpty() ? QStringLiteral("Nie można zapisać pliku „%1”.").arg(fileName())
                                                  : writer.errorString());
        showPage(PageSummary);
        return;
    }
    ProgramLog::add(QStringLiteral("Publikacja: %1 kart do %2").arg(total).arg(fileName()));
    if (ui->OpenAfterDone->isChecked() && openDocument)
        openDocument(fileName());
    accept();
}

} // namespace valdrin::printing
