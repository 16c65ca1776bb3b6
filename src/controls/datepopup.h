#pragma once
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <optional>

class QCalendarWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace valdrin::controls {

// A label that acts as a link: underlined and highlighted while the mouse is over it.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);
signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHot(bool hot);
};

// "Wybór daty z kalendarza": the twelve months of one year, a tree of years to jump between,
// today's date and the date chosen. A double click on a day, a click on the chosen date or OK
// accepts; Escape or "Anuluj" cancels.
class TDatePopup : public QDialog {
    Q_OBJECT
public:
    static constexpr int MonthHeaderHeight = 20;

    explicit TDatePopup(QWidget* parent = nullptr);

    // Opens the pop-up on `initial` (today when null); the chosen date when the user accepted.
    static std::optional<QDate> pick(QWidget* parent, const QDate& initial);

    QDate selectedDate() const { return m_selected; }
    void setSelectedDate(const QDate& date);
    int shownYear() const { return m_year; }
    QCalendarWidget* monthCalendar(int month) const { return m_months.at(month - 1); }
    QTreeWidget* yearTree() const { return m_tree; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showYear(int year);
    void fillYearTree(int year);
    void selectYearInTree(int year);
    void markSelection();
    void yearItemChosen(QTreeWidgetItem* item);
    bool moveSelection(int month, int key, Qt::KeyboardModifiers modifiers);

    QWidget* m_panel = nullptr;
    QList<QCalendarWidget*> m_months;
    QTreeWidget* m_tree = nullptr;
    TLinkLabel* m_today = nullptr;
    TLinkLabel* m_chosen = nullptr;
    QDate m_selected;
    int m_year = 0;
    int m_treeFirst = 0;
    int m_treeLast = 0;
};

} // namespace valdrin::controls
