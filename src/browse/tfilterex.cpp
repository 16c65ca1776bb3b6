/*
 * Edits the date and user bounds of a record filter. The static run() drives it in order: fill
 * both user lists, load the bounds, show the dialog modally, and on OK read the bounds back. The
 * date edits hold exclusive bounds one day inwards, and bounds() moves them one day outwards
 * again. The earliest date of an edit and the blank first user item both mean "not set".
 */
#include "browse/tfilterex.h"

#include "register/tdane.h"
#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/programlog.h"

#include "ui_tfilterex.h"

#include <QComboBox>
#include <QDateEdit>
#include <QToolButton>

namespace valdrin::browse {

namespace {

// The earliest date of an edit stands for "not set" and shows blank.
const QDate kUnset(1900, 1, 1);

// A null date is written as kUnset, which the edit shows blank.
void setDate(QDateEdit* e, const QDate& d)
{
    e->setDate(d.isValid() ? d : kUnset);
}

// Reverses setDate: kUnset reads back as a null date.
QDate dateOf(const QDateEdit* e)
{
    return e->date() == kUnset ? QDate() : e->date();
}

// Index 0 is the blank item, so it and an empty selection (-1) both give -1, meaning any user.
int userOf(const QComboBox* c)
{
    return c->currentIndex() > 0 ? c->currentData().toInt() : -1;
}

void selectUser(QComboBox* c, int id)
{
    // A negative id, an id not in the list, or a match on the blank item all select the blank
    // item.
    const int at = id >= 0 ? c->findData(id) : -1;
    c->setCurrentIndex(at > 0 ? at : 0);
}

} // namespace

TFilterEx::TFilterEx(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TFilterEx)
{
    ui->setupUi(this);
    for (QDateEdit* e : {ui->DataUtworzeniaOd, ui->DataUtworzeniaDo, ui->DataModyfikacjiOd, ui->DataModyfikacjiDo}) {
        // "Not set" is the earliest date, shown blank.
        e->setMinimumDate(kUnset);
        e->setSpecialValueText(QStringLiteral(" "));
        e->setDate(kUnset);
    }
    // Each clear button resets its own edit to kUnset, which shows blank.
    const QList<QPair<QToolButton*, QDateEdit*>> clears{{ui->WyczyscDataUtworzeniaOd, ui->DataUtworzeniaOd},
                                                        {ui->WyczyscDataUtworzeniaDo, ui->DataUtworzeniaDo},
                                                        {ui->WyczyscDataModyfikacjiOd, ui->DataModyfikacjiOd},
                                                        {ui->WyczyscDataModyfikacjiDo, ui->DataModyfikacjiDo}};
    for (const auto& [button, edit] : clears)
        connect(button, &QToolButton::clicked, edit, [e = edit] { e->setDate(kUnset); });
    connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    // Both user lists start with only their blank item, so selectUser always has an index 0 to
    // fall back on.
    setUsers({});
}

TFilterEx::~TFilterEx()
{
    delete ui;
}

// Any index other than 0, 1 or 2 gives the modified-to edit.
QDateEdit* TFilterEx::dateEdit(int index) const
{
    switch (index) {
    case 0: return ui->DataUtworzeniaOd;
    case 1: return ui->DataUtworzeniaDo;
    case 2: return ui->DataModyfikacjiOd;
    default: return ui->DataModyfikacjiDo;
    }
}

void TFilterEx::setUsers(const Users& users)
{
    for (QComboBox* c : {ui->KtoUtworzyl, ui->KtoZmodyfikowal}) {
        c->clear();
        // The blank item carries -1, which userOf turns back into "any user".
        c->addItem(QString(), -1);
        for (const auto& [id, name] : users)
            c->addItem(name, id);
    }
}

void TFilterEx::setBounds(const Bounds& b)
{
    // A from bound of day 10 shows as day 11 and a to bound of day 20 as day 19. A null bound
    // shows blank.
    setDate(ui->DataUtworzeniaOd, b.createdFrom.isValid() ? b.createdFrom.addDays(1) : QDate());
    setDate(ui->DataUtworzeniaDo, b.createdTo.isValid() ? b.createdTo.addDays(-1) : QDate());
    setDate(ui->DataModyfikacjiOd, b.modifiedFrom.isValid() ? b.modifiedFrom.addDays(1) : QDate());
    setDate(ui->DataModyfikacjiDo, b.modifiedTo.isValid() ? b.modifiedTo.addDays(-1) : QDate());
    selectUser(ui->KtoUtworzyl, b.createdBy);
    selectUser(ui->KtoZmodyfikowal, b.modifiedBy);
}

TFilterEx::Bounds TFilterEx::bounds() const
{
    Bounds b;
    // Entered dates move outwards: day 11 in a from edit reads as day 10, so a value loaded by
    // setBounds comes back unchanged.
    auto from = [](const QDateEdit* e) {
        const QDate d = dateOf(e);
        return d.isValid() ? d.addDays(-1) : QDate();
    };
    auto to = [](const QDateEdit* e) {
        const QDate d = dateOf(e);
        return d.isValid() ? d.addDays(1) : QDate();
    };
    b.createdFrom = from(ui->DataUtworzeniaOd);
    b.createdTo = to(ui->DataUtworzeniaDo);
    b.modifiedFrom = from(ui->DataModyfikacjiOd);
    b.modifiedTo = to(ui->DataModyfikacjiDo);
    b.createdBy = userOf(ui->KtoUtworzyl);
    b.modifiedBy = userOf(ui->KtoZmodyfikowal);
    return b;
}

void TFilterEx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->DataUtworzeniaOd->setFocus();
}

TFilterEx::Users TFilterEx::usersOf(data::TDane& dane)
{
    Users users;
    try {
        // Users are sorted by name, and a null name is listed as an empty string.
        const QString sql = QStringLiteral("SELECT Id, Nazwa FROM Uzytkownicy ORDER BY Nazwa");
        ProgramLog::add(sql);
        fb::Statement st(dane.database(), dane.lkpTransaction(), sql);
        st.open();
        while (st.fetch())
            users << qMakePair(st.value(0).toInt(), st.isNull(1) ? QString() : st.value(1).toString());
    } catch (const std::exception& e) {
        ProgramLog::add(errorText(e));
    }
    return users;
}

bool TFilterEx::run(Bounds& bounds, const Users& users, QWidget* parent)
{
    TFilterEx dialog(parent);
    // Users must be filled before the bounds, or selectUser would find no ids.
    dialog.setUsers(users);
    dialog.setBounds(bounds);
    // On cancel, `bounds` is left untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    bounds = dialog.bounds();
    return true;
}

} // namespace valdrin::browse
