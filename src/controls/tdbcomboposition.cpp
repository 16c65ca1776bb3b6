/*
 * Binds a combo box to one dataset field through a FieldLink. showField turns the stored value
 * into text, and updateData turns the text back into a value when the dataset posts or when the
 * user leaves the control. With writePosition set, the value is a number: either an index into the
 * control's own items, or a dictionary id that the list event translates through the Operation
 * requests; otherwise the text itself is stored. The list source and parameter come from the field
 * once, in initialise. Dictionary items are reloaded on focus only when the stamp reported by the
 * list event has changed.
 */
#include "controls/tdbcomboposition.h"

#include "dataset/field.h"
#include "register/lookuprules.h"
#include "register/lookupservice.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/programlog.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>

namespace valdrin::controls {

namespace {

// Posted to itself on entering the control: the list is refreshed once the focus has settled.
class RefreshEvent : public QEvent {
public:
    // Registered once per process; every RefreshEvent shares this type, so event() can recognise
    // it.
    static QEvent::Type type()
    {
        static const int t = QEvent::registerEventType();
        return QEvent::Type(t);
    }
    RefreshEvent()
        : QEvent(type())
    {
    }
    const QChar param = QLatin1Char('{');
};

// Keys that produce text count as typing; Ctrl and Alt combinations do not.
bool isPrintable(const QKeyEvent* e)
{
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

TDBComboPosition::TDBComboPosition(QWidget* parent)
    : QComboBox(parent)
{
    m_link = new data::FieldLink(this);
    setListStyle(Style::DropDown);
    connect(m_link, &data::FieldLink::dataChanged, this, &TDBComboPosition::showField);
    connect(m_link, &data::FieldLink::updateData, this, &TDBComboPosition::onLinkUpdateData);
    // The line edit is read-only only while the link is active and the field is read-only.
    connect(m_link, &data::FieldLink::readOnlyChanged, this, [this](bool readOnly) {
        if (lineEdit())
            lineEdit()->setReadOnly(readOnly && m_link->isActive());
    });
    // Picking an item counts as an edit, as typing does.
    connect(this, &QComboBox::activated, this, &TDBComboPosition::onActivated);
}

TDBComboPosition::~TDBComboPosition() = default;

void TDBComboPosition::setListStyle(Style style)
{
    m_style = style;
    // Only DropDown has a line edit, so DropDownList skips the setup below.
    setEditable(style == Style::DropDown);
    if (QLineEdit* edit = lineEdit()) {
        // Completion and inserting typed text are this control's own business.
        setCompleter(nullptr);
        setInsertPolicy(QComboBox::NoInsert);
        // UniqueConnection stops a repeated style change from connecting onTextEdited twice to the
        // same line edit.
        connect(edit, &QLineEdit::textEdited, this, &TDBComboPosition::onTextEdited, Qt::UniqueConnection);
    }
}

void TDBComboPosition::setReadOnly(bool on)
{
    m_link->setReadOnly(on);
}

void TDBComboPosition::setLookupService(data::LookupService* service)
{
    // A null service clears the list event, which also turns usesListService off. The service
    // pointer is captured as it is, not guarded.
    if (!service) {
        m_listEvent = {};
        return;
    }
    m_listEvent = [service](TDBComboPosition* sender, const QString& table, int op, int& param, QString& str) {
        service->processControlListEvent(sender->objectName(), table, op, param, str);
    };
}

// ---- state from the field

void TDBComboPosition::initialise()
{
    // Runs once, and only after a field is bound; until then every call tries again.
    if (m_initialised)
        return;
    const data::Field* f = m_link->field();
    if (!f)
        return;
    m_initialised = true;
    m_listSource = f->lookupResultField();
    m_listParam = f->tag();
    // A source in parentheses is an inline list. Its items fill the control and the source is
    // cleared, so usesListService turns false and values become item positions. A missing closing
    // parenthesis is added before parsing, and signals are blocked while the items change.
    if (m_listSource.startsWith(QLatin1Char('('))) {
        const QSignalBlocker block(this);
        clear();
        addItems(data::inlineListItems(m_listSource.endsWith(QLatin1Char(')')) ? m_listSource
                                                                               : m_listSource + QLatin1Char(')')));
        setCurrentIndex(-1);
        m_listSource.clear();
    }
}

void TDBComboPosition::ask(int operation, int& param, QString& str)
{
    // Without a list event nothing is asked, and param and str keep what the caller put in.
    if (m_listEvent)
        m_listEvent(this, m_listSource, operation, param, str);
}

int TDBComboPosition::itemIndex(const QString& text) const
{
    // Empty text never matches, not even an empty item.
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- showing

bool TDBComboPosition::linkEdit()
{
    if (!m_link->isActive())
        return false;
    // showField returns early while this flag is set, so a data change raised by entering edit
    // state can't replace the typed text.
    m_inLinkEdit = true;
    const bool ok = m_link->edit();
    m_inLinkEdit = false;
    return ok;
}

void TDBComboPosition::showField()
{
    // Nothing is shown while the popup is open, so a data change can't alter the text under the
    // user's choice.
    if (m_inLinkEdit || (view() && view()->isVisible()))
        return;
    QString text;
    try {
        initialise();
        if (m_link->isActive()) {
            // Only a focused control reloads here; others reload on their next focus-in.
            if (hasFocus())
                refreshList();
            if (m_writePosition) {
                bool ok = false;
                // A stored value that is not a whole number counts as -1 and shows nothing.
                // Example: " 3" trims to 3, while "" or "abc" give -1.
                int value = m_link->value().toString().trimmed().toInt(&ok);
                if (!ok)
                    value = -1;
                if (value >= 0) {
                    // A dictionary id is translated by the list event. An inline-list position
                    // indexes the items, and a position beyond the list shows nothing.
                    if (usesListService()) {
                        int param = value;
                        QString str;
                        ask(TextOfId, param, str);
                        text = str;
                    } else if (value < count()) {
                        text = itemText(value);
                    }
                }
            } else {
                text = m_link->text();
            }
        }
    } catch (const std::exception&) {
        text.clear(); // the service logged it; an unreadable value shows nothing
    }
    showText(text);
}

void TDBComboPosition::showText(const QString& text)
{
    // Without a line edit the text can only select an item, and text matching no item clears the
    // selection.
    if (!isEditable()) {
        const int i = itemIndex(text);
        if (i != currentIndex())
            setCurrentIndex(i);
        return;
    }
    // Comparing first avoids resetting the edit text and its cursor when nothing changed.
    if (currentText() == text)
        return;
    setEditText(text);
}

void TDBComboPosition::refreshList()
{
    if (!usesListService())
        return;
    // The stamp goes out as the list parameter and comes back as the dictionary's version.
    // Example: 5 after 5 skips the reload, 6 reloads the items.
    int stamp = m_listParam;
    QString none;
    ask(FetchStamp, stamp, none);
    if (stamp == m_stamp)
        return;
    m_stamp = stamp;
    // An open popup is closed during the reload and reopened afterwards, and the current text is
    // kept.
    const bool dropped = view() && view()->isVisible();
    const QString text = currentText();
    if (dropped)
        hidePopup();
    int param = m_listParam;
    // A tab goes out as the text; if it comes back unchanged the service gave no list and the
    // items stay as they were.
    QString str = QStringLiteral("\t");
    ask(FetchList, param, str);
    if (str != QLatin1String("\t")) {
        QStringList lines = str.split(QLatin1Char('\n'));
        for (QString& l : lines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        // A lone blank is the service's answer for an empty dictionary.
        if (lines.size() == 1 && lines.first().trimmed().isEmpty())
            lines.clear();
        // Sorts case-insensitively in Polish collation; stable_sort keeps the service's order
        // among entries that compare equal.
        QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(lines.begin(), lines.end(),
                         [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        const QSignalBlocker block(this);
        clear();
        addItems(lines);
        setCurrentIndex(-1);
    }
    {
        // Restores the earlier text; in a list-only control, text no longer among the items clears
        // the selection.
        const QSignalBlocker block(this);
        if (isEditable())
            setEditText(text);
        else
            setCurrentIndex(itemIndex(text));
    }
    if (dropped)
        showPopup();
}

// ---- writing

bool TDBComboPosition::updateData()
{
    // An inactive link has nothing to write, which counts as success.
    if (!m_link->isActive())
        return true;
    initialise();
    const QString text = currentText();
    if (!m_writePosition) {
        m_link->setText(text);
        return true;
    }
    // -1 means no value, and it is what an empty text writes.
    int id = -1;
    if (!text.isEmpty() && usesListService()) {
        int param = m_listParam;
        QString str = text;
        // FindId returns the text's id in param, or a negative number when the dictionary lacks
        // it.
        ask(FindId, param, str);
        if (param < 0) {
            int answer = m_listParam;
            QString added = text;
            ask(OfferAdd, answer, added);
            // A nonzero answer means the add was cancelled, so the stored value is restored; an
            // empty returned text means nothing was added.
            if (answer != 0) {
                revert();
                return false;
            }
            if (added.trimmed().isEmpty()) {
                // Nothing could be added: keep the stored value rather than clearing it.
                refuseUnlisted(text);
                return false;
            }
            // After an add, reloads the list if its stamp moved, shows the entry as added, and
            // looks up its id again.
            refreshList();
            showText(added);
            id = m_listParam;
            QString again = added;
            ask(FindId, id, again);
            if (id < 0) {
                refuseUnlisted(added);
                return false;
            }
        } else {
            // For a known text the id is written and the shown text takes the list's spelling, or
            // the service's text for the id when the list lacks it.
            id = param;
            const int i = itemIndex(text);
            if (i < 0) {
                int p = id;
                QString stored;
                ask(TextOfId, p, stored);
                showText(stored);
            } else {
                showText(itemText(i));
            }
        }
    } else {
        // Without a dictionary the value is the item's position, or -1 when the text isn't an
        // item.
        id = itemIndex(text);
    }
    m_link->setValue(id);
    return true;
}

void TDBComboPosition::revert()
{
    // Restores the field's value through the link and keeps the user in the control.
    m_link->reset();
    setFocus(Qt::OtherFocusReason);
}

void TDBComboPosition::refuseUnlisted(const QString& text)
{
    Msg::warning(QStringLiteral("Pozycja „%1” nie występuje w słowniku i nie może zostać do niego dodana.").arg(text));
    revert();
}

void TDBComboPosition::onLinkUpdateData()
{
    // The dataset is posting: a failure keeps the previous value and the user in the control.
    try {
        updateData();
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

void TDBComboPosition::reportFailure(const std::exception& e)
{
    // Logs and shows the error, then selects the text and takes the focus back so the user can
    // correct the value.
    const QString message = errorText(e);
    ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + message);
    Msg::error(message);
    if (lineEdit())
        lineEdit()->selectAll();
    setFocus(Qt::OtherFocusReason);
}

// ---- typing and keys

void TDBComboPosition::onTextEdited(const QString& text)
{
    // A dictionary completes from its list as well: "Ja" becomes "Jan" rather than a new entry
    // "Ja". What matches no entry stays as typed, to be offered for adding on leaving; Delete or
    // Backspace keeps a typed prefix of an entry.
    if (!m_backspace && count() > 0 && !text.isEmpty() && itemIndex(text) < 0) {
        // The first item that starts with the typed text replaces it, and the completed tail is
        // selected so further typing overwrites it.
        int match = -1;
        for (int i = 0; i < count() && match < 0; ++i)
            if (itemText(i).startsWith(text, Qt::CaseInsensitive))
                match = i;
        QLineEdit* edit = lineEdit();
        if (match >= 0) {
            const QString item = itemText(match);
            edit->setText(item);
            edit->setSelection(int(item.size()), int(text.size()) - int(item.size()));
        } else if (!usesListService() && (m_acceptListedOnly || m_writePosition)) {
            const QString typed = text.toLower();
            int pos = 0;
            for (int i = 0; i < count(); ++i)
                if (itemText(i).toLower() <= typed) {
                    pos = i;
                    break;
                }
            edit->setText(itemText(pos));
            edit->selectAll();
        }
    }
    // The Backspace/Delete flag lasts for one edit only.
    m_backspace = false;
    // The edit puts the dataset into edit state and marks the field modified, so leaving the
    // control writes it.
    if (linkEdit())
        m_link->setModified();
}

void TDBComboPosition::onActivated()
{
    if (linkEdit())
        m_link->setModified();
}

void TDBComboPosition::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
        m_backspace = true;
    const bool cutPaste = event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    const bool typing = isPrintable(event) || key == Qt::Key_Backspace || key == Qt::Key_Delete || cutPaste;
    // When the dataset refuses edit state, keys that would change the value are swallowed; other
    // keys such as Tab still work.
    if (m_link->isActive() && (typing || key == Qt::Key_Up || key == Qt::Key_Down) && !linkEdit()) {
        // A field that cannot change takes neither typing nor another item.
        event->accept();
        return;
    }
    // F6 offers the typed text for adding to the dictionary.
    if (key == Qt::Key_F6) {
        event->accept();
        addFromKey();
        return;
    }
    // Escape restores the stored value and selects the whole text for retyping.
    if (key == Qt::Key_Escape) {
        event->accept();
        m_link->reset();
        if (lineEdit())
            lineEdit()->selectAll();
        return;
    }
    QComboBox::keyPressEvent(event);
    // Marked after the base class has handled the key, once the text has changed.
    if (typing && m_link->isActive())
        m_link->setModified();
}

void TDBComboPosition::addFromKey()
{
    // Only a writable field that stores dictionary ids can add entries.
    if (m_link->isReadOnly() || !m_writePosition || !usesListService() || !m_link->canModify())
        return;
    try {
        int answer = m_listParam;
        const QString typed = currentText().trimmed();
        QString added = typed;
        ask(OfferAdd, answer, added);
        // A cancelled offer leaves everything as it is, whereas updateData reverts.
        if (answer != 0)
            return;
        if (added.trimmed().isEmpty()) {
            // An empty text with nothing added is ignored silently; any other text is refused with
            // a warning.
            if (!typed.isEmpty())
                refuseUnlisted(typed);
            return;
        }
        refreshList();
        showText(added);
        int id = m_listParam;
        QString again = added;
        ask(FindId, id, again);
        if (id < 0) {
            refuseUnlisted(added);
            return;
        }
        // The new id is written at once, without waiting for the user to leave.
        m_link->setValue(id);
    } catch (const std::exception& e) {
        reportFailure(e);
    }
}

// ---- focus

void TDBComboPosition::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    // One event is posted per focus-in; refreshList's stamp check makes repeated events cheap.
    QCoreApplication::postEvent(this, new RefreshEvent);
}

bool TDBComboPosition::event(QEvent* event)
{
    // Exceptions must not pass back into Qt's event dispatch, so a refresh failure is reported
    // here and the event is consumed.
    if (event->type() == RefreshEvent::type()) {
        try {
            refreshList();
        } catch (const std::exception& e) {
            reportFailure(e);
        }
        return true;
    }
    return QComboBox::event(event);
}

void TDBComboPosition::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Switching windows or opening the list is not leaving the control.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    leave();
}

void TDBComboPosition::leave()
{
    // Dialogs shown while writing can move the focus and call leave again; this flag turns the
    // nested call into nothing.
    if (m_leaving)
        return;
    m_leaving = true;
    try {
        bool written = true;
        // Writes only when this control has changed the field in edit state.
        if (m_link->isEditing() && m_link->isModified())
            written = updateData();
        // A refused or cancelled write has already reverted and taken the focus back, so nothing
        // more is shown.
        if (written) {
            showField();
            if (lineEdit())
                lineEdit()->deselect();
        }
    } catch (const std::exception& e) {
        reportFailure(e);
    }
    // Cleared on every path, because failures are caught above.
    m_leaving = false;
}

} // namespace valdrin::controls
