#pragma once
#include "shell/shellservices.h"

#include <QDialog>

class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QPushButton;

namespace valdrin::shell {

// "Książka adresowa": the e-mail addresses of the register's houses, communities, persons and
// relatives in one list, searched as the user types; a chosen address starts a message.
class AddressBook : public QDialog {
    Q_OBJECT
public:
    static inline const QString Title = QStringLiteral("Książka adresowa");
    static inline const QString NoHandlerText = QStringLiteral(
        "Nie znaleziono programu pocztowego, który obsłużyłby wiadomość. Adres został skopiowany do schowka:\n%1");

    AddressBook(ShellServices& services, QWidget* parent = nullptr);

    QLineEdit* searchBox() const { return m_search; }
    QTableView* list() const { return m_view; }
    // Rows shown now (after the search).
    int shownCount() const;
    // Starts a message to the addresses of the selected rows (the current row without a selection).
    void BtnNapiszClick();

private:
    QStringList chosenAddresses() const;

    ShellServices& m_services;
    QLineEdit* m_search = nullptr;
    QTableView* m_view = nullptr;
    QStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
    QPushButton* m_write = nullptr;
};

} // namespace valdrin::shell
