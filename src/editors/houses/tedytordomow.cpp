/*
 * Runs the house card, whose main dataset is the houses module's own. Six grids show rows
 * belonging to the house: residents, communities, insurances, land, buildings and vehicles. Each
 * is reopened with the house id as parameter "Ind" when a record is entered. The lists are visible
 * only for a saved house in Normal mode, and their buttons are enabled only outside a read-only
 * view. Residents open the person card (module 13), insurances and ownership go through the shared
 * sub-record editor, and vehicles through the vehicle card; afterwards the affected grid is
 * reopened on the touched row.
 */
#include "editors/houses/tedytordomow.h"
#include "ui_tedytordomow.h"

#include "controls/tdbadvgrid.h"
#include "controls/tdbcomboposition.h"
#include "dataset/dataset.h"
#include "editors/houses/tedytorpojazdow.h"
#include "editors/subrecords/subrecords.h"
#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/tdane.h"
#include "shell/panel.h"
#include "shell/tmain.h"

namespace valdrin::editors {

using controls::DetailColumn;
using controls::TDBAdvGrid;
using data::DataSet;
using data::DataSetState;

namespace {

// Yields the field's integer, or -1 when the dataset is missing or closed, or the field is absent
// or null.
qint64 fieldId(const DataSet* ds, const QString& name)
{
    if (!ds || !ds->isActive())
        return -1;
    const data::Field* f = ds->findField(name);
    return f && !f->isNull() ? f->asInteger() : -1;
}

// Reads one row of a grid's dataset by position; a missing field or an invalid or null value gives
// 0, which the colour and bold rules read as not set.
qint64 rowValue(DataSet& ds, int row, const QString& field)
{
    const int i = ds.fieldIndex(field);
    if (i < 0)
        return 0;
    const QVariant v = ds.valueAt(row, i);
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

// The fourth member stays empty here; in setDefaultColumns the composed name column fills it with
// its markup template instead of naming a field.
DetailColumn col(int width, const char* field, const char* header, bool hidden = false)
{
    return DetailColumn{width, QString::fromUtf8(field), QString::fromUtf8(header), {}, hidden};
}

} // namespace

TEdytorDomow::TEdytorDomow(const CardContext& context, QWidget* parent)
    : TFormTemplate(context, 11, parent)
    , ui(new Ui::TEdytorDomowStrony)
{
    setObjectName(QStringLiteral("TEdytorDomow"));
    setDetailLayoutFile(LayoutFile);
    // Always the houses module's own dataset: its OK and Previous/Next commit.
    setMainDataSet(true);
    // The designer pages are built on a hidden host, so addPage can move each tab page into the
    // template's tabs.
    auto* host = new QWidget(this);
    host->hide();
    ui->setupUi(host);
    for (QWidget* page :
         {ui->TabSheet1, ui->TabSheet5, ui->TabSheet6, ui->TabSheet7, ui->TabSheet2, ui->TabSheet3, ui->TabSheet4})
        addPage(page);
    // The archive control goes to the card's footer rather than onto a tab page.
    addFooterWidget(ui->Archiwum);
    setFixedSize(664, 620);
    if (dane()) {
        // Each grid gets one of the data module's named datasets; hideSequence closes them, and
        // reopen opens them again for each house.
        ui->SiatkaOsoby->setDataSet(dane()->dataSet(QStringLiteral("OsobyWZakonie")));
        ui->SiatkaWspolnoty->setDataSet(dane()->dataSet(QStringLiteral("WspolnotyWZakonie")));
        ui->SiatkaUbezpieczenia->setDataSet(dane()->dataSet(QStringLiteral("UbezpDomow1")));
        ui->SiatkaGrunty->setDataSet(dane()->dataSet(QStringLiteral("WlasnoscGruntow1")));
        ui->SiatkaBudynki->setDataSet(dane()->dataSet(QStringLiteral("WlasnoscBudynkow1")));
        ui->SiatkaPojazdy->setDataSet(dane()->dataSet(QStringLiteral("PojazdyWDomu1")));
    }
    setDefaultColumns();
    // In the insurance and ownership grids a row counts as current only when AKTUALNE equals 1;
    // every other row gets an empty QColor.
    const auto current = [](DataSet& ds, int row) {
        return rowValue(ds, row, QStringLiteral("AKTUALNE")) == 1 ? CurrentColour : QColor();
    };
    for (TDBAdvGrid* g : {ui->SiatkaUbezpieczenia, ui->SiatkaGrunty, ui->SiatkaBudynki})
        g->setRowColour(current);
    // A resident whose PRZELOZONY value is positive is coloured as the superior.
    ui->SiatkaOsoby->setRowColour([](DataSet& ds, int row) {
        return rowValue(ds, row, QStringLiteral("PRZELOZONY")) > 0 ? SuperiorColour : QColor();
    });
    // Only the WSPOLNOTA cell is bold, and only for a resident with ODPOWIEDZIALNY > 0; the field
    // name is matched case-insensitively.
    ui->SiatkaOsoby->setCellBold([](DataSet& ds, int row, const QString& field) {
        return field.compare(QLatin1String("WSPOLNOTA"), Qt::CaseInsensitive) == 0 &&
               rowValue(ds, row, QStringLiteral("ODPOWIEDZIALNY")) > 0;
    });
    connect(ui->BtnEdytujOsobe, &QAbstractButton::clicked, this, &TEdytorDomow::BtnEdytujOsobeClick);
    // A double click runs the same slot as the button, which checks the button's enabled state, so
    // both obey the same access.
    connect(ui->SiatkaOsoby, &TDBAdvGrid::rowDoubleClicked, this, &TEdytorDomow::BtnEdytujOsobeClick);
    connect(ui->BtnPrzelozony, &QAbstractButton::clicked, this, &TEdytorDomow::BtnPrzelozonyClick);
    connect(ui->BtnDodajUbezp, &QAbstractButton::clicked, this, &TEdytorDomow::BtnDodajUbezpClick);
    connect(ui->BtnEdytujUbezp, &QAbstractButton::clicked, this, &TEdytorDomow::BtnEdytujUbezpClick);
    connect(ui->SiatkaUbezpieczenia, &TDBAdvGrid::rowDoubleClicked, this, &TEdytorDomow::BtnEdytujUbezpClick);
    connect(ui->BtnUsunUbezp, &QAbstractButton::clicked, this, &TEdytorDomow::BtnUsunUbezpClick);
    connect(ui->BtnDodajGrunt, &QAbstractButton::clicked, this, &TEdytorDomow::BtnDodajGruntClick);
    connect(ui->BtnEdytujGrunt, &QAbstractButton::clicked, this, &TEdytorDomow::BtnEdytujGruntClick);
    connect(ui->SiatkaGrunty, &TDBAdvGrid::rowDoubleClicked, this, &TEdytorDomow::BtnEdytujGruntClick);
    connect(ui->BtnUsunGrunt, &QAbstractButton::clicked, this, &TEdytorDomow::BtnUsunGruntClick);
    connect(ui->BtnDodajBudynek, &QAbstractButton::clicked, this, &TEdytorDomow::BtnDodajBudynekClick);
    connect(ui->BtnEdytujBudynek, &QAbstractButton::clicked, this, &TEdytorDomow::BtnEdytujBudynekClick);
    connect(ui->SiatkaBudynki, &TDBAdvGrid::rowDoubleClicked, this, &TEdytorDomow::BtnEdytujBudynekClick);
    connect(ui->BtnUsunBudynek, &QAbstractButton::clicked, this, &TEdytorDomow::BtnUsunBudynekClick);
    connect(ui->BtnDodajPojazd, &QAbstractButton::clicked, this, &TEdytorDomow::BtnDodajPojazdClick);
    connect(ui->BtnEdytujPojazd, &QAbstractButton::clicked, this, &TEdytorDomow::BtnEdytujPojazdClick);
    connect(ui->SiatkaPojazdy, &TDBAdvGrid::rowDoubleClicked, this, &TEdytorDomow::BtnEdytujPojazdClick);
    connect(ui->BtnUsunPojazd, &QAbstractButton::clicked, this, &TEdytorDomow::BtnUsunPojazdClick);
    connect(ui->BtnEmail, &QAbstractButton::clicked, this, &TEdytorDomow::BtnEmailClick);
    connect(ui->BtnWWW, &QAbstractButton::clicked, this, &TEdytorDomow::BtnWWWClick);
}

TEdytorDomow::~TEdytorDomow()
{
    delete ui;
}

QList<TDBAdvGrid*> TEdytorDomow::lists() const
{
    // Every method that reopens, closes, shows or enables the lists walks this one list.
    return {ui->SiatkaOsoby,  ui->SiatkaWspolnoty, ui->SiatkaUbezpieczenia,
            ui->SiatkaGrunty, ui->SiatkaBudynki,   ui->SiatkaPojazdy};
}

qint64 TEdytorDomow::houseId() const
{
    return fieldId(dataSet(), QStringLiteral("Id"));
}

void TEdytorDomow::setDefaultColumns()
{
    // The hidden ID, PRZELOZONY and ODPOWIEDZIALNY columns carry the values the colour and bold
    // rules read; the name column combines title, given names and surname, with the names in bold.
    ui->SiatkaOsoby->setColumns({
        {12, {}, {}, {}, false},
        col(40, "ID", "Id", true),
        col(40, "PRZELOZONY", "Przełożony", true),
        col(40, "ODPOWIEDZIALNY", "Odpowiedzialny", true),
        {230, {}, QStringLiteral("Imię i nazwisko"), QStringLiteral("<#TYTUL> <B><#IMIONA> <#NAZWISKO></B>"), false},
        col(140, "STATUSZAKONNY", "Status zakonny"),
        col(190, "WSPOLNOTA", "Wspólnota"),
    });
    ui->SiatkaWspolnoty->setColumns({col(40, "ID", "Id", true), col(220, "WSPOLNOTA", "Nazwa wspólnoty"),
                                     col(240, "ODPOWIEDZIALNY", "Osoba odpowiedzialna"),
                                     col(140, "TELEFON", "Telefon")});
    ui->SiatkaUbezpieczenia->setColumns({col(40, "ID", "Id", true), col(76, "DATAOD", "Data od"),
                                         col(76, "DATADO", "Data do"), col(100, "NRPOLISY", "Numer polisy"),
                                         col(140, "NAZWAUBEZP", "Nazwa ubezpieczyciela"),
                                         col(120, "RODZAJUBEZP", "Rodzaj ubezpieczenia"), col(110, "OBSZAR", "Obszar"),
                                         col(140, "UWAGI", "Uwagi"), col(20, "AKTUALNE", "Aktualne", true)});
    // Land and buildings share one column layout.
    for (TDBAdvGrid* g : {ui->SiatkaGrunty, ui->SiatkaBudynki})
        g->setColumns({col(40, "ID", "Id", true), col(80, "DATAOD", "Data od"), col(80, "DATADO", "Data do"),
                       col(170, "FORMAWLASNOSCI", "Forma własności"), col(250, "WLASCICIEL", "Właściciel"),
                       col(20, "AKTUALNE", "Aktualne", true)});
    ui->SiatkaPojazdy->setColumns({col(40, "ID", "Id", true), col(180, "NAZWA", "Nazwa"),
                                   col(160, "WLASCICIEL", "Właściciel"), col(110, "REJESTRACJA", "Numer rejestracji"),
                                   col(80, "BADANIADATADO", "Badanie do"), col(80, "OCDATADO", "OC ważne do")});
}

// ---- show, enter, hide -----------------------------------------------------------------------

void TEdytorDomow::showSequence()
{
    TFormTemplate::showSequence();
    const bool normal = cardMode() == Normal;
    // Outside Normal mode these five pages are hidden, leaving only TabSheet1 and TabSheet5.
    for (QWidget* page : {ui->TabSheet2, ui->TabSheet3, ui->TabSheet4, ui->TabSheet6, ui->TabSheet7})
        Zakladki()->setTabVisible(Zakladki()->indexOf(page), normal);
    for (TDBAdvGrid* g : lists())
        g->setLayoutChanged(false);
    // These columns are hidden again on every show, because they exist only to feed the row rules.
    ui->SiatkaOsoby->setFieldHidden(QStringLiteral("PRZELOZONY"), true);
    ui->SiatkaOsoby->setFieldHidden(QStringLiteral("ODPOWIEDZIALNY"), true);
    updateListAccess();
}

void TEdytorDomow::hideSequence()
{
    // Every list dataset is closed before the base hide sequence, so none stays open for a house
    // that is no longer shown.
    for (TDBAdvGrid* g : lists())
        if (DataSet* ds = g->dataSet())
            ds->close();
    TFormTemplate::hideSequence();
}

void TEdytorDomow::EnterNewRecord()
{
    TFormTemplate::EnterNewRecord();
    const data::Field* name =
        dataSet() && dataSet()->isActive() ? dataSet()->findField(QStringLiteral("Nazwa")) : nullptr;
    setSubject(name ? name->asString().trimmed() : QString());
    // Reopening comes before updating access; reopen closes each list first, so an unusable house
    // leaves every list closed.
    reopenLists();
    updateListAccess();
}

bool TEdytorDomow::listsUsable() const
{
    // A list needs a house id > 0, a record that is not being inserted, and Normal mode; an
    // unsaved house has nothing to key the lists on.
    return houseId() > 0 && dataSet() && dataSet()->state() != DataSetState::Insert && cardMode() == Normal;
}

void TEdytorDomow::reopenLists()
{
    for (TDBAdvGrid* g : lists())
        reopen(g);
}

void TEdytorDomow::reopen(TDBAdvGrid* grid, qint64 locateId)
{
    DataSet* ds = grid->dataSet();
    if (!ds)
        return;
    ds->close();
    // The close above stays in force when the lists are unusable, so the grid is left empty.
    if (!listsUsable())
        return;
    try {
        ds->setParam(QStringLiteral("Ind"), houseId());
        ds->open();
        // With a locateId of 0 the grid is not positioned on any particular row.
        if (locateId > 0)
            grid->locateId(locateId);
    } catch (const std::exception& e) {
        // An open failure is shown to the user and not passed on.
        Msg::error(errorText(e));
    }
}

void TEdytorDomow::updateListAccess()
{
    const bool usable = listsUsable();
    const bool writable = usable && !isReadOnlyView();
    for (TDBAdvGrid* g : lists())
        g->setVisible(usable);
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(ui->BtnEdytujOsobe), static_cast<QAbstractButton*>(ui->BtnPrzelozony),
          static_cast<QAbstractButton*>(ui->BtnDodajUbezp), static_cast<QAbstractButton*>(ui->BtnEdytujUbezp),
          static_cast<QAbstractButton*>(ui->BtnUsunUbezp), static_cast<QAbstractButton*>(ui->BtnDodajGrunt),
          static_cast<QAbstractButton*>(ui->BtnEdytujGrunt), static_cast<QAbstractButton*>(ui->BtnUsunGrunt),
          static_cast<QAbstractButton*>(ui->BtnDodajBudynek), static_cast<QAbstractButton*>(ui->BtnEdytujBudynek),
          static_cast<QAbstractButton*>(ui->BtnUsunBudynek), static_cast<QAbstractButton*>(ui->BtnDodajPojazd),
          static_cast<QAbstractButton*>(ui->BtnEdytujPojazd), static_cast<QAbstractButton*>(ui->BtnUsunPojazd)})
        b->setEnabled(writable);
    // Editing a resident also needs module 13 in the editor registry; without it that button stays
    // disabled even when the lists are writable.
    const bool personCard = context().window && context().window->editors().has(13);
    ui->BtnEdytujOsobe->setEnabled(writable && personCard);
}

// ---- derived values --------------------------------------------------------------------------

void TEdytorDomow::CheckDetailChanges()
{
    // Liquidated houses go to the archive; clearing the date again leaves them there.
    DataSet* ds = dataSet();
    // Runs only while the house record is being edited.
    if (!ds || !ds->isActive() || !ds->isEditing())
        return;
    const data::Field* liquidation = ds->findField(QStringLiteral("LikwidacjaData"));
    data::Field* archive = ds->findField(QStringLiteral("Archiwum"));
    // A liquidation date forces Archiwum to "T"; no branch ever sets it back.
    if (liquidation && archive && !liquidation->isNull() && archive->asString().trimmed() != QLatin1String("T"))
        archive->setAsString(QStringLiteral("T"));
}

void TEdytorDomow::ValidateRecord(bool& ok)
{
    ok = true;
    if (!dataSet() || !dataSet()->isActive())
        return;
    // Always accepts, after rebuilding Adres2 from the town, postal code and post office fields.
    setFieldText(QStringLiteral("Adres2"),
                 postalLine(QStringLiteral("IndMiejscowosc"), QStringLiteral("IndKod"), QStringLiteral("IndPoczta")));
}

// ---- residents -------------------------------------------------------------------------------

void TEdytorDomow::BtnEdytujOsobeClick()
{
    const qint64 person = ui->SiatkaOsoby->currentId();
    // The enabled check stops a double click from getting round the access set in
    // updateListAccess.
    if (person <= 0 || !dane() || !context().window || !ui->BtnEdytujOsobe->isEnabled())
        return;
    std::unique_ptr<browse::ModuleEditor> editor = context().window->editors().create(13, this);
    auto* card = dynamic_cast<TFormTemplate*>(editor.get());
    // A module 13 editor that is not a TFormTemplate is silently ignored.
    if (!card)
        return;
    DataSet* persons = dane()->dataSet(QStringLiteral("Osoby"));
    bool ok = false;
    try {
        // When the person record cannot be opened for editing, the method returns at once.
        if (!dane()->openRecordForEdit(persons, person))
            return;
        // The shared Osoby dataset becomes the card's dataset but not its main one, with the
        // residents list as master.
        card->setDataSet(persons);
        card->setMainDataSet(false);
        card->setMasterDataSet(ui->SiatkaOsoby->dataSet());
        card->setBaseCaption(dane()->moduleName(13));
        ok = card->execModal();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
    // Whatever the outcome, pending changes in Osoby are cancelled and the dataset is closed.
    if (persons->isEditing())
        persons->cancel();
    persons->close();
    // Only an accepted card marks the house changed and reopens the residents on the same person.
    if (ok) {
        setDetailChanged(true);
        reopen(ui->SiatkaOsoby, person);
    }
}

void TEdytorDomow::BtnPrzelozonyClick()
{
    DataSet* residents = ui->SiatkaOsoby->dataSet();
    const qint64 resident = ui->SiatkaOsoby->currentId();
    const qint64 house = houseId();
    if (!residents || !residents->isActive() || resident <= 0 || house <= 0 || !dane())
        return;
    const data::Field* current = residents->findField(QStringLiteral("PRZELOZONY"));
    // This toggles the mark: when the row's PRZELOZONY already equals its own id, IndPrzelozony
    // becomes -1, otherwise it becomes the resident's id. For resident 42 with PRZELOZONY 42 the
    // result is -1; with PRZELOZONY null the result is 42.
    const qint64 superior = current && !current->isNull() && current->asInteger() == resident ? -1 : resident;
    try {
        const data::sql::Statement st{
            QStringLiteral("UPDATE %1 SET IndPrzelozony=? WHERE Id=?").arg(QStringLiteral("DomyZakonne")),
            {data::sql::Value{superior, data::sql::ValueKind::Integer},
             data::sql::Value{house, data::sql::ValueKind::Integer}}};
        ProgramLog::add(QStringLiteral("SQL: ") + st.logText());
        // The update runs in the data module's transaction.
        dane()->execute(st, data::TDane::TransactionKind::Transaction);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    // Reached only after a successful update; on failure the list stays as it was.
    noteWrite(QStringLiteral("Przełożony domu"));
    reopen(ui->SiatkaOsoby, superior > 0 ? superior : resident);
}

// ---- insurances and ownership ----------------------------------------------------------------

void TEdytorDomow::BtnDodajUbezpClick()
{
    if (!ui->BtnDodajUbezp->isEnabled())
        return;
    // A request without a row id asks the sub-record editor for a new insurance of this house.
    openSubRecord(*this, SubRecordRequest(SubRecord::UbezpDomow, houseId()));
    // Focus returns to the insurance grid only when it is enabled.
    if (ui->SiatkaUbezpieczenia->isEnabled())
        ui->SiatkaUbezpieczenia->setFocus();
}

void TEdytorDomow::BtnEdytujUbezpClick()
{
    const qint64 row = ui->SiatkaUbezpieczenia->currentId();
    // With no row selected, editing falls back to adding.
    if (row <= 0) {
        BtnDodajUbezpClick();
        return;
    }
    if (ui->BtnEdytujUbezp->isEnabled())
        openSubRecord(*this, SubRecordRequest(SubRecord::UbezpDomow, houseId(), row));
}

void TEdytorDomow::BtnUsunUbezpClick()
{
    if (ui->BtnUsunUbezp->isEnabled())
        deleteSubRecord(*this, SubRecord::UbezpDomow, ui->SiatkaUbezpieczenia, houseId());
}

TDBAdvGrid* TEdytorDomow::ownershipGrid(int dotyczy) const
{
    // dotyczy 1 means buildings; any other value means land.
    return dotyczy == 1 ? ui->SiatkaBudynki : ui->SiatkaGrunty;
}

void TEdytorDomow::addOwnership(int dotyczy)
{
    // Both ownership kinds are gated by the land buttons; updateListAccess gives all of them the
    // same enabled state.
    if (!ui->BtnDodajGrunt->isEnabled())
        return;
    SubRecordRequest r(SubRecord::WlasnoscDomu, houseId());
    r.dotyczy = dotyczy;
    openSubRecord(*this, r);
    // Both ownership grids are reopened, and then the grid of the requested kind moves to its last
    // row.
    reopen(ui->SiatkaGrunty);
    reopen(ui->SiatkaBudynki);
    if (DataSet* ds = ownershipGrid(dotyczy)->dataSet(); ds && ds->isActive())
        ds->last();
}

void TEdytorDomow::editOwnership(int dotyczy)
{
    const qint64 row = ownershipGrid(dotyczy)->currentId();
    // With no row selected, editing falls back to adding.
    if (row <= 0) {
        addOwnership(dotyczy);
        return;
    }
    if (!ui->BtnEdytujGrunt->isEnabled())
        return;
    SubRecordRequest r(SubRecord::WlasnoscDomu, houseId(), row);
    r.dotyczy = dotyczy;
    openSubRecord(*this, r);
    // Only the grid of the edited kind is positioned on the row; the other is reopened with
    // locateId 0.
    reopen(ui->SiatkaGrunty, dotyczy == 0 ? row : 0);
    reopen(ui->SiatkaBudynki, dotyczy == 1 ? row : 0);
}

void TEdytorDomow::deleteOwnership(int dotyczy)
{
    if (ui->BtnUsunGrunt->isEnabled())
        deleteSubRecord(*this, SubRecord::WlasnoscDomu, ownershipGrid(dotyczy), houseId());
}

// ---- vehicles --------------------------------------------------------------------------------

void TEdytorDomow::BtnDodajPojazdClick()
{
    if (ui->BtnDodajPojazd->isEnabled())
        openVehicle(0);
}

void TEdytorDomow::BtnEdytujPojazdClick()
{
    const qint64 row = ui->SiatkaPojazdy->currentId();
    if (row <= 0) {
        BtnDodajPojazdClick();
        return;
    }
    if (ui->BtnEdytujPojazd->isEnabled())
        openVehicle(row);
}

void TEdytorDomow::openVehicle(qint64 id)
{
    const qint64 house = houseId();
    // Without a saved house there is nothing to attach a vehicle to; an id of 0 means a new
    // vehicle.
    if (house <= 0 || !dane())
        return;
    DataSet* vehicles = dane()->dataSet(QStringLiteral("Pojazdy"));
    TEdytorPojazdow card(context(), this);
    qint64 shown = id;
    bool ok = false;
    try {
        if (id > 0) {
            // When the vehicle cannot be opened, the list is refreshed and nothing else happens.
            if (!dane()->openRecordForEdit(vehicles, id)) {
                reopen(ui->SiatkaPojazdy);
                return;
            }
        } else {
            // For a new vehicle, the dataset is opened with id 0 and a row is appended and tied to
            // this house through IndDomZakonny before the card shows it.
            dane()->locateAndOpenRecord(vehicles, 0);
            vehicles->append();
            vehicles->fieldByName(QStringLiteral("IndDomZakonny"))->setAsInteger(house);
        }
        card.setDataSet(vehicles);
        card.setMainDataSet(false);
        card.setMasterDataSet(ui->SiatkaPojazdy->dataSet());
        ok = card.execModal();
        // A posted id replaces the requested one, so a new vehicle is located in the list as well.
        if (card.postedId() > 0)
            shown = card.postedId();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
    // The house is marked changed even when the card was not accepted, as long as it wrote rows.
    if (ok || card.rowsWritten())
        setDetailChanged(true);
    if (vehicles->isEditing())
        vehicles->cancel();
    vehicles->close();
    reopen(ui->SiatkaPojazdy, shown);
    // A new vehicle without a posted id leaves the list on its last row.
    if (id <= 0 && shown <= 0)
        if (DataSet* list = ui->SiatkaPojazdy->dataSet(); list && list->isActive())
            list->last();
    // At the end the house record is put into edit mode if it is not already in it.
    if (DataSet* ds = dataSet(); ds && ds->isActive() && !ds->isEditing())
        ds->edit();
}

void TEdytorDomow::BtnUsunPojazdClick()
{
    const qint64 vehicle = ui->SiatkaPojazdy->currentId();
    if (!ui->BtnUsunPojazd->isEnabled() || vehicle <= 0 || !dane())
        return;
    try {
        // The question names the insurances that go with the vehicle.
        QStringList insurances;
        fb::Statement st(dane()->database(), dane()->transaction(),
                         QStringLiteral("SELECT R.Nazwa, U.Ubezpieczyciel, U.NrPolisy, U.DataOd, U.DataDo "
                                        "FROM UbezpieczeniaPojazdow U LEFT JOIN UbezpPojRodzaje R "
                                        "ON R.Id = U.IndRodzajUbezpieczenia WHERE U.IndPojazd = ? "
                                        "ORDER BY U.DataOd, U.Id"));
        st.setParam(0, vehicle);
        st.open();
        // Each insurance becomes one line such as "- kind, insurer, polisa N, 01.02.2020 -
        // 01.02.2021", with empty texts left out; an invalid date prints as empty, so only one
        // bound can show.
        while (st.fetch()) {
            QStringList parts;
            for (int i = 0; i < 3; ++i)
                if (const QString t = st.value(i).toString().trimmed(); !t.isEmpty())
                    parts << (i == 2 ? QStringLiteral("polisa ") + t : t);
            const QDate from = st.value(3).toDate();
            const QDate to = st.value(4).toDate();
            if (from.isValid() || to.isValid())
                parts << from.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") +
                             to.toString(QStringLiteral("dd.MM.yyyy"));
            insurances << QStringLiteral("- ") + parts.join(QStringLiteral(", "));
        }
        // A heading with the count goes first only when there are insurances, so after it the list
        // holds count + 1 entries.
        if (!insurances.isEmpty())
            insurances.prepend(VehicleInsurancesText.arg(insurances.size()));
        // deleteDetailRow asks and deletes; when it returns false, the insurances are not touched.
        if (!deleteDetailRow(ui->SiatkaPojazdy, houseId(), vehicle, QStringLiteral("Pojazdy"),
                             QStringLiteral("Pojazdy"), insurances))
            return;
        // A vehicle's insurances go with it (in the same transaction: "Anuluj" brings both back).
        const data::sql::Statement del{QStringLiteral("DELETE FROM UbezpieczeniaPojazdow WHERE IndPojazd=?"),
                                       {data::sql::Value{vehicle, data::sql::ValueKind::Integer}}};
        ProgramLog::add(QStringLiteral("SQL: ") + del.logText());
        dane()->execute(del, data::TDane::TransactionKind::Transaction);
        // Starting at 1 skips the heading, so one Deleted note is written per insurance, and none
        // when the vehicle had none.
        for (int i = 1; i < insurances.size(); ++i)
            noteWrite(subRecordDef(SubRecord::UbezpPojazdow).page, Write::Deleted);
    } catch (const std::exception& e) {
        // Errors from the query or the deletes are shown, and the method then ends.
        Msg::error(errorText(e));
    }
}

void TEdytorDomow::BtnEmailClick()
{
    composeEmail(ui->Email->text());
}

void TEdytorDomow::BtnWWWClick()
{
    openWebAddress(ui->WWW->text());
}

} // namespace valdrin::editors
