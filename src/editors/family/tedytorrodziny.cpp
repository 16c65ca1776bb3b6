/*
 * Runs the family card: the relative's record lives in the card's dataset, and its IndOsoba field
 * links it to a person whose name is shown in the Osoba box. Whenever a record is entered, the
 * person's name is read from the database by id, and the subject line is built from the given-name
 * dictionary and the surname. Linking and unlinking put the dataset into edit mode and write
 * IndOsoba directly. Validation never refuses a record; it only rebuilds the Adres2 postal line.
 */
#include "editors/family/tedytorrodziny.h"
#include "ui_tedytorrodziny.h"

#include "browse/tlocate.h"
#include "controls/tdbcomboposition.h"
#include "dataset/dataset.h"
#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/lookupservice.h"
#include "register/tdane.h"

namespace valdrin::editors {

using data::DataSet;

namespace {

// Yields the field's integer, or -1 when the dataset is missing or closed, or the field is absent
// or null; callers treat any value <= 0 as no link.
qint64 fieldId(const DataSet* ds, const QString& name)
{
    if (!ds || !ds->isActive())
        return -1;
    const data::Field* f = ds->findField(name);
    return f && !f->isNull() ? f->asInteger() : -1;
}

} // namespace

TEdytorRodziny::TEdytorRodziny(const CardContext& context, QWidget* parent)
    : TFormTemplate(context, 14, parent)
    , ui(new Ui::TEdytorRodzinyStrony)
{
    setObjectName(QStringLiteral("TEdytorRodziny"));
    // The designer pages are built on a hidden host widget, so addPage can take the tab page into
    // the template's tabs.
    auto* host = new QWidget(this);
    host->hide();
    ui->setupUi(host);
    addPage(ui->TabDanePodstawowe);
    setFixedSize(660, 600);
    // Dictionary combos get the lookup service so they can resolve ids to text; without a data
    // module they are left as they are.
    if (dane())
        for (controls::TDBComboPosition* c : findChildren<controls::TDBComboPosition*>())
            c->setLookupService(&dane()->lookup());
    connect(ui->BtnWstawOsobe, &QAbstractButton::clicked, this, &TEdytorRodziny::BtnWstawOsobeClick);
    connect(ui->BtnUsunOsobe, &QAbstractButton::clicked, this, &TEdytorRodziny::BtnUsunOsobeClick);
    connect(ui->BtnEmail, &QAbstractButton::clicked, this, &TEdytorRodziny::BtnEmailClick);
    connect(ui->BtnWWW, &QAbstractButton::clicked, this, &TEdytorRodziny::BtnWWWClick);
}

TEdytorRodziny::~TEdytorRodziny()
{
    delete ui;
}

void TEdytorRodziny::EnterNewRecord()
{
    // The base class runs first, so the dataset is on the entered record before the person box and
    // the subject are refreshed.
    TFormTemplate::EnterNewRecord();
    showPerson();
    QString subject;
    const qint64 name = fieldId(dataSet(), QStringLiteral("IndImie"));
    // A failed lookup is only logged, and the subject falls back to the surname alone, e.g.
    // IndImie null gives -1, subject "" and surname "Kowalski", so " Kowalski" trims to
    // "Kowalski".
    if (name > 0 && dane()) {
        try {
            subject = dane()->lookup().textOfId(QStringLiteral("Imiona"), name).trimmed();
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
    }
    const QString surname = dataSet() && dataSet()->isActive()
                                ? dataSet()->fieldByName(QStringLiteral("Nazwisko"))->asString().trimmed()
                                : QString();
    setSubject((subject + QLatin1Char(' ') + surname).trimmed());
}

void TEdytorRodziny::showPerson()
{
    const qint64 person = fieldId(dataSet(), QStringLiteral("IndOsoba"));
    QString text;
    if (person > 0 && dane()) {
        try {
            // The LEFT JOIN keeps persons without a given name; their text is then just the
            // surname.
            const QString sql = QStringLiteral(
                "SELECT T.Id, T.Nazwisko, I.Nazwa As Imie FROM OSOBY T LEFT OUTER JOIN Imiona I ON (T.IndImie=I.Id) "
                "where t.id=?");
            ProgramLog::add(sql + QStringLiteral(" [%1]").arg(person));
            fb::Statement st(dane()->database(), dane()->transaction(), sql);
            st.setParam(0, person);
            st.open();
            // No matching row leaves the text empty, which clears the box.
            if (st.fetch())
                text =
                    (st.value(2).toString().trimmed() + QLatin1Char(' ') + st.value(1).toString().trimmed()).trimmed();
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
    }
    ui->Osoba->setText(text);
    ui->BtnUsunOsobe->setEnabled(person > 0 && !isReadOnlyView());
}

void TEdytorRodziny::linkPerson(qint64 id, const QString& name)
{
    DataSet* ds = dataSet();
    if (!ds || !ds->isActive() || id <= 0)
        return;
    // The field can only be written in edit mode; a dataset that is already editing, such as a new
    // record, keeps its state.
    if (!ds->isEditing())
        ds->edit();
    ds->fieldByName(QStringLiteral("IndOsoba"))->setAsInteger(id);
    ui->Osoba->setText(name.trimmed());
    ui->BtnUsunOsobe->setEnabled(!isReadOnlyView());
}

void TEdytorRodziny::unlinkPerson()
{
    DataSet* ds = dataSet();
    if (!ds || !ds->isActive())
        return;
    if (!ds->isEditing())
        ds->edit();
    // -1 rather than null marks no person, which fieldId reads back as -1.
    ds->fieldByName(QStringLiteral("IndOsoba"))->setAsInteger(-1);
    ui->Osoba->clear();
    ui->BtnUsunOsobe->setEnabled(false);
}

void TEdytorRodziny::BtnWstawOsobeClick()
{
    if (!dataSet() || !dane())
        return;
    browse::TWskaz pick(this);
    pick.setDane(dane());
    pick.setKind(browse::TLocate::Persons);
    pick.setLayoutFile(QStringLiteral("OsobyW.grid"));
    // The picker opens on the linked person, or on -1 when there is none.
    pick.setPreselectedId(fieldId(dataSet(), QStringLiteral("IndOsoba")));
    // A cancelled pick or a non-positive id leaves the current link unchanged.
    if (pick.exec() != QDialog::Accepted || pick.resultId() <= 0)
        return;
    linkPerson(pick.resultId(), pick.resultName());
}

void TEdytorRodziny::BtnUsunOsobeClick()
{
    unlinkPerson();
}

void TEdytorRodziny::ValidateRecord(bool& ok)
{
    ok = true;
    DataSet* ds = dataSet();
    if (!ds || !ds->isActive())
        return;
    const QString line =
        postalLine(QStringLiteral("IndMiejscowosc"), QStringLiteral("IndKod"), QStringLiteral("IndPoczta"));
    setFieldText(QStringLiteral("Adres2"), line);
}

void TEdytorRodziny::BtnEmailClick()
{
    composeEmail(ui->Email->text());
}

void TEdytorRodziny::BtnWWWClick()
{
    openWebAddress(ui->WWW->text());
}

} // namespace valdrin::editors
