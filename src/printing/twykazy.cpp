/*
 * Builds anniversary lists for a chosen kind and period, shows them in a grid and writes them to
 * an RTF document through a template. The constructor fills the kind combo from
 * reports::listKinds() and wires the edits, and FormShow sets the period to the current year.
 * GenerujClick asks anniversaryQuery for SQL and parameters, executes it on query2, opens
 * clientQuery2 and fetches every row before the grid columns are laid out. saveRtf runs
 * GenerujClick again before filling the template, and ZapiszJakoRTFClick gets the target file
 * through the replaceable chooseFile hook. Changing the kind, hiding the panel or destroying it
 * detaches the model and closes both queries.
 */
#include "printing/twykazy.h"
#include "ui_twykazy.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "dataset/field.h"
#include "dataset/partialdate.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/savename.h"
#include "platform/programlog.h"
#include "register/tdane.h"
#include "reports/outputfile.h"
#include "reports/rtfreport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFrame>

namespace valdrin::printing {

namespace {

// One grid column: the dataset field name, the header label shown for it, and its width in pixels.
struct Column {
    const char* name;
    const char* label;
    int width;
};
// Columns used for every list kind other than 1.
const Column PersonColumns[] = {{"Nazwisko", "Nazwisko", 220},
                                {"Imie", "Imię", 190},
                                {"Data", "Data", 80},
                                {"Rocznica", "Rocznica", 60},
                                {"DomZakonny", "Dom zakonny", 190},
                                {"StatusZakonny", "Status zakonny", 100}};
// Columns used for list kind 1, which layoutColumns picks by kind == 1, the same test saveRtf uses
// to choose Wykazy2.rtf.
const Column WeddingColumns[] = {
    {"NazwiskoO", "Nazwisko ojca", 120},   {"ImieO", "Imię ojca", 100}, {"NazwiskoM", "Nazwisko matki", 120},
    {"ImieM", "Imię matki", 100},          {"Data", "Data ślubu", 70},  {"Rocznica", "Rocznica", 60},
    {"OsobaZakonna", "Osoba zakonna", 220}};

// Folder proposed in the save dialog. It always ends with a slash so a file name can be appended
// directly, and it falls back to the program folder when the documents location is empty or does
// not exist.
QString documentsDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = Paths::programDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

TWykazy::TWykazy(data::TDane& dane, QWidget* parent)
    : shell::TPanel(parent)
    , ui(new Ui::TWykazy)
    , m_dane(dane)
{
    ui->setupUi(this);
    setCaption(QStringLiteral("Wykazy"));
    setHelpKeyword(QStringLiteral("ModWykazy"));
    // Closes the shared result dataset so the grid does not start on rows left from an earlier
    // query.
    m_dane.clientQuery2()->close();
    for (const reports::ListKind& k : reports::listKinds())
        ui->Lista->addItem(k.title);
    m_model = new data::DataSetModel(nullptr, this);
    ui->Siatka->setModel(m_model);
    ui->Siatka->verticalHeader()->hide();
    for (QLineEdit* e : {ui->Ktora, ui->KtoraDo}) {
        // Number boxes accept at most three digits; numberLeft then clears anything above 130 when
        // editing finishes.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), e));
        connect(e, &QLineEdit::editingFinished, this, [this, e] { numberLeft(e); });
    }
    // Enter in any of the four filter boxes runs the list, but only while Generuj is enabled.
    for (QLineEdit* e : {static_cast<QLineEdit*>(ui->Ktora), static_cast<QLineEdit*>(ui->KtoraDo),
                         static_cast<QLineEdit*>(ui->DataOd), static_cast<QLineEdit*>(ui->DataDo)})
        connect(e, &QLineEdit::returnPressed, this, [this] {
            if (ui->Generuj->isEnabled())
                GenerujClick();
        });
    // The date boxes show a whole date, and the calendar buttons that sit beside them keep their
    // room in the row.
    for (controls::TTesselDBDateEdit* e : {ui->DataOd, ui->DataDo}) {
        QStyleOptionFrame option;
        option.initFrom(e);
        option.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e);
        // Room for the text "00/00/0000" plus one average character and 4 pixels, turned by the
        // style into a full line-edit width.
        const QSize text(e->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) +
                             e->fontMetrics().averageCharWidth() + 4,
                         e->fontMetrics().height());
        e->setMinimumWidth(e->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, e).width());
        // The spacing after each date box equals its height plus the button spacing, which keeps
        // the calendar button's room in the row.
        ui->lt2->insertSpacing(ui->lt2->indexOf(e) + 1, e->sizeHint().height() + e->buttonSpacing());
    }
    connect(ui->Lista, &QComboBox::currentIndexChanged, this, &TWykazy::ListaChange);
    connect(ui->Generuj, &QPushButton::clicked, this, &TWykazy::GenerujClick);
    connect(ui->ZapiszJakoRTF, &QPushButton::clicked, this, &TWykazy::ZapiszJakoRTFClick);
    // Only the start date decides whether Generuj is enabled; an empty end date is filled in by
    // GenerujClick.
    connect(ui->DataOd, &controls::TTesselDBDateEdit::extDateChanged, this, &TWykazy::updateButtons);
    // Overwrite is not confirmed by the dialog, because ZapiszJakoRTFClick asks itself before
    // saving.
    chooseFile = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz raport"), proposed,
                                            QStringLiteral("Dokument tekstowy (*.rtf)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    openDocument = [](const QString& file) { reports::TRtfReport::desktopShell(QStringLiteral("open"), file); };
    ui->Lista->setCurrentIndex(0);
    // Saving stays disabled until a list has been generated.
    ui->ZapiszJakoRTF->setEnabled(false);
}

TWykazy::~TWykazy()
{
    // Detaches the model and closes both queries before the form goes.
    closeList();
    delete ui;
}

const reports::ListKind* TWykazy::chosenKind() const
{
    // Null when the combo has no selection (-1) or its index lies outside listKinds(), whose
    // titles the combo lists in the same order.
    const int i = ui->Lista->currentIndex();
    return i >= 0 && i < reports::listKinds().size() ? &reports::listKinds().at(i) : nullptr;
}

int TWykazy::rowCount() const
{
    const data::DataSet* ds = m_dane.clientQuery2();
    // A closed dataset counts as zero rows.
    return ds->isActive() ? ds->recordCount() : 0;
}

void TWykazy::FormShow()
{
    // The default period is the whole current year: for year Y, start "Y0101" and end "Y1231".
    const QString year = QString::number(Clock::today().year());
    ui->DataOd->setExtDate(year + QStringLiteral("0101"));
    ui->DataDo->setExtDate(year + QStringLiteral("1231"));
    // Closes any old list and refreshes the Generuj state for the new period.
    ListaChange();
}

void TWykazy::FormHide()
{
    closeList();
}

void TWykazy::closeList()
{
    // The model is detached before the datasets close, so the grid never reads a closed dataset.
    m_model->setDataSet(nullptr);
    m_dane.clientQuery2()->close();
    m_dane.query2()->close();
}

void TWykazy::updateButtons()
{
    const QString from = ui->DataOd->text();
    // Generuj needs a chosen kind and at least one digit anywhere in the start box's text.
    ui->Generuj->setEnabled(chosenKind() && from.contains(QRegularExpression(QStringLiteral("\\d"))));
}

void TWykazy::numberLeft(QLineEdit* edit)
{
    bool ok = false;
    const int v = edit->text().toInt(&ok);
    // Keeps only whole numbers from 0 to 130: "45" stays, "150" is cleared, and so is text that
    // does not parse.
    if (!ok || v < 0 || v > 130)
        edit->clear();
}

void TWykazy::ListaChange()
{
    // The previous list belongs to the previous kind, so it is dropped and saving is disabled
    // until Generuj runs again.
    closeList();
    ui->ZapiszJakoRTF->setEnabled(false);
    updateButtons();
}

void TWykazy::layoutColumns()
{
    data::DataSet* ds = m_dane.clientQuery2();
    const reports::ListKind* k = chosenKind();
    const bool wedding = k && k->kind == 1;
    const auto apply = [&](const Column* columns, int n) {
        for (int i = 0; i < n; ++i)
            if (data::Field* f = ds->findField(QString::fromLatin1(columns[i].name))) {
                f->setDisplayLabel(QString::fromUtf8(columns[i].label));
                // The dataset field width is the pixel width divided by 7, e.g. 220 gives 31.
                f->setDisplayWidth(columns[i].width / 7);
            }
    };
    if (wedding)
        apply(WeddingColumns, int(std::size(WeddingColumns)));
    else
        apply(PersonColumns, int(std::size(PersonColumns)));
    // The Data column shows its value through the data module's "GetExtDate" text handler.
    if (data::Field* f = ds->findField(QStringLiteral("Data")))
        f->setOnGetText(m_dane.getTextHandler(QStringLiteral("GetExtDate")));
    if (data::Field* f = ds->findField(QStringLiteral("Id")))
        f->setVisible(false);
    // Attached after the labels are set, so the model's headers carry them.
    m_model->setDataSet(ds);
    const Column* columns = wedding ? WeddingColumns : PersonColumns;
    const int n = wedding ? int(std::size(WeddingColumns)) : int(std::size(PersonColumns));
    // Pixel widths go to the grid columns whose header title equals a label; any column without a
    // match keeps its width.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString title = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        for (int i = 0; i < n; ++i)
            if (title == QString::fromUtf8(columns[i].label))
                ui->Siatka->setColumnWidth(c, columns[i].width);
    }
}

void TWykazy::GenerujClick()
{
    const reports::ListKind* kind = chosenKind();
    if (!kind)
        return;
    // An end earlier than the start (or none) is the start.
    const QString from = ui->DataOd->extDate();
    QString to = ui->DataDo->extDate();
    // The end is read at its latest possible day and the start at its default day, so a partial
    // end date that still reaches the start is kept.
    if (to.trimmed().isEmpty() || PartialDate::toDate(to, PartialDate::Bound::Latest) < PartialDate::toDate(from)) {
        to = from;
        ui->DataDo->setExtDate(to);
    }
    // An empty Ktora or KtoraDo box leaves that bound of the anniversary range unset.
    reports::ListPeriod period{from, to, {}, {}};
    if (!ui->Ktora->text().isEmpty())
        period.lowest = ui->Ktora->text().toInt();
    if (!ui->KtoraDo->text().isEmpty())
        period.highest = ui->KtoraDo->text().toInt();
    const reports::ListQuery q = reports::anniversaryQuery(*kind, period);
    // A query error returns before closeList, so the grid keeps the previous result.
    if (!q.error.isEmpty()) {
        Msg::error(q.error);
        return;
    }
    closeList();
    data::DataSet* ds = m_dane.clientQuery2();
    // Parameters of a previous query are cleared before this query's ones are set.
    ds->params().clear();
    for (const auto& [name, value] : q.params)
        ds->setParam(name, value);
    m_dane.execSqlQuery(m_dane.query2(), q.sql, true);
    ds->open();
    // Keeps fetching while rows remain and a fetch returns any, so recordCount below covers the
    // whole list and not only the first batch.
    while (ds->hasMoreRows() && ds->fetchMore() > 0) {
    }
    layoutColumns();
    // Saving is enabled even for an empty list; the user is only told that no rows matched.
    ui->ZapiszJakoRTF->setEnabled(true);
    if (ds->recordCount() == 0)
        Msg::information(NoRowsText);
}

bool TWykazy::saveRtf(const QString& file)
{
    const reports::ListKind* kind = chosenKind();
    if (!kind)
        return false;
    const QString templ =
        Paths::printFormsDir() + (kind->kind == 1 ? QStringLiteral("Wykazy2.rtf") : QStringLiteral("Wykazy1.rtf"));
    if (!QFileInfo::exists(templ)) {
        Msg::error(
            QStringLiteral(
                "Plik \"%1\" nie istnieje. Proszę sprawdzić, czy nie został przypadkowo przeniesiony lub usunięty.")
                .arg(templ));
        return false;
    }
    // Regenerates the list from the current filter boxes, then writes only when the dataset is
    // open.
    GenerujClick();
    data::DataSet* ds = m_dane.clientQuery2();
    if (!ds->isActive())
        return false;
    reports::TRtfReport report;
    report.RegisterOwnerDatasets(&m_dane);
    report.RegisterDataset(ds, QStringLiteral("Osoby"));
    report.setInFileName(templ);
    report.setUseUnicode(false);
    report.setEnableTranslator(true);
    // Maps the labels the template uses (with spaces and Polish letters) onto the dataset's field
    // names.
    report.setNamesTranslator(
        {QStringLiteral("Osoby.Imię=Osoby.Imie"), QStringLiteral("Osoby.Dom zakonny=Osoby.Domzakonny"),
         QStringLiteral("Osoby.Status zakonny=Osoby.Statuszakonny"),
         QStringLiteral("Osoby.Nazwisko ojca=Osoby.NazwiskoO"), QStringLiteral("Osoby.Imię ojca=Osoby.ImieO"),
         QStringLiteral("Osoby.Nazwisko matki=Osoby.NazwiskoM"), QStringLiteral("Osoby.Imię matki=Osoby.ImieM"),
         QStringLiteral("Osoby.Data Ślubu Rodziców=Osoby.Data"),
         QStringLiteral("Osoby.Osoba zakonna=Osoby.OsobaZakonna")});
    // Plain copies taken now; the label callback captures them by value.
    const QString title = kind->title;
    const QString which = ui->Ktora->text();
    const QString fromText = ui->DataOd->text();
    const QString toText = ui->DataDo->text();
    // Answers template labels that are not fields, trimmed and with case ignored; any other label
    // leaves result unchanged. "Rocznica" and "Ilość" both give the Ktora text.
    report.UnknownLabel = [=](reports::TRtfReport*, const QString& label, const QStringList&, reports::TRtfStatusInfo,
                              QString& result) {
        const QString l = label.trimmed();
        if (l.compare(QStringLiteral("Tytuł wykazu"), Qt::CaseInsensitive) == 0)
            result = title;
        else if (l.compare(QStringLiteral("Pełny tytuł wykazu"), Qt::CaseInsensitive) == 0)
            result = reports::fullListTitle(title, which);
        else if (l.compare(QStringLiteral("Rocznica"), Qt::CaseInsensitive) == 0 ||
                 l.compare(QStringLiteral("Ilość"), Qt::CaseInsensitive) == 0)
            result = which;
        else if (l.compare(QStringLiteral("Okres od"), Qt::CaseInsensitive) == 0)
            result = fromText;
        else if (l.compare(QStringLiteral("Okres do"), Qt::CaseInsensitive) == 0)
            result = toText;
    };
    // Written beside the target and renamed at the end: a failed run keeps the old document.
    reports::ReplacingFile out(file);
    // The report starts from the first row.
    ds->first();
    try {
        // The report is written to the temporary name; out.commit() then moves it over the target.
        report.Execute(out.temporaryName());
    } catch (const reports::ERtfReport& e) {
        Msg::error(e.message());
        return false;
    }
    // A failed commit is reported as the target being in use by another program.
    if (!out.commit()) {
        Msg::error(InUseText.arg(file));
        return false;
    }
    ProgramLog::add(QStringLiteral("Wykaz zapisany: %1").arg(file));
    // Tests can leave openDocument empty so nothing is opened.
    if (openDocument)
        openDocument(file);
    return true;
}

void TWykazy::ZapiszJakoRTFClick()
{
    const reports::ListKind* kind = chosenKind();
    if (!kind || !chooseFile)
        return;
    const QString file =
        withDefaultSuffix(chooseFile(documentsDir() + kind->title + QStringLiteral(".rtf")), QStringLiteral(".rtf"));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    // The overwrite question is asked here because the save dialog was told not to ask.
    if (QFileInfo::exists(file) && !Msg::confirm(OverwriteText.arg(file)))
        return;
    saveRtf(file);
}

} // namespace valdrin::printing
