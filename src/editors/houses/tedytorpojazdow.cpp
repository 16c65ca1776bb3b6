/*
 * The vehicle card: it edits one vehicle row that the template hands it, shows the name of the
 * vehicle's house found through IndDomZakonny, and lists the vehicle's insurances in a grid read
 * with parameter Ind set to the vehicle id. EnterNewRecord runs for each record shown and
 * refreshes the subject, the house name, the insurance list and the access rules, in that order.
 * The insurance tab and its buttons appear only for a saved vehicle in normal mode. Insurance rows
 * are added, edited and deleted through openSubRecord and deleteSubRecord, and each one that
 * succeeds sets m_rowsWritten, which is cleared on every show. hideSequence closes the insurance
 * list before the template hides the card.
 */
#include "editors/houses/tedytorpojazdow.h"
#include "ui_tedytorpojazdow.h"

#include "browse/tlocate.h"
#include "controls/tdbadvgrid.h"
#include "dataset/dataset.h"
#include "editors/houses/tedytordomow.h"
#include "editors/subrecords/subrecords.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "register/tdane.h"

#include <QTabWidget>

namespace valdrin::editors {

using controls::DetailColumn;
using controls::TDBAdvGrid;
using data::DataSet;
using data::DataSetState;

namespace {

// Returns -1 when there is no dataset, the dataset is inactive, the field is missing or the field
// is NULL, so callers can test "> 0" for a real id.
qint64 fieldId(const DataSet* ds, const QString& name)
{
    if (!ds || !ds->isActive())
        return -1;
    const data::Field* f = ds->findField(name);
    return f && !f->isNull() ? f->asInteger() : -1;
}

// Builds a grid column from UTF-8 literals. The fourth member is left default-constructed.
DetailColumn col(int width, const char* field, const char* header, bool hidden = false)
{
    return DetailColumn{width, QString::fromUtf8(field), QString::fromUtf8(header), {}, hidden};
}

} // namespace

// The card is created under module 11, the module number the house card uses.
TEdytorPojazdow::TEdytorPojazdow(const CardContext& context, QWidget* parent)
    : TFormTemplate(context, 11, parent)
    , ui(new Ui::TEdytorPojazdowStrony)
{
    setObjectName(QStringLiteral("TEdytorPojazdow"));
    setDetailLayoutFile(LayoutFile);
    setMainDataSet(false);
    setBaseCaption(QStringLiteral("Pojazd"));
    // The designer pages are built on a hidden host widget. addPage then moves only the two tabs
    // into the template.
    auto* host = new QWidget(this);
    host->hide();
    ui->setupUi(host);
    addPage(ui->TabPojazd);
    addPage(ui->TabUbezpieczenia);
    setFixedSize(544, 450);
    // Without dane() the grid gets no dataset, and reopenInsurances returns at once.
    if (dane())
        ui->SiatkaUbezpieczenia->setDataSet(dane()->dataSet(QStringLiteral("UbezpPojazdu1")));
    ui->SiatkaUbezpieczenia->setColumns(
        {col(40, "ID", "Id", true), col(130, "RODZAJUBEZPIECZENIA", "Rodzaj ubezpieczenia"),
         col(76, "DATAOD", "Od dnia"), col(76, "DATADO", "Do dnia"), col(120, "UBEZPIECZYCIEL", "Ubezpieczyciel"),
         col(90, "NRPOLISY", "Numer polisy"), col(120, "UWAGI", "Uwagi"), col(20, "AKTUALNE", "Aktualne", true)});
    // A row with AKTUALNE = 1 is painted in the house card's CurrentColour. If the column is
    // missing (index -1), no row is coloured.
    ui->SiatkaUbezpieczenia->setRowColour([](DataSet& ds, int row) {
        const int i = ds.fieldIndex(QStringLiteral("AKTUALNE"));
        return i >= 0 && ds.valueAt(row, i).toInt() == 1 ? TEdytorDomow::CurrentColour : QColor();
    });
    connect(ui->BtnWskaz, &QAbstractButton::clicked, this, &TEdytorPojazdow::BtnWskazClick);
    connect(ui->BtnDodajUbezp, &QAbstractButton::clicked, this, &TEdytorPojazdow::BtnDodajUbezpClick);
    connect(ui->BtnEdytujUbezp, &QAbstractButton::clicked, this, &TEdytorPojazdow::BtnEdytujUbezpClick);
    // A double-click goes to edit, and edit falls back to add when no row is current.
    connect(ui->SiatkaUbezpieczenia, &TDBAdvGrid::rowDoubleClicked, this, &TEdytorPojazdow::BtnEdytujUbezpClick);
    connect(ui->BtnUsunUbezp, &QAbstractButton::clicked, this, &TEdytorPojazdow::BtnUsunUbezpClick);
}

TEdytorPojazdow::~TEdytorPojazdow()
{
    delete ui;
}

TDBAdvGrid* TEdytorPojazdow::SiatkaUbezpieczenia() const
{
    return ui->SiatkaUbezpieczenia;
}

qint64 TEdytorPojazdow::vehicleId() const
{
    return fieldId(dataSet(), QStringLiteral("Id"));
}

void TEdytorPojazdow::showSequence()
{
    // Cleared on every show, so rowsWritten() reports only the writes made during this opening of
    // the card.
    m_rowsWritten = false;
    TFormTemplate::showSequence();
    ui->SiatkaUbezpieczenia->setLayoutChanged(false);
    updateAccess();
}

void TEdytorPojazdow::hideSequence()
{
    // The insurance list is closed before the template hides, so it holds no rows while the card
    // is not shown.
    if (DataSet* ds = ui->SiatkaUbezpieczenia->dataSet())
        ds->close();
    TFormTemplate::hideSequence();
}

void TEdytorPojazdow::EnterNewRecord()
{
    TFormTemplate::EnterNewRecord();
    // The subject is the trimmed Nazwa, or empty when the dataset is inactive or has no such
    // field.
    const data::Field* name =
        dataSet() && dataSet()->isActive() ? dataSet()->findField(QStringLiteral("Nazwa")) : nullptr;
    setSubject(name ? name->asString().trimmed() : QString());
    showHouse();
    reopenInsurances();
    updateAccess();
}

void TEdytorPojazdow::updateAccess()
{
    // A vehicle counts as saved only with a positive id and outside Insert state. Insurance rows
    // are keyed on the vehicle id, so a new vehicle gets no tab and no buttons.
    const bool saved = vehicleId() > 0 && dataSet() && dataSet()->state() != DataSetState::Insert;
    const bool usable = saved && cardMode() == Normal;
    Zakladki()->setTabVisible(Zakladki()->indexOf(ui->TabUbezpieczenia), usable);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(ui->BtnDodajUbezp), static_cast<QAbstractButton*>(ui->BtnEdytujUbezp),
          static_cast<QAbstractButton*>(ui->BtnUsunUbezp)})
        b->setEnabled(usable && !isReadOnlyView());
    // Choosing the house does not depend on the vehicle being saved: a new vehicle can be given a
    // house too.
    ui->BtnWskaz->setEnabled(cardMode() == Normal && !isReadOnlyView());
}

void TEdytorPojazdow::reopenInsurances(qint64 locateId)
{
    DataSet* list = ui->SiatkaUbezpieczenia->dataSet();
    if (!list)
        return;
    // The list is closed before any check, so a vehicle that does not qualify shows an empty list
    // instead of the previous vehicle's rows.
    list->close();
    const qint64 vehicle = vehicleId();
    if (vehicle <= 0 || cardMode() != Normal || (dataSet() && dataSet()->state() == DataSetState::Insert))
        return;
    try {
        list->setParam(QStringLiteral("Ind"), vehicle);
        list->open();
        if (locateId > 0)
            ui->SiatkaUbezpieczenia->locateId(locateId);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TEdytorPojazdow::showHouse()
{
    const qint64 house = fieldId(dataSet(), QStringLiteral("IndDomZakonny"));
    QString name;
    // The name is empty when there is no house (-1) or no dane().
    if (house > 0 && dane())
        name = dane()
                   ->scalarValue(QStringLiteral("SELECT Nazwa FROM DomyZakonne WHERE Id=?"), {house})
                   .toString()
                   .trimmed();
    ui->LkpDomZakonny->setText(name);
}

void TEdytorPojazdow::BtnWskazClick()
{
    DataSet* ds = dataSet();
    // The button's enabled state is checked again because the slot can also be called directly.
    if (!ds || !ds->isActive() || !dane() || !ui->BtnWskaz->isEnabled())
        return;
    browse::TWskaz pick(this);
    pick.setDane(dane());
    pick.setKind(browse::TLocate::Houses);
    pick.setLayoutFile(QStringLiteral("Orders.grid"));
    const qint64 current = fieldId(ds, QStringLiteral("IndDomZakonny"));
    pick.setPreselectedId(current);
    if (pick.exec() != QDialog::Accepted)
        return;
    const qint64 id = pick.resultId();
    // Cancelling, picking nothing or picking the current house leaves the dataset untouched, so no
    // edit state is started.
    if (id <= 0 || id == current)
        return;
    if (!ds->isEditing())
        ds->edit();
    ds->fieldByName(QStringLiteral("IndDomZakonny"))->setAsInteger(id);
    showHouse();
}

void TEdytorPojazdow::BtnDodajUbezpClick()
{
    if (!ui->BtnDodajUbezp->isEnabled())
        return;
    // m_rowsWritten is set only when openSubRecord reports true.
    if (openSubRecord(*this, SubRecordRequest(SubRecord::UbezpPojazdow, vehicleId())))
        m_rowsWritten = true;
    ui->SiatkaUbezpieczenia->setFocus();
}

void TEdytorPojazdow::BtnEdytujUbezpClick()
{
    // Without a current row (id <= 0), editing turns into adding.
    const qint64 row = ui->SiatkaUbezpieczenia->currentId();
    if (row <= 0) {
        BtnDodajUbezpClick();
        return;
    }
    if (ui->BtnEdytujUbezp->isEnabled() &&
        openSubRecord(*this, SubRecordRequest(SubRecord::UbezpPojazdow, vehicleId(), row)))
        m_rowsWritten = true;
}

void TEdytorPojazdow::BtnUsunUbezpClick()
{
    if (ui->BtnUsunUbezp->isEnabled() &&
        deleteSubRecord(*this, SubRecord::UbezpPojazdow, ui->SiatkaUbezpieczenia, vehicleId()))
        m_rowsWritten = true;
}

} // namespace valdrin::editors
