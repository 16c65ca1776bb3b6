/*
 * The transfer dialog proposes a transfer on today, a stay in the old house from the house-since
 * date (or from the entry date when that is blank) and a stay that ends the day before the
 * transfer. It lists the communities linked to the new house in the combo box. Leaving the combo
 * or picking from it turns the typed name into a community id. Changing the transfer date moves
 * the stay end. OK writes the old-house stay and releases the person from superior and responsible
 * roles, then accepts so the caller can read community() and transferDate().
 */
#include "editors/person/thistoriadomow.h"
#include "ui_thistoriadomow.h"

#include "controls/tesseldbdateedit.h"
#include "dataset/partialdate.h"
#include "fb/statement.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "schema/schema.h"

#include <QFocusEvent>

namespace valdrin::editors {

namespace {

// Returns the column size declared in the schema; when the table, the column or a positive size is
// missing it returns fallback, so both text edits fall back to 100.
int columnSize(const char* table, const char* column, int fallback)
{
    const schema::TableDef* t = schema::table(QString::fromLatin1(table));
    const schema::ColumnDef* c = t ? t->column(QString::fromLatin1(column)) : nullptr;
    return c && c->size > 0 ? c->size : fallback;
}

// A blank partial date gives an invalid QDate, otherwise the earliest day it can stand for;
// callers wrap this in try because converting a bad text may throw.
QDate dateOf(controls::TTesselDBDateEdit* edit)
{
    const QString stored = edit->extDate();
    return PartialDate::isBlank(stored) ? QDate() : PartialDate::toDate(stored, PartialDate::Bound::Earliest);
}

// An invalid date clears the edit instead of writing a value.
void showDate(controls::TTesselDBDateEdit* edit, const QDate& date)
{
    edit->setExtDate(date.isValid() ? PartialDate::fromDate(date) : QString());
}

} // namespace

THistoriaDomow::THistoriaDomow(data::TDane* dane, const Transfer& transfer, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::THistoriaDomow)
    , m_dane(dane)
    , m_transfer(transfer)
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The texts go into columns of their own sizes.
    ui->Funkcje->setMaxLength(columnSize("HistoriaPobytu", "PelnioneFunkcje", 100));
    ui->Uwagi->setMaxLength(columnSize("HistoriaPobytu", "Uwagi", 100));
    ui->Osoba->setText(transfer.personName);
    ui->StaryDom->setText(houseAddress(transfer.oldHouse));
    ui->NowyDom->setText(houseAddress(transfer.newHouse));
    const QDate today = Clock::today();
    showDate(ui->DataPrzeniesienia, today);
    QDate since = transfer.houseSince;
    // The house-since date wins; the entry date is only used when that is invalid and the entry
    // text is not blank.
    if (!since.isValid() && !PartialDate::isBlank(transfer.enteredOn))
        since = PartialDate::toDate(transfer.enteredOn, PartialDate::Bound::Earliest, today);
    showDate(ui->PobytOd, since);
    // With the transfer on day 10 the stay in the old house is proposed to end on day 9.
    showDate(ui->PobytDo, today.addDays(-1));
    // Carried-over functions are cut to the column size the edit allows.
    ui->Funkcje->setText(transfer.functions.left(ui->Funkcje->maxLength()));
    loadCommunities();
    // No community is preselected; the combo shows an empty text, not its first name.
    ui->Wspolnota->setCurrentIndex(-1);
    ui->Wspolnota->setEditText(QString());
    ui->DataPrzeniesienia->installEventFilter(this);
    ui->Wspolnota->installEventFilter(this);
    connect(ui->DataPrzeniesienia, &controls::TTesselDBDateEdit::extDateChanged, this,
            &THistoriaDomow::DataPrzeniesieniaExit);
    connect(ui->Wspolnota, &QComboBox::activated, this, &THistoriaDomow::WspolnotaExit);
    connect(ui->BtnOK, &QPushButton::clicked, this, &THistoriaDomow::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

THistoriaDomow::~THistoriaDomow()
{
    delete ui;
}

// Builds three lines from the house row (name, street, and postal code plus town joined by two
// spaces), each trimmed; an id of 0 or less, a missing row or a logged database error gives an
// empty string.
QString THistoriaDomow::houseAddress(qint64 house) const
{
    if (!m_dane || house <= 0)
        return {};
    const QString sql = QStringLiteral(
        "SELECT T.Nazwa As Nazwa, T.Adres1 As Ulica, K.Nazwa As Kod, M.Nazwa As Poczta FROM DomyZakonne T "
        "LEFT OUTER JOIN KodyPocztowe K ON (T.IndKod=K.Id) LEFT OUTER JOIN Miejscowosci M ON (T.IndPoczta=M.Id) "
        "WHERE T.Id=?");
    try {
        fb::Statement st(m_dane->database(), m_dane->transaction(), sql);
        st.setParam(0, house);
        st.open();
        if (!st.fetch())
            return {};
        return st.value(0).toString().trimmed() + QLatin1Char('\n') + st.value(1).toString().trimmed() +
               QLatin1Char('\n') + st.value(2).toString().trimmed() + QStringLiteral("  ") +
               st.value(3).toString().trimmed();
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
        return {};
    }
}

// Clearing the combo would lose what the user typed, so the text is kept and put back after
// refilling. A community linked to the new house twice is listed once, sorted by name; with no new
// house the list stays empty.
void THistoriaDomow::loadCommunities()
{
    const QString typed = ui->Wspolnota->currentText();
    ui->Wspolnota->clear();
    if (!m_dane || m_transfer.newHouse <= 0)
        return;
    try {
        fb::Statement st(
            m_dane->database(), m_dane->transaction(),
            QStringLiteral("SELECT W.Nazwa FROM Wspolnoty W JOIN DomyWspolnoty DW ON DW.IndWspolnota = W.Id "
                           "WHERE DW.IndDomZakonny = ? ORDER BY W.Nazwa"));
        st.setParam(0, m_transfer.newHouse);
        st.open();
        QStringList names;
        while (st.fetch()) {
            const QString n = st.value(0).toString().trimmed();
            if (!names.contains(n))
                names << n;
        }
        ui->Wspolnota->addItems(names);
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
    ui->Wspolnota->setEditText(typed);
}

// Losing focus on the combo runs the same lookup as picking an item, so a typed name is resolved
// too; every event still goes on to QDialog.
bool THistoriaDomow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == ui->Wspolnota)
        WspolnotaExit();
    return QDialog::eventFilter(watched, event);
}

// Looks up the typed name exactly. A known name sets m_community and shows the stored spelling; an
// unknown or empty name resets it to -1 and clears the text.
void THistoriaDomow::WspolnotaExit()
{
    const QString name = ui->Wspolnota->currentText().trimmed();
    m_community = -1;
    QString shown;
    if (!name.isEmpty() && m_dane) {
        try {
            const QVariant id = m_dane->scalarValue(QStringLiteral("SELECT Id FROM Wspolnoty WHERE Nazwa = ?"), {name});
            if (id.isValid() && id.toLongLong() > 0) {
                m_community = id.toLongLong();
                shown = m_dane->scalarValue(QStringLiteral("SELECT Nazwa FROM Wspolnoty WHERE Id = ?"), {m_community})
                            .toString()
                            .trimmed();
            }
        } catch (const std::exception& e) {
            ProgramLog::add(errorText(e));
        }
    }
    loadCommunities();
    ui->Wspolnota->setEditText(shown);
}

void THistoriaDomow::DataPrzeniesieniaExit()
{
    try {
        const QDate moved = dateOf(ui->DataPrzeniesienia);
        // An invalid or blank transfer date leaves the stay end as it was.
        if (moved.isValid())
            showDate(ui->PobytDo, moved.addDays(-1));
    } catch (const std::exception&) {
        // a bad text is reported by the edit itself
    }
}

void THistoriaDomow::BtnOKClick()
{
    if (!m_dane)
        return;
    // A stay of a person not yet stored would point to no one.
    if (m_transfer.person <= 0) {
        Msg::error(UnsavedPersonText);
        return;
    }
    // Resolving again makes a name that was typed but never left still count.
    WspolnotaExit();
    QDate from, to;
    try {
        m_transferDate = dateOf(ui->DataPrzeniesienia);
        from = dateOf(ui->PobytOd);
        to = dateOf(ui->PobytDo);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return;
    }
    using data::sql::Value;
    using data::sql::ValueKind;
    // An invalid date and a blank text are both written as SQL NULL.
    auto date = [](const QDate& d) { return Value{d.isValid() ? QVariant(d) : QVariant(), ValueKind::Date}; };
    auto text = [](const QString& t) {
        return Value{t.trimmed().isEmpty() ? QVariant() : QVariant(t), ValueKind::Text};
    };
    const Value person{m_transfer.person, ValueKind::Integer};
    try {
        // The row id is taken from the generator first, because the INSERT names every column, Id
        // included.
        const qint64 id =
            m_dane->scalarValue(QStringLiteral("SELECT GEN_ID(GEN_HISTORIAPOBYTU, 1) FROM RDB$DATABASE")).toLongLong();
        m_dane->execute({QStringLiteral("INSERT INTO HistoriaPobytu (Id, IndOsoba, IndDomZakonny, DataOd, DataDo, "
                                        "PelnioneFunkcje, Uwagi) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {Value{id, ValueKind::Integer}, person, Value{m_transfer.oldHouse, ValueKind::Integer},
                          date(from), date(to), text(ui->Funkcje->text()), text(ui->Uwagi->text())}},
                        data::TDane::TransactionKind::Transaction);
        // The person is released from every house and house–community link, not only those of the
        // old house; -1 marks "nobody".
        m_dane->execute({QStringLiteral("UPDATE DomyZakonne SET IndPrzelozony=-1 WHERE IndPrzelozony=?"), {person}},
                        data::TDane::TransactionKind::Transaction);
        m_dane->execute({QStringLiteral("UPDATE DomyWspolnoty SET IndOsobyOdp=-1 WHERE IndOsobyOdp=?"), {person}},
                        data::TDane::TransactionKind::Transaction);
    } catch (const std::exception& e) {
        // On a failed write the error is shown and the dialog stays open.
        Msg::error(errorText(e));
        return;
    }
    accept();
}

} // namespace valdrin::editors
