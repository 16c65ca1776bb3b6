/*
 * Turns QLineEdit into a masked partial-date editor whose text is always laid out in ten
 * characters, day at 0–1, month at 3–4 and year at 6–9, with separators at 2 and 5. A FieldLink
 * ties it to a dataset field. Link refreshes run showValue, which reads the field into m_value and
 * shows it. The first keystroke runs linkEdit, which puts the dataset into edit mode. Leaving the
 * control, or the link asking for data, runs updateData, which validates the text through
 * PartialDate and writes it back through writeValue. A sibling QToolButton opens a calendar, and
 * every move, resize, parent, enabled or visibility change re-runs placeButton and
 * updateButtonState so the button stays beside the edit.
 */
#include "controls/tesseldbdateedit.h"

#include "controls/datepopup.h"
#include "platform/messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this global helper; it registers the
// resources holding the calendar icon.
static void initDateEditResources()
{
    Q_INIT_RESOURCE(dateedit);
}

namespace valdrin::controls {
namespace {

// Ten characters is the full masked layout "dd/mm/yyyy"; segment and separator positions elsewhere
// in this file are counted against it.
constexpr int ShownLength = 10;

// Only after these keys is a collapsed caret widened to the whole segment it lands in.
bool isNavigationKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

} // namespace

TTesselDBDateEdit::TTesselDBDateEdit(QWidget* parent)
    : QLineEdit(parent)
{
    initDateEditResources();
    m_link = new data::FieldLink(this);
    connect(m_link, &data::FieldLink::dataChanged, this, &TTesselDBDateEdit::showValue);
    connect(m_link, &data::FieldLink::activeChanged, this, &TTesselDBDateEdit::updateButtonState);
    connect(m_link, &data::FieldLink::readOnlyChanged, this, &TTesselDBDateEdit::updateButtonState);
    connect(m_link, &data::FieldLink::updateData, this, &TTesselDBDateEdit::linkUpdateData);
    // Text changed by other means than keys (the context menu's paste, cut, delete).
    connect(this, &QLineEdit::textEdited, this, [this] {
        // Only the first edit of a pass calls linkEdit; once the link is marked modified, later
        // edits leave the dataset alone.
        if (hasField() && !m_link->isModified())
            linkEdit();
    });
    // The mask is set before the empty text so that the text is laid out with the mask's blanks.
    setInputMask(QString::fromLatin1(InputMask));
    setText(PartialDate::emptyText());

    // Parenting the button to the edit's parent lets it sit outside the edit's rectangle; without
    // a parent it falls back to the edit itself and is only moved once a parent appears.
    m_button = new QToolButton(parentWidget() ? parentWidget() : this);
    m_button->setObjectName(QStringLiteral("Button"));
    m_button->setIcon(QIcon(QStringLiteral(":/controls/TESSELCALENDAR")));
    m_button->setAutoRaise(m_flat);
    // With no focus policy, a click leaves focus in the edit, so the leave path does not run
    // before the calendar opens.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("Wybór daty z kalendarza"));
    connect(m_button, &QToolButton::clicked, this, [this] {
        setFocus(Qt::OtherFocusReason);
        openCalendar();
    });
    placeButton();
    updateButtonState();
}

// The QPointer reads as null if the shared parent has already destroyed the button, so it is
// deleted only while it still exists.
TTesselDBDateEdit::~TTesselDBDateEdit()
{
    // The button is a sibling: it goes with the edit.
    if (m_button && m_button->parent() != this)
        delete m_button.data();
}

// ---- value

QString TTesselDBDateEdit::typedText() const
{
    // Mask blanks read as '_' and are turned into spaces; for example "12/__/2024" becomes "12/
    // /2024", and short text is padded with spaces to ten characters.
    QString text = displayText().leftJustified(ShownLength, u' ');
    for (QChar& c : text)
        if (c == u'_')
            c = u' ';
    return text;
}

void TTesselDBDateEdit::showStored(const QString& stored)
{
    setText(PartialDate::toShown(stored));
    // Clearing the modified flag makes a freshly shown value count as unchanged for leave and
    // Escape.
    setModified(false);
}

QString TTesselDBDateEdit::extDate()
{
    // Reading validates the text: Invalid throws, ImpossibleDay reports the error and reads as
    // empty, and any other status yields the stored form, with all blanks reading as "".
    const PartialDate::Validation v = PartialDate::validate(typedText(), mode(), m_testYear);
    if (v.status == PartialDate::Validation::Invalid)
        throw PartialDateError(v.message);
    if (v.status == PartialDate::Validation::ImpossibleDay) {
        Msg::error(v.message);
        setText(PartialDate::emptyText());
        return {};
    }
    const QString stored = PartialDate::toStored(v.text);
    return PartialDate::isBlank(stored) ? QString() : stored;
}

void TTesselDBDateEdit::setExtDate(const QString& stored)
{
    showStored(stored);
    // Without a field, linkEdit returns true, so only a dataset that refuses edit mode makes this
    // throw, naming the field.
    if (!linkEdit())
        throw data::DataSetError(QStringLiteral("Pola %1 nie można teraz zmienić.").arg(dataField()));
    // Converting to shown and back normalises the stored value before it is accepted.
    writeValue(PartialDate::toStored(PartialDate::toShown(stored)));
}

void TTesselDBDateEdit::updateData()
{
    // At most ten characters; anything shorter is no date at all.
    QString text = displayText().left(ShownLength);
    // Text shorter than ten characters is validated as the empty date instead of what was typed.
    text = text.size() < ShownLength ? PartialDate::emptyText() : typedText();
    PartialDate::Validation v = PartialDate::validate(text, mode(), m_testYear);
    // The control is emptied before the throw, while m_value and the field keep their previous
    // value.
    if (v.status == PartialDate::Validation::Invalid) {
        setText(PartialDate::emptyText());
        throw PartialDateError(v.message);
    }
    if (v.status == PartialDate::Validation::ImpossibleDay) {
        Msg::error(v.message);
        // After the error box, the empty text is validated in its place, so the empty value is
        // shown and written.
        v = PartialDate::validate(PartialDate::emptyText(), mode(), m_testYear);
    }
    setText(v.text);
    setModified(false);
    writeValue(PartialDate::toStored(v.text));
}

// A stored value (eight characters) accepted by the control.
void TTesselDBDateEdit::writeValue(const QString& stored)
{
    // An all-blank stored value is treated as no value: the field gets null and m_value becomes
    // "".
    const QString value = PartialDate::isBlank(stored) ? QString() : stored;
    if (hasField()) {
        const data::Field* field = m_link->field();
        QVariant v;
        if (value.isEmpty())
            v = QVariant();
        else if (field->type() == data::FieldType::Date)
            v = PartialDate::toDate(value, PartialDate::Bound::Earliest);
        else if (field->type() == data::FieldType::DateTime)
            v = QDateTime(PartialDate::toDate(value, PartialDate::Bound::Earliest), QTime(0, 0));
        else
            v = value.trimmed();
        m_link->setValue(v);
    }
    // The signal fires only when the accepted value actually changes, whether or not a field is
    // attached.
    if (value != m_value) {
        m_value = value;
        emit extDateChanged(m_value);
    }
}

void TTesselDBDateEdit::showValue()
{
    // While linkEdit is putting the dataset into edit mode, refreshes from the link are skipped so
    // they cannot overwrite what is being typed.
    if (m_inLinkEdit)
        return;
    // Only in bound mode with a dataset is m_value reloaded from the field; otherwise the control
    // re-shows its own m_value.
    if (m_link->dataSet() && m_bound) {
        QString stored;
        if (const data::Field* field = m_link->field(); field && !field->isNull()) {
            if (field->type() == data::FieldType::Date || field->type() == data::FieldType::DateTime)
                stored = PartialDate::fromDate(field->asDate());
            else
                stored = field->asString();
        }
        // The round trip through the shown form normalises a field's text the same way typed
        // values are normalised.
        m_value = PartialDate::isBlank(stored) ? QString() : PartialDate::toStored(PartialDate::toShown(stored));
    }
    // Re-showing the same text keeps the caret and selection where the user has them.
    if (displayText() != PartialDate::toShown(m_value) || isModified())
        showStored(m_value);
    // Refreshing the button here also follows the field's read-only changes.
    updateButtonState();
}

// ---- field link

data::DataSet* TTesselDBDateEdit::dataSource() const
{
    // In search mode the link is detached, so the remembered dataset is reported instead.
    return m_bound ? m_link->dataSet() : m_searchDataSet.data();
}

void TTesselDBDateEdit::setDataSource(data::DataSet* dataSet)
{
    if (m_bound) {
        m_link->setDataSet(dataSet);
        watchDataSet(dataSet);
    } else {
        m_searchDataSet = dataSet;
    }
}

void TTesselDBDateEdit::watchDataSet(data::DataSet* dataSet)
{
    // Dropping the previous connection leaves only the current dataset driving the button state.
    disconnect(m_dataSetState);
    if (dataSet)
        m_dataSetState = connect(dataSet, &data::DataSet::stateChanged, this, [this] { updateButtonState(); });
    updateButtonState();
}

bool TTesselDBDateEdit::hasField() const
{
    return m_link->isActive();
}

// The field's definition, also while detached in search mode.
const data::Field* TTesselDBDateEdit::fieldDefinition() const
{
    const data::DataSet* dataSet = dataSource();
    // Looking the field up by name in dataSource works in both modes, so search mode still knows
    // the field's type.
    return dataSet ? dataSet->findField(dataField()) : nullptr;
}

bool TTesselDBDateEdit::fieldIsDate() const
{
    const data::Field* field = fieldDefinition();
    return field && (field->type() == data::FieldType::Date || field->type() == data::FieldType::DateTime);
}

bool TTesselDBDateEdit::fieldCanModify() const
{
    return m_link->canModify();
}

bool TTesselDBDateEdit::fieldAcceptsChar(QChar c) const
{
    // A non-date field accepts every character; a date field accepts only digits, space and the
    // separator.
    return !fieldIsDate() || c.isDigit() || c == u' ' || c == PartialDate::Separator;
}

// Puts the dataset into edit mode before the text changes; the link's own refresh must not
// overwrite what the user is typing.
bool TTesselDBDateEdit::linkEdit()
{
    if (!hasField())
        return true;
    // The flag is held only around edit() so that showValue ignores refreshes fired during that
    // call.
    m_inLinkEdit = true;
    const bool ok = m_link->edit();
    m_inLinkEdit = false;
    // Marking the link modified tells leave that there is something to write even if the edit's
    // own flag is later cleared.
    if (ok)
        m_link->setModified();
    return ok;
}

void TTesselDBDateEdit::linkReset()
{
    // With a field, the link restores the field's value; without one, m_value is shown again.
    if (hasField())
        m_link->reset();
    else
        showValue();
}

// The dataset posts or leaves the row: write what was typed. A bad text refuses the post.
void TTesselDBDateEdit::linkUpdateData()
{
    try {
        updateData();
    } catch (const PartialDateError& e) {
        // Rethrowing as DataSetError lets the dataset's post fail with its own error type and the
        // date's message.
        throw data::DataSetError(e.message());
    }
}

// ---- modes

void TTesselDBDateEdit::setBoundMode(bool bound)
{
    // Switching hands the dataset between the link and m_searchDataSet, so switching back restores
    // the same source.
    if (m_bound == bound)
        return;
    if (bound) {
        m_bound = true;
        m_link->setDataSet(m_searchDataSet);
        watchDataSet(m_searchDataSet);
        m_searchDataSet = nullptr;
    } else {
        m_searchDataSet = m_link->dataSet();
        m_link->setDataSet(nullptr);
        watchDataSet(nullptr);
        m_bound = false;
    }
    updateButtonState();
}

QString TTesselDBDateEdit::sqlCondition(const QString& column)
{
    // The column kind follows the field definition: date and date-time fields get a Date
    // condition, and everything else a Text condition.
    return sqlCondition(column, fieldIsDate() ? PartialDate::Column::Date : PartialDate::Column::Text);
}

QString TTesselDBDateEdit::sqlCondition(const QString& column, PartialDate::Column kind)
{
    const QString stored = extDate();
    // An empty column name falls back to "T." plus the field name, so a field "Born" gives
    // "T.Born".
    return PartialDate::sqlCondition(stored, column.isEmpty() ? QStringLiteral("T.") + dataField() : column, kind);
}

// ---- calendar

void TTesselDBDateEdit::openCalendar()
{
    // The calendar stays closed wherever typing would be refused: disabled, read-only, or a field
    // that cannot be modified.
    if (!isEnabled() || isReadOnly() || (hasField() && !fieldCanModify()))
        return;
    QString current;
    try {
        // A bad text is reported and the calendar is not opened.
        current = extDate();
    } catch (const PartialDateError& e) {
        Msg::error(e.message());
        return;
    }
    const std::optional<QDate> chosen =
        TDatePopup::pick(this, PartialDate::toDate(current, PartialDate::Bound::Earliest));
    if (!chosen)
        return;
    // Edit mode is entered before the text changes so the link's refresh does not replace the
    // chosen date.
    linkEdit();
    setText(PartialDate::toShown(PartialDate::fromDate(*chosen)));
    setModified(true);
    try {
        // Errors are shown here instead of propagating out of a key or click handler.
        updateData();
    } catch (const PartialDateError& e) {
        Msg::error(e.message());
    } catch (const data::DataSetError& e) {
        Msg::error(e.message());
    }
    selectAll();
}

// ---- keys

void TTesselDBDateEdit::selectSegmentAt(int position)
{
    // The caret at or before 2 selects the day, at 3–5 the month, and anything later the year; a
    // caret at 5, just before the second separator, selects the month.
    if (position <= 2)
        setSelection(0, 2);
    else if (position <= 5)
        setSelection(3, 2);
    else
        setSelection(6, 4);
}

// With a whole segment selected, Left and Right step to the neighbouring segment.
bool TTesselDBDateEdit::stepSegment(int direction)
{
    static constexpr int starts[] = {0, 3, 6};
    static constexpr int lengths[] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        // Stepping happens only when the selection covers exactly one segment; any other selection
        // returns false and lets QLineEdit move the caret.
        if (selectionStart() == starts[i] && selectionLength() == lengths[i]) {
            // Clamping keeps the selection on the first or last segment, and the key is still
            // consumed there.
            const int to = std::clamp(i + direction, 0, 2);
            setSelection(starts[to], lengths[to]);
            return true;
        }
    }
    return false;
}

void TTesselDBDateEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Removing the keypad modifier makes keypad digits and arrows count as plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;

    if (key == Qt::Key_F6 && mods == Qt::NoModifier) {
        openCalendar();
        return;
    }
    if (key == Qt::Key_Escape) {
        // Nothing to undo: let the dialog have the key.
        if (!isModified()) {
            event->ignore();
            return;
        }
        linkReset();
        selectAll();
        return;
    }

    // Shift+Insert is treated as paste as well.
    const bool paste = event->matches(QKeySequence::Paste) || (key == Qt::Key_Insert && mods == Qt::ShiftModifier);
    const bool cut = event->matches(QKeySequence::Cut);
    const QString text = event->text();
    // Characters typed with Ctrl or Alt are not treated as typing.
    const bool printable = !text.isEmpty() && text[0].isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier));

    if (hasField()) {
        if (printable && !fieldAcceptsChar(text[0])) {
            QApplication::beep();
            return;
        }
        // Edit mode is entered before any key that changes the text; if the dataset refuses, the
        // key is dropped with a beep.
        if ((printable || paste || cut || key == Qt::Key_Delete || key == Qt::Key_Backspace) && !linkEdit()) {
            QApplication::beep();
            return;
        }
    } else if (printable && !text[0].isDigit()) {
        QApplication::beep();
        return;
    }

    // Segment stepping is tried before QLineEdit so that a selected segment moves instead of
    // collapsing into a caret.
    if (mods == Qt::NoModifier && (key == Qt::Key_Left || key == Qt::Key_Right) &&
        stepSegment(key == Qt::Key_Left ? -1 : 1))
        return;
    if (printable && typeBlankOrSeparator(text[0]))
        return;

    QLineEdit::keyPressEvent(event);

    // After plain Home, End, Left or Right with at most one character selected, the segment around
    // the caret is selected; Home selects the day.
    if (isNavigationKey(key) && !(mods & Qt::ShiftModifier) && selectionLength() <= 1)
        selectSegmentAt(cursorPosition());
}

// A space is a blank digit: it takes its place and moves on, like a digit would. A separator
// typed just behind a separator is already where it leads.
bool TTesselDBDateEdit::typeBlankOrSeparator(QChar c)
{
    const auto isSeparatorAt = [](int position) { return position == 2 || position == 5; };
    // A separator typed with the caret at 3 or 6 is consumed without change; any other separator
    // falls through to QLineEdit.
    if (c == PartialDate::Separator)
        return !hasSelectedText() && (cursorPosition() == 3 || cursorPosition() == 6);
    if (c != u' ')
        return false;
    QString shown = displayText();
    int position = hasSelectedText() ? selectionStart() : cursorPosition();
    // A selection is blanked first, keeping its separators, and the blank then starts at the
    // selection's start.
    if (hasSelectedText())
        for (int i = selectionStart(); i < selectionEnd(); ++i)
            if (!isSeparatorAt(i))
                shown[i] = u'_';
    // From a separator the blank goes to the next digit: a caret at 2 blanks position 3 and ends
    // at 4, and a caret at 4 blanks 4 and skips to 6.
    if (isSeparatorAt(position))
        ++position;
    // At the end of the text nothing is blanked.
    if (position < ShownLength) {
        shown[position] = u'_';
        ++position;
    }
    if (isSeparatorAt(position))
        ++position;
    setText(shown);
    setCursorPosition(position);
    // setText clears QLineEdit's modified flag, so it is raised again here for leave and Escape to
    // see the change.
    setModified(true);
    return true;
}

// ---- leaving

void TTesselDBDateEdit::leave()
{
    // The flag stops re-entry while the error box or setFocus runs inside this method.
    if (m_leaving)
        return;
    m_leaving = true;
    // The typed text is captured first because updateData empties the control on a bad text.
    const QString typed = typedText();
    const bool bound = hasField();
    try {
        // Without a field the text is always validated; with one, only when the link or the edit
        // reports a change.
        if (!bound || m_link->isModified() || isModified())
            updateData();
    } catch (const PartialDateError& e) {
        if (!bound) {
            // Without a field the typed text comes back, normalised and selected, for correction;
            // with one the control stays emptied.
            setText(PartialDate::normalize(typed, mode()));
            selectAll();
        }
        Msg::error(e.message());
        setFocus(Qt::OtherFocusReason);
    } catch (const data::DataSetError& e) {
        Msg::error(e.message());
        setFocus(Qt::OtherFocusReason);
    }
    m_leaving = false;
}

void TTesselDBDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching to another window or opening a menu is not leaving the control.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    leave();
}

// ---- the calendar button follows the edit

void TTesselDBDateEdit::setFlat(bool on)
{
    m_flat = on;
    m_button->setAutoRaise(on);
}

void TTesselDBDateEdit::setButtonSpacing(int spacing)
{
    m_buttonSpacing = spacing;
    placeButton();
}

void TTesselDBDateEdit::placeButton()
{
    if (!m_button)
        return;
    // The button follows the edit to a new parent, falling back to the edit itself when there is
    // none.
    if (m_button->parentWidget() != parentWidget()) {
        m_button->setParent(parentWidget() ? parentWidget() : this);
        updateButtonState();
    }
    // The button is square in width and a fifth taller than the edit, centred vertically: a
    // 20-pixel edit gives a 20×24 button placed 2 pixels above it.
    const int w = height();
    const int h = height() * 6 / 5;
    const int y = geometry().top() - (h - height()) / 2;
    // geometry().right() is the last pixel column, so right()+1 starts just past the edit; in
    // right-to-left layout the button goes on the left instead.
    const int x = layoutDirection() == Qt::RightToLeft ? geometry().left() - m_buttonSpacing - w
                                                       : geometry().right() + 1 + m_buttonSpacing;
    // Without a parent the button is the edit's own child, and it is not positioned.
    if (parentWidget())
        m_button->setGeometry(x, y, w, h);
    // Raising the button keeps it above siblings created later.
    m_button->raise();
}

void TTesselDBDateEdit::updateButtonState()
{
    if (!m_button)
        return;
    // The button is enabled only when typing is allowed: the edit is enabled and writable, and any
    // attached field can be modified.
    m_button->setEnabled(isEnabled() && !isReadOnly() && (!hasField() || fieldCanModify()));
    m_button->setLayoutDirection(layoutDirection());
    // The button is shown only while the edit has a parent and is visible within it.
    m_button->setVisible(parentWidget() && isVisibleTo(parentWidget()));
}

void TTesselDBDateEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::ReadOnlyChange:
    case QEvent::LayoutDirectionChange:
        // A direction change moves the button to the other side, so it is placed again as well as
        // refreshed.
        placeButton();
        updateButtonState();
        break;
    default: break;
    }
}

bool TTesselDBDateEdit::event(QEvent* event)
{
    const bool result = QLineEdit::event(event);
    // A new parent means the button must move to it and be placed again.
    if (event->type() == QEvent::ParentChange) {
        placeButton();
        updateButtonState();
    }
    return result;
}

void TTesselDBDateEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    placeButton();
}

void TTesselDBDateEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TTesselDBDateEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    updateButtonState();
}

void TTesselDBDateEdit::hideEvent(QHideEvent* event)
{
    QLineEdit::hideEvent(event);
    updateButtonState();
}

} // namespace valdrin::controls
