/*
 * Adds to the base table panel for the old chancery book an editable year box that filters rows by
 * year only. ViewCondition returns a "T.Rok=" fragment for a plausible year and nothing otherwise.
 * Typing and Enter refresh through WyswietlChange.
 */
#include "chancery/ttabelasksiag.h"

#include "browse/browsegrid.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace valdrin::chancery {

TTabelaSKsiag::TTabelaSKsiag(int currentYear, QWidget* parent)
    : TTabelaGlowna(parent)
{
    setObjectName(QStringLiteral("TTabelaSKsiag"));
    auto* label = new QLabel(QStringLiteral("Rocznik"), toolbar());
    label->setObjectName(QStringLiteral("LblRocznik"));
    m_rocznik = new QComboBox(toolbar());
    m_rocznik->setObjectName(QStringLiteral("Rocznik"));
    m_rocznik->setEditable(true);
    m_rocznik->setInsertPolicy(QComboBox::NoInsert);
    m_rocznik->setMaxVisibleItems(28);
    m_rocznik->setFixedWidth(80);
    m_rocznik->addItem(QString());
    // Runs from currentYear back fifty years, with no future years. The empty first item stays
    // current, so the panel opens with no year condition.
    for (int y = currentYear; y >= currentYear - 50; --y)
        m_rocznik->addItem(QString::number(y));
    label->setBuddy(m_rocznik);
    addToolbarWidget(label, 1);
    addToolbarWidget(m_rocznik, 2);
    m_rocznik->lineEdit()->installEventFilter(this);
    connect(m_rocznik, &QComboBox::currentTextChanged, this, &TTabelaSKsiag::RocznikChange);
}

int TTabelaSKsiag::year() const
{
    bool ok = false;
    const int y = m_rocznik->currentText().trimmed().toInt(&ok);
    // Only 1001 to 2099 pass. Partial input such as "19" gives 0.
    return ok && y > 1000 && y < 2100 ? y : 0;
}

QString TTabelaSKsiag::ViewCondition()
{
    const int y = year();
    const bool filtered = Wyswietl()->currentIndex() == 1;
    if (y > 0) {
        // Status slot 2 follows the year only outside the filtered view (index 1).
        if (!filtered)
            setStatus(2, QString::number(y));
        return QStringLiteral("T.Rok=%1 ").arg(y);
    }
    if (!m_rocznik->currentText().isEmpty()) {
        // Text that is not a year is wiped. The blocker keeps this from re-entering RocznikChange.
        const QSignalBlocker block(m_rocznik);
        m_rocznik->setEditText(QString());
    }
    if (!filtered)
        setStatus(2, QString());
    return {};
}

void TTabelaSKsiag::RocznikChange(const QString& text)
{
    // Five or more characters cannot be a year, so they are dropped without a query.
    if (text.size() > 4) {
        const QSignalBlocker block(m_rocznik);
        m_rocznik->setEditText(QString());
        return;
    }
    // Refreshes only when the box is empty or holds four characters, not on every keystroke.
    if (text.isEmpty() || text.size() == 4)
        WyswietlChange();
}

bool TTabelaSKsiag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_rocznik->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter forces a refresh and moves focus to the grid. The key is consumed.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            WyswietlChange();
            Siatka()->setFocus();
            return true;
        }
    }
    return TTabelaGlowna::eventFilter(watched, event);
}

} // namespace valdrin::chancery
