/*
 * Connects plain Qt editors to one dataset field through a FieldLink parented to the widget. Each
 * binder has a show step that copies the field into the widget on dataChanged, turns the user's
 * first change into link->edit(), and writes the widget's contents on updateData. When edit()
 * refuses, the stored value is shown again, undoing the change. Line edits and memos also write
 * when editing ends or focus leaves, and check boxes write each toggle at once as "T" or "F".
 */
#include "editors/dictionaries/fieldbinding.h"

#include "dataset/field.h"
#include "dataset/fieldlink.h"
#include "platform/errortext.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace valdrin::editors {

namespace {

// Writes the text; a value the field refuses is reported and stays in the control for correction.
void store(data::FieldLink* link, const QString& text)
{
    try {
        link->setText(text);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

// Leaving a memo writes it back (QPlainTextEdit has no editing-finished signal).
class FocusOutWriter : public QObject {
public:
    // The filter is parented to the memo, so it is deleted with it.
    FocusOutWriter(QPlainTextEdit* memo, data::FieldLink* link)
        : QObject(memo)
        , m_memo(memo)
        , m_link(link)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_memo && event->type() == QEvent::FocusOut && m_link->isModified())
            store(m_link, m_memo->toPlainText());
        // Returning false lets the memo still receive the focus event.
        return false;
    }

private:
    QPlainTextEdit* m_memo;
    data::FieldLink* m_link;
};

} // namespace

data::FieldLink* bindLineEdit(QLineEdit* edit, data::DataSet* dataSet, const QString& field)
{
    auto* link = new data::FieldLink(dataSet, field, edit);
    auto show = [edit, link] {
        // A positive field size caps the input length; otherwise the current limit stays.
        if (const data::Field* f = link->field(); f && f->size() > 0)
            edit->setMaxLength(f->size());
        // A modified link keeps the user's unsaved text when the dataset reports a change.
        if (!link->isModified())
            edit->setText(link->text());
    };
    QObject::connect(link, &data::FieldLink::dataChanged, edit, show);
    QObject::connect(edit, &QLineEdit::textEdited, link, [link, show] {
        // If the dataset cannot enter edit state, the modified flag is cleared and the stored text
        // shown again, undoing the keystroke.
        if (!link->edit()) {
            link->reset();
            show();
            return;
        }
        link->setModified();
    });
    // On updateData the current text is written even when the link is not marked modified.
    QObject::connect(link, &data::FieldLink::updateData, edit, [edit, link] { link->setText(edit->text()); });
    QObject::connect(edit, &QLineEdit::editingFinished, link, [edit, link] {
        if (link->isModified())
            store(link, edit->text());
    });
    show();
    return link;
}

data::FieldLink* bindMemo(QPlainTextEdit* memo, data::DataSet* dataSet, const QString& field)
{
    auto* link = new data::FieldLink(dataSet, field, memo);
    // The flag is shared between show and the textChanged handler, because setPlainText emits
    // textChanged; without it, showing a value would mark the link modified and start editing.
    auto showing = std::make_shared<bool>(false);
    auto show = [memo, link, showing] {
        if (link->isModified())
            return;
        *showing = true;
        memo->setPlainText(link->text());
        *showing = false;
    };
    QObject::connect(link, &data::FieldLink::dataChanged, memo, show);
    QObject::connect(memo, &QPlainTextEdit::textChanged, link, [link, showing, show] {
        if (*showing)
            return;
        if (!link->edit()) {
            link->reset();
            show();
            return;
        }
        link->setModified();
    });
    QObject::connect(link, &data::FieldLink::updateData, memo, [memo, link] { link->setText(memo->toPlainText()); });
    memo->installEventFilter(new FocusOutWriter(memo, link));
    show();
    return link;
}

data::FieldLink* bindCheckBox(QCheckBox* box, data::DataSet* dataSet, const QString& field)
{
    auto* link = new data::FieldLink(dataSet, field, box);
    auto show = [box, link] {
        // Blocking toggled while the state is set keeps a shown value from being written back.
        const QSignalBlocker block(box);
        // Only "T", in either case and with surrounding spaces ignored, shows as checked; any
        // other value shows unchecked.
        box->setChecked(link->value().toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0);
    };
    QObject::connect(link, &data::FieldLink::dataChanged, box, show);
    QObject::connect(box, &QCheckBox::toggled, link, [link, show](bool on) {
        // A refused edit redraws the box from the field, undoing the click.
        if (!link->edit()) {
            show();
            return;
        }
        link->setValue(on ? QStringLiteral("T") : QStringLiteral("F"));
    });
    show();
    return link;
}

} // namespace valdrin::editors
