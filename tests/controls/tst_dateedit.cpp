/*
 * Tests a date edit that accepts partial dates typed into a DD/MM/YYYY mask, a twelve-month
 * calendar pop-up, and the edit bound to dataset fields. The unbound edit reports its value
 * through extDate as YYYYMMDD, where a missing month or day is left blank, for example "1950    "
 * or "195003". A bound edit writes the value to a CHAR(8) text field or to a DATE field. The clock
 * is fixed at 18 June 2025 so that default day, month and year, the two-digit year pivot and the
 * accepted year range give fixed results. ScriptedMessages collects the messages the edit would
 * show, so checks can read their texts. A custom main runs the three test classes one after
 * another under a single application.
 */
#include "controls/datepopup.h"
#include "controls/tesseldbdateedit.h"
#include "dataset/dataset.h"
#include "dataset/field.h"
#include "platform/clock.h"
#include "platform/messages.h"

#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace valdrin;
using valdrin::controls::TDatePopup;
using valdrin::controls::TTesselDBDateEdit;
using valdrin::data::DataSet;
using valdrin::data::DataSetState;
using valdrin::data::FieldDef;
using valdrin::data::FieldType;

namespace {

// Fixed "today" for every class. A day typed alone in bound mode takes month 06 and year 2025 from
// it, and the year-range message expects an upper bound of 2026 with this clock.
const QDateTime Now(QDate(2025, 6, 18), QTime(10, 0));

// Types a script into the edit: digits and other characters as keys, '>' Right, '<' Left,
// '^' Home, '$' End.
void typeScript(QWidget* w, const QString& script)
{
    // Every other character, including '/', spaces and letters, reaches the edit as typed text, so
    // the edit's own filtering decides what is kept.
    for (QChar c : script) {
        switch (c.unicode()) {
        case '>': QTest::keyClick(w, Qt::Key_Right); break;
        case '<': QTest::keyClick(w, Qt::Key_Left); break;
        case '^': QTest::keyClick(w, Qt::Key_Home); break;
        case '$': QTest::keyClick(w, Qt::Key_End); break;
        default: QTest::keyClicks(w, QString(c)); break;
        }
    }
}

// The enabled cell of a month calendar showing `day`.
QRect dayCell(QCalendarWidget* calendar, int day)
{
    // Finds the calendar's internal table view and scans its model for the cell. Cells outside the
    // calendar's allowed dates are disabled, so requiring ItemIsEnabled skips a neighbouring
    // month's cell that carries the same number.
    auto* view = calendar->findChild<QTableView*>();
    QAbstractItemModel* model = view->model();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            if ((model->flags(i) & Qt::ItemIsEnabled) && i.data().toInt() == day)
                return view->visualRect(i);
        }
    // An invalid rectangle means no enabled cell shows that day; the caller checks isValid before
    // clicking.
    return {};
}

// Runs `act` on the pop-up once it is shown modally (the edit opens it and waits for it).
void whenPopupShows(std::function<void(TDatePopup*)> act)
{
    // The zero timer queues the action. The edit opens the pop-up modally and waits in a nested
    // event loop, so the action fires while the pop-up is the active modal widget. The action must
    // accept or reject the pop-up, or the edit never returns.
    QTimer::singleShot(0, [act] {
        auto* popup = qobject_cast<TDatePopup*>(QApplication::activeModalWidget());
        QVERIFY(popup);
        act(popup);
    });
}

} // namespace

class TestDateEdit : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    TTesselDBDateEdit* m_edit = nullptr;
    QLineEdit* m_other = nullptr;

    // Moving focus out with a tab reason makes the edit check and commit what was typed.
    void leave() { m_other->setFocus(Qt::TabFocusReason); }

private slots:
    // The fixed clock stays in force for every slot of the class and is released afterwards.
    void initTestCase() { Clock::setFixed(Now); }
    void cleanupTestCase() { Clock::reset(); }

    // A new window and edit are built for every slot. The window must be active for the edit to
    // get focus events, and the cursor starts on the day segment.
    void init()
    {
        m_window = new QWidget;
        m_edit = new TTesselDBDateEdit(m_window);
        m_edit->setGeometry(10, 10, 120, 24);
        m_other = new QLineEdit(m_window);
        m_other->setGeometry(10, 60, 120, 24);
        m_window->resize(300, 120);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_edit->setFocus(Qt::TabFocusReason);
        m_edit->setCursorPosition(0);
    }
    // Deleting the window also deletes the edit, the other line edit and the calendar button,
    // which is a child of the window.
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    // With pivot 27, the typed year "50" becomes 1950, "27" becomes 1927 and "26" becomes 2026. In
    // "5>3>50", Right after a single digit pads it, giving 05 and 03. A lone day takes month and
    // year from the clock because the edit is in bound mode by default. A lone year is stored with
    // blanks for month and day. Empty text stores an empty string.
    void typingUnbound_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("all digits") << "15031950"
                                    << "15/03/1950"
                                    << "19500315";
        QTest::newRow("short parts, Right between") << "5>3>50"
                                                    << "05/03/1950"
                                                    << "19500305";
        QTest::newRow("two-digit year at the pivot") << "5>3>27"
                                                     << "05/03/1927"
                                                     << "19270305";
        QTest::newRow("two-digit year below the pivot") << "5>3>26"
                                                        << "05/03/2026"
                                                        << "20260305";
        QTest::newRow("day alone, bound mode") << "5"
                                               << "05/06/2025"
                                               << "20250605";
        QTest::newRow("year alone") << "$1950"
                                    << "__/__/1950"
                                    << "1950    ";
        QTest::newRow("letters and spaces are refused") << "1a5 /03/1950"
                                                        << "15/03/1950"
                                                        << "19500315";
        QTest::newRow("nothing") << ""
                                 << "__/__/____"
                                 << "";
    }
    void typingUnbound()
    {
        QFETCH(QString, script);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QSignalSpy changed(m_edit, &TTesselDBDateEdit::extDateChanged);
        // Created before typing so that any validation message is collected; an empty list means
        // the text was accepted.
        ScriptedMessages messages;
        typeScript(m_edit, script);
        leave();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(m_edit->displayText(), shown);
        QCOMPARE(m_edit->extDate(), stored);
        // The change signal fires once for a stored value and not at all when the value stays
        // empty.
        QCOMPARE(changed.count(), stored.isEmpty() ? 0 : 1);
    }

    // In search mode the typed day is kept without completing month or year. sqlCondition turns it
    // into a filter clause for column DataUr: on the default alias T as text, the day sits at
    // positions 7-8 of YYYYMMDD; for a DATE column it uses extract.
    void searchModeKeepsWhatWasTyped()
    {
        m_edit->setBoundMode(false);
        m_edit->setDataField(QStringLiteral("DataUr"));
        typeScript(m_edit, QStringLiteral("5"));
        leave();
        QCOMPARE(m_edit->displayText(), QStringLiteral("05/__/____"));
        QCOMPARE(m_edit->sqlCondition(), QStringLiteral(" and substring(T.DataUr from 7 for 2) = '05'"));
        QCOMPARE(m_edit->sqlCondition(QStringLiteral("DataUr"), PartialDate::Column::Date),
                 QStringLiteral(" and extract (day from DataUr) = 5"));
    }

    // The mask puts the day at 0 (length 2), the month at 3 (length 2) and the year at 6 (length
    // 4). Right from the day's first character selects the day itself, while from position 1 it
    // moves on to the month. Right on the year keeps the year selected.
    void segments_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::newRow("Right from the day's first digit") << 0 << ">" << 0 << 2;
        QTest::newRow("Right from the day's end") << 1 << ">" << 3 << 2;
        QTest::newRow("Right, Right") << 0 << ">>" << 3 << 2;
        QTest::newRow("Right through to the year") << 0 << ">>>" << 6 << 4;
        QTest::newRow("Right stays on the year") << 0 << ">>>>" << 6 << 4;
        QTest::newRow("Left back to the month") << 0 << ">>><" << 3 << 2;
        QTest::newRow("Home") << 7 << "^" << 0 << 2;
        QTest::newRow("End") << 0 << "$" << 6 << 4;
        QTest::newRow("Left from the year's start") << 6 << "<" << 3 << 2;
    }
    void segments()
    {
        QFETCH(int, cursor);
        QFETCH(QString, keys);
        QFETCH(int, start);
        QFETCH(int, length);
        // A full date, so every segment has digits to select.
        m_edit->setExtDate(QStringLiteral("19500315"));
        m_edit->setCursorPosition(cursor);
        typeScript(m_edit, keys);
        QCOMPARE(m_edit->selectionStart(), start);
        QCOMPARE(m_edit->selectionLength(), length);
    }

    // From position 0, the first Right selects the day and the second the month; "7" then replaces
    // the whole selected month with 07, giving 19500715.
    void typingOverASelectedSegment()
    {
        m_edit->setExtDate(QStringLiteral("19500315"));
        m_edit->setCursorPosition(0);
        typeScript(m_edit, QStringLiteral(">>7"));
        leave();
        QCOMPARE(m_edit->extDate(), QStringLiteral("19500715"));
    }

    // Escape drops "12/07" typed over "__/03/1950", brings back the value held before typing, and
    // selects all ten characters.
    void escapeRestoresTheValue()
    {
        m_edit->setExtDate(QStringLiteral("195003"));
        m_edit->setCursorPosition(0);
        typeScript(m_edit, QStringLiteral("1207"));
        QCOMPARE(m_edit->displayText(), QStringLiteral("12/07/1950"));
        QTest::keyClick(m_edit, Qt::Key_Escape);
        QCOMPARE(m_edit->displayText(), QStringLiteral("__/03/1950"));
        QCOMPARE(m_edit->selectedText().size(), 10);
    }

    // Each case fails one check: month above 12, day above 31, or a year below 1800. The expected
    // message repeats the typed text in DD/MM/YYYY form.
    void badTextOnLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("month 13") << "15131950"
                                  << "Nieprawidłowa data: 15/13/1950. Błędnie podany miesiąc."
                                  << "15/13/1950";
        QTest::newRow("day 32") << "32031950"
                                << "Nieprawidłowa data: 32/03/1950. Błędnie podany dzień miesiąca."
                                << "32/03/1950";
        QTest::newRow("1799") << "01011799"
                              << "Nieprawidłowa data: 01/01/1799. Należy podać rok z przedziału 1800..2026."
                              << "01/01/1799";
    }
    // A failed check shows one error, leaves the typed text selected, keeps focus in the edit and
    // emits no change. extDate then throws instead of returning a value.
    void badTextOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shownAfter);
        m_edit->setExtDate(QStringLiteral("1950"));
        QSignalSpy changed(m_edit, &TTesselDBDateEdit::extDateChanged);
        ScriptedMessages messages;
        m_edit->setCursorPosition(0);
        typeScript(m_edit, typed);
        leave();
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(messages.shown().first().kind, Msg::Kind::Error);
        QCOMPARE(m_edit->displayText(), shownAfter);
        QCOMPARE(m_edit->selectedText(), shownAfter);
        QVERIFY(m_edit->hasFocus());
        QCOMPARE(changed.count(), 0);
        QVERIFY_THROWS_EXCEPTION(PartialDateError, m_edit->extDate());
    }

    // Turning off the year test skips the range check, so 01/01/1799 is stored as 17990101.
    void yearTestCanBeSwitchedOff()
    {
        m_edit->setTestYear(false);
        ScriptedMessages messages;
        typeScript(m_edit, QStringLiteral("01011799"));
        leave();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(m_edit->extDate(), QStringLiteral("17990101"));
    }

    // Each day is within 1..31 but does not exist in its month. 1900 is a century year not
    // divisible by 400 and 1901 is not divisible by 4, so neither year has 29 February; June has
    // 30 days.
    void impossibleDayEmptiesTheControl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("29 February 1901") << "29021901";
        QTest::newRow("29 February 1900") << "29021900";
        QTest::newRow("31 June") << "31061950";
    }
    // Unlike an out-of-range month or day, an impossible day still gets the day message, but the
    // edit then empties and extDate returns an empty string.
    void impossibleDayEmptiesTheControl()
    {
        QFETCH(QString, typed);
        m_edit->setExtDate(QStringLiteral("1950"));
        ScriptedMessages messages;
        m_edit->setCursorPosition(0);
        typeScript(m_edit, typed);
        leave();
        // The expected text is cut from the typed digits: "29021901" becomes 29/02/1901.
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Nieprawidłowa data: %1/%2/%3. Błędnie podany dzień miesiąca.")
                                 .arg(typed.mid(0, 2), typed.mid(2, 2), typed.mid(4))});
        QCOMPARE(m_edit->displayText(), PartialDate::emptyShown());
        QCOMPARE(m_edit->extDate(), QString());
    }

    // 2000 is divisible by 400, so 29 February is valid and no message appears.
    void leapDayIsAccepted()
    {
        ScriptedMessages messages;
        typeScript(m_edit, QStringLiteral("29022000"));
        leave();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(m_edit->extDate(), QStringLiteral("20000229"));
    }

    // The button is a sibling in the window, not a child of the edit. It is square in width with
    // height h*6/5 in integer division, so with h of 24 the height is 28. It must follow the
    // edit's move, enabled state, read-only state and visibility.
    void calendarButtonFollowsTheEdit()
    {
        QToolButton* button = m_edit->button();
        QVERIFY(button);
        QCOMPARE(button->parentWidget(), m_window);
        const int h = m_edit->height();
        QCOMPARE(button->width(), h);
        QCOMPARE(button->height(), h * 6 / 5);
        // right() is x + width - 1, so right() + 1 is the first pixel past the edit; the default
        // gap after it is 2.
        QCOMPARE(button->x(), m_edit->geometry().right() + 1 + 2);
        QVERIFY(!button->icon().isNull());
        m_edit->setButtonSpacing(7);
        QCOMPARE(button->x(), m_edit->geometry().right() + 1 + 7);
        m_edit->move(40, 30);
        QCOMPARE(button->x(), m_edit->geometry().right() + 1 + 7);
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        m_edit->setReadOnly(true);
        QVERIFY(!button->isEnabled());
        m_edit->setReadOnly(false);
        m_edit->setEnabled(false);
        QVERIFY(!button->isEnabled());
        m_edit->setEnabled(true);
        QVERIFY(button->isEnabled());
        m_edit->hide();
        QVERIFY(!button->isVisible());
        m_edit->show();
        QVERIFY(button->isVisible());
    }

    // "195003" lacks a day, so the calendar opens on the earliest matching date, 1 March 1950.
    // Accepting writes the complete chosen date and emits one change.
    void calendarOpensOnTheEarliestDayAndWritesACompleteDate()
    {
        m_edit->setExtDate(QStringLiteral("195003"));
        QSignalSpy changed(m_edit, &TTesselDBDateEdit::extDateChanged);
        QDate openedOn;
        whenPopupShows([&](TDatePopup* popup) {
            openedOn = popup->selectedDate();
            popup->setSelectedDate(QDate(1951, 4, 9));
            popup->accept();
        });
        // keyClick returns only after the modal pop-up closes, by which time the queued action has
        // run.
        QTest::keyClick(m_edit, Qt::Key_F6);
        QCOMPARE(openedOn, QDate(1950, 3, 1));
        QCOMPARE(m_edit->displayText(), QStringLiteral("09/04/1951"));
        QCOMPARE(m_edit->extDate(), QStringLiteral("19510409"));
        QCOMPARE(changed.count(), 1);
    }

    // A year-only value opens on 1 January. Rejecting keeps "1950    ". A click on the button
    // opens the pop-up just as F6 does.
    void calendarCancelledChangesNothing()
    {
        m_edit->setExtDate(QStringLiteral("1950"));
        QDate openedOn;
        whenPopupShows([&](TDatePopup* popup) {
            openedOn = popup->selectedDate();
            popup->setSelectedDate(QDate(1951, 4, 9));
            popup->reject();
        });
        QTest::mouseClick(m_edit->button(), Qt::LeftButton);
        QCOMPARE(openedOn, QDate(1950, 1, 1));
        QCOMPARE(m_edit->extDate(), QStringLiteral("1950    "));
    }

    // With no value the calendar opens on the clock's date.
    void calendarOfAnEmptyValueOpensOnToday()
    {
        QDate openedOn;
        whenPopupShows([&](TDatePopup* popup) {
            openedOn = popup->selectedDate();
            popup->reject();
        });
        QTest::keyClick(m_edit, Qt::Key_F6);
        QCOMPARE(openedOn, Now.date());
    }

    // "1513" fills day and month into an empty edit, and the message shows the year taken from the
    // clock. F6 validates first, shows the month error and opens no pop-up.
    void calendarRefusesABadText()
    {
        ScriptedMessages messages;
        typeScript(m_edit, QStringLiteral("1513"));
        // A pop-up opened by mistake would be closed here, and the check below would fail.
        bool opened = false;
        // If a pop-up does open, this rejects it so that the edit's modal wait can end and the
        // test can report the failure.
        QTimer::singleShot(0, [&] {
            if (auto* popup = qobject_cast<TDatePopup*>(QApplication::activeModalWidget())) {
                opened = true;
                popup->reject();
            }
        });
        QTest::keyClick(m_edit, Qt::Key_F6);
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Nieprawidłowa data: 15/13/2025. Błędnie podany miesiąc.")});
        // Lets the queued check run in the case where F6 started no nested event loop.
        QCoreApplication::processEvents();
        QVERIFY(!opened);
    }

    // Both edit and button refuse input while read-only, so F6 must open nothing.
    void readOnlyDoesNotOpenTheCalendar()
    {
        m_edit->setReadOnly(true);
        bool opened = false;
        QTimer::singleShot(0, [&] {
            if (auto* popup = qobject_cast<TDatePopup*>(QApplication::activeModalWidget())) {
                opened = true;
                popup->reject();
            }
        });
        QTest::keyClick(m_edit, Qt::Key_F6);
        QCoreApplication::processEvents();
        QVERIFY(!opened);
    }
};

class TestDatePopup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Clock::setFixed(Now); }
    void cleanupTestCase() { Clock::reset(); }

    // The panel holds twelve boxes in a 4-by-3 grid inside a 1-pixel margin, with w = (panel width
    // - 2) / 4. Month m goes to column (m-1)%4 and row (m-1)/4, so July is column 2, row 1. Each
    // calendar starts at the 1st of its month of the shown year and sits below a header of
    // MonthHeaderHeight. The year tree groups years by decade, with the current year selected and
    // its decade expanded.
    void layout()
    {
        TDatePopup popup;
        QCOMPARE(popup.windowTitle(), QStringLiteral("Wybór daty z kalendarza"));
        popup.setSelectedDate(QDate(1950, 3, 15));
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QWidget* panel = popup.monthCalendar(1)->parentWidget()->parentWidget();
        const int w = (panel->width() - 2) / 4;
        const int h = (panel->height() - 2) / 3;
        for (int month = 1; month <= 12; ++month) {
            QWidget* box = popup.monthCalendar(month)->parentWidget();
            QCOMPARE(box->geometry(), QRect(1 + ((month - 1) % 4) * w, 1 + ((month - 1) / 4) * h, w, h));
            QCOMPARE(popup.monthCalendar(month)->minimumDate(), QDate(1950, month, 1));
            QCOMPARE(popup.monthCalendar(month)->y(), TDatePopup::MonthHeaderHeight);
        }
        QCOMPARE(popup.monthCalendar(3)->selectedDate(), QDate(1950, 3, 15));
        QCOMPARE(popup.findChild<QLabel*>(QStringLiteral("WybranaData"))->text(),
                 QLocale().toString(QDate(1950, 3, 15), QLocale::ShortFormat));
        QCOMPARE(popup.findChild<QLabel*>(QStringLiteral("DzisJest"))->text(),
                 QLocale().toString(Now.date(), QLocale::ShortFormat));
        QCOMPARE(popup.yearTree()->objectName(), QStringLiteral("Lata"));
        QCOMPARE(popup.yearTree()->currentItem()->text(0), QStringLiteral("1950"));
        QCOMPARE(popup.yearTree()->currentItem()->parent()->text(0), QStringLiteral("1950-1959"));
        QVERIFY(popup.yearTree()->currentItem()->parent()->isExpanded());
    }

    void clickingAYearMovesTheCalendars()
    {
        TDatePopup popup;
        popup.setSelectedDate(QDate(1952, 2, 29));
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QTreeWidget* tree = popup.yearTree();
        QTreeWidgetItem* range = tree->findItems(QStringLiteral("1890-1899"), Qt::MatchExactly).value(0);
        QVERIFY(range);
        tree->expandItem(range);
        // Decade children start at the decade's first year, so child 3 is 1893.
        QTreeWidgetItem* year = range->child(3);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(year).center());
        QCOMPARE(popup.shownYear(), 1893);
        // 29 February does not exist in 1893, so the selection falls back to the 28th.
        QCOMPARE(popup.selectedDate(), QDate(1893, 2, 28));
        QCOMPARE(popup.monthCalendar(7)->minimumDate(), QDate(1893, 7, 1));
        // Space on a year does the same.
        tree->setCurrentItem(range->child(6));
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(popup.shownYear(), 1896);
        // A range is no year.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(range).center());
        QCOMPARE(popup.shownYear(), 1896);
    }

    // Right on 31 December crosses into 1951 and moves the calendars and the year tree with it.
    // PageDown then moves one month to 1 February, and Up moves back one week to 25 January.
    void keysWalkIntoTheNextYear()
    {
        TDatePopup popup;
        popup.setSelectedDate(QDate(1950, 12, 31));
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        auto* view = popup.monthCalendar(12)->findChild<QTableView*>();
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(popup.selectedDate(), QDate(1951, 1, 1));
        QCOMPARE(popup.shownYear(), 1951);
        QCOMPARE(popup.yearTree()->currentItem()->text(0), QStringLiteral("1951"));
        QTest::keyClick(popup.monthCalendar(1)->findChild<QTableView*>(), Qt::Key_PageDown);
        QCOMPARE(popup.selectedDate(), QDate(1951, 2, 1));
        QTest::keyClick(popup.monthCalendar(2)->findChild<QTableView*>(), Qt::Key_Up);
        QCOMPARE(popup.selectedDate(), QDate(1951, 1, 25));
    }

    // A single click only selects the day; a double click on the same cell also accepts the
    // dialog.
    void doubleClickOnADayAccepts()
    {
        TDatePopup popup;
        popup.setSelectedDate(QDate(1950, 3, 15));
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QCalendarWidget* may = popup.monthCalendar(5);
        auto* view = may->findChild<QTableView*>();
        const QRect cell = dayCell(may, 20);
        QVERIFY(cell.isValid());
        QSignalSpy accepted(&popup, &QDialog::accepted);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(popup.selectedDate(), QDate(1950, 5, 20));
        QCOMPARE(accepted.count(), 0);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(popup.selectedDate(), QDate(1950, 5, 20));
    }

    // Clicking the today label selects the clock's date without closing. Clicking the chosen-date
    // label accepts.
    void todayAndChosenLabels()
    {
        TDatePopup popup;
        popup.setSelectedDate(QDate(1950, 3, 15));
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QSignalSpy accepted(&popup, &QDialog::accepted);
        auto* today = popup.findChild<QLabel*>(QStringLiteral("DzisJest"));
        QTest::mouseClick(today, Qt::LeftButton);
        QCOMPARE(popup.selectedDate(), Now.date());
        QCOMPARE(accepted.count(), 0);
        QTest::mouseClick(popup.findChild<QLabel*>(QStringLiteral("WybranaData")), Qt::LeftButton);
        QCOMPARE(accepted.count(), 1);
    }

    void escapeCancels()
    {
        TDatePopup popup;
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QSignalSpy rejected(&popup, &QDialog::rejected);
        // Escape reaching a month's table view rejects the whole dialog.
        QTest::keyClick(popup.monthCalendar(6)->findChild<QTableView*>(), Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
    }
};

// The edit bound to a record: a CHAR(8) partial date and a DATE column.
class TestBoundDateEdit : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    // Owned by the window, so cleanup frees it with the edits.
    DataSet* m_ds = nullptr;
    TTesselDBDateEdit* m_text = nullptr;
    TTesselDBDateEdit* m_date = nullptr;
    QLineEdit* m_other = nullptr;

    // Any name other than DataUr maps to the DATE-column edit.
    TTesselDBDateEdit* edit(const QString& field) { return field == QLatin1String("DataUr") ? m_text : m_date; }
    void leave() { m_other->setFocus(Qt::TabFocusReason); }
    QVariant value(const QString& field) { return m_ds->fieldByName(field)->value(); }

private slots:
    void initTestCase() { Clock::setFixed(Now); }
    void cleanupTestCase() { Clock::reset(); }

    // Record 1 holds year-only text "1950    " and 1 May 1960; record 2 holds nulls in both date
    // fields. The two edits set data field and data source in opposite orders, and showsTheField
    // needs both to end up bound.
    void init()
    {
        m_window = new QWidget;
        m_ds = new DataSet(m_window);
        m_ds->setFieldDefs({FieldDef{.name = "Id", .type = FieldType::Integer},
                            FieldDef{.name = "DataUr", .type = FieldType::FixedChar, .size = 8},
                            FieldDef{.name = "DataSlubow", .type = FieldType::Date}});
        m_ds->open();
        m_ds->appendRecord({1, QStringLiteral("1950    "), QDate(1960, 5, 1)});
        m_ds->appendRecord({2, QVariant(), QVariant()});
        m_ds->mergeChangeLog();
        m_ds->first();
        m_text = new TTesselDBDateEdit(m_window);
        m_text->setGeometry(10, 10, 120, 24);
        m_text->setDataField(QStringLiteral("DataUr"));
        m_text->setDataSource(m_ds);
        m_date = new TTesselDBDateEdit(m_window);
        m_date->setGeometry(10, 40, 120, 24);
        m_date->setDataSource(m_ds);
        m_date->setDataField(QStringLiteral("DataSlubow"));
        m_other = new QLineEdit(m_window);
        m_other->setGeometry(10, 70, 120, 24);
        m_window->resize(300, 120);
        m_window->show();
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    // A year-only text shows blank day and month. Null fields show the empty mask, and moving back
    // shows record 1 again.
    void showsTheField()
    {
        QCOMPARE(m_text->displayText(), QStringLiteral("__/__/1950"));
        QCOMPARE(m_date->displayText(), QStringLiteral("01/05/1960"));
        QCOMPARE(m_text->extDate(), QStringLiteral("1950    "));
        m_ds->next();
        QCOMPARE(m_text->displayText(), PartialDate::emptyShown());
        QCOMPARE(m_date->displayText(), PartialDate::emptyShown());
        m_ds->prior();
        QCOMPARE(m_date->extDate(), QStringLiteral("19600501"));
    }

    // In bound mode, missing parts come from the clock: a lone day 5 gives 05/06/2025, and a lone
    // month gives "202507". A year alone is stored trimmed as "1893" rather than blank-padded. A
    // DATE column completes a lone year to 1 January. Emptying stores a null value.
    void typing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("short parts with spaces and separators") << "DataUr"
                                                                << "5 /3 /50"
                                                                << "05/03/1950" << QVariant("19500305");
        QTest::newRow("a day alone takes this month and year") << "DataUr"
                                                               << "5"
                                                               << "05/06/2025" << QVariant("20250605");
        QTest::newRow("a month alone takes this year") << "DataUr"
                                                       << ">>07"
                                                       << "__/07/2025" << QVariant("202507");
        QTest::newRow("year only is stored trimmed") << "DataUr"
                                                     << "$1893"
                                                     << "__/__/1893" << QVariant("1893");
        QTest::newRow("three-digit year") << "DataUr"
                                          << "$ 950"
                                          << "__/__/1950" << QVariant("1950");
        QTest::newRow("three-digit year of this century") << "DataUr"
                                                          << "$ 024"
                                                          << "__/__/2024" << QVariant("2024");
        QTest::newRow("separators jump") << "DataUr"
                                         << "5/3/50"
                                         << "05/03/1950" << QVariant("19500305");
        QTest::newRow("blanks typed") << "DataUr"
                                      << "  /12/1950"
                                      << "__/12/1950" << QVariant("195012");
        QTest::newRow("emptied") << "DataUr"
                                 << ""
                                 << "__/__/____" << QVariant();
        QTest::newRow("date column, complete") << "DataSlubow"
                                               << "5 /3 /50"
                                               << "05/03/1950" << QVariant(QDate(1950, 3, 5));
        QTest::newRow("date column, year only: 1 January") << "DataSlubow"
                                                           << "$1950"
                                                           << "01/01/1950" << QVariant(QDate(1950, 1, 1));
        QTest::newRow("date column, emptied") << "DataSlubow"
                                              << ""
                                              << "__/__/____" << QVariant();
    }
    // Select-all plus Delete clears the field first. The Edit state is checked before leaving, so
    // typing alone must start editing.
    void typing()
    {
        QFETCH(QString, field);
        QFETCH(QString, script);
        QFETCH(QString, shown);
        QFETCH(QVariant, stored);
        ScriptedMessages messages;
        TTesselDBDateEdit* e = edit(field);
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        e->setCursorPosition(0);
        typeScript(e, script);
        QCOMPARE(m_ds->state(), DataSetState::Edit);
        leave();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(e->displayText(), shown);
        QCOMPARE(value(field), stored);
    }

    // An impossible day clears both the control and the bound field to null.
    void impossibleDayEmptiesControlAndField()
    {
        ScriptedMessages messages;
        m_text->setFocus(Qt::TabFocusReason);
        m_text->setCursorPosition(0);
        QTest::keyClicks(m_text, QStringLiteral("29021901"));
        leave();
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Nieprawidłowa data: 29/02/1901. Błędnie podany dzień miesiąca.")});
        QCOMPARE(m_text->displayText(), PartialDate::emptyShown());
        QCOMPARE(value("DataUr"), QVariant());
    }

    // "0113" over "__/__/1950" gives month 13. The field keeps "1950    " and focus stays in the
    // edit.
    void badTextKeepsTheFieldAndTheFocus()
    {
        ScriptedMessages messages;
        m_text->setFocus(Qt::TabFocusReason);
        m_text->setCursorPosition(0);
        QTest::keyClicks(m_text, QStringLiteral("0113"));
        leave();
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Nieprawidłowa data: 01/13/1950. Błędnie podany miesiąc.")});
        QCOMPARE(value("DataUr"), QVariant("1950    "));
        QCOMPARE(m_text->displayText(), PartialDate::emptyShown());
        QVERIFY(m_text->hasFocus());
    }

    // post commits text still being typed, without focus leaving: "1204" over 01/05/1960 gives 12
    // April 1960.
    void postWritesWhatWasTyped()
    {
        m_date->setFocus(Qt::TabFocusReason);
        m_date->setCursorPosition(0);
        QTest::keyClicks(m_date, QStringLiteral("1204"));
        m_ds->post();
        QCOMPARE(value("DataSlubow"), QVariant(QDate(1960, 4, 12)));
        QCOMPARE(m_ds->state(), DataSetState::Browse);
    }

    // A day of 32 makes post throw. The dataset stays in Edit and the field keeps 1 May 1960.
    void postRefusesABadText()
    {
        m_date->setFocus(Qt::TabFocusReason);
        m_date->setCursorPosition(0);
        QTest::keyClicks(m_date, QStringLiteral("32"));
        QVERIFY_THROWS_EXCEPTION(valdrin::data::DataSetError, m_ds->post());
        QCOMPARE(m_ds->state(), DataSetState::Edit);
        QCOMPARE(value("DataSlubow"), QVariant(QDate(1960, 5, 1)));
    }

    // Escape shows the stored value again with all ten characters selected, so leaving writes
    // nothing back.
    void escapeShowsTheStoredValue()
    {
        m_text->setFocus(Qt::TabFocusReason);
        m_text->setCursorPosition(0);
        QTest::keyClicks(m_text, QStringLiteral("1203"));
        QCOMPARE(m_text->displayText(), QStringLiteral("12/03/1950"));
        QTest::keyClick(m_text, Qt::Key_Escape);
        QCOMPARE(m_text->displayText(), QStringLiteral("__/__/1950"));
        QCOMPARE(m_text->selectedText().size(), 10);
        leave();
        QCOMPARE(value("DataUr"), QVariant("1950    "));
    }

    // Keys and modifiers are stored as int so that they fit QTest data columns; each combination
    // deletes or pastes into the selection.
    void deleteAndPasteStartEditing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
    }
    void deleteAndPasteStartEditing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        m_text->setFocus(Qt::TabFocusReason);
        m_text->selectAll();
        QTest::keyClick(m_text, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_ds->state(), DataSetState::Edit);
    }

    // A read-only dataset disables the button and swallows typed digits, leaving the dataset in
    // Browse.
    void readOnlyDataSetRefusesTyping()
    {
        m_ds->setReadOnly(true);
        QVERIFY(!m_text->button()->isEnabled());
        m_text->setFocus(Qt::TabFocusReason);
        m_text->setCursorPosition(0);
        QTest::keyClicks(m_text, QStringLiteral("12"));
        QCOMPARE(m_text->displayText(), QStringLiteral("__/__/1950"));
        QCOMPARE(m_ds->state(), DataSetState::Browse);
        m_ds->setReadOnly(false);
        QVERIFY(m_text->button()->isEnabled());
    }

    // The year-only value opens on 1 January, and accepting writes a complete date into the text
    // field while editing.
    void calendarWritesACompleteDate()
    {
        m_text->setFocus(Qt::TabFocusReason);
        whenPopupShows([](TDatePopup* popup) {
            QCOMPARE(popup->selectedDate(), QDate(1950, 1, 1));
            popup->setSelectedDate(QDate(1950, 8, 15));
            popup->accept();
        });
        QTest::keyClick(m_text, Qt::Key_F6);
        QCOMPARE(m_ds->state(), DataSetState::Edit);
        QCOMPARE(value("DataUr"), QVariant("19500815"));
        QCOMPARE(m_text->displayText(), QStringLiteral("15/08/1950"));
    }

    // Search mode keeps the data source but writes nothing. Typing at cursor 3 fills only the
    // month, which gives an extract clause for the DATE column. Returning to bound mode shows the
    // record again and follows record moves.
    void searchModeDetachesAndComesBack()
    {
        m_date->setBoundMode(false);
        QCOMPARE(m_date->dataSource(), m_ds);
        m_date->setFocus(Qt::TabFocusReason);
        m_date->selectAll();
        QTest::keyClick(m_date, Qt::Key_Delete);
        m_date->setCursorPosition(3);
        QTest::keyClicks(m_date, QStringLiteral("03"));
        leave();
        QCOMPARE(m_ds->state(), DataSetState::Browse);
        QCOMPARE(m_date->displayText(), QStringLiteral("__/03/____"));
        QCOMPARE(m_date->sqlCondition(), QStringLiteral(" and extract (month from T.DataSlubow) = 3"));
        m_date->setBoundMode(true);
        QCOMPARE(m_date->displayText(), QStringLiteral("01/05/1960"));
        m_ds->next();
        QCOMPARE(m_date->displayText(), PartialDate::emptyShown());
    }
};

// Three test classes need one shared application, so main runs them in turn instead of using
// QTEST_MAIN. OR-ing the results makes any failing class give a nonzero status. Each object lives
// in its own scope and is destroyed before the next class runs.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestDateEdit edit;
        status |= QTest::qExec(&edit, argc, argv);
    }
    {
        TestBoundDateEdit bound;
        status |= QTest::qExec(&bound, argc, argv);
    }
    {
        TestDatePopup popup;
        status |= QTest::qExec(&popup, argc, argv);
    }
    return status;
}
#include "tst_dateedit.moc"
