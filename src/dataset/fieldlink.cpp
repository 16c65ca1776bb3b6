/*
 * Keeps one control in step with one field of a dataset by turning the dataset's signals into a
 * smaller set of link signals. setDataSet goes through reconnect, which drops the old connections,
 * wires the new dataset and resolves the field name to an index. State changes and resets resolve
 * the index again, because reopening may change the field list. The link caches whether it was
 * active and editing, so activeChanged and editingChanged fire only on real transitions.
 * m_modified is raised by the control and cleared when the row reloads, the edit ends or the value
 * is written, so updateData fires only while there is unwritten typing.
 */
#include "dataset/fieldlink.h"

namespace valdrin::data {

FieldLink::FieldLink(QObject* parent)
    : QObject(parent)
{
}

FieldLink::FieldLink(DataSet* dataSet, const QString& fieldName, QObject* parent)
    : QObject(parent)
{
    // The name is stored before setDataSet, so the resolve inside reconnect already sees it.
    m_fieldName = fieldName;
    setDataSet(dataSet);
}

void FieldLink::setDataSet(DataSet* ds)
{
    // Setting the same dataset again keeps the existing connections and cached state and emits
    // nothing.
    if (m_ds == ds)
        return;
    m_ds = ds;
    reconnect();
}

void FieldLink::setFieldName(const QString& name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    // The index is resolved before dataChanged, so listeners that read the value see the new
    // field.
    resolve();
    emit dataChanged();
}

void FieldLink::reconnect()
{
    // Only the connections this link made are dropped, so moving to another dataset never leaves
    // signals wired twice.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (m_ds) {
        // Shared by scroll, reset and row changes. A reloaded row makes the control's pending text
        // stale, so the modified flag is cleared before the control reads the value again.
        auto refresh = [this] {
            m_modified = false;
            emit dataChanged();
        };
        m_connections << connect(m_ds, &DataSet::stateChanged, this, &FieldLink::onStateChanged)
                      << connect(m_ds, &DataSet::resetDone, this,
                                 [this, refresh] {
                                     // After a reset the field list may differ, so the index and
                                     // the cached active and editing flags are recomputed before
                                     // the control reloads.
                                     onStateChanged();
                                     refresh();
                                 })
                      << connect(m_ds, &DataSet::currentChanged, this, refresh)
                      << connect(m_ds, &DataSet::fieldChanged, this, &FieldLink::onFieldChanged)
                      << connect(m_ds, &DataSet::rowChanged, this,
                                 [this, refresh](int pos) {
                                     // While editing, fieldChanged tells which field moved; a
                                     // refresh here would throw away what the user is typing.
                                     if (m_ds && !m_ds->isEditing() && pos == m_ds->recNo() - 1)
                                         refresh();
                                 })
                      << connect(m_ds, &DataSet::fieldsChanged, this, [this] { emit readOnlyChanged(!canModify()); })
                      << connect(m_ds, &DataSet::updateRecordRequested, this,
                                 [this] {
                                     // Asks the control to write its text only when there is
                                     // unwritten typing and a field to write to. The flag is
                                     // cleared either way, so a second request does not write
                                     // twice.
                                     if (m_modified && isActive())
                                         emit updateData();
                                     m_modified = false;
                                 })
                      << connect(m_ds, &QObject::destroyed, this, [this] {
                             // With the dataset gone, field() returns nullptr, so the control sees
                             // an inactive link and clears itself.
                             m_ds = nullptr;
                             resolve();
                             onStateChanged();
                             emit dataChanged();
                         });
    }
    // This also runs for a null dataset, so detaching leaves the index at -1 and the control
    // empty.
    resolve();
    onStateChanged();
    emit dataChanged();
}

void FieldLink::resolve()
{
    // -1 means unresolved. field() still range-checks the index, because the field count may
    // change between resolutions.
    m_fieldIndex = (m_ds && !m_fieldName.isEmpty()) ? m_ds->fieldIndex(m_fieldName) : -1;
}

Field* FieldLink::field() const
{
    // A closed dataset gives nullptr even with a resolved index, and this is what makes isActive()
    // false.
    if (!m_ds || !m_ds->isActive() || m_fieldIndex < 0 || m_fieldIndex >= m_ds->fieldCount())
        return nullptr;
    return m_ds->field(m_fieldIndex);
}

void FieldLink::onStateChanged()
{
    resolve();
    const bool active = isActive();
    // Active state affects canModify, so readOnlyChanged is sent together with activeChanged.
    if (active != m_active) {
        m_active = active;
        emit activeChanged(active);
        emit readOnlyChanged(!canModify());
    }
    const bool editing = isEditing();
    if (editing != m_editing) {
        m_editing = editing;
        // Leaving edit state through post or cancel drops the control's modified flag, and
        // dataChanged then makes it show the stored value.
        if (!editing)
            m_modified = false;
        emit editingChanged(editing);
        emit dataChanged();
    }
}

void FieldLink::onFieldChanged(int field)
{
    // Calculated fields depend on others: any change may alter them.
    const Field* f = this->field();
    // The test is !isDataField, so lookup fields are refreshed on any field change as well as
    // calculated ones.
    if (f && (field == m_fieldIndex || !f->isDataField()))
        emit dataChanged();
}

bool FieldLink::isEditing() const
{
    return isActive() && m_ds->isEditing();
}

void FieldLink::setReadOnly(bool on)
{
    if (m_readOnly == on)
        return;
    m_readOnly = on;
    emit readOnlyChanged(!canModify());
}

bool FieldLink::canModify() const
{
    const Field* f = field();
    // Calculated and lookup fields can never be typed into; every other condition can also turn
    // the control read-only.
    return f && !m_readOnly && m_ds->canModify() && f->isDataField() && !f->isReadOnly();
}

bool FieldLink::edit()
{
    if (!canModify())
        return false;
    // If another field already put the row in edit state, this succeeds without calling edit()
    // again.
    if (m_ds->isEditing())
        return true;
    try {
        // An exception from the dataset, for example one thrown by its handlers, becomes false, so
        // the control simply refuses the key.
        m_ds->edit();
    } catch (const std::exception&) {
        return false;
    }
    // Checked again, because edit() may return without entering edit state.
    return m_ds->isEditing();
}

QVariant FieldLink::value() const
{
    const Field* f = field();
    return f ? f->value() : QVariant();
}

QString FieldLink::text() const
{
    const Field* f = field();
    return f ? f->text() : QString();
}

QString FieldLink::displayText() const
{
    const Field* f = field();
    return f ? f->displayText() : QString();
}

void FieldLink::setText(const QString& text)
{
    if (!edit())
        throw DataSetError(QStringLiteral("Pola %1 nie można teraz zmienić.").arg(m_fieldName));
    // edit() succeeded, so field() is not null here. A DataSetError from bad text skips the clear
    // below, so the control stays modified and keeps the user's text.
    field()->setText(text);
    m_modified = false;
}

void FieldLink::setValue(const QVariant& value)
{
    if (!edit())
        throw DataSetError(QStringLiteral("Pola %1 nie można teraz zmienić.").arg(m_fieldName));
    field()->setValue(value);
    m_modified = false;
}

void FieldLink::reset()
{
    // Only the flag changes. The dataset's value is untouched, and dataChanged makes the control
    // reload it.
    m_modified = false;
    emit dataChanged();
}

} // namespace valdrin::data
