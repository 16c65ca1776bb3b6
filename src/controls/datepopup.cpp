/*
 * A modal date picker that shows a whole year as twelve one-month calendars, next to a tree of
 * decades and years and links for today and the chosen date. Every route (clicks, the year tree,
 * the keyboard, the today link, pick) goes through setSelectedDate. It stores the date, rebuilds
 * the twelve pages and the tree through showYear when the year changes, and paints the selection
 * in its month only. Event filters on each calendar's table view let the arrow and page keys cross
 * month and year borders. pick wraps the dialog and returns the date only when it is accepted.
 */
#include "controls/datepopup.h"

#include "platform/clock.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace valdrin::controls {
namespace {

// Years per top-level row of the year tree.
constexpr int YearsPerRange = 10;

// The central panel: twelve month boxes in four columns and three rows, sized from the panel.
class MonthPanel : public QWidget {
public:
    using QWidget::QWidget;
    QList<QWidget*> boxes;

protected:
    // Lays out the grid by hand. The 2 pixels taken off leave a 1-pixel border: at a width of 802
    // each box is 200 wide, at x = 1, 201, 401 and 601.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int w = (width() - 2) / 4;
        const int h = (height() - 2) / 3;
        for (int i = 0; i < boxes.size(); ++i)
            boxes[i]->setGeometry(1 + (i % 4) * w, 1 + (i / 4) * h, w, h);
    }
};

// Floors to the decade start, negatives included: 1987 gives 1980, and -3 gives (-3 % 10 + 10) %
// 10 = 7, so -10.
int rangeStart(int year)
{
    return year - ((year % YearsPerRange) + YearsPerRange) % YearsPerRange;
}

// 1980 gives "1980-1989". The hyphen is how yearItemChosen tells a decade row from a year row.
QString rangeText(int first)
{
    return QStringLiteral("%1-%2").arg(first).arg(first + YearsPerRange - 1);
}

} // namespace

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setForegroundRole(QPalette::WindowText);
}

// Hover underlines the label and gives it the link colour. Leaving restores both.
void TLinkLabel::setHot(bool hot)
{
    QFont f = font();
    f.setUnderline(hot);
    setFont(f);
    setForegroundRole(hot ? QPalette::Link : QPalette::WindowText);
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    setHot(true);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    setHot(false);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Fires only when the release lands inside the label, so dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TDatePopup::TDatePopup(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Wybór daty z kalendarza"));
    setModal(true);
    const QLocale locale;

    auto* panel = new MonthPanel(this);
    panel->setObjectName(QStringLiteral("PanelKalendarzy"));
    m_panel = panel;
    for (int month = 1; month <= 12; ++month) {
        auto* box = new QWidget(panel);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(1, 0, 1, 1);
        boxLayout->setSpacing(0);
        auto* header = new QLabel(locale.standaloneMonthName(month, QLocale::LongFormat), box);
        header->setAlignment(Qt::AlignCenter);
        header->setFixedHeight(MonthHeaderHeight);
        auto* calendar = new QCalendarWidget(box);
        calendar->setObjectName(QStringLiteral("Miesiac%1").arg(month));
        calendar->setNavigationBarVisible(false);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setGridVisible(false);
        boxLayout->addWidget(header);
        boxLayout->addWidget(calendar, 1);
        panel->boxes.append(box);
        m_months.append(calendar);
        // The filter goes on the calendar's inner table view, which is the widget that receives
        // the keys.
        if (auto* view = calendar->findChild<QTableView*>())
            view->installEventFilter(this);
        connect(calendar, &QCalendarWidget::clicked, this, [this](QDate date) { setSelectedDate(date); });
        // Activation, by double-click or Enter, both selects the date and closes the dialog.
        connect(calendar, &QCalendarWidget::activated, this, [this](QDate date) {
            setSelectedDate(date);
            accept();
        });
    }

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("Lata"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setFixedWidth(120);
    // Watches the tree for Space, which picks the current year the way a click does.
    m_tree->installEventFilter(this);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { yearItemChosen(item); });

    auto* todayCaption = new QLabel(QStringLiteral("Dziś jest"), this);
    m_today = new TLinkLabel(this);
    m_today->setObjectName(QStringLiteral("DzisJest"));
    m_today->setText(locale.toString(Clock::today(), QLocale::ShortFormat));
    // The today link selects today but leaves the dialog open. The chosen-date link accepts it.
    connect(m_today, &TLinkLabel::clicked, this, [this] { setSelectedDate(Clock::today()); });

    auto* chosenCaption = new QLabel(QStringLiteral("Wybrana data"), this);
    m_chosen = new TLinkLabel(this);
    m_chosen->setObjectName(QStringLiteral("WybranaData"));
    connect(m_chosen, &TLinkLabel::clicked, this, &QDialog::accept);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    cancel->setObjectName(QStringLiteral("BtnAnuluj"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_tree);
    middle->addWidget(m_panel, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(todayCaption);
    bottom->addWidget(m_today);
    bottom->addSpacing(24);
    bottom->addWidget(chosenCaption);
    bottom->addWidget(m_chosen);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    resize(1000, 640);
    setSelectedDate(Clock::today());
}

std::optional<QDate> TDatePopup::pick(QWidget* parent, const QDate& initial)
{
    TDatePopup popup(parent);
    // An invalid initial date falls back to today.
    popup.setSelectedDate(initial.isValid() ? initial : Clock::today());
    if (popup.exec() != QDialog::Accepted)
        return std::nullopt;
    return popup.selectedDate();
}

void TDatePopup::setSelectedDate(const QDate& date)
{
    // An invalid date is ignored, and the current selection stays.
    if (!date.isValid())
        return;
    m_selected = date;
    // The pages and the tree are rebuilt only when the year changes.
    if (date.year() != m_year)
        showYear(date.year());
    markSelection();
    m_chosen->setText(QLocale().toString(date, QLocale::ShortFormat));
}

void TDatePopup::showYear(int year)
{
    m_year = year;
    for (int month = 1; month <= 12; ++month) {
        QCalendarWidget* calendar = m_months[month - 1];
        // Blocked so the programmatic range and page changes emit no signals.
        const QSignalBlocker block(calendar);
        const QDate first(year, month, 1);
        // Each calendar is limited to its own month, so no day of a neighbouring month can be
        // picked in it. February of a leap year ends on the 29th.
        calendar->setDateRange(first, first.addMonths(1).addDays(-1));
        calendar->setCurrentPage(year, month);
    }
    selectYearInTree(year);
}

// Only the month holding the chosen day shows a selection; the others keep theirs out of sight.
void TDatePopup::markSelection()
{
    for (int month = 1; month <= 12; ++month) {
        QCalendarWidget* calendar = m_months[month - 1];
        const QSignalBlocker block(calendar);
        const bool holds = month == m_selected.month();
        QPalette palette = this->palette();
        // Each calendar keeps a selected date of its own. Painting the highlight in the base
        // colours hides it everywhere except the chosen month.
        if (!holds) {
            palette.setColor(QPalette::Highlight, palette.color(QPalette::Base));
            palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
        }
        calendar->setPalette(palette);
        if (holds)
            calendar->setSelectedDate(m_selected);
    }
}

void TDatePopup::fillYearTree(int year)
{
    const int today = Clock::today().year();
    // Spans whole decades, from the earliest of 1800, the year and today's year to the latest of
    // the year and the year after today. A year of 1795 starts the tree at 1790.
    const int first = rangeStart(std::min({1800, year, today}));
    const int last = rangeStart(std::max(today + 1, year));
    // A tree that already covers the span is reused. It is rebuilt only when it must grow.
    if (m_tree->topLevelItemCount() > 0 && first >= m_treeFirst && last <= m_treeLast)
        return;
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    m_treeFirst = first;
    m_treeLast = last;
    for (int start = first; start <= last; start += YearsPerRange) {
        auto* range = new QTreeWidgetItem(m_tree, QStringList(rangeText(start)));
        for (int y = start; y < start + YearsPerRange; ++y)
            new QTreeWidgetItem(range, QStringList(QString::number(y)));
    }
}

void TDatePopup::selectYearInTree(int year)
{
    fillYearTree(year);
    const QSignalBlocker block(m_tree);
    // The row of the decade: with the tree starting at 1800, year 1987 gives (1980 - 1800) / 10 =
    // 18.
    const int index = (rangeStart(year) - m_treeFirst) / YearsPerRange;
    QTreeWidgetItem* range = m_tree->topLevelItem(index);
    if (!range)
        return;
    m_tree->collapseAll();
    range->setExpanded(true);
    // The child index is the offset within the decade: 1987 gives 7.
    QTreeWidgetItem* item = range->child(year - rangeStart(year));
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

void TDatePopup::yearItemChosen(QTreeWidgetItem* item)
{
    // Decade rows and null items change nothing.
    if (!item || item->text(0).contains(u'-'))
        return;
    const int year = item->text(0).toInt();
    QDate date(year, m_selected.month(), 1);
    // Keeps the month and clamps the day. The 29th of February, moved to a year that is not a leap
    // year, becomes the 28th.
    date = date.addDays(std::min(m_selected.day(), date.daysInMonth()) - 1);
    setSelectedDate(date);
}

// Arrow keys and page keys walk through the days of the whole year and on into the next or the
// previous one, so the keyboard is not held inside one month.
bool TDatePopup::moveSelection(int month, int key, Qt::KeyboardModifiers modifiers)
{
    // Modified keys are left to the calendar's own handling.
    if (modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier))
        return false;
    QDate from = m_selected;
    if (from.month() != month) // the focus sits in a month that holds no selection
        from = QDate(m_year, month, 1);
    QDate to;
    switch (key) {
    case Qt::Key_Left: to = from.addDays(-1); break;
    case Qt::Key_Right: to = from.addDays(1); break;
    case Qt::Key_Up: to = from.addDays(-7); break;
    case Qt::Key_Down: to = from.addDays(7); break;
    case Qt::Key_PageUp: to = from.addMonths(-1); break;
    case Qt::Key_PageDown: to = from.addMonths(1); break;
    default: return false;
    }
    // Going past the year's end, for example Right from the 31st of December, reaches the 1st of
    // January of the next year, and setSelectedDate switches the pages.
    setSelectedDate(to);
    // Focus follows the new day into its month, so the next key is filtered from there.
    m_months[to.month() - 1]->setFocus();
    return true;
}

bool TDatePopup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_tree) {
            // Space on the tree picks the current year, as a click would.
            if (key->key() == Qt::Key_Space) {
                yearItemChosen(m_tree->currentItem());
                return true;
            }
            return QDialog::eventFilter(watched, event);
        }
        for (int month = 1; month <= 12; ++month) {
            auto* view = m_months[month - 1]->findChild<QTableView*>();
            if (watched == view)
                return moveSelection(month, key->key(), key->modifiers()) || QDialog::eventFilter(watched, event);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDatePopup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // Centres the dialog on its own screen, or on the primary screen when it has none.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Focuses the month that holds the selection, so the keyboard works at once.
    m_months[m_selected.month() - 1]->setFocus();
}

} // namespace valdrin::controls
