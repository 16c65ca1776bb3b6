/*
 * Builds the address book dialog. The entries from ShellServices are copied once into a read-only
 * three-column model, which a sort/filter proxy narrows as the user types and a table shows. The
 * write button and a double-click both call BtnNapiszClick, which collects addresses through
 * chosenAddresses and passes one mailto URL to ShellServices::openUrl. The view shows proxy rows,
 * so every index taken from the view belongs to m_filter, not m_model.
 */
#include "shell/addressbook.h"

#include "platform/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace valdrin::shell {

AddressBook::AddressBook(ShellServices& services, QWidget* parent)
    : QDialog(parent)
    , m_services(services)
{
    // Object names are set on the dialog and its widgets so that they can be found by name, for
    // example with findChild.
    setObjectName(QStringLiteral("TKsiazkaAdresowa"));
    setWindowTitle(Title);
    resize(640, 480);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Szukaj:"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("Szukaj"));
    m_search->setClearButtonEnabled(true);
    // With the buddy set, the label's shortcut letter moves the focus to the search box.
    label->setBuddy(m_search);
    layout->addWidget(label);
    layout->addWidget(m_search);

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Nazwa"), QStringLiteral("Rodzaj"), QStringLiteral("Adres e-mail")});
    // The entries are copied into items only here, when the dialog is built.
    for (const AddressBookEntry& e : m_services.addressBook()) {
        QList<QStandardItem*> row{new QStandardItem(e.name), new QStandardItem(e.kind), new QStandardItem(e.email)};
        for (QStandardItem* item : row)
            item->setEditable(false);
        m_model->appendRow(row);
    }
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_filter->setFilterKeyColumn(-1); // name, kind and address alike
    m_filter->setSortLocaleAware(true);
    // One sort on the name column keeps the rows in locale order while the filter changes, because
    // the proxy re-sorts as its rows change.
    m_filter->sort(0);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("Siatka"));
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(0, 260);
    layout->addWidget(m_view, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_write = buttons->addButton(QStringLiteral("&Napisz wiadomość"), QDialogButtonBox::AcceptRole);
    m_write->setObjectName(QStringLiteral("BtnNapisz"));
    QPushButton* close = buttons->addButton(QStringLiteral("&Zamknij"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("BtnZamknij"));
    layout->addWidget(buttons);

    // Fixed-string filtering takes the typed text literally, so characters such as '*' or '.'
    // match only themselves.
    connect(m_search, &QLineEdit::textChanged, m_filter, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_write, &QPushButton::clicked, this, &AddressBook::BtnNapiszClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_view, &QTableView::doubleClicked, this, &AddressBook::BtnNapiszClick);
    // A current row is set at the start so the write button has an address to use before the user
    // picks a row.
    if (m_filter->rowCount() > 0)
        m_view->setCurrentIndex(m_filter->index(0, 0));
}

int AddressBook::shownCount() const
{
    return m_filter->rowCount();
}

QStringList AddressBook::chosenAddresses() const
{
    QStringList addresses;
    // Column 2 of each selected row is taken, the one holding the e-mail address.
    QModelIndexList rows = m_view->selectionModel()->selectedRows(2);
    // Without a selection the current row is used. Its row number is a proxy row, so the index is
    // built on m_filter.
    if (rows.isEmpty() && m_view->currentIndex().isValid())
        rows << m_filter->index(m_view->currentIndex().row(), 2);
    for (const QModelIndex& i : rows) {
        const QString a = i.data().toString().trimmed();
        // Blank addresses are skipped and repeated ones kept once, in selection order; two persons
        // sharing one address give it once.
        if (!a.isEmpty() && !addresses.contains(a))
            addresses << a;
    }
    return addresses;
}

void AddressBook::BtnNapiszClick()
{
    const QStringList addresses = chosenAddresses();
    if (addresses.isEmpty()) {
        Msg::information(QStringLiteral("Brak adresu e-mail."));
        return;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The addresses are joined with commas into the path, making one mailto URL for several
    // recipients.
    url.setPath(addresses.join(u','));
    if (!m_services.openUrl(url)) {
        // No mail program on this desktop: the addresses are at hand for another one.
        QApplication::clipboard()->setText(addresses.join(QStringLiteral("; ")));
        // The message shows the same '; '-joined list that was put on the clipboard.
        Msg::information(NoHandlerText.arg(addresses.join(QStringLiteral("; "))));
    }
}

} // namespace valdrin::shell
