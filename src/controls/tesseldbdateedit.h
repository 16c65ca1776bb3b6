#pragma once
#include "dataset/fieldlink.h"
#include "dataset/partialdate.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace valdrin::controls {

// The date edit: a masked edit "dd/mm/yyyy" for partial dates with a calendar button beside it.
//
// Bound mode (the default) completes what was typed from today's date and, when a dataset field
// is attached, writes the field on leaving. Search mode keeps exactly the parts typed and gives a
// search form its SQL condition; switching to it detaches the field (remembered for the way back).
//
// Without a field the control keeps its own value (extDate, stored form), emits extDateChanged
// when a new value is accepted, and accepts only digits, Backspace, Ctrl+V and Ctrl+X as typing.
class TTesselDBDateEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString extDate READ extDate WRITE setExtDate NOTIFY extDateChanged)
    Q_PROPERTY(bool testYear READ testYear WRITE setTestYear)
    Q_PROPERTY(bool flat READ flat WRITE setFlat)
    Q_PROPERTY(int buttonSpacing READ buttonSpacing WRITE setButtonSpacing)
    Q_PROPERTY(bool boundMode READ boundMode WRITE setBoundMode)

public:
    static constexpr const char* InputMask = "00/00/0000;_";

    explicit TTesselDBDateEdit(QWidget* parent = nullptr);
    ~TTesselDBDateEdit() override;

    // The current value in stored form ("yyyymmdd" with blanks, "" for none). Reading validates
    // the text: a bad text throws PartialDateError; an impossible day shows the error box,
    // empties the control and reads as "".
    QString extDate();
    // Shows a stored value; with a field attached it is written to the field as well.
    void setExtDate(const QString& stored);

    // Restrict complete years to 1800..today's year + 1 (default true).
    bool testYear() const { return m_testYear; }
    void setTestYear(bool on) { m_testYear = on; }
    bool flat() const { return m_flat; }
    void setFlat(bool on);
    int buttonSpacing() const { return m_buttonSpacing; }
    void setButtonSpacing(int spacing);
    QToolButton* button() const { return m_button.data(); }

    bool boundMode() const { return m_bound; }
    void setBoundMode(bool bound);
    PartialDate::Mode mode() const { return m_bound ? PartialDate::Mode::Bound : PartialDate::Mode::Search; }

    // The condition a search form appends for this control's value (empty when nothing is known).
    // The column defaults to "T." and the field name; a date field gives a date-column condition.
    // Throws PartialDateError when the text is not a valid date.
    QString sqlCondition(const QString& column = QString());
    QString sqlCondition(const QString& column, PartialDate::Column kind);

    // The update-data path: validates and normalises the text, then accepts the value (writes the
    // field when one is attached: a text field gets the stored form trimmed, null when empty; a date
    // field the earliest matching day, null when empty). On a bad text the control is emptied and
    // PartialDateError is thrown; the value is left as it was.
    void updateData();

    // The calendar pop-up (F6 or the button): opens on the earliest day of the current value.
    void openCalendar();

    // The text as typed, blanks as spaces, always in the ten-character layout.
    QString typedText() const;

    // The bound field: a text field holding a partial date, or a date, date-time or time-stamp
    // field. In search mode the dataset is remembered, not linked.
    data::DataSet* dataSource() const;
    void setDataSource(data::DataSet* dataSet);
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    data::FieldLink* fieldLink() const { return m_link; }

signals:
    void extDateChanged(const QString& stored);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The attached field, if any (bound mode with a dataset field).
    bool hasField() const;
    bool fieldIsDate() const;
    bool fieldCanModify() const;
    const data::Field* fieldDefinition() const;
    bool fieldAcceptsChar(QChar c) const;
    bool linkEdit();
    void linkReset();
    void linkUpdateData();
    void watchDataSet(data::DataSet* dataSet);
    void writeValue(const QString& stored);
    void showValue();

    void showStored(const QString& stored);
    void selectSegmentAt(int position);
    bool stepSegment(int direction);
    bool typeBlankOrSeparator(QChar c);
    void placeButton();
    void updateButtonState();
    void leave();

    QPointer<QToolButton> m_button; // a sibling of the edit, like the edit's own frame
    QString m_value;                // accepted value without a field, stored form
    data::FieldLink* m_link = nullptr;
    QPointer<data::DataSet> m_searchDataSet; // the data source while detached in search mode
    bool m_inLinkEdit = false;
    QMetaObject::Connection m_dataSetState; // the dataset's read-only flag moves the button too
    bool m_testYear = true;
    bool m_flat = true;
    int m_buttonSpacing = 2;
    bool m_bound = true;
    bool m_leaving = false;
};

} // namespace valdrin::controls
