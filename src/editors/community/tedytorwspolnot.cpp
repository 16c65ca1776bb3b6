/*
 * Edits a community card on top of TFormTemplate: the generated form is built into a hidden host,
 * and its two tabs and archive footer are handed to the template. The card's dataset holds the
 * house, community and address fields, while a member grid shows the OsobyWeWspolnocie dataset
 * opened with the card's Id and shown only for a saved card in Normal mode. The buttons pick a
 * house, copy the house's address into the card, mark the selected member as responsible, and open
 * the mail or web address. showSequence and hideSequence load and save the grid's column layout in
 * a shared ini file.
 */
#include "editors/community/tedytorwspolnot.h"
#include "ui_tedytorwspolnot.h"

#include "browse/tlocate.h"
#include "controls/tdbadvgrid.h"
#include "controls/tdbcomboposition.h"
#include "dataset/dataset.h"
#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/lookupservice.h"
#include "register/tdane.h"

#include <QFileInfo>

namespace valdrin::editors {

using data::DataSet;
using data::DataSetState;

namespace {

// Returns -1 for no dataset, an inactive dataset, a missing field or a null value; callers test
// for a positive id, so 0 also counts as not set.
qint64 fieldId(const DataSet* ds, const QString& name)
{
    if (!ds || !ds->isActive())
        return -1;
    const data::Field* f = ds->findField(name);
    return f && !f->isNull() ? f->asInteger() : -1;
}

} // namespace

TEdytorWspolnot::TEdytorWspolnot(const CardContext& context, QWidget* parent)
    : TFormTemplate(context, 12, parent)
    , ui(new Ui::TEdytorWspolnotStrony)
{
    setObjectName(QStringLiteral("TEdytorWspolnot"));
    auto* host = new QWidget(this);
    host->hide();
    // The designer widgets are created under the hidden host; addPage and addFooterWidget then
    // take the ones the card shows.
    ui->setupUi(host);
    addPage(ui->TabDanePodstawowe);
    addPage(ui->TabOsoby);
    addFooterWidget(ui->Archiwum);
    setFixedSize(660, 600);
    if (dane()) {
        // Without a register the grid gets no dataset, and reopenMembers and the
        // responsible-person button then do nothing.
        for (controls::TDBComboPosition* c : findChildren<controls::TDBComboPosition*>())
            c->setLookupService(&dane()->lookup());
        ui->SiatkaOsoby->setDataSet(dane()->dataSet(QStringLiteral("OsobyWeWspolnocie")));
    }
    setDefaultColumns();
    // Colours a member row whose Odpowiedzialny value is positive and equal to its own Id, e.g. Id
    // 7 with Odpowiedzialny 7; 0 or another id leaves the row plain, as does a missing column.
    ui->SiatkaOsoby->setRowColour([](DataSet& ds, int row) {
        const int resp = ds.fieldIndex(QStringLiteral("Odpowiedzialny"));
        const int id = ds.fieldIndex(QStringLiteral("Id"));
        if (resp < 0 || id < 0)
            return QColor();
        const qint64 r = ds.valueAt(row, resp).toLongLong();
        return r > 0 && r == ds.valueAt(row, id).toLongLong() ? QColor(255, 242, 191) : QColor();
    });
    connect(ui->BtnWskazDom, &QAbstractButton::clicked, this, &TEdytorWspolnot::BtnWskazDomClick);
    connect(ui->BtnWstawAdres, &QAbstractButton::clicked, this, &TEdytorWspolnot::BtnWstawAdresClick);
    connect(ui->BtnOsobaOdpowiedzialna, &QAbstractButton::clicked, this, &TEdytorWspolnot::BtnOsobaOdpowiedzialnaClick);
    connect(ui->BtnEmail, &QAbstractButton::clicked, this, &TEdytorWspolnot::BtnEmailClick);
    connect(ui->BtnWWW, &QAbstractButton::clicked, this, &TEdytorWspolnot::BtnWWWClick);
}

TEdytorWspolnot::~TEdytorWspolnot()
{
    delete ui;
}

controls::TDBAdvGrid* TEdytorWspolnot::SiatkaOsoby() const
{
    return ui->SiatkaOsoby;
}

void TEdytorWspolnot::setDefaultColumns()
{
    // The ID and ODPOWIEDZIALNY columns are hidden because they only feed the row colour; the name
    // column is built from a template of TYTUL, IMIONA and NAZWISKO.
    ui->SiatkaOsoby->setColumns({
        {12, {}, {}, {}, false},
        {40, QStringLiteral("ID"), QStringLiteral("Id"), {}, true},
        {40, QStringLiteral("ODPOWIEDZIALNY"), QStringLiteral("Odpowiedzialny"), {}, true},
        {230, {}, QStringLiteral("Imię i nazwisko"), QStringLiteral("<#TYTUL> <B><#IMIONA> <#NAZWISKO></B>"), false},
        {140, QStringLiteral("STATUSZAKONNY"), QStringLiteral("Status zakonny"), {}, false},
        {190, QStringLiteral("FUNKCJE"), QStringLiteral("Pełnione funkcje"), {}, false},
    });
}

void TEdytorWspolnot::showSequence()
{
    TFormTemplate::showSequence();
    // The members tab is visible only in Normal mode.
    Zakladki()->setTabVisible(Zakladki()->indexOf(ui->TabOsoby), cardMode() == Normal);
    // The changed flag is cleared before reading, so that loading the stored layout is not later
    // saved back as a user change.
    ui->SiatkaOsoby->setLayoutChanged(false);
    const QString path = commonFile(LayoutFile);
    if (QFileInfo::exists(path)) {
        // Unhiding first lets the stored layout alone decide which columns are hidden.
        ui->SiatkaOsoby->unhideAll();
        ui->SiatkaOsoby->readLayout(IniFile(path), LayoutSection);
    }
    // ID and ODPOWIEDZIALNY are hidden again whatever the stored layout says.
    ui->SiatkaOsoby->setFieldHidden(QStringLiteral("ID"), true);
    ui->SiatkaOsoby->setFieldHidden(QStringLiteral("ODPOWIEDZIALNY"), true);
    updateMembersAccess();
}

void TEdytorWspolnot::hideSequence()
{
    // Closed on hide; reopenMembers opens it again for the next record.
    if (DataSet* members = ui->SiatkaOsoby->dataSet())
        members->close();
    if (ui->SiatkaOsoby->layoutChanged()) {
        const QString path = commonFile(LayoutFile);
        IniFile ini(path);
        // The hidden states are captured, the layout is written with every column unhidden, and
        // then the captured states are restored to the grid.
        const QList<controls::DetailColumn> shown = ui->SiatkaOsoby->columns();
        ui->SiatkaOsoby->unhideAll();
        ui->SiatkaOsoby->writeLayout(ini, LayoutSection);
        ini.save(path);
        for (int i = 0; i < shown.size(); ++i)
            ui->SiatkaOsoby->setColumnHidden(i, shown.at(i).hidden);
        ui->SiatkaOsoby->setLayoutChanged(false);
    }
    TFormTemplate::hideSequence();
}

void TEdytorWspolnot::EnterNewRecord()
{
    // After the template enters the record, the house name, subject, members and access are
    // refreshed from its fields.
    TFormTemplate::EnterNewRecord();
    showHouse();
    QString subject;
    // The subject is the community's text from the Wspolnoty lookup; a lookup error is logged and
    // leaves the subject empty.
    const qint64 community = fieldId(dataSet(), QStringLiteral("IndWspolnota"));
    if (community > 0 && dane()) {
        try {
            subject = dane()->lookup().textOfId(QStringLiteral("Wspolnoty"), community).trimmed();
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
    }
    setSubject(subject);
    reopenMembers();
    updateMembersAccess();
}

void TEdytorWspolnot::showHouse()
{
    const qint64 house = fieldId(dataSet(), QStringLiteral("IndDomZakonny"));
    QString name;
    // With no house or no register the label is emptied.
    if (house > 0 && dane())
        name = dane()
                   ->scalarValue(QStringLiteral("SELECT Nazwa FROM DomyZakonne WHERE Id=?"), {house})
                   .toString()
                   .trimmed();
    ui->DomZakonny->setText(name);
}

void TEdytorWspolnot::reopenMembers()
{
    DataSet* members = ui->SiatkaOsoby->dataSet();
    if (!members)
        return;
    const qint64 id = fieldId(dataSet(), QStringLiteral("Id"));
    // Closed first in every case, so an unsaved record or another mode never shows the previous
    // record's members.
    members->close();
    // Opened with the parameter Ind set to the card's Id only for a saved record in Normal mode.
    if (id > 0 && cardMode() == Normal) {
        members->setParam(QStringLiteral("Ind"), id);
        members->open();
    }
}

void TEdytorWspolnot::updateMembersAccess()
{
    // A record in Insert state counts as unsaved even when its Id is already positive.
    const bool saved =
        fieldId(dataSet(), QStringLiteral("Id")) > 0 && dataSet() && dataSet()->state() != DataSetState::Insert;
    const bool normal = cardMode() == Normal;
    ui->SiatkaOsoby->setVisible(saved && normal);
    // A read-only view still shows the grid but cannot mark the responsible person.
    ui->BtnOsobaOdpowiedzialna->setEnabled(saved && normal && !isReadOnlyView());
}

void TEdytorWspolnot::ValidateRecord(bool& ok)
{
    // ok stays false on each early return.
    ok = false;
    DataSet* ds = dataSet();
    if (!ds)
        return;
    // The house is checked before the community, so only the first missing item is reported.
    if (fieldId(ds, QStringLiteral("IndDomZakonny")) <= 0) {
        Msg::information(NoHouseText);
        return;
    }
    if (fieldId(ds, QStringLiteral("IndWspolnota")) < 1) {
        Msg::information(NoCommunityText);
        return;
    }
    ok = true;
    // Only after both checks pass, Adres2 is filled with the postal line built from
    // IndMiejscowosc, IndKod and IndPoczta.
    const QString line =
        postalLine(QStringLiteral("IndMiejscowosc"), QStringLiteral("IndKod"), QStringLiteral("IndPoczta"));
    setFieldText(QStringLiteral("Adres2"), line);
}

void TEdytorWspolnot::BtnWskazDomClick()
{
    DataSet* ds = dataSet();
    if (!ds || !ds->isActive() || !dane())
        return;
    browse::TWskaz pick(this);
    pick.setDane(dane());
    pick.setKind(browse::TLocate::Houses);
    pick.setLayoutFile(QStringLiteral("Orders.grid"));
    const qint64 current = fieldId(ds, QStringLiteral("IndDomZakonny"));
    // The picker starts on the current house, or gets -1 when none is set.
    pick.setPreselectedId(current);
    if (pick.exec() != QDialog::Accepted)
        return;
    const qint64 id = pick.resultId();
    // A cancel, a non-positive id or the same house leaves the record unchanged and out of edit
    // state.
    if (id <= 0 || id == current)
        return;
    if (!ds->isEditing())
        ds->edit();
    ds->fieldByName(QStringLiteral("IndDomZakonny"))->setAsInteger(id);
    ui->DomZakonny->setText(pick.resultName().trimmed());
}

void TEdytorWspolnot::BtnWstawAdresClick()
{
    DataSet* ds = dataSet();
    if (!ds || !ds->isActive() || !dane())
        return;
    // The query uses the card's current house id; if no row comes back, the record is left as it
    // is and not put into edit state.
    const qint64 house = fieldId(ds, QStringLiteral("IndDomZakonny"));
    const QString sql = QStringLiteral(
        "SELECT Id, Adres1, IndMiejscowosc, IndKod, IndGmina,  IndPowiat, IndWojewodztwo, IndKraj, IndPoczta  "
        "FROM DomyZakonne  WHERE Id = ?");
    try {
        ProgramLog::add(sql + QStringLiteral(" [%1]").arg(house));
        fb::Statement st(dane()->database(), dane()->transaction(), sql);
        st.setParam(0, house);
        st.open();
        if (!st.fetch())
            return;
        if (!ds->isEditing())
            ds->edit();
        // The fields are copied by name, so the card's fields must match these DomyZakonne
        // columns; Id is not copied.
        for (const char* name : {"Adres1", "IndMiejscowosc", "IndKod", "IndGmina", "IndPowiat", "IndPoczta",
                                 "IndWojewodztwo", "IndKraj"}) {
            const QString n = QString::fromLatin1(name);
            ds->fieldByName(n)->setValue(st.value(n));
        }
    } catch (const std::exception& e) {
        // An error partway through can leave the record in edit state with some fields already
        // copied.
        Msg::error(errorText(e));
    }
}

void TEdytorWspolnot::BtnOsobaOdpowiedzialnaClick()
{
    DataSet* members = ui->SiatkaOsoby->dataSet();
    const qint64 row = fieldId(dataSet(), QStringLiteral("Id"));
    const qint64 member = ui->SiatkaOsoby->currentId();
    // Needs the members dataset, a register, a selected member and a saved card.
    if (!members || !dane() || member <= 0 || row <= 0)
        return;
    try {
        // Writes IndosobyOdp of this community row through the register rather than through the
        // card's dataset, with the member and row ids bound as integer parameters.
        const data::sql::Statement st{
            QStringLiteral("UPDATE %1 SET IndosobyOdp=? WHERE Id=?").arg(QStringLiteral("DomyWspolnoty")),
            {data::sql::Value{member, data::sql::ValueKind::Integer},
             data::sql::Value{row, data::sql::ValueKind::Integer}}};
        ProgramLog::add(QStringLiteral("SQL: ") + st.logText());
        dane()->execute(st, data::TDane::TransactionKind::Transaction);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    // Only after a successful write is it noted; the members are reloaded so the row colour moves,
    // and the grid returns to the same member.
    noteWrite(QStringLiteral("Osoba odpowiedzialna"));
    reopenMembers();
    ui->SiatkaOsoby->locateId(member);
}

void TEdytorWspolnot::BtnEmailClick()
{
    composeEmail(ui->Email->text());
}

void TEdytorWspolnot::BtnWWWClick()
{
    openWebAddress(ui->WWW->text());
}

} // namespace valdrin::editors
