/*
 * Runs the print-forms dialog. fillList queries the Raporty table for the forms of the current
 * module and scope, shows them in the grid and keeps the selected form across refreshes;
 * SiatkaRowChanged describes the selected form. run starts from Print, Preview, a double-click, or
 * Enter/Space on the grid. It fills the selected template through the shared TReportsData: it
 * prepares the parameters, collects the card ids for the chosen scope, fills an RTF or spreadsheet
 * and shows the result. While a run is in progress, m_running blocks a second run and closing.
 * Cancel and Escape set m_cancel and cancel the reports object, and the progress callback passes
 * m_cancel back to it.
 */
#include "printing/twydruki.h"
#include "ui_twydruki.h"

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "fb/statement.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "printing/treportparams.h"
#include "register/tdane.h"
#include "settings/appsettings.h"
#include "shell/panel.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>

namespace valdrin::printing {

using reports::ReportDefinition;

namespace {

// Maps the form type index to its caption; an unknown type shows as empty.
const char* typeWord(int type)
{
    switch (type) {
    case 0: return "pojedyncza karta";
    case 1: return "lista";
    case 2: return "raport";
    default: return "";
    }
}

// Maps the filling index to its caption; values outside 0–2 give an empty string.
const char* fillingWord(int filling)
{
    switch (filling) {
    case 0: return "automatyczne";
    case 1: return "półautomatyczne";
    case 2: return "ręczne";
    default: return "";
    }
}

} // namespace

TWydruki::TWydruki(reports::TReportsData& reports, data::AppSettings* settings, int module, const QString& table,
                   shell::TPanel* panel, bool editorShowing, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TWydruki)
    , m_reports(reports)
    , m_settings(settings)
    , m_module(module)
    , m_table(table)
    , m_panel(panel)
    , m_editorShowing(editorShowing)
{
    ui->setupUi(this);
    ui->PanelPostepu->hide();
    ui->Siatka->horizontalHeader()->setStretchLastSection(true);
    ui->Siatka->installEventFilter(this);

    // Scope: an editor prints its own card; else the selection when there is one, else all cards,
    // unless the register asks for the current card by default.
    const bool selection = m_panel && !m_panel->selectedIds().isEmpty();
    if (m_editorShowing) {
        ui->PrintAll->setEnabled(false);
        ui->PrintSelected->setEnabled(false);
        ui->PrintOne->setChecked(true);
    } else {
        ui->PrintSelected->setEnabled(selection);
        ui->PrintOne->setEnabled(m_panel && m_panel->currentId() > 0);
        (selection ? ui->PrintSelected : ui->PrintAll)->setChecked(true);
        // An AutoPrintArea setting of "0" moves the default to the current card when one exists.
        // Without settings the value counts as "1", which keeps the selection-or-all default.
        const QString autoArea = m_settings
                                     ? m_settings->readSharedOrDefault(QStringLiteral("AutoPrintArea")).toString()
                                     : QStringLiteral("1");
        if (autoArea.trimmed() == u"0" && ui->PrintOne->isEnabled())
            ui->PrintOne->setChecked(true);
    }

    // TReportsData raises these prompts while it prepares a report, and both are parented to this
    // dialog. askParameters passes the data module's lookup for dictionary lists.
    m_reports.askParameters = [this](const ReportDefinition& d, QList<reports::ReportParameter>& params) {
        return TReportParams::ask(d, params, &m_reports.dane().lookup(), this);
    };
    // Returns false when the user cancels the input box; value always receives the box's text.
    m_reports.askValue = [this](const QString& name, QString& value) {
        bool ok = false;
        value = QInputDialog::getText(this, reports::TReportsData::ParamDialogTitle, name, QLineEdit::Normal, QString(),
                                      &ok);
        return ok;
    };
    connect(ui->DrukujBtn, &QPushButton::clicked, this, &TWydruki::DrukujBtnClick);
    connect(ui->PodgladBtn, &QPushButton::clicked, this, &TWydruki::PodgladBtnClick);
    connect(ui->AnulujBtn, &QPushButton::clicked, this, &TWydruki::AnulujBtnClick);
    connect(ui->Wyswietlaj, &QComboBox::currentIndexChanged, this, &TWydruki::WyswietlajChange);
    for (QRadioButton* b : {ui->PrintOne, ui->PrintAll, ui->PrintSelected})
        connect(b, &QRadioButton::clicked, this, &TWydruki::ScopeClick);
    connect(ui->Siatka, &QTableWidget::itemSelectionChanged, this, &TWydruki::SiatkaRowChanged);
    connect(ui->Siatka, &QTableWidget::cellDoubleClicked, this, [this] { PodgladBtnClick(); });
    // The list is filled last, after the scope buttons are set, because its query depends on
    // whether PrintOne is checked.
    fillList();
}

TWydruki::~TWydruki()
{
    delete ui;
}

QTableWidget* TWydruki::Siatka() const
{
    return ui->Siatka;
}
QComboBox* TWydruki::Wyswietlaj() const
{
    return ui->Wyswietlaj;
}
QRadioButton* TWydruki::PrintOne() const
{
    return ui->PrintOne;
}
QRadioButton* TWydruki::PrintAll() const
{
    return ui->PrintAll;
}
QRadioButton* TWydruki::PrintSelected() const
{
    return ui->PrintSelected;
}
QPushButton* TWydruki::DrukujBtn() const
{
    return ui->DrukujBtn;
}
QPushButton* TWydruki::PodgladBtn() const
{
    return ui->PodgladBtn;
}
QPushButton* TWydruki::AnulujBtn() const
{
    return ui->AnulujBtn;
}

// The ids come back in grid row order.
QList<qint64> TWydruki::listedIds() const
{
    QList<qint64> ids;
    for (const Row& r : m_rows)
        ids << r.def.id;
    return ids;
}

// Selects the first row with that id; returns false when no listed form has it.
bool TWydruki::selectForm(qint64 id)
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).def.id == id) {
            ui->Siatka->selectRow(i);
            return true;
        }
    return false;
}

void TWydruki::fillList()
{
    // Remembers the current form's id so that the refreshed list can reselect it.
    const int row = ui->Siatka->currentRow();
    const qint64 keep = row >= 0 && row < m_rows.size() ? m_rows.at(row).def.id : -1;
    // The module number is the program's own; nothing typed reaches this text.
    QString sql = QStringLiteral("SELECT Id, Tytul, Plik, IndTyp, IndModul, IndWypelnianie, Format, OdnotujWKsiazce, "
                                 "Opis, SQL, SQL2 FROM Raporty WHERE ");
    // Display index 1 lists every form. Otherwise only the module's forms are listed, and a module
    // number outside 10–29 is put into the query as -1.
    if (ui->Wyswietlaj->currentIndex() == 1)
        sql += QStringLiteral("Id>=0 ");
    else
        sql += QStringLiteral("(IndModul=%1) ").arg(m_module >= 10 && m_module <= 29 ? m_module : -1);
    // Unless a single card is printed, only reports, lists and manually filled single-card forms
    // (filling 2) are offered.
    if (!ui->PrintOne->isChecked())
        sql += QStringLiteral("AND ((IndTyp=2) OR (IndTyp=1) OR (IndTyp=0 AND IndWypelnianie=2)) ");
    sql += QStringLiteral("ORDER BY Tytul ");
    ProgramLog::add(QStringLiteral("Wydruki: %1").arg(sql));

    m_rows.clear();
    data::TDane& dane = m_reports.dane();
    fb::Statement st(dane.database(), dane.transaction(), sql);
    st.open();
    while (st.fetch()) {
        Row r;
        r.def.id = st.value(0).toLongLong();
        r.def.title = st.value(1).toString();
        r.def.file = st.value(2).toString();
        r.def.type = st.value(3).toInt();
        r.def.module = st.value(4).toInt();
        r.def.filling = st.value(5).toInt();
        r.def.format = st.value(6).toString();
        r.def.letter = st.value(7).toString() == QLatin1String("T");
        r.def.description = st.value(8).toString();
        r.def.sql = st.value(9).toString();
        r.def.sql2 = st.value(10).toString();
        m_rows.append(r);
    }
    // The blocker stops a detail refresh for every row during the rebuild; SiatkaRowChanged is
    // called once at the end instead.
    QSignalBlocker block(ui->Siatka);
    ui->Siatka->clearContents();
    ui->Siatka->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const ReportDefinition& d = m_rows.at(i).def;
        static const QStyle::StandardPixmap icons[] = {QStyle::SP_FileIcon, QStyle::SP_FileDialogListView,
                                                       QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogSaveButton};
        // Forms flagged OdnotujWKsiazce = "T" get the fourth icon. Others use their type clamped
        // to 0–2, so a type of 5 shows the report icon.
        const int image = d.letter ? 3 : qBound(0, d.type, 2);
        auto* format = new QTableWidgetItem(style()->standardIcon(icons[image]), d.format);
        ui->Siatka->setItem(i, 0, format);
        ui->Siatka->setItem(i, 1, new QTableWidgetItem(d.title));
    }
    if (!m_rows.isEmpty()) {
        // Selects the kept id when it is still listed, otherwise the first row.
        int at = 0;
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).def.id == keep)
                at = i;
        ui->Siatka->selectRow(at);
    }
    block.unblock();
    SiatkaRowChanged();
}

// Details are written as HTML paragraphs with escaped text, so markup inside a title or
// description shows literally.
void TWydruki::SiatkaRowChanged()
{
    const int row = ui->Siatka->currentRow();
    if (row < 0 || row >= m_rows.size()) {
        ui->Informacje->clear();
        return;
    }
    const ReportDefinition& d = m_rows.at(row).def;
    QString html;
    auto line = [&html](const QString& caption, const QString& value) {
        html += QStringLiteral("<p><b>%1</b><br>%2</p>").arg(caption.toHtmlEscaped(), value.toHtmlEscaped());
    };
    line(QStringLiteral("Tytuł"), d.title);
    line(QStringLiteral("Plik"), d.file);
    line(QStringLiteral("Typ"), QString::fromUtf8(typeWord(d.type)));
    line(QStringLiteral("Sposób wypełniania"), QString::fromUtf8(fillingWord(d.filling)));
    line(QStringLiteral("Format"), d.format);
    line(QStringLiteral("Opis"), d.description);
    ui->Informacje->setHtml(html);
}

void TWydruki::WyswietlajChange()
{
    fillList();
}
void TWydruki::ScopeClick()
{
    fillList();
}

// Enter, Return and Space on the grid open the preview and are consumed, so they do not reach the
// dialog's default button.
bool TWydruki::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Siatka && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            PodgladBtnClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TWydruki::DrukujBtnClick()
{
    run(true);
}
void TWydruki::PodgladBtnClick()
{
    run(false);
}

void TWydruki::AnulujBtnClick()
{
    if (m_running) {
        m_cancel = true;
        m_reports.cancel();
        return;
    }
    reject();
}

// Escape also comes here, so during a run it cancels instead of closing.
void TWydruki::reject()
{
    if (m_running) {
        m_cancel = true;
        m_reports.cancel();
        return;
    }
    QDialog::reject();
}

void TWydruki::closeEvent(QCloseEvent* e)
{
    // A run in progress ends only through its own cancel.
    if (m_running) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Disables the grid, the buttons, the display filter and the scope box while a run is in progress.
// Cancel stays enabled so that it can stop the run. The progress bar and its text are reset.
void TWydruki::setBusy(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->Siatka), static_cast<QWidget*>(ui->DrukujBtn),
                       static_cast<QWidget*>(ui->PodgladBtn), static_cast<QWidget*>(ui->Wyswietlaj),
                       static_cast<QWidget*>(ui->ZakresBox)})
        w->setEnabled(!on);
    ui->PanelPostepu->setVisible(on);
    ui->Postep->setValue(0);
    ui->PostepOpis->clear();
}

// The maximum is at least 1 and the position is clamped to it, so a maximum of 0 still gives a
// valid bar. processEvents lets Cancel clicks arrive, and a false return tells the reports to
// stop.
bool TWydruki::progress(int position, int maximum)
{
    ui->Postep->setMaximum(qMax(1, maximum));
    ui->Postep->setValue(qMin(position, qMax(1, maximum)));
    ui->PostepOpis->setText(reports::TReportsData::CardProgress.arg(position).arg(maximum));
    QCoreApplication::processEvents();
    return !m_cancel;
}

// An editor prints its own card, so the list is empty. A single card gives the current id if it is
// positive, and a selection gives the panel's selected ids. All cards gives the Id column of the
// panel's dataset, or every Id in m_table when no dataset is active.
QList<qint64> TWydruki::cardsOfScope()
{
    if (m_editorShowing)
        return {};
    if (ui->PrintOne->isChecked())
        return m_panel && m_panel->currentId() > 0 ? QList<qint64>{m_panel->currentId()} : QList<qint64>{};
    if (ui->PrintSelected->isChecked())
        return m_panel ? m_panel->selectedIds() : QList<qint64>{};
    // All cards: the grid may still be loading in packets; what is not loaded yet must be printed too.
    if (m_panel && m_panel->isLoading()) {
        // This nested loop ends on loadingFinished, or when the 100 ms poll finds that loading is
        // over, the panel is gone or a cancel was requested.
        QEventLoop wait;
        connect(m_panel, &shell::TPanel::loadingFinished, &wait, &QEventLoop::quit);
        QTimer poll;
        connect(&poll, &QTimer::timeout, &wait, [&] {
            if (!m_panel || !m_panel->isLoading() || m_cancel)
                wait.quit();
        });
        poll.start(100);
        ui->PostepOpis->setText(QStringLiteral("Proszę czekać..."));
        wait.exec();
    }
    QList<qint64> ids;
    data::DataSet* grid = m_panel ? m_panel->recordDataSet() : nullptr;
    if (grid && grid->isActive()) {
        // When the dataset has no Id field, the list stays empty.
        const int f = grid->fieldIndex(QStringLiteral("Id"));
        for (int i = 0; f >= 0 && i < grid->recordCount(); ++i)
            ids << grid->valueAt(i, f).toLongLong();
        return ids;
    }
    data::TDane& dane = m_reports.dane();
    fb::Statement st(dane.database(), dane.transaction(), QStringLiteral("SELECT Id FROM %1 ORDER BY Id").arg(m_table));
    st.open();
    while (st.fetch())
        ids << st.value(0).toLongLong();
    return ids;
}

void TWydruki::run(bool print)
{
    if (m_running)
        return;
    const int row = ui->Siatka->currentRow();
    // An empty list or no current row gives the NoForms message and no run.
    if (m_rows.isEmpty() || row < 0 || row >= m_rows.size()) {
        Msg::information(NoForms);
        return;
    }
    const ReportDefinition def = m_rows.at(row).def;
    const QString path = reports::TReportsData::templatePath(def.file);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Msg::error(MissingFile.arg(path));
        return;
    }
    // Only rtf, xls and xlsx templates are handled; any other extension returns without a message.
    const QString ext = QFileInfo(path).suffix().toLower();
    const bool sheet = ext == u"xls" || ext == u"xlsx";
    if (ext != u"rtf" && !sheet)
        return;

    data::TDane& dane = m_reports.dane();
    const qint64 currentId = m_panel ? m_panel->currentId() : 0;
    // The progress callback is installed for this run only and is cleared on both exit paths
    // below.
    m_reports.progress = [this](int position, int maximum) { return progress(position, maximum); };
    m_cancel = false;
    m_running = true;
    setBusy(true);
    dane.setControlsEnabled(false);
    // The grid keeps its row: the cards are read by Id, never by moving its cursor.
    try {
        // The parameters' queries run in the busy state: "Anuluj" stops them.
        if (!m_reports.PrepareReport(def.id, currentId))
            m_cancel = true;
        const QList<qint64> ids = m_cancel ? QList<qint64>{} : cardsOfScope();
        m_reports.setCards(m_module, m_table, ids, m_editorShowing);
        const QString key = print ? QStringLiteral("PrintKind") : QStringLiteral("PreviewKind");
        // The PrintKind or PreviewKind setting is read, and a non-numeric text reads as 0. This
        // mode is used only when an RTF result is shown.
        const int mode = m_settings ? m_settings->readSharedOrDefault(key).toString().trimmed().toInt() : 0;
        m_lastResult.clear();
        if (sheet) {
            // The filled sheet always goes to an .xlsx in the engine's temporary folder, named
            // after the template: "karta.xls" becomes "karta.xlsx".
            const QString out =
                m_reports.engine().TemporaryDir() + QFileInfo(path).completeBaseName() + QStringLiteral(".xlsx");
            try {
                if (!m_cancel)
                    m_lastResult = m_reports.fillSpreadsheet(path, out);
            } catch (const reports::ERtfReport& e) {
                // What the template or its query may not read, said as such.
                Msg::error(e.message());
                m_lastResult.clear();
            } catch (const std::exception& e) {
                ProgramLog::add(QStringLiteral("Arkusz: %1").arg(QString::fromUtf8(e.what())));
                Msg::error(SheetFailed);
                m_lastResult.clear();
            }
            // The spreadsheet is opened through the engine's Shell with "open", and only when
            // Shell is set.
            if (!m_lastResult.isEmpty() && m_reports.engine().Shell)
                m_reports.engine().Shell(QStringLiteral("open"), m_lastResult);
        } else {
            if (!m_cancel)
                m_lastResult = m_reports.fillRtf(path);
            if (!m_lastResult.isEmpty())
                m_reports.engine().ShowResult(mode, m_lastResult);
        }
    } catch (...) {
        // Any exception from the run restores the same state as a normal end, then propagates to
        // the caller.
        m_running = false;
        setBusy(false);
        dane.setControlsEnabled(true);
        m_reports.CloseOpenedDatasets();
        m_reports.progress = nullptr;
        throw;
    }
    m_running = false;
    setBusy(false);
    dane.setControlsEnabled(true);
    m_reports.CloseOpenedDatasets();
    m_reports.progress = nullptr;
    // The dialog closes only when a result was produced; after a failure or a cancel it stays open
    // for another try.
    if (!m_lastResult.isEmpty())
        accept();
}

} // namespace valdrin::printing
