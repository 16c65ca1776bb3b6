/*
 * Extends the generic table panel for persons with a house selector, a column picker and an
 * ID-card button. The house selector holds one entry per house name, and its item data is the list
 * of house Ids. houseCondition turns the selected entry into an IndDomZakonny clause.
 * ViewCondition adds that clause to the state condition of the selected view, and FilterCondition
 * ANDs it onto the base filter. Changing the house re-runs the view through WyswietlChange.
 * Reloading the houses or resetting them after a filtering blocks the selector's signals, so
 * neither step queries the view again.
 */
#include "browse/ttabelaosob.h"

#include "browse/browsegrid.h"
#include "register/tdane.h"
#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "shell/commands.h"

#include <QComboBox>
#include <QMenu>
#include <QToolButton>

namespace valdrin::browse {

namespace {

// One entry of the column picker: name becomes the action's object name and caption its visible
// text.
struct ColumnItem {
    const char* name;
    const char* caption;
};

// The menu lists the columns in this order.
constexpr ColumnItem kColumnItems[] = {
    {"Nazwisko", "Nazwisko"},
    {"Imie", "Imię własne"},
    {"Imie2", "Drugie imię własne"},
    {"Imie3", "Imię zakonne"},
    {"Imie4", "Drugie imię zakonne"},
    {"Imiona", "Imiona"},
    {"Dataurodzenia", "Data urodzenia"},
    {"Miejsceurodzenia", "Miejsce urodzenia"},
    {"Domzakonny", "Dom zakonny"},
    {"Wspolnota", "Wspólnota"},
    {"Narodowosc", "Narodowość"},
    {"Obywatelstwo", "Obywatelstwo"},
    {"PierwszaProfData", "Data pierwszej profesji"},
    {"ProfesjaWieczData", "Data profesji wieczystej"},
    {"DataZgonu", "Data śmierci"},
};

} // namespace

TTabelaOsob::TTabelaOsob(QWidget* parent)
    : TTabelaGlowna(parent)
{
    setObjectName(QStringLiteral("TTabelaOsob"));
    // Index 1 is the filtered view, whose ViewCondition is empty. Indexes 0, 2 and 3 have their
    // own state conditions, and index 4 (all cards) has none.
    setViewCaptions({QStringLiteral("Karty osób - aktualne"), QStringLiteral("Karty spełniające kryteria filtracji"),
                     QStringLiteral("Karty archiwalne"), QStringLiteral("Karty osób zmarłych"),
                     QStringLiteral("Wszystkie karty")});

    m_domy = new QComboBox(toolbar());
    m_domy->setObjectName(QStringLiteral("Domy"));
    m_domy->setMinimumWidth(180);
    m_domy->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Placed at toolbar position 1. The button and the ID-card button further down go to the
    // default position.
    addToolbarWidget(m_domy, 1);
    // Any change of the selected house re-runs the current view through DomyChange. loadHouses and
    // afterFiltering block this signal when they move the selector themselves.
    connect(m_domy, &QComboBox::currentIndexChanged, this, &TTabelaOsob::DomyChange);

    m_menuKolumn = new QMenu(this);
    m_menuKolumn->setObjectName(QStringLiteral("MenuKolumn"));
    for (const ColumnItem& c : kColumnItems) {
        QAction* a = m_menuKolumn->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(QString::fromLatin1(c.name));
        a->setCheckable(true);
        // The action is captured so that toggleColumn knows which column was picked.
        connect(a, &QAction::triggered, this, [this, a] { toggleColumn(a); });
    }
    // The checks are set again each time the menu is about to show, and once more in FormShow.
    connect(m_menuKolumn, &QMenu::aboutToShow, this, [this] { checkColumnItems(m_menuKolumn); });
    m_btnColumns = new QToolButton(toolbar());
    m_btnColumns->setObjectName(QStringLiteral("BtnColumns"));
    m_btnColumns->setText(QStringLiteral("Kolumny"));
    m_btnColumns->setToolTip(QStringLiteral("Dodaj lub usuń kolumny"));
    m_btnColumns->setMenu(m_menuKolumn);
    m_btnColumns->setPopupMode(QToolButton::InstantPopup);
    addToolbarWidget(m_btnColumns);

    m_btnCards = new QToolButton(toolbar());
    m_btnCards->setObjectName(QStringLiteral("KreatorLegitymacjiBtn"));
    m_btnCards->setText(QStringLiteral("Legitymacje"));
    m_btnCards->setToolTip(QStringLiteral("Uruchamia kreator legitymacji"));
    connect(m_btnCards, &QToolButton::clicked, this, &TTabelaOsob::KreatorLegitymacjiBtnClick);
    addToolbarWidget(m_btnCards);

    // Without a data module, or while it is not connected, the selector keeps only its empty
    // entry.
    loadHouses();
}

void TTabelaOsob::loadHouses()
{
    // Clearing and refilling would otherwise emit currentIndexChanged and re-run the view once for
    // each change.
    const QSignalBlocker block(m_domy);
    m_domy->clear();
    // Index 0 is the empty entry, meaning all houses. houseCondition gives no clause for it.
    m_domy->addItem(QString());
    data::TDane* d = dane();
    if (!d || !d->isConnected())
        return;
    try {
        const QString sql = QStringLiteral("select Id, Nazwa from DomyZakonne order by Nazwa");
        ProgramLog::add(sql);
        fb::Statement st(d->database(), d->transaction(), sql);
        st.open();
        // One entry per name; a name shared by several houses selects all of them, as the name would.
        while (st.fetch()) {
            // Houses with a null name get no entry and cannot be picked.
            if (st.isNull(1))
                continue;
            const QString name = st.value(1).toString();
            const qint64 id = st.value(0).toLongLong();
            // The check is for at > 0 because index 0 is the empty entry. For example, two houses
            // named alike with Ids 3 and 7 end up as one entry with the data [3, 7].
            const int at = m_domy->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (at > 0) {
                QVariantList ids = m_domy->itemData(at).toList();
                ids << id;
                m_domy->setItemData(at, ids);
            } else {
                m_domy->addItem(name, QVariantList{id});
            }
        }
    } catch (const std::exception& e) {
        // A failed read is only logged, and the entries read before the failure stay.
        ProgramLog::add(errorText(e));
    }
    // Done while signals are still blocked, so the view is not re-run.
    m_domy->setCurrentIndex(0);
}

QString TTabelaOsob::houseCondition() const
{
    // Example: the entry [5] gives "T.IndDomZakonny=5", and [3, 7] gives "T.IndDomZakonny IN (3,
    // 7)". The Ids come from toLongLong, so only numbers reach the text.
    const QVariantList ids = m_domy->currentData().toList();
    if (m_domy->currentIndex() <= 0 || ids.isEmpty())
        return {};
    if (ids.size() == 1)
        return QStringLiteral("T.IndDomZakonny=%1").arg(ids.first().toLongLong());
    QStringList list;
    for (const QVariant& v : ids)
        list << QString::number(v.toLongLong());
    return QStringLiteral("T.IndDomZakonny IN (%1)").arg(list.join(QStringLiteral(", ")));
}

QString TTabelaOsob::ViewCondition()
{
    QString cond;
    // Index 4 (all cards) and any other index fall to default with no state condition, so the
    // house clause alone is returned.
    switch (Wyswietl()->currentIndex()) {
    case 0: cond = QStringLiteral("T.Zmarl = 'F' AND T.Archiwum = 'F'"); break;
    case 1: return {}; // the filtered view takes the house with the filter
    case 2: cond = QStringLiteral("T.Archiwum = 'T'"); break;
    case 3: cond = QStringLiteral("T.Zmarl = 'T'"); break;
    default: break;
    }
    const QString house = houseCondition();
    if (house.isEmpty())
        return cond;
    // Example: view 2 with house 5 gives "T.Archiwum = 'T' AND T.IndDomZakonny=5".
    return cond.isEmpty() ? house : cond + QStringLiteral(" AND ") + house;
}

data::SqlCondition TTabelaOsob::FilterCondition()
{
    // The base filter comes first. The house is added only when one is selected.
    data::SqlCondition filter = TTabelaGlowna::FilterCondition();
    const QString house = houseCondition();
    if (house.isEmpty())
        return filter;
    // No filter leaves the house as the whole condition.
    if (filter.isEmpty())
        return data::SqlCondition(house);
    // An advanced filter is a list of "lub" groups: the house must hold for all of them.
    return filter.wrapped(QStringLiteral("(%1)")).append(QStringLiteral(" AND ") + house);
}

void TTabelaOsob::FormShow()
{
    // The base show runs first, then the column checks are set.
    TTabelaGlowna::FormShow();
    checkColumnItems(m_menuKolumn);
}

void TTabelaOsob::DomyChange()
{
    // Re-runs the view, which reads houseCondition again through ViewCondition or FilterCondition.
    WyswietlChange();
}

void TTabelaOsob::afterDoubleClickEdit()
{
    // The edit may have changed the houses. Reloading puts the selector back on its empty entry
    // without a requery.
    loadHouses();
}

void TTabelaOsob::afterFiltering()
{
    // Signals are blocked so that clearing the house does not re-run the view the filtering just
    // opened.
    const QSignalBlocker block(m_domy);
    m_domy->setCurrentIndex(0);
}

void TTabelaOsob::KreatorLegitymacjiBtnClick()
{
    // The ID-card export is not part of this version.
    Msg::information(shell::NotAvailableText);
}

} // namespace valdrin::browse
