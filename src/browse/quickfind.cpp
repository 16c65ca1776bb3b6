/*
 * Incremental search over a BrowseGrid. keyPress filters keys and grows or shrinks m_text.
 * textChanged first offers the text to onText; if onText does not take it, textChanged shows the
 * box, restarts the key timer and locates a row by the current column's field. The key timer's
 * timeout clears everything, and a second timer widens the box in steps so it slides in.
 * m_alwaysShown suppresses both the slide and the hiding.
 */
#include "browse/quickfind.h"

#include "browse/browsegrid.h"
#include "dataset/dataset.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace valdrin::browse {

namespace {
constexpr int kBoxWidth = 200;
constexpr int kSlideSteps = 3;
constexpr int kSlideStepMs = 25;
} // namespace

QuickFinder::QuickFinder(BrowseGrid* grid, QLineEdit* box, QTimer* keyTimer, QObject* parent)
    : QObject(parent)
    , m_grid(grid)
    , m_box(box)
    , m_keyTimer(keyTimer)
    , m_slide(new QTimer(this))
{
    m_keyTimer->setSingleShot(true);
    connect(m_keyTimer, &QTimer::timeout, this, &QuickFinder::clear);
    m_slide->setInterval(kSlideStepMs);
    // Each tick widens the box by a third of kBoxWidth: showBox starts it at 66 px, ticks give 133
    // and then 200 px, and the timer then stops.
    connect(m_slide, &QTimer::timeout, this, [this] {
        if (!m_box)
            return;
        ++m_slideStep;
        m_box->setFixedWidth(kBoxWidth * m_slideStep / kSlideSteps);
        if (m_slideStep >= kSlideSteps)
            m_slide->stop();
    });
    if (m_box) {
        m_box->setReadOnly(true);
        m_box->setFocusPolicy(Qt::NoFocus);
        m_box->hide();
    }
}

void QuickFinder::setBoxAlwaysShown(bool on)
{
    m_alwaysShown = on;
    if (m_box && on) {
        m_box->setFixedWidth(kBoxWidth);
        m_box->show();
    }
}

bool QuickFinder::boxShown() const
{
    return m_box && m_box->isVisibleTo(m_box->parentWidget());
}

bool QuickFinder::keyPress(QKeyEvent* e)
{
    // Shortcut combinations go on to the grid; Shift is not excluded, so capitals and shifted
    // symbols still count.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (e->key() == Qt::Key_Backspace) {
        m_text.chop(1);
        textChanged();
        return true;
    }
    const QString t = e->text();
    // Keys with no text or more than one character (arrows, function keys) are left to the grid.
    if (t.size() != 1)
        return false;
    const QChar c = t.at(0);
    if (c == QLatin1Char(' ')) {
        if (!boxShown())
            return false; // the grid toggles the row's selection
        m_text += c;
        textChanged();
        return true;
    }
    // Codes below '!' are already out; the category check also drops control characters above
    // ASCII.
    if (c.unicode() < u'!' || c.category() == QChar::Other_Control)
        return false;
    m_text += c;
    textChanged();
    return true;
}

void QuickFinder::setText(const QString& text)
{
    m_text = text;
    textChanged();
}

void QuickFinder::textChanged()
{
    m_keyTimer->stop();
    // onText gets the first look; when it takes the text, no search runs and the box hides unless
    // it is always shown.
    if (onText && onText(m_text)) {
        m_text.clear();
        if (m_box)
            m_box->clear();
        if (!m_alwaysShown)
            hideBox();
        return;
    }
    if (m_box)
        m_box->setText(m_text);
    showBox();
    // Restarting on every key makes the clear delay count from the last key, not the first.
    m_keyTimer->start();
    search();
}

void QuickFinder::search()
{
    if (m_text.isEmpty())
        return;
    bool found = false;
    try {
        data::DataSet* ds = m_grid->dataSet();
        // The search uses the field of the column under the current cell; with no current column,
        // no dataset, an inactive one or an unknown field, nothing is found.
        const int column = m_grid->currentColumnIndex();
        if (ds && ds->isActive() && column >= 0) {
            const QString field = m_grid->columns().at(column).fieldName;
            if (ds->findField(field)) {
                found = ds->locate(field, QVariant(m_text),
                                   data::LocateOption::CaseInsensitive | data::LocateOption::PartialKey);
            }
        }
    } catch (...) {
        return; // a text that does not fit the field's type finds nothing, silently
    }
    // A miss beeps only when beeping is on; a locate that threw has already returned, so it stays
    // silent.
    if (!found && m_beep && !m_text.startsWith(QLatin1Char('0')))
        QApplication::beep();
}

void QuickFinder::clear()
{
    m_keyTimer->stop();
    m_text.clear();
    if (m_box)
        m_box->clear();
    if (!m_alwaysShown)
        hideBox();
}

void QuickFinder::showBox()
{
    // An already visible box is not slid again, so keys after the first leave its width alone.
    if (!m_box || m_alwaysShown || boxShown())
        return;
    m_slideStep = 1;
    m_box->setFixedWidth(kBoxWidth / kSlideSteps);
    m_box->show();
    m_slide->start();
}

void QuickFinder::hideBox()
{
    // Stopping the slide keeps a pending tick from widening a hidden box.
    m_slide->stop();
    if (m_box)
        m_box->hide();
}

} // namespace valdrin::browse
