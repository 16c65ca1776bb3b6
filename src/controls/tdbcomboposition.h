#pragma once
#include "dataset/fieldlink.h"

#include <QComboBox>

#include <functional>

namespace valdrin::data {
class LookupService;
}

namespace valdrin::controls {

// The data-aware combo box of reference fields. The field stores a number, the user sees a text:
// either the position of an item of the control's own list (an inline list such as
// "(męska, żeńska)" in the field's LookupResultField) or the id of a dictionary row, which the list
// event (normally the lookup service) translates both ways and offers to add when missing.
// With WritePosition off the field holds the text itself.
class TDBComboPosition : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool writePosition READ writePosition WRITE setWritePosition)
    Q_PROPERTY(bool acceptListedOnly READ acceptListedOnly WRITE setAcceptListedOnly)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)

public:
    enum Operation { FindId = 0, OfferAdd = 1, FetchList = 2, FetchStamp = 3, TextOfId = 4 };
    // DropDown: the text can be typed; DropDownList: only items can be chosen.
    enum class Style { DropDown, DropDownList };

    // Sender, table name, operation, in/out parameter, in/out text.
    using ListEvent =
        std::function<void(TDBComboPosition* sender, const QString& table, int operation, int& param, QString& str)>;

    explicit TDBComboPosition(QWidget* parent = nullptr);
    ~TDBComboPosition() override;

    data::DataSet* dataSource() const { return m_link->dataSet(); }
    void setDataSource(data::DataSet* dataSet) { m_link->setDataSet(dataSet); }
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    data::FieldLink* fieldLink() const { return m_link; }

    bool isReadOnly() const { return m_link->isReadOnly(); }
    void setReadOnly(bool on);
    bool writePosition() const { return m_writePosition; }
    void setWritePosition(bool on) { m_writePosition = on; }
    bool acceptListedOnly() const { return m_acceptListedOnly; }
    void setAcceptListedOnly(bool on) { m_acceptListedOnly = on; }
    Style listStyle() const { return m_style; }
    void setListStyle(Style style);

    void setListEvent(ListEvent event) { m_listEvent = std::move(event); }
    bool hasListEvent() const { return bool(m_listEvent); }
    // The list event of the editors: the lookup service, with each request logged under the
    // control's object name.
    void setLookupService(data::LookupService* service);

    // State taken from the bound field on the first data change.
    QString listSource() const { return m_listSource; }
    int listParam() const { return m_listParam; }
    int listStamp() const { return m_stamp; }
    bool usesListService() const { return m_listEvent && !m_listSource.isEmpty(); }

    // Writes the control's text into the field (a number, or the text with WritePosition off).
    // Returns false when nothing was written because adding the typed entry was cancelled or
    // refused: the previous value is shown again and the focus goes back to the control.
    // Failures of the list service and of the field throw.
    bool updateData();
    // Shows the bound field's value.
    void showField();
    // Reloads the items when the dictionary's stamp changed.
    void refreshList();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void initialise();
    // Puts the dataset into edit state without re-showing the field over what the user typed.
    bool linkEdit();
    void ask(int operation, int& param, QString& str);
    void showText(const QString& text);
    int itemIndex(const QString& text) const; // case-insensitive, -1 when absent
    void revert();
    void refuseUnlisted(const QString& text);
    void addFromKey();
    void onTextEdited(const QString& text);
    void onActivated();
    void onLinkUpdateData();
    void leave();
    void reportFailure(const std::exception& e);

    data::FieldLink* m_link = nullptr;
    ListEvent m_listEvent;
    Style m_style = Style::DropDown;
    bool m_writePosition = true;
    bool m_acceptListedOnly = true;
    bool m_initialised = false;
    QString m_listSource;
    int m_listParam = 0;
    int m_stamp = 0;
    bool m_backspace = false;
    bool m_leaving = false;
    bool m_inLinkEdit = false;
};

} // namespace valdrin::controls
