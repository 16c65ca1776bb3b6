/*
 * Extends the base table panel for the chancery book with a year box, a tab bar of incoming,
 * outgoing and filtered letters, and a column menu. ViewCondition turns the year and the tab into
 * a WHERE fragment. Year edits, the Enter key and tab changes all refresh through WyswietlChange.
 * The base view selector drives the tab bar through followView. m_tabClicked records that the user
 * or setCurrentTab picked a tab, so the filtered view does not override that choice, and it is
 * cleared once the refresh that follows has run.
 */
#include "chancery/ttabelaksiag.h"

#include "browse/browsegrid.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>

namespace valdrin::chancery {

namespace {

// name becomes the menu action's object name and caption its visible text.
struct ColumnItem {
    const char* name;
    const char* caption;
};

constexpr ColumnItem kColumnItems[] = {
    {"Rok", "Rok"},
    {"Sygnatura", "Sygnatura"},
    {"Symbol", "Symbol sygn."},
    {"Numer", "Numer"},
    {"Oznaczenie", "Oznaczenie sprawy"},
    {"Data", "Data"},
    {"AdresatNadawca", "Adresat/nadawca"},
    {"Rodzaj", "Rodzaj sprawy"},
    {"Zakonczona", "Zakończona"},
    {"Odpowiedz", "Odpowiedź"},
    {"Temat", "Temat"},
    {"Typ", "Typ koresp."},
    {"Metryka", "Metryka pisma"},
};

} // namespace

TTabelaKsiag::TTabelaKsiag(int defaultYear, QWidget* parent)
    : TTabelaGlowna(parent)
    , m_defaultYear(defaultYear)
{
    setObjectName(QStringLiteral("TTabelaKsiag"));

    auto* label = new QLabel(QStringLiteral("Rocznik"), toolbar());
    label->setObjectName(QStringLiteral("LblRocznik"));
    m_rocznik = new QComboBox(toolbar());
    m_rocznik->setObjectName(QStringLiteral("Rocznik"));
    m_rocznik->setEditable(true);
    m_rocznik->setInsertPolicy(QComboBox::NoInsert);
    m_rocznik->setMinimumWidth(80);
    // The empty first entry means "all years": ViewCondition then adds no year condition.
    m_rocznik->addItem(QString());
    // Offers five years ahead down to fifty back. For defaultYear 2020 the list runs 2025 down to
    // 1970, which is 56 years after the empty entry.
    for (int y = defaultYear + 5; y >= defaultYear - 50; --y)
        m_rocznik->addItem(QString::number(y));
    m_rocznik->setCurrentIndex(m_rocznik->findText(QString::number(defaultYear)));
    label->setBuddy(m_rocznik);
    addToolbarWidget(label, 1);
    addToolbarWidget(m_rocznik, 2);
    // Watches the editor's keys so that Enter refreshes even for text that is not a full year.
    m_rocznik->lineEdit()->installEventFilter(this);
    connect(m_rocznik, &QComboBox::currentTextChanged, this, &TTabelaKsiag::RocznikChange);

    m_widok = new QTabBar(this);
    m_widok->setObjectName(QStringLiteral("Widok"));
    m_widok->setExpanding(false);
    m_widok->addTab(QStringLiteral(" Korespondencja przychodząca "));
    m_widok->addTab(QStringLiteral(" Korespondencja wychodząca "));
    m_widok->addTab(QStringLiteral("Koresp. spełniająca warunki filtracji"));
    // The filtered tab stays hidden until the view selector picks the filtered view (followView).
    m_widok->setTabVisible(Filtered, false);
    // Puts the tab bar second in the base layout when that is a box layout. Otherwise it gets no
    // place in a layout.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(1, m_widok);
    // tabBarClicked comes before currentChanged, so the flag is already set when WidokChange
    // refreshes.
    connect(m_widok, &QTabBar::tabBarClicked, this, [this] { m_tabClicked = true; });
    connect(m_widok, &QTabBar::currentChanged, this, &TTabelaKsiag::WidokChange);

    m_menuKolumn = new QMenu(this);
    m_menuKolumn->setObjectName(QStringLiteral("MenuKolumn"));
    for (const ColumnItem& c : kColumnItems) {
        QAction* a = m_menuKolumn->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(QString::fromLatin1(c.name));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, a] { toggleColumn(a); });
    }
    // The check marks are refreshed from the grid each time the menu opens.
    connect(m_menuKolumn, &QMenu::aboutToShow, this, [this] { checkColumnItems(m_menuKolumn); });
    m_btnColumns = new QToolButton(toolbar());
    m_btnColumns->setObjectName(QStringLiteral("BtnKolumny"));
    m_btnColumns->setText(QStringLiteral("Kolumny"));
    m_btnColumns->setToolTip(QStringLiteral("Dodaj lub usuń kolumny"));
    m_btnColumns->setMenu(m_menuKolumn);
    m_btnColumns->setPopupMode(QToolButton::InstantPopup);
    addToolbarWidget(m_btnColumns);

    // After the base class's own handler: the tabs follow the view selector.
    connect(Wyswietl(), &QComboBox::currentIndexChanged, this, &TTabelaKsiag::followView);
}

int TTabelaKsiag::currentTab() const
{
    return m_widok->currentIndex();
}

void TTabelaKsiag::setCurrentTab(int tab)
{
    // Out-of-range tabs are ignored. So is the current tab, for which currentChanged would not
    // fire anyway.
    if (tab < Incoming || tab > Filtered || tab == currentTab())
        return;
    // Marked as chosen so that ViewCondition keeps this tab even under the filtered view.
    m_tabClicked = true;
    m_widok->setCurrentIndex(tab);
}

int TTabelaKsiag::year() const
{
    bool ok = false;
    const int y = m_rocznik->currentText().trimmed().toInt(&ok);
    // Anything that is not a plausible year counts as none: "20" gives 20 and then 0, "abc" fails
    // toInt and gives 0.
    return ok && y > 1000 && y < 2100 ? y : 0;
}

QString TTabelaKsiag::ViewCondition()
{
    QString where;
    const int y = year();
    // Selector index 1 is the filtered view.
    const bool filtered = Wyswietl()->currentIndex() == 1;
    if (y > 0) {
        where = QStringLiteral("T.Rok=%1 ").arg(y);
        // Status slot 2 shows the year only outside the filtered view.
        if (!filtered)
            setStatus(2, QString::number(y));
    } else {
        // Anything else in the box is no year: cleared, and no year condition.
        if (!m_rocznik->currentText().isEmpty()) {
            // Blocked so that clearing the text does not re-enter RocznikChange and start a second
            // refresh.
            const QSignalBlocker block(m_rocznik);
            m_rocznik->setEditText(QString());
        }
        if (!filtered)
            setStatus(2, QString());
    }
    // The filtered view selects its tab unless the user chose a tab himself.
    int tab = currentTab();
    // With the filtered view and no chosen tab, tab becomes Filtered, so only the year condition
    // applies.
    if (filtered && !m_tabClicked)
        tab = Filtered;
    else if (!filtered && tab == Filtered)
        tab = Incoming; // the filtered tab is leaving with its view

    // The tab index doubles as the IndTypKoresp value. For year 2020 on the outgoing tab the
    // result is "T.Rok=2020  AND T.IndTypKoresp = 1 ".
    if (tab == Incoming || tab == Outgoing) {
        if (!where.isEmpty())
            where += QStringLiteral(" AND ");
        where += QStringLiteral("T.IndTypKoresp = %1 ").arg(tab);
    }
    return where;
}

void TTabelaKsiag::FormShow()
{
    TTabelaGlowna::FormShow();
    // Syncs the column menu with the grid once the base has set the panel up.
    checkColumnItems(m_menuKolumn);
}

void TTabelaKsiag::RocznikChange(const QString& text)
{
    // More than four characters cannot be a year. The text is cleared without a refresh.
    if (text.size() > 4) {
        const QSignalBlocker block(m_rocznik);
        m_rocznik->setEditText(QString());
        return;
    }
    // A refresh happens only at empty or four characters, so partial typing such as "20" runs no
    // query.
    if (text.isEmpty() || text.size() == 4)
        WyswietlChange();
}

void TTabelaKsiag::WidokChange(int index)
{
    Q_UNUSED(index);
    // The flag is cleared after the refresh, so a later view change may move the tab again.
    WyswietlChange();
    m_tabClicked = false;
}

void TTabelaKsiag::followView()
{
    const int view = Wyswietl()->currentIndex();
    // Blocked so that the tab changes below do not refresh a second time through WidokChange.
    const QSignalBlocker block(m_widok);
    if (view == 1) {
        m_widok->setTabVisible(Filtered, true);
        // A tab the user picked is kept when the filtered view is turned on.
        if (!m_tabClicked)
            m_widok->setCurrentIndex(Filtered);
        m_widok->setExpanding(true);
    } else if (m_lastView == 1 || m_widok->isTabVisible(Filtered)) {
        if (m_widok->currentIndex() == Filtered)
            m_widok->setCurrentIndex(Incoming);
        m_widok->setTabVisible(Filtered, false);
        m_widok->setExpanding(false);
    }
    m_lastView = view;
    m_tabClicked = false;
}

bool TTabelaKsiag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_rocznik->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter refreshes and hands focus to the grid. Returning true keeps the key from reaching
        // the combo box.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            WyswietlChange();
            Siatka()->setFocus();
            return true;
        }
    }
    return TTabelaGlowna::eventFilter(watched, event);
}

} // namespace valdrin::chancery
