/*
 * Implements the data-aware widgets, each of which creates its own FieldLink, redraws itself when
 * the link emits dataChanged and, where editable, writes user input back through the link. Editing
 * starts lazily: a key, paste or click that would change the value first calls the link's edit(),
 * and the input is dropped when that refuses. The text widgets set m_showing while they fill
 * themselves, so that their own setText does not mark the link modified. Write-back runs on
 * focus-out (unless another window or a popup took the focus) or when the link emits updateData; a
 * refused value shows a message box and returns the focus. The free helpers walk a widget tree and
 * dispatch by qobject_cast to bind, flush or lock the controls.
 */
#include "controls/dbcontrols.h"

#include "controls/tdbcomboposition.h"
#include "controls/tesseldbdateedit.h"
#include "dataset/field.h"
#include "platform/errortext.h"
#include "platform/messages.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>

namespace valdrin::controls {

namespace {

// True only for a key whose text starts with a printable character and that has neither Ctrl nor
// Alt held, so shortcuts such as Ctrl+C do not count as typing.
bool isPrintable(const QKeyEvent* e)
{
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Keys that change the content. Navigation and copy are left out so they keep working on a record
// that cannot be edited.
bool isEditingKey(const QKeyEvent* e)
{
    return isPrintable(e) || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete ||
           e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut);
}

// Focus lost because another window was activated or a popup opened; the focus-out handlers then
// skip the write-back, so switching windows or opening a context menu neither stores half-typed
// text nor raises an error box.
bool leavingWindow(const QFocusEvent* e)
{
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}

} // namespace

// ---- TDBEdit ---------------------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_link(new data::FieldLink(this))
{
    connect(m_link, &data::FieldLink::dataChanged, this, &TDBEdit::showField);
    connect(m_link, &data::FieldLink::readOnlyChanged, this, [this](bool ro) { setReadOnly(ro); });
    // The dataset asks for pending text, for example before post or scroll; the result is not used
    // here.
    connect(m_link, &data::FieldLink::updateData, this, [this] { updateData(); });
    // textEdited fires only for user edits. Calling edit() here starts editing on the first
    // change, and the link is marked modified only when that succeeded.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_showing && m_link->edit())
            m_link->setModified();
    });
}

void TDBEdit::showField()
{
    // A refresh from the dataset while the user has unsaved typing in this control would otherwise
    // overwrite it.
    if (m_link->isModified() && hasFocus())
        return; // keep what the user is typing
    m_showing = true;
    const data::Field* f = m_link->field();
    // Limits input to the field's size for sized text fields other than Memo; a text field of size
    // 40 accepts at most 40 characters.
    if (f && f->size() > 0 && data::isTextType(f->type()) && f->type() != data::FieldType::Memo)
        setMaxLength(f->size());
    // The focused control shows the editable text and an unfocused one the formatted display text;
    // the showField after a focus-out swaps back to the display form.
    setText(f ? (hasFocus() ? f->text() : f->displayText()) : QString());
    setReadOnly(!m_link->canModify());
    m_showing = false;
}

bool TDBEdit::updateData()
{
    // Nothing pending, or no active link, counts as success so that callers such as
    // updateDataControls go on to the next control.
    if (!m_link->isModified() || !m_link->isActive())
        return true;
    try {
        m_link->setText(text());
    } catch (const std::exception& e) {
        // The link stays modified, so a later showField keeps the rejected text while the control
        // has the focus; selecting it all lets the user retype at once.
        Msg::error(errorText(e));
        setFocus();
        selectAll();
        return false;
    }
    return true;
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    // Escape with a pending change discards it through the link. Escape without one falls through
    // to the base handler.
    if (event->key() == Qt::Key_Escape && m_link->isModified()) {
        m_link->reset();
        selectAll();
        event->accept();
        return;
    }
    // edit() is called for every editing key. When it refuses on an active link, the key is
    // ignored and passes to the parent, leaving the text untouched.
    if (isEditingKey(event) && m_link->isActive() && !m_link->edit()) {
        event->ignore();
        return;
    }
    // Rewrites the key event with upper-case text, so typing "k" into an empty edit inserts "K".
    // Keys whose text has no upper-case form, such as digits, take the normal path.
    if (m_capitalize && isPrintable(event) && (text().isEmpty() || cursorPosition() == 0)) {
        const QString upper = event->text().toUpper();
        if (upper != event->text()) {
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), upper, event->isAutoRepeat(),
                              ushort(event->count()));
            QLineEdit::keyPressEvent(&changed);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    // The base handler runs first; the write-back follows, and on success the field is shown again
    // in its display form.
    QLineEdit::focusOutEvent(event);
    if (leavingWindow(event))
        return;
    if (updateData())
        showField();
}

// ---- TDBCheckBox -----------------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(QWidget* parent)
    : QCheckBox(parent)
    , m_link(new data::FieldLink(this))
{
    connect(m_link, &data::FieldLink::dataChanged, this, &TDBCheckBox::showField);
    // Only the editability changes, but the stored flag is redrawn.
    connect(m_link, &data::FieldLink::readOnlyChanged, this, [this] { showField(); });
}

void TDBCheckBox::setDataReadOnly(bool on)
{
    m_link->setReadOnly(on);
}

void TDBCheckBox::showField()
{
    // Blocks toggled and stateChanged while the stored value is shown, so redrawing is not seen as
    // a user click.
    const QSignalBlocker block(this);
    const data::Field* f = m_link->field();
    // Checked only when the field is not null and its trimmed value equals m_checked, ignoring
    // case: " t " is checked, while null, "F" or "X" are unchecked.
    setChecked(f && !f->isNull() && f->asString().trimmed().compare(m_checked, Qt::CaseInsensitive) == 0);
}

// On an active link a click writes the opposite flag into the field instead of toggling the box.
// showField then sets the box from the field, so it shows the stored value even when setText
// threw. When edit() refuses, the click does nothing.
void TDBCheckBox::nextCheckState()
{
    if (m_link->isActive()) {
        if (!m_link->edit())
            return;
        try {
            m_link->setText(isChecked() ? m_unchecked : m_checked);
        } catch (const std::exception& e) {
            Msg::error(errorText(e));
        }
        showField();
        return;
    }
    QCheckBox::nextCheckState();
}

// ---- TDBMemo ---------------------------------------------------------------------------------

TDBMemo::TDBMemo(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_link(new data::FieldLink(this))
{
    // Tab moves the focus instead of inserting a tab character, so tabbing away triggers the
    // focus-out write-back.
    setTabChangesFocus(true);
    connect(m_link, &data::FieldLink::dataChanged, this, &TDBMemo::showField);
    connect(m_link, &data::FieldLink::readOnlyChanged, this, [this](bool ro) { setReadOnly(ro); });
    connect(m_link, &data::FieldLink::updateData, this, [this] { updateData(); });
    // textChanged also fires for programmatic changes, hence the m_showing guard. Unlike TDBEdit
    // it never calls edit() here; the key and paste checks below start editing first.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing && m_link->isActive() && m_link->isEditing())
            m_link->setModified();
    });
}

void TDBMemo::showField()
{
    if (m_link->isModified() && hasFocus())
        return;
    m_showing = true;
    const data::Field* f = m_link->field();
    // The memo always shows the raw text, never the display text.
    setPlainText(f ? f->text() : QString());
    setReadOnly(!m_link->canModify());
    m_showing = false;
}

bool TDBMemo::updateData()
{
    if (!m_link->isModified() || !m_link->isActive())
        return true;
    try {
        m_link->setText(toPlainText());
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        setFocus();
        return false;
    }
    return true;
}

void TDBMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_link->isModified()) {
        m_link->reset();
        event->accept();
        return;
    }
    // Return and Enter count as edits here because they insert line breaks.
    if ((isEditingKey(event) || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_link->isActive() && !m_link->edit()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Pastes and drops reach the text through this path, so they are refused the same way as typed
// keys when edit() fails.
void TDBMemo::insertFromMimeData(const QMimeData* source)
{
    if (m_link->isActive() && !m_link->edit())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (leavingWindow(event))
        return;
    if (updateData())
        showField();
}

// ---- TDBText ---------------------------------------------------------------------------------

TDBText::TDBText(QWidget* parent)
    : QLabel(parent)
    , m_link(new data::FieldLink(this))
{
    // A stored value containing markup is shown literally.
    setTextFormat(Qt::PlainText);
    connect(m_link, &data::FieldLink::dataChanged, this, &TDBText::showField);
}

void TDBText::showField()
{
    const data::Field* f = m_link->field();
    setText(f ? f->displayText() : QString());
}

// ---- TDBImage --------------------------------------------------------------------------------

TDBImage::TDBImage(QWidget* parent)
    : QLabel(parent)
    , m_link(new data::FieldLink(this))
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    connect(m_link, &data::FieldLink::dataChanged, this, &TDBImage::showField);
}

namespace {

// Checks the image header before decoding: the file must be readable as an image, and its reported
// size must be valid with each side at most MaxSide (8000). A 9000×100 image is therefore rejected
// without being decoded.
QImage readFrom(QImageReader& reader, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QImage();
    };
    if (!reader.canRead())
        return fail(QStringLiteral("Plik nie zawiera obrazu."));
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > TDBImage::MaxSide || size.height() > TDBImage::MaxSide)
        return fail(QStringLiteral("Obraz jest zbyt duży."));
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("Nie można odczytać obrazu: %1").arg(reader.errorString()));
    return image;
}

} // namespace

QImage TDBImage::readImage(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("Plik %1 nie istnieje.").arg(path);
        return {};
    }
    // MaxBytes is 32 << 20 = 33,554,432 bytes (32 MiB), checked before the file is opened.
    if (info.size() > MaxBytes) {
        if (error)
            *error = QStringLiteral("Obraz jest zbyt duży.");
        return {};
    }
    QImageReader reader(path);
    // The format is taken from the content, not the file extension.
    reader.setDecideFormatFromContent(true);
    return readFrom(reader, error);
}

QImage TDBImage::readImage(const QByteArray& bytes, QString* error)
{
    // The same byte limit applies to the raw field contents before decoding.
    if (bytes.size() > MaxBytes) {
        if (error)
            *error = QStringLiteral("Obraz jest zbyt duży.");
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return readFrom(reader, error);
}

bool TDBImage::loadFromFile(const QString& path, QString* error)
{
    // The file is validated as an image before anything reaches the field, so a non-image is never
    // stored.
    const QImage image = readImage(path, error);
    if (image.isNull())
        return false;
    if (!m_link->edit()) {
        if (error)
            *error = QStringLiteral("Pola %1 nie można teraz zmienić.").arg(dataField());
        return false;
    }
    try {
        data::Field* f = m_link->field();
        // A Blob field gets the file's original bytes, read a second time and not re-encoded; a
        // text field gets the path.
        if (f->type() == data::FieldType::Blob) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw data::DataSetError(QStringLiteral("Nie można odczytać pliku %1.").arg(path));
            f->setValue(file.readAll());
        } else {
            f->setText(path);
        }
    } catch (const std::exception& e) {
        if (error)
            *error = errorText(e);
        return false;
    }
    return true;
}

void TDBImage::showField()
{
    // Cleared first, so every path that finds no picture shows an empty label.
    m_image = QImage();
    const data::Field* f = m_link->field();
    if (f && !f->isNull()) {
        if (f->type() == data::FieldType::Blob) {
            m_image = readImage(f->asBytes());
        } else {
            const QString stored = f->asString().trimmed();
            // The resolver maps the stored text to a local file; an empty result means no picture.
            const QString path = m_resolve ? m_resolve(stored) : stored;
            if (!path.isEmpty())
                m_image = readImage(path);
        }
    }
    showScaled();
}

void TDBImage::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showScaled();
}

// Images are only scaled down, keeping the aspect ratio: 1200×800 in a 300×300 area becomes
// 300×200, and smaller images keep their own size. Scaling always starts from m_image, so repeated
// resizes do not blur it.
void TDBImage::showScaled()
{
    if (m_image.isNull()) {
        clear();
        return;
    }
    const QSize room = contentsRect().size();
    QImage shown = m_image;
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(QPixmap::fromImage(shown));
}

// ---- TDBLookupCombo --------------------------------------------------------------------------

TDBLookupCombo::TDBLookupCombo(QWidget* parent)
    : QComboBox(parent)
    , m_link(new data::FieldLink(this))
{
    // Not editable, so only listed rows can be chosen.
    setEditable(false);
    connect(m_link, &data::FieldLink::dataChanged, this, &TDBLookupCombo::showField);
    connect(m_link, &data::FieldLink::readOnlyChanged, this, [this](bool ro) { setEnabled(!ro); });
    // activated fires only for a user's choice, not for setCurrentIndex in showField.
    connect(this, &QComboBox::activated, this, &TDBLookupCombo::onActivated);
}

void TDBLookupCombo::setListSource(data::DataSet* list)
{
    m_list = list;
    reloadList();
}

void TDBLookupCombo::reloadList()
{
    // clear() changes the current index, so the m_showing guard is set while the list is rebuilt.
    m_showing = true;
    clear();
    if (m_list) {
        if (!m_list->isActive())
            m_list->open();
        const int key = m_list->fieldIndex(m_keyField);
        const int text = m_list->fieldIndex(m_listField);
        // When the key or list column is missing, the combo stays empty. fetchAll makes
        // recordCount cover every row; each item shows the trimmed text and carries the key as its
        // data.
        if (key >= 0 && text >= 0) {
            m_list->fetchAll();
            for (int i = 0; i < m_list->recordCount(); ++i)
                addItem(m_list->valueAt(i, text).toString().trimmed(), m_list->valueAt(i, key));
        }
    }
    m_showing = false;
    // Selects the field's row in the new list.
    showField();
}

void TDBLookupCombo::showField()
{
    m_showing = true;
    const data::Field* f = m_link->field();
    // Matches the field's integer against each item's key. A null field or an unlisted key gives
    // index -1, an empty selection.
    int index = -1;
    if (f && !f->isNull())
        for (int i = 0; i < count(); ++i)
            if (itemData(i).toLongLong() == f->asInteger()) {
                index = i;
                break;
            }
    setCurrentIndex(index);
    m_showing = false;
}

void TDBLookupCombo::onActivated(int index)
{
    if (m_showing || index < 0 || !m_link->isActive())
        return;
    // When editing is refused, the shown choice reverts to the stored value.
    if (!m_link->edit()) {
        showField();
        return;
    }
    try {
        m_link->setValue(itemData(index));
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        showField();
    }
}

// ---- helpers ---------------------------------------------------------------------------------

data::FieldLink* fieldLinkOf(const QWidget* w)
{
    // A widget of any other class yields nullptr. A new data-aware class must be added to this
    // chain before the helpers below can see it.
    if (auto* c = qobject_cast<const TDBEdit*>(w))
        return c->fieldLink();
    if (auto* c = qobject_cast<const TDBCheckBox*>(w))
        return c->fieldLink();
    if (auto* c = qobject_cast<const TDBMemo*>(w))
        return c->fieldLink();
    if (auto* c = qobject_cast<const TDBText*>(w))
        return c->fieldLink();
    if (auto* c = qobject_cast<const TDBImage*>(w))
        return c->fieldLink();
    if (auto* c = qobject_cast<const TDBLookupCombo*>(w))
        return c->fieldLink();
    if (auto* c = qobject_cast<const TDBComboPosition*>(w))
        return c->fieldLink();
    if (auto* c = qobject_cast<const TTesselDBDateEdit*>(w))
        return c->fieldLink();
    return nullptr;
}

QString dataFieldOf(const QWidget* w)
{
    const data::FieldLink* l = fieldLinkOf(w);
    return l ? l->fieldName() : QString();
}

void bindDataControls(QWidget* root, data::DataSet* dataSet)
{
    // findChildren searches recursively, so controls nested in group boxes and panels are
    // included.
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        data::FieldLink* l = fieldLinkOf(w);
        if (!l || l->fieldName().isEmpty())
            continue;
        // A control marked with the ownDataSource property keeps its own dataset.
        if (w->property("ownDataSource").toBool())
            continue; // bound by its card to another dataset
        // The date edit is bound through its own setDataSource instead of its link.
        if (auto* d = qobject_cast<TTesselDBDateEdit*>(w))
            d->setDataSource(dataSet);
        else
            l->setDataSet(dataSet);
    }
}

bool updateDataControls(QWidget* root)
{
    // Stops at the first control that refuses, returning false; later controls stay unwritten, and
    // the refusing control has the focus.
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (auto* e = qobject_cast<TDBEdit*>(w)) {
            if (!e->updateData())
                return false;
        } else if (auto* m = qobject_cast<TDBMemo*>(w)) {
            if (!m->updateData())
                return false;
        } else if (auto* c = qobject_cast<TDBComboPosition*>(w)) {
            // The position combo and the date edit are written only when their link is both
            // modified and editing.
            if (c->fieldLink()->isModified() && c->fieldLink()->isEditing() && !c->updateData())
                return false;
        } else if (auto* d = qobject_cast<TTesselDBDateEdit*>(w)) {
            if (d->fieldLink()->isModified() && d->fieldLink()->isEditing()) {
                try {
                    d->updateData();
                } catch (const std::exception& ex) {
                    Msg::error(errorText(ex));
                    d->setFocus();
                    return false;
                }
            }
        }
    }
    return true;
}

void setControlReadOnly(QWidget* w, bool on)
{
    // TDBText and TDBImage are not handled, so the call does nothing for them.
    if (auto* e = qobject_cast<TDBEdit*>(w))
        e->setDataReadOnly(on);
    else if (auto* c = qobject_cast<TDBCheckBox*>(w))
        c->setDataReadOnly(on);
    else if (auto* m = qobject_cast<TDBMemo*>(w))
        m->setDataReadOnly(on);
    else if (auto* l = qobject_cast<TDBLookupCombo*>(w))
        l->setDataReadOnly(on);
    else if (auto* p = qobject_cast<TDBComboPosition*>(w))
        p->setReadOnly(on);
    else if (auto* d = qobject_cast<TTesselDBDateEdit*>(w)) {
        // The date edit is locked at both the link and the widget.
        d->fieldLink()->setReadOnly(on);
        d->setReadOnly(on);
    }
}

} // namespace valdrin::controls
