#pragma once
#include <QDate>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

namespace Ui {
class TFilterEx;
}

class QDateEdit;

namespace valdrin::data {
class TDane;
}

namespace valdrin::browse {

// "Filtracja dat i użytkowników": the card template's filter bounds of the creation and last
// modification of records, and who created and last changed them.
class TFilterEx : public QDialog {
    Q_OBJECT
public:
    // Bounds are exclusive: a bound x shows as x+1 (from) or x-1 (to) and an entered date comes
    // back moved one day outwards. A null date means "not set"; a user id of -1 "any user".
    struct Bounds {
        QDate createdFrom;
        QDate createdTo;
        QDate modifiedFrom;
        QDate modifiedTo;
        int createdBy = -1;
        int modifiedBy = -1;
    };
    using Users = QList<QPair<int, QString>>; // Id and name, in the order shown

    explicit TFilterEx(QWidget* parent = nullptr);
    ~TFilterEx() override;

    // The program's users from `Uzytkownicy`, by name (empty when the table cannot be read).
    static Users usersOf(data::TDane& dane);
    // Shows the dialog on the given bounds with the users listed; true on OK with `bounds` updated.
    static bool run(Bounds& bounds, const Users& users, QWidget* parent = nullptr);

    void setUsers(const Users& users);
    void setBounds(const Bounds& bounds);
    Bounds bounds() const;

    QDateEdit* dateEdit(int index) const; // created from, created to, modified from, modified to

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::TFilterEx* ui;
};

} // namespace valdrin::browse
