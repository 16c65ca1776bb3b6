#pragma once
#include "dataset/dataset.h"

#include <QObject>
#include <QPointer>

namespace valdrin::data {

// Binds one control to one field of a dataset, without knowing the control. A data-aware widget:
//  - shows text()/displayText() whenever dataChanged() fires (scroll, state change, field change,
//    reopen) and follows activeChanged()/readOnlyChanged() for its enabled/read-only look;
//  - on the first keystroke calls edit() (false → refuse the key), then setModified();
//  - writes its contents with setText() when it loses focus, and whenever updateData() fires
//    (the dataset is about to post or scroll away from the edited row);
//  - calls reset() on Escape to show the stored value again.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent = nullptr);
    FieldLink(DataSet* dataSet, const QString& fieldName, QObject* parent = nullptr);

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_ds; }
    void setFieldName(const QString& name);
    QString fieldName() const { return m_fieldName; }
    Field* field() const; // nullptr while the dataset is closed or lacks the field

    bool isActive() const { return field() != nullptr; }
    bool isEditing() const; // dataset in Edit or Insert state
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    // The control may change the value: active, link and field writable, dataset modifiable.
    bool canModify() const;
    // Puts the dataset into Edit (Insert when empty); false when that is not possible or refused.
    bool edit();

    QVariant value() const;
    QString text() const;        // edit text
    QString displayText() const; // shown text
    // Stores the control's text (edit() first). Bad text throws DataSetError; the dataset keeps
    // its previous value and the control should keep the user's text for correction.
    void setText(const QString& text);
    void setValue(const QVariant& value);

    bool isModified() const { return m_modified; }
    void setModified() { m_modified = true; }
    void reset(); // forget the control's changes and show the stored value again

signals:
    void dataChanged();
    void activeChanged(bool active);
    void editingChanged(bool editing);
    void readOnlyChanged(bool readOnly);
    void updateData();

private:
    void reconnect();
    void resolve();
    void onStateChanged();
    void onFieldChanged(int field);

    QPointer<DataSet> m_ds;
    QString m_fieldName;
    int m_fieldIndex = -1;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_active = false;
    bool m_editing = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace valdrin::data
