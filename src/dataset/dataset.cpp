/*
 * Implements a dataset whose rows live in typed columns addressed by physical row index, with
 * m_deleted marking removed rows, m_natural holding their load and insert order, and m_view
 * holding the filtered, sorted physical rows that the cursor walks. Loaders fill rows in packets
 * through RowAppender, and open, fetchMore, loadRows and refresh then bring the new rows into the
 * view. Edits go into m_buffer while the dataset is in Edit or Insert state and reach the columns
 * only on post, which also records the change in m_log, keyed by physical row. applyUpdates hands
 * those log entries to the beforeUpdateRecord handler, and the revert methods undo them locally.
 * RowScope briefly points field reads at another row, which filters, searches and per-row view
 * access rely on.
 */
#include "dataset/dataset.h"

#include "dataset/column.h"
#include "platform/errortext.h"
#include "platform/programlog.h"

#include <QLocale>
#include <algorithm>
#include <iterator>

namespace valdrin::data {

namespace {

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Two invalid (null) variants count as equal, and a null never equals a non-null value. Otherwise
// QVariant equality decides, so null vs null gives true and null vs 0 gives false.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a == b;
}

// Lists of different length always differ. Otherwise every position must hold the same value by
// sameValue.
bool sameValues(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i]))
            return false;
    return true;
}

} // namespace

// An inserted row reports every field as changed and a deleted row reports none. A modified row
// compares the old and new value of the field, and QVariantList::value yields an invalid variant
// for an index past the end, so a missing entry reads as null.
bool Change::isChanged(int field) const
{
    switch (kind) {
    case Insert: return true;
    case Delete: return false;
    case Modify: return !sameValue(oldValues.value(field), newValues.value(field));
    }
    // Reached only if kind holds a value outside the three enumerators.
    return false;
}

// ---------------------------------------------------------------- RowAppender

void RowAppender::beginRow()
{
    // Every column gets a null cell and the row goes to the end of the natural order. The view is
    // not touched here, so callers must bring the appended rows into it afterwards (buildView in
    // open, incorporateNewRows in fetchMore and loadRows).
    m_row = m_ds->appendPhysicalRow();
    m_ds->naturalAppend(m_row);
    ++m_count;
}

void RowAppender::endRow() {}

void RowAppender::setNull(int field)
{
    // m_columnOf maps a field index to its column, or to -1 for fields without storage, so values
    // given for those fields are dropped.
    const int c = m_ds->m_columnOf[size_t(field)];
    if (c >= 0)
        m_ds->m_columns[size_t(c)]->setNull(m_row);
}

void RowAppender::setValue(int field, const QVariant& v)
{
    const int c = m_ds->m_columnOf[size_t(field)];
    if (c >= 0)
        m_ds->m_columns[size_t(c)]->set(m_row, m_ds->field(field)->coerce(v));
}

void RowAppender::setInteger(int field, qint64 v)
{
    const int c = m_ds->m_columnOf[size_t(field)];
    if (c < 0)
        return;
    detail::Column& col = *m_ds->m_columns[size_t(c)];
    const FieldType t = col.type();
    // Only the plain integer types take the raw qint64. Date and time fields also use integer
    // storage, but in their own encoding, so an integer given for them is converted through
    // coerce.
    if (t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::BigInt)
        col.setInt(m_row, v);
    else
        setValue(field, QVariant::fromValue(v));
}

void RowAppender::setFloat(int field, double v)
{
    const int c = m_ds->m_columnOf[size_t(field)];
    if (c < 0)
        return;
    detail::Column& col = *m_ds->m_columns[size_t(c)];
    // The fast path applies only to a double column. Any other storage gets the value converted by
    // coerce.
    if (col.storage() == detail::Column::Storage::Real)
        col.setReal(m_row, v);
    else
        setValue(field, v);
}

void RowAppender::setString(int field, QStringView v)
{
    const int c = m_ds->m_columnOf[size_t(field)];
    if (c < 0)
        return;
    detail::Column& col = *m_ds->m_columns[size_t(c)];
    // A string given for a non-text field, such as a number column, is converted through coerce.
    if (col.storage() == detail::Column::Storage::Text)
        col.setText(m_row, v);
    else
        setValue(field, v.toString());
}

void RowAppender::setBytes(int field, const QByteArray& v)
{
    const int c = m_ds->m_columnOf[size_t(field)];
    if (c < 0)
        return;
    detail::Column& col = *m_ds->m_columns[size_t(c)];
    // A byte array given for a field without blob storage is converted through coerce.
    if (col.storage() == detail::Column::Storage::Bytes)
        col.setBytes(m_row, v);
    else
        setValue(field, v);
}

// ---------------------------------------------------------------- RowScope

DataSet::RowScope::RowScope(const DataSet& ds, int viewPos)
    : m_ds(ds)
    , m_saved(ds.m_scopeRow)
    , m_savedPos(ds.m_scopePos)
{
    // The previous scope is saved so that nested scopes unwind correctly. at() throws for a view
    // position out of range, before any state is changed.
    ds.m_scopeRow = ds.m_view.at(size_t(viewPos));
    ds.m_scopePos = viewPos;
}

// The bool only selects this overload. The row is physical and may not be in the view, so its
// position is -1, and recNo therefore gives 0 inside such a scope.
DataSet::RowScope::RowScope(const DataSet& ds, int physicalRow, bool)
    : m_ds(ds)
    , m_saved(ds.m_scopeRow)
    , m_savedPos(ds.m_scopePos)
{
    ds.m_scopeRow = physicalRow;
    ds.m_scopePos = -1;
}

DataSet::RowScope::~RowScope()
{
    // Restores the enclosing scope, or -1 for none, so scopes must end in the reverse order of
    // their creation, as stack objects do.
    m_ds.m_scopeRow = m_saved;
    m_ds.m_scopePos = m_savedPos;
}

// ---------------------------------------------------------------- construction, settings

DataSet::DataSet(QObject* parent)
    : QObject(parent)
{
    // Both collators use the Polish locale. The second ignores case and serves sort keys marked
    // caseInsensitive.
    const QLocale pl(QLocale::Polish, QLocale::Poland);
    m_collator = QCollator(pl);
    m_collatorCi = QCollator(pl);
    m_collatorCi.setCaseSensitivity(Qt::CaseInsensitive);
}

DataSet::~DataSet() = default;

void DataSet::setReadOnly(bool on)
{
    m_readOnly = on;
    notify([&] { emit stateChanged(); });
}

bool DataSet::hasParam(const QString& name) const
{
    // Parameter names match case-insensitively, like field names.
    return std::any_of(m_params.begin(), m_params.end(),
                       [&](const Param& p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
}

QVariant DataSet::param(const QString& name) const
{
    for (const Param& p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    return {};
}

void DataSet::setParam(const QString& name, const QVariant& value)
{
    // An existing name is overwritten in place, so the list never holds two entries for one name.
    // Only an unknown name adds an entry.
    for (Param& p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    m_params.append({name, value});
}

void DataSet::setFieldDefs(const QList<FieldDef>& defs)
{
    // Field definitions can change only while the dataset is closed, because columns and rows are
    // sized by them.
    if (isActive())
        throw DataSetError(QStringLiteral("Nie można zmienić pól otwartego zbioru danych %1.").arg(quoted(name())));
    // All three vectors are cleared together, so that m_columnOf indexes stay in step with
    // m_columns.
    m_fields.clear();
    m_columns.clear();
    m_columnOf.clear();
    for (const FieldDef& d : defs)
        addFieldDef(d);
}

void DataSet::addFieldDef(const FieldDef& def)
{
    if (isActive())
        throw DataSetError(QStringLiteral("Nie można zmienić pól otwartego zbioru danych %1.").arg(quoted(name())));
    // A name is rejected if it is empty or equals an existing name ignoring case.
    if (def.name.isEmpty() || findField(def.name))
        throw DataSetError(QStringLiteral("Niepoprawna lub powtórzona nazwa pola %1.").arg(quoted(def.name)));
    const int index = fieldCount();
    m_fields.push_back(std::make_unique<Field>(this, index, def));
    // Only Data fields get a column. For example, the defs Data, Lookup, Data give m_columnOf {0,
    // -1, 1} and two columns.
    if (def.kind == FieldKind::Data) {
        m_columnOf.push_back(int(m_columns.size()));
        m_columns.push_back(std::make_unique<detail::Column>(def.type));
    } else {
        m_columnOf.push_back(-1);
    }
}

QList<FieldDef> DataSet::fieldDefs() const
{
    QList<FieldDef> out;
    for (const auto& f : m_fields)
        out.append(f->def());
    return out;
}

Field* DataSet::findField(const QString& name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : m_fields[size_t(i)].get();
}

int DataSet::fieldIndex(const QString& name) const
{
    // A linear, case-insensitive scan that returns the first match, or -1.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

Field* DataSet::fieldByName(const QString& name) const
{
    // Unlike findField, an unknown name is an error here.
    if (Field* f = findField(name))
        return f;
    throw DataSetError(
        QStringLiteral("Nie znaleziono pola %1 w zbiorze danych %2.").arg(quoted(name), quoted(this->name())));
}

QVariantList DataSet::fieldValues() const
{
    QVariantList out;
    out.reserve(fieldCount());
    for (int i = 0; i < fieldCount(); ++i)
        out.append(readField(i));
    return out;
}

void DataSet::notifyFieldsChanged()
{
    notify([&] { emit fieldsChanged(); });
}

// ---------------------------------------------------------------- storage

int DataSet::appendPhysicalRow()
{
    // Keeps the invariant that every column's size equals m_deleted.size(). The new row's physical
    // index is the last one.
    for (auto& c : m_columns)
        c->appendNull();
    m_deleted.push_back(false);
    return int(m_deleted.size()) - 1;
}

void DataSet::naturalAppend(int row)
{
    // m_natPos maps a physical row to its natural position. It is extended here only while it is
    // valid, and any gap is filled with -1; otherwise ensureNatPos rebuilds it later.
    m_natural.push_back(row);
    if (m_natPosValid) {
        m_natPos.resize(size_t(row) + 1, -1);
        m_natPos[size_t(row)] = int(m_natural.size()) - 1;
    }
}

void DataSet::ensureNatPos() const
{
    // The map is rebuilt when it was invalidated, for example after post inserted a row in mid
    // order, or when it no longer covers every physical row.
    if (m_natPosValid && m_natPos.size() == m_deleted.size())
        return;
    m_natPos.assign(m_deleted.size(), -1);
    for (size_t i = 0; i < m_natural.size(); ++i)
        m_natPos[size_t(m_natural[i])] = int(i);
    m_natPosValid = true;
}

// Drops all rows, the change log and any edit buffer. Incrementing m_generation makes every
// earlier bookmark and Change bookmark invalid.
void DataSet::clearStorage()
{
    for (auto& c : m_columns)
        c->clear();
    m_deleted.clear();
    m_deleted.shrink_to_fit();
    m_natural.clear();
    m_natural.shrink_to_fit();
    m_view.clear();
    m_view.shrink_to_fit();
    m_natPos.clear();
    m_natPosValid = false;
    m_cursor = -1;
    m_bof = m_eof = true;
    m_log.clear();
    m_buffer.clear();
    m_editRow = -1;
    m_modified = false;
    m_moreRows = false;
    ++m_generation;
    invalidateCalc();
}

// A field without a column or a negative row, such as -1 for no current row, yields an invalid
// (null) variant.
QVariant DataSet::storedValue(int row, int field) const
{
    const int c = m_columnOf[size_t(field)];
    if (c < 0 || row < 0)
        return {};
    return m_columns[size_t(c)]->get(row);
}

QVariantList DataSet::rowValues(int row) const
{
    QVariantList out;
    out.reserve(fieldCount());
    for (int i = 0; i < fieldCount(); ++i)
        out.append(storedValue(row, i));
    return out;
}

// values.value(i) yields null for a missing index, so a short list stores nulls in the trailing
// columns.
void DataSet::storeRow(int row, const QVariantList& values)
{
    for (int i = 0; i < fieldCount(); ++i) {
        const int c = m_columnOf[size_t(i)];
        if (c >= 0)
            m_columns[size_t(c)]->set(row, values.value(i));
    }
    invalidateCalc();
}

size_t DataSet::storageBytes() const
{
    // m_deleted is a vector<bool> and counts as one bit per row. The int vectors count by
    // capacity, since that is the memory they hold.
    size_t n =
        m_deleted.capacity() / 8 + (m_natural.capacity() + m_view.capacity() + m_natPos.capacity()) * sizeof(int);
    for (const auto& c : m_columns)
        n += c->memoryBytes();
    return n;
}

// ---------------------------------------------------------------- field access

int DataSet::currentRow() const
{
    // m_cursor is a view position. -1 or a position past the end means no current row.
    if (m_cursor < 0 || size_t(m_cursor) >= m_view.size())
        return -1;
    return m_view[size_t(m_cursor)];
}

// A RowScope row wins, then the insert marker while inserting, then the cursor's row.
int DataSet::activeRow() const
{
    if (m_scopeRow != -1)
        return m_scopeRow;
    if (m_state == DataSetState::Insert)
        return kInsertRow;
    return currentRow();
}

// Calculated fields come from the per-row cache. The row being edited reads from m_buffer, so
// unposted edits are visible; other rows read their stored cells.
QVariant DataSet::readField(int field) const
{
    if (m_columnOf[size_t(field)] < 0)
        return calcValue(field);
    const int row = activeRow();
    if (isEditing() && row == m_editRow)
        return m_buffer.value(field);
    if (row < 0)
        return {};
    return storedValue(row, field);
}

// Gives the value as it was before logged changes. Inserted rows have no earlier value, logged
// modifications and deletions return the logged old values, and unlogged rows return the stored
// cell.
QVariant DataSet::readOldField(int field) const
{
    if (m_columnOf[size_t(field)] < 0)
        return calcValue(field);
    const int row = activeRow();
    if (row < 0)
        return {};
    const auto it = m_log.find(row);
    if (it != m_log.end()) {
        if (it->second.kind == Change::Insert)
            return {};
        return it->second.oldValues.value(field);
    }
    return storedValue(row, field);
}

// Calculated and lookup fields can be written only while computeCalc runs, and the value then goes
// into the cache m_calc. Data fields need Edit or Insert state, and under a RowScope only the
// edited row can be written.
void DataSet::writeField(int field, const QVariant& v)
{
    Field& f = *m_fields[size_t(field)];
    if (m_columnOf[size_t(field)] < 0) {
        if (!m_inCalc)
            throw DataSetError(
                QStringLiteral("Pole %1 jest wyliczane; nie można go zmienić.").arg(quoted(f.displayLabel())));
        m_calc[field] = v;
        return;
    }
    if (!isEditing())
        throw DataSetError(
            QStringLiteral("Zbiór danych %1 nie jest w trybie edycji ani dopisywania.").arg(quoted(name())));
    if (m_scopeRow != -1 && m_scopeRow != m_editRow)
        throw DataSetError(QStringLiteral("Można zmieniać tylko bieżący wiersz zbioru danych %1.").arg(quoted(name())));
    if (f.isReadOnly())
        throw DataSetError(QStringLiteral("Pole %1 jest tylko do odczytu.").arg(quoted(f.displayLabel())));
    const QVariant previous = m_buffer.value(field);
    // The buffer holds the new value before onValidate runs, so the handler reads it through the
    // field. If the handler throws, the previous value is restored and the exception passes on.
    m_buffer[field] = v;
    invalidateCalc();
    if (f.onValidate) {
        try {
            f.onValidate(f);
        } catch (...) {
            m_buffer[field] = previous;
            throw;
        }
    }
    // Any write marks the row modified, even one that repeats the old value. hasUnpostedChanges
    // compares values to tell these apart.
    m_modified = true;
    if (f.onChange)
        f.onChange(f);
    // Signals go out only when the value really changed.
    if (!sameValue(previous, v)) {
        notify([&] { emit fieldChanged(field); });
        if (m_state == DataSetState::Edit && m_cursor >= 0)
            notify([&] { emit rowChanged(m_cursor); });
    }
}

// Rebuilds every calculated value for the active row. Lookup fields look up the ';'-separated key
// fields' current values in their lookup dataset, then onCalcFields may set further values.
// m_inCalc routes writeField into m_calc and makes calcValue return the partial results instead of
// recursing.
void DataSet::computeCalc() const
{
    const int row = activeRow();
    m_calc = QVariantList(fieldCount());
    m_inCalc = true;
    // The onCalcFields handler takes a non-const dataset, while computeCalc is const.
    auto self = const_cast<DataSet*>(this);
    try {
        for (int i = 0; i < fieldCount(); ++i) {
            const FieldDef& d = m_fields[size_t(i)]->def();
            if (d.kind != FieldKind::Lookup || !d.lookupDataSet || !d.lookupDataSet->isActive())
                continue;
            QVariantList keys;
            for (const QString& k : d.keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                keys.append(fieldByName(k.trimmed())->value());
            m_calc[i] = d.lookupDataSet->lookup(d.lookupKeyFields, keys, d.lookupResultField);
        }
        if (m_events.onCalcFields)
            m_events.onCalcFields(*self);
    } catch (const std::exception& e) {
        // Calculated values are read while painting; a failing handler must not take the view down.
        ProgramLog::add(QStringLiteral("Błąd obliczania pól zbioru danych %1: %2").arg(name(), errorText(e)));
    }
    m_inCalc = false;
    // The cache stays tied to this row, and calcValue recomputes it whenever another row becomes
    // active.
    m_calcRow = row;
    m_calcValid = true;
}

QVariant DataSet::calcValue(int field) const
{
    // Reads inside computeCalc see only the values filled so far.
    if (m_inCalc)
        return m_calc.value(field);
    const int row = activeRow();
    // With no active row there is nothing to compute.
    if (row == -1)
        return {};
    if (!m_calcValid || m_calcRow != row)
        computeCalc();
    return m_calc.value(field);
}

QVariant DataSet::valueAt(int viewPos, int field) const
{
    // The scope makes readField, and any calculated value it needs, refer to the row at that view
    // position. The scope ends when the function returns.
    RowScope scope(*this, viewPos);
    return readField(field);
}

QString DataSet::displayTextAt(int viewPos, int field) const
{
    RowScope scope(*this, viewPos);
    return m_fields[size_t(field)]->displayText();
}

// ---------------------------------------------------------------- view

bool DataSet::rowPasses(int row) const
{
    // The filter applies only when filtering is switched on and a filter is set. It runs under a
    // physical-row scope, so the field reads inside it see row r.
    if (!m_filtered || !m_filter)
        return true;
    RowScope scope(*this, row, true);
    return m_filter(const_cast<DataSet&>(*this));
}

// Compares the sort keys in order, with descending keys flipping the sign. Ties fall back to
// natural order, so equal keys keep their load order, as a stable sort would. The caller must have
// run ensureNatPos. setSort admits only data fields, so c is never -1.
bool DataSet::rowLess(int a, int b) const
{
    for (const SortKey& k : m_sort) {
        int cmp;
        const int c = m_columnOf[size_t(k.field)];
        cmp = m_columns[size_t(c)]->compare(a, b, k.caseInsensitive ? m_collatorCi : m_collator);
        if (k.descending)
            cmp = -cmp;
        if (cmp != 0)
            return cmp < 0;
    }
    // With no sort keys this is the whole comparison, so lower_bound then places rows in natural
    // order.
    return m_natPos[size_t(a)] < m_natPos[size_t(b)];
}

void DataSet::buildView(int keepRow)
{
    // The view is rebuilt from the natural order, skipping deleted rows and rows the filter
    // rejects.
    m_view.clear();
    m_view.reserve(m_natural.size());
    for (int r : m_natural)
        if (!m_deleted[size_t(r)] && rowPasses(r))
            m_view.push_back(r);
    if (!m_sort.isEmpty()) {
        ensureNatPos();
        std::sort(m_view.begin(), m_view.end(), [this](int a, int b) { return rowLess(a, b); });
    }
    // The cursor goes to keepRow if that row is still visible, otherwise to the first row, or to
    // -1 for an empty view.
    m_cursor = m_view.empty() ? -1 : 0;
    if (keepRow >= 0) {
        const int pos = viewIndexOf(keepRow);
        if (pos >= 0)
            m_cursor = pos;
    }
    m_bof = m_eof = m_view.empty();
    invalidateCalc();
}

int DataSet::viewIndexOf(int row) const
{
    // A linear search, so the cost grows with the view size.
    const auto it = std::find(m_view.begin(), m_view.end(), row);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

int DataSet::sortedPosition(int row) const
{
    ensureNatPos();
    // Binary search that relies on the view already being ordered by rowLess.
    const auto it = std::lower_bound(m_view.begin(), m_view.end(), row, [this](int a, int b) { return rowLess(a, b); });
    return int(it - m_view.begin());
}

// Returns -1 without touching the view if the filter rejects the row.
int DataSet::placeRowInView(int row)
{
    if (!rowPasses(row))
        return -1;
    const int pos = sortedPosition(row);
    notify([&] { emit rowsAboutToBeInserted(pos, pos); });
    m_view.insert(m_view.begin() + pos, row);
    // The cursor keeps its row when a row is inserted at or before it. For example, cursor 3 and
    // an insert at 2 give cursor 4.
    if (m_cursor >= pos)
        ++m_cursor;
    notify([&] { emit rowsInserted(pos, pos); });
    return pos;
}

void DataSet::removeFromView(int pos)
{
    notify([&] { emit rowsAboutToBeRemoved(pos, pos); });
    m_view.erase(m_view.begin() + pos);
    // The cursor steps back when it was after the removed row, or when it would now be past the
    // end. For example, size 5 with cursor 4 and removing 4 gives cursor 3, and removing the only
    // row gives -1.
    if (m_cursor > pos || m_cursor >= int(m_view.size()))
        --m_cursor;
    notify([&] { emit rowsRemoved(pos, pos); });
    invalidateCalc();
}

// Updates the view after a row's values changed. The row is added if it now passes the filter,
// removed if it no longer does, moved if its sort position changed, and otherwise only repainted.
void DataSet::repositionRow(int row)
{
    const int pos = viewIndexOf(row);
    const bool passes = rowPasses(row);
    if (pos < 0) {
        if (passes)
            placeRowInView(row);
        return;
    }
    if (!passes) {
        removeFromView(pos);
        return;
    }
    int target = pos;
    if (!m_sort.isEmpty()) {
        // The row is taken out so lower_bound does not compare it against its own stale position.
        // It is then put back, so the view still matches what the following remove and insert
        // signals describe.
        m_view.erase(m_view.begin() + pos);
        target = sortedPosition(row);
        m_view.insert(m_view.begin() + pos, row);
    }
    if (target == pos) {
        notify([&] { emit rowChanged(pos); });
        return;
    }
    const bool wasCurrent = m_cursor == pos;
    removeFromView(pos);
    const int now = placeRowInView(row);
    // placeRowInView shifts the cursor off a moved row, so the cursor is set back onto that row if
    // it was current.
    if (wasCurrent)
        m_cursor = now;
}

// Brings rows firstPhysical..end, just appended, into the view, with the cheapest signals for each
// case.
void DataSet::incorporateNewRows(int firstPhysical)
{
    const int last = int(m_deleted.size());
    if (firstPhysical >= last)
        return;
    // Up to 64 new rows under a sort are placed one by one with a binary search each. Larger
    // packets are sorted and merged below.
    const bool small = last - firstPhysical <= 64;
    if (m_sort.isEmpty()) {
        // Rows arrive at the end of the natural order: one block at the end of the view.
        std::vector<int> added;
        for (int r = firstPhysical; r < last; ++r)
            if (!m_deleted[size_t(r)] && rowPasses(r))
                added.push_back(r);
        if (added.empty())
            return;
        const int first = int(m_view.size());
        const int lastPos = first + int(added.size()) - 1;
        notify([&] { emit rowsAboutToBeInserted(first, lastPos); });
        m_view.insert(m_view.end(), added.begin(), added.end());
        if (m_cursor < 0)
            m_cursor = 0;
        m_bof = m_eof = false;
        notify([&] { emit rowsInserted(first, lastPos); });
    } else if (small) {
        // placeRowInView applies the filter itself, so only deleted rows are skipped here.
        for (int r = firstPhysical; r < last; ++r)
            if (!m_deleted[size_t(r)])
                placeRowInView(r);
        if (m_cursor < 0 && !m_view.empty())
            m_cursor = 0;
    } else {
        // A packet under an index: sort only the new rows and merge them in, instead of sorting
        // the whole view again for every packet. Views see the rows arrive at the end and then
        // move into place, so their selection and current row follow the rows.
        ensureNatPos();
        auto less = [this](int a, int b) { return rowLess(a, b); };
        std::vector<int> added;
        for (int r = firstPhysical; r < last; ++r)
            if (!m_deleted[size_t(r)] && rowPasses(r))
                added.push_back(r);
        if (added.empty())
            return;
        std::sort(added.begin(), added.end(), less);
        const size_t old = m_view.size();
        const int first = int(old);
        const int lastPos = first + int(added.size()) - 1;
        notify([&] { emit rowsAboutToBeInserted(first, lastPos); });
        m_view.insert(m_view.end(), added.begin(), added.end());
        notify([&] { emit rowsInserted(first, lastPos); });

        notify([&] { emit rowsAboutToBeReordered(); });
        QList<int> newPos(qsizetype(m_view.size()));
        std::vector<int> merged;
        merged.reserve(m_view.size());
        size_t i = 0, j = old;
        // newPos is indexed by position before the merge, with loaded rows at 0..old-1 and new
        // rows after them, and gives each row's merged position. For example, view [A,C] plus
        // added B with A<B<C merges to [A,B,C] with newPos {0,2,1}.
        while (i < old || j < m_view.size()) {
            // Equal keys keep the loaded rows first, as a stable sort of everything would.
            const bool takeAdded = i == old || (j < m_view.size() && less(m_view[j], m_view[i]));
            const size_t from = takeAdded ? j++ : i++;
            newPos[qsizetype(from)] = int(merged.size());
            merged.push_back(m_view[from]);
        }
        m_view.swap(merged);
        // The cursor follows its row through the merge. With no row before, it goes to the first
        // one.
        if (m_cursor >= 0)
            m_cursor = newPos[m_cursor];
        else
            m_cursor = 0;
        invalidateCalc();
        notify([&] { emit rowsReordered(newPos); });
    }
    if (!m_view.empty())
        m_bof = m_eof = false;
    emitCurrent();
}

void DataSet::emitCurrent()
{
    notify([&] { emit currentChanged(m_cursor); });
}

void DataSet::setState(DataSetState s)
{
    m_state = s;
    invalidateCalc();
    notify([&] { emit stateChanged(); });
}

// ---------------------------------------------------------------- open / close / load

void DataSet::checkActive() const
{
    if (!isActive())
        throw DataSetError(QStringLiteral("Zbiór danych %1 nie jest otwarty.").arg(quoted(name())));
}

void DataSet::checkCanModify() const
{
    checkActive();
    if (m_readOnly)
        throw DataSetError(QStringLiteral("Zbioru danych %1 nie można modyfikować.").arg(quoted(name())));
}

// The loader appends up to maxRows rows and returns whether more remain. The view is not updated
// here.
int DataSet::loadPacket(int maxRows)
{
    RowAppender out(this);
    m_moreRows = m_loader(*this, out, maxRows);
    invalidateCalc();
    return out.rowsAppended();
}

// An already open dataset is left as it is.
void DataSet::open()
{
    if (isActive())
        return;
    // beforeOpen may define the fields (queries take them from their statement).
    fire(m_events.beforeOpen);
    if (m_fields.empty())
        throw DataSetError(QStringLiteral("Zbiór danych %1 nie ma zdefiniowanych pól.").arg(quoted(name())));
    notify([&] { emit aboutToReset(); });
    // After a failed first load the storage is cleared again and the reset is closed, so the
    // dataset stays closed and views are left empty.
    clearStorage();
    try {
        if (m_loader)
            loadPacket(m_packetRecords);
    } catch (...) {
        clearStorage();
        notify([&] { emit resetDone(); });
        throw;
    }
    m_state = DataSetState::Browse;
    buildView(-1);
    // Spare capacity is returned only once every row is loaded, since further packets would regrow
    // it.
    if (!m_moreRows)
        squeezeStorage();
    // A freshly opened dataset stands at the start, so bof is set even when rows exist.
    m_bof = true;
    m_eof = m_view.empty();
    notify([&] { emit resetDone(); });
    notify([&] { emit stateChanged(); });
    emitCurrent();
    fire(m_events.afterOpen);
    fire(m_events.afterScroll);
}

void DataSet::close()
{
    if (!isActive())
        return;
    // beforeClose runs before anything is cleared, so its handlers can still read the rows.
    fire(m_events.beforeClose);
    notify([&] { emit aboutToReset(); });
    clearStorage();
    m_state = DataSetState::Inactive;
    notify([&] { emit resetDone(); });
    notify([&] { emit stateChanged(); });
    emitCurrent();
    fire(m_events.afterClose);
}

int DataSet::fetchMore()
{
    checkActive();
    if (!m_moreRows || !m_loader)
        return 0;
    // The physical count before loading marks where the new rows begin, so only they are merged
    // into the view.
    const int first = int(m_deleted.size());
    const int n = loadPacket(m_packetRecords);
    incorporateNewRows(first);
    if (!m_moreRows)
        squeezeStorage();
    return n;
}

void DataSet::squeezeStorage()
{
    for (auto& c : m_columns)
        c->squeeze();
    m_deleted.shrink_to_fit();
    m_natural.shrink_to_fit();
    m_view.shrink_to_fit();
    m_natPos.shrink_to_fit();
}

// Fetches packets until the loader reports no more rows or a packet brings none. A zero-row packet
// that still reports more rows gets one further try.
void DataSet::fetchAll()
{
    while (m_moreRows && fetchMore() > 0) {
    }
    if (m_moreRows)
        fetchMore();
}

// Any pending edit is posted or cancelled first. The callback appends rows through the
// RowAppender, and they are then merged into the view like a fetched packet.
void DataSet::loadRows(const std::function<void(RowAppender&)>& fill)
{
    checkActive();
    checkBrowseMode();
    const int first = int(m_deleted.size());
    RowAppender out(this);
    fill(out);
    invalidateCalc();
    incorporateNewRows(first);
}

void DataSet::refresh()
{
    checkActive();
    checkBrowseMode();
    // Reloading would discard logged changes, so it is refused while the log holds any.
    if (!m_log.empty())
        throw DataSetError(
            QStringLiteral("Nie można odświeżyć zbioru danych %1, dopóki ma niezapisane zmiany.").arg(quoted(name())));
    fire(m_events.beforeRefresh);
    if (m_loader) {
        const int pos = m_cursor;
        notify([&] { emit aboutToReset(); });
        clearStorage();
        try {
            loadPacket(m_packetRecords);
        } catch (...) {
            // On a failed load the view is rebuilt from whatever rows arrived before the failure.
            buildView(-1);
            notify([&] { emit resetDone(); });
            emitCurrent();
            throw;
        }
        buildView(-1);
        if (!m_moreRows)
            squeezeStorage();
        if (!m_view.empty()) {
            // The cursor keeps its view position, clamped to the new size. For example, position
            // 10 with 4 new rows gives position 3.
            m_cursor = std::clamp(pos, 0, int(m_view.size()) - 1);
            m_bof = m_cursor == 0;
            m_eof = false;
        }
        notify([&] { emit resetDone(); });
        emitCurrent();
    }
    fire(m_events.afterRefresh);
}

// ---------------------------------------------------------------- state machine

void DataSet::updateRecord()
{
    // Edit controls can push text they hold into the fields in response, before a post or a cursor
    // move.
    if (isEditing())
        emit updateRecordRequested();
}

// Leaves Edit or Insert before a move or reload: a row with writes is posted, otherwise the edit
// is cancelled. A failing post throws, which stops the caller's operation.
void DataSet::checkBrowseMode()
{
    checkActive();
    if (!isEditing())
        return;
    updateRecord();
    if (m_modified)
        post();
    else
        cancel();
}

void DataSet::startNew(bool appendMode)
{
    checkCanModify();
    checkBrowseMode();
    // Build the new row before any handler runs, so a bad default leaves nothing half done.
    QVariantList buffer(fieldCount());
    // Defaults are coerced here, so a default that cannot be converted throws while the state is
    // still unchanged.
    for (int i = 0; i < fieldCount(); ++i) {
        const Field& f = *m_fields[size_t(i)];
        if (f.isDataField() && f.defaultValue().isValid())
            buffer[i] = f.coerce(f.defaultValue());
    }
    fire(m_events.beforeInsert);
    fire(m_events.beforeScroll);
    // On an empty view an insert is an append. Otherwise the current physical row becomes the
    // anchor, and post places the new row just before it in natural order.
    m_insertAppend = appendMode || m_view.empty();
    m_insertAnchor = m_insertAppend ? -1 : currentRow();
    m_buffer = std::move(buffer);
    m_editRow = kInsertRow;
    m_state = DataSetState::Insert;
    m_modified = false;
    invalidateCalc();
    try {
        fire(m_events.onNewRecord);
    } catch (...) {
        m_state = DataSetState::Browse;
        m_buffer.clear();
        m_editRow = -1;
        m_modified = false;
        invalidateCalc();
        throw;
    }
    notify([&] { emit stateChanged(); });
    emitCurrent();
    fire(m_events.afterInsert);
    fire(m_events.afterScroll);
}

void DataSet::append()
{
    startNew(true);
}

void DataSet::insert()
{
    startNew(false);
}

void DataSet::edit()
{
    checkActive();
    if (isEditing())
        return;
    // Editing an empty dataset starts a new row instead.
    if (m_view.empty()) {
        insert();
        return;
    }
    checkCanModify();
    fire(m_events.beforeEdit);
    const int row = currentRow();
    // The buffer starts as a copy of the stored row, calculated fields included, so that
    // writeField and readField work on it.
    m_buffer = rowValues(row);
    m_editRow = row;
    m_modified = false;
    setState(DataSetState::Edit);
    fire(m_events.afterEdit);
}

void DataSet::post()
{
    checkActive();
    if (!isEditing())
        return;
    updateRecord();
    fire(m_events.beforePost);
    // A required data field counts as missing when it is null or, for text types, blank after
    // trimming.
    for (const auto& f : m_fields) {
        if (!f->isDataField() || !f->isRequired())
            continue;
        const QVariant& v = m_buffer[f->index()];
        const bool missing = !v.isValid() || (isTextType(f->type()) && v.toString().trimmed().isEmpty());
        if (missing)
            throw DataSetError(QStringLiteral("Pole %1 musi mieć wartość.").arg(quoted(f->displayLabel())));
    }
    const QVariantList values = m_buffer;
    if (m_state == DataSetState::Insert) {
        // The row gets a new physical index, so existing bookmarks keep pointing at their rows.
        const int row = appendPhysicalRow();
        storeRow(row, values);
        if (m_insertAppend || m_insertAnchor < 0) {
            naturalAppend(row);
        } else {
            // Inserting in mid natural order shifts the positions after it, so m_natPos must be
            // rebuilt.
            const auto it = std::find(m_natural.begin(), m_natural.end(), m_insertAnchor);
            m_natural.insert(it, row);
            m_natPosValid = false;
        }
        if (m_logChanges)
            logInsert(row);
        m_buffer.clear();
        m_editRow = -1;
        m_modified = false;
        m_state = DataSetState::Browse;
        const int fallback = m_cursor;
        const int pos = placeRowInView(row);
        // If the filter hides the new row, the cursor stays where it was, clamped to the view. For
        // example, cursor 5 with a view of 3 rows gives 2.
        m_cursor = pos >= 0 ? pos : std::min(fallback, int(m_view.size()) - 1);
        m_bof = m_eof = false;
    } else {
        const int row = m_editRow;
        // The old values are read before storeRow overwrites them, because the change log needs
        // them.
        const QVariantList old = rowValues(row);
        storeRow(row, values);
        if (m_logChanges)
            logModify(row, old);
        m_buffer.clear();
        m_editRow = -1;
        m_modified = false;
        m_state = DataSetState::Browse;
        repositionRow(row);
        if (m_view.empty())
            m_bof = m_eof = true;
    }
    invalidateCalc();
    notify([&] { emit stateChanged(); });
    emitCurrent();
    fire(m_events.afterPost);
}

void DataSet::cancel()
{
    checkActive();
    if (!isEditing())
        return;
    fire(m_events.beforeCancel);
    const bool wasEdit = m_state == DataSetState::Edit;
    // Nothing was stored while editing or inserting, so dropping the buffer undoes everything.
    m_buffer.clear();
    m_editRow = -1;
    m_modified = false;
    setState(DataSetState::Browse);
    // Views showing the edited row repaint it from its stored values.
    if (wasEdit && m_cursor >= 0)
        notify([&] { emit rowChanged(m_cursor); });
    emitCurrent();
    fire(m_events.afterCancel);
}

void DataSet::deleteRecord()
{
    checkActive();
    // Deleting an unposted new row just cancels the insert.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    checkCanModify();
    if (m_view.empty())
        throw DataSetError(QStringLiteral("Zbiór danych %1 jest pusty.").arg(quoted(name())));
    fire(m_events.beforeDelete);
    fire(m_events.beforeScroll);
    const int row = currentRow();
    m_buffer.clear();
    m_editRow = -1;
    m_modified = false;
    const bool stateChange = m_state != DataSetState::Browse;
    m_state = DataSetState::Browse;
    if (m_logChanges)
        logDelete(row, rowValues(row));
    // The row is only marked deleted, so physical indexes and bookmarks of other rows stay valid.
    m_deleted[size_t(row)] = true;
    removeFromView(m_cursor);
    m_bof = m_eof = m_view.empty();
    if (stateChange)
        notify([&] { emit stateChanged(); });
    emitCurrent();
    fire(m_events.afterDelete);
    fire(m_events.afterScroll);
}

void DataSet::appendRecord(const QVariantList& values)
{
    append();
    try {
        // Values go by field index. Nulls and non-data fields are skipped, so those fields keep
        // their defaults. On any failure the new row is cancelled so the dataset is not left in
        // Insert.
        for (int i = 0; i < fieldCount() && i < values.size(); ++i)
            if (m_fields[size_t(i)]->isDataField() && values[i].isValid())
                m_fields[size_t(i)]->setValue(values[i]);
        post();
    } catch (...) {
        if (isEditing())
            cancel();
        throw;
    }
}

// ---------------------------------------------------------------- cursor

void DataSet::moveCursorTo(int pos, bool bofFlag, bool eofFlag)
{
    // Staying on the same row only updates the flags, without scroll events.
    if (pos == m_cursor) {
        m_bof = bofFlag;
        m_eof = eofFlag;
        return;
    }
    fire(m_events.beforeScroll);
    m_cursor = pos;
    m_bof = bofFlag;
    m_eof = eofFlag;
    invalidateCalc();
    emitCurrent();
    fire(m_events.afterScroll);
}

void DataSet::first()
{
    checkBrowseMode();
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return;
    }
    moveCursorTo(0, true, false);
}

void DataSet::last()
{
    checkBrowseMode();
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return;
    }
    moveCursorTo(int(m_view.size()) - 1, false, true);
}

void DataSet::next()
{
    moveBy(1);
}

void DataSet::prior()
{
    moveBy(-1);
}

int DataSet::moveBy(int distance)
{
    checkBrowseMode();
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return 0;
    }
    // The sum is taken in qint64 so a large distance cannot overflow int. For example, cursor 2 in
    // a 5-row view with distance 10 gives wanted 12, target 4, hitEnd true, and returns 2.
    const qint64 wanted = qint64(m_cursor) + distance;
    const int target = int(std::clamp<qint64>(wanted, 0, qint64(m_view.size()) - 1));
    const bool hitEnd = distance > 0 && wanted > target;
    const bool hitStart = distance < 0 && wanted < target;
    const int moved = target - m_cursor;
    moveCursorTo(target, hitStart, hitEnd);
    return moved;
}

int DataSet::recNo() const
{
    // 1-based. Inside a physical-row scope m_scopePos is -1, so this gives 0.
    if (m_scopeRow != -1)
        return m_scopePos + 1;
    if (m_state == DataSetState::Insert || m_cursor < 0)
        return 0;
    return m_cursor + 1;
}

void DataSet::setRecNo(int recNo)
{
    checkBrowseMode();
    if (m_view.empty())
        return;
    // Out-of-range numbers are clamped to the first or last row.
    moveCursorTo(std::clamp(recNo, 1, int(m_view.size())) - 1, false, false);
}

// ---------------------------------------------------------------- bookmarks

Bookmark DataSet::bookmark() const
{
    if (m_state == DataSetState::Insert)
        return {};
    // A bookmark is a physical row plus the storage generation. None is given while inserting or
    // with no current row.
    const int row = currentRow();
    return row < 0 ? Bookmark{} : Bookmark{row, m_generation};
}

Bookmark DataSet::bookmarkAt(int viewPos) const
{
    if (viewPos < 0 || size_t(viewPos) >= m_view.size())
        return {};
    return {m_view[size_t(viewPos)], m_generation};
}

bool DataSet::bookmarkValid(const Bookmark& b) const
{
    // Valid only for the same generation, an in-range row and a row not deleted. A filtered-out
    // row is still valid but has view position -1.
    return isActive() && b.generation == m_generation && b.row >= 0 && size_t(b.row) < m_deleted.size() &&
           !m_deleted[size_t(b.row)];
}

int DataSet::viewPosition(const Bookmark& b) const
{
    return bookmarkValid(b) ? viewIndexOf(b.row) : -1;
}

bool DataSet::gotoBookmark(const Bookmark& b)
{
    checkBrowseMode();
    const int pos = viewPosition(b);
    if (pos < 0)
        return false;
    moveCursorTo(pos, false, false);
    return true;
}

// ---------------------------------------------------------------- searching

std::vector<int> DataSet::parseFieldList(const QString& fields) const
{
    // Names are ';'-separated and trimmed. An unknown name throws through fieldByName.
    std::vector<int> out;
    for (const QString& name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.push_back(fieldByName(name.trimmed())->index());
    return out;
}

bool DataSet::matches(int row, const std::vector<int>& fields, const QVariantList& values, LocateOptions o) const
{
    const Qt::CaseSensitivity cs = o.testFlag(LocateOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = o.testFlag(LocateOption::PartialKey);
    for (size_t i = 0; i < fields.size(); ++i) {
        const int fi = fields[i];
        const Field& f = *m_fields[size_t(fi)];
        const QVariant& want = values[qsizetype(i)];
        const int c = m_columnOf[size_t(fi)];
        const bool text = isTextType(f.type());
        // Text columns are compared straight from column storage without building a QVariant. A
        // null wanted value matches only a null cell.
        if (c >= 0 && text) {
            const detail::Column& col = *m_columns[size_t(c)];
            if (!want.isValid()) {
                if (!col.isNull(row))
                    return false;
                continue;
            }
            const QString w = want.toString();
            const QString cell = col.textAt(row);
            // PartialKey matches a prefix, otherwise the whole text must match, each with the
            // chosen case sensitivity.
            if (partial ? !cell.startsWith(w, cs) : cell.compare(w, cs) != 0)
                return false;
            continue;
        }
        QVariant have;
        if (c >= 0)
            have = m_columns[size_t(c)]->get(row);
        else {
            // A calculated field needs a scope so its value is computed for this row.
            RowScope scope(*this, row, true);
            have = readField(fi);
        }
        if (!want.isValid()) {
            if (have.isValid())
                return false;
            continue;
        }
        if (!have.isValid())
            return false;
        // A partial key on a non-text field matches against the field's default display text,
        // since findRow turned the wanted value into a string.
        if (partial || text) {
            RowScope scope(*this, row, true);
            const QString shown = text ? have.toString() : f.defaultText(have, false);
            if (partial ? !shown.startsWith(want.toString(), cs) : shown.compare(want.toString(), cs) != 0)
                return false;
            continue;
        }
        if (!sameValue(have, want))
            return false;
    }
    return true;
}

int DataSet::findRow(const QString& fieldNames, const QVariantList& values, LocateOptions options) const
{
    checkActive();
    const std::vector<int> fields = parseFieldList(fieldNames);
    // There must be one value per field, and at least one field.
    if (fields.empty() || size_t(values.size()) != fields.size())
        throw DataSetError(QStringLiteral("Liczba wartości nie odpowiada liczbie pól wyszukiwania."));
    // The searched values in the fields' types; a value that cannot be such a value matches nothing.
    QVariantList wanted;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = *m_fields[size_t(fields[i])];
        const QVariant& v = values[qsizetype(i)];
        // Nulls stay null, text and partial searches use strings, and other values are coerced to
        // the field type. A value that cannot be coerced makes the whole search find nothing.
        if (!v.isValid() || isTextType(f.type()) || options.testFlag(LocateOption::PartialKey)) {
            wanted.append(v.isValid() ? QVariant(v.toString()) : QVariant());
            continue;
        }
        try {
            wanted.append(f.coerce(v));
        } catch (const DataSetError&) {
            return -1;
        }
    }
    // Scans in view order and returns the first matching view position, so filtered-out rows are
    // never found.
    for (size_t pos = 0; pos < m_view.size(); ++pos)
        if (matches(m_view[pos], fields, wanted, options))
            return int(pos);
    return -1;
}

bool DataSet::locate(const QString& fields, const QVariantList& values, LocateOptions options)
{
    checkBrowseMode();
    const int pos = findRow(fields, values, options);
    if (pos < 0)
        return false;
    moveCursorTo(pos, false, false);
    return true;
}

QVariant DataSet::lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultFields) const
{
    // One result field gives its value, several give a list in the order named. The scope makes
    // calculated result fields compute for the found row.
    const int pos = findRow(keyFields, keyValues);
    if (pos < 0)
        return {};
    const std::vector<int> result = parseFieldList(resultFields);
    RowScope scope(*this, pos);
    if (result.size() == 1)
        return readField(result.front());
    QVariantList out;
    for (int fi : result)
        out.append(readField(fi));
    return out;
}

// ---------------------------------------------------------------- filter and index

void DataSet::setFilter(RowFilter filter)
{
    // The view is rebuilt only when filtering is on and the dataset is open. Otherwise the filter
    // is just stored for later.
    m_filter = std::move(filter);
    if (m_filtered && isActive()) {
        checkBrowseMode();
        const int keep = currentRow();
        notify([&] { emit aboutToReset(); });
        buildView(keep);
        notify([&] { emit resetDone(); });
        emitCurrent();
    }
}

void DataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    // Any pending edit is settled before the view changes under it.
    if (isActive())
        checkBrowseMode();
    m_filtered = on;
    if (isActive()) {
        const int keep = currentRow();
        notify([&] { emit aboutToReset(); });
        buildView(keep);
        notify([&] { emit resetDone(); });
        emitCurrent();
    }
}

void DataSet::setSort(const QList<SortKey>& keys)
{
    for (const SortKey& k : keys) {
        // Keys are checked before any state changes. rowLess reads columns directly, so calculated
        // fields cannot be sort keys.
        if (k.field < 0 || k.field >= fieldCount())
            throw DataSetError(QStringLiteral("Niepoprawne pole indeksu."));
        if (!m_fields[size_t(k.field)]->isDataField())
            throw DataSetError(QStringLiteral("Nie można sortować według pola wyliczanego %1.")
                                   .arg(quoted(m_fields[size_t(k.field)]->displayLabel())));
    }
    if (isActive())
        checkBrowseMode();
    m_sort = keys;
    if (isActive()) {
        const int keep = currentRow();
        notify([&] { emit aboutToReset(); });
        buildView(keep);
        if (!m_view.empty())
            m_bof = m_eof = false;
        notify([&] { emit resetDone(); });
        emitCurrent();
    }
}

void DataSet::setIndexFieldNames(const QString& names)
{
    QList<SortKey> keys;
    // Each part may end in " DESC", and chopped(5) removes that suffix. For example, "City; Name
    // DESC" sorts by City ascending, then Name descending.
    for (QString part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        SortKey k;
        if (part.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            k.descending = true;
            part = part.chopped(5).trimmed();
        }
        k.field = fieldByName(part)->index();
        keys.append(k);
    }
    setSort(keys);
}

QString DataSet::indexFieldNames() const
{
    QStringList out;
    for (const SortKey& k : m_sort)
        out.append(m_fields[size_t(k.field)]->name() + (k.descending ? QStringLiteral(" DESC") : QString()));
    return out.join(QLatin1Char(';'));
}

// ---------------------------------------------------------------- change log

void DataSet::logInsert(int row)
{
    // m_seq gives every entry an order number, so changes() returns changes in the order they were
    // first logged.
    m_log[row] = LogEntry{Change::Insert, {}, ++m_seq};
}

void DataSet::logModify(int row, const QVariantList& oldValues)
{
    const auto it = m_log.find(row);
    if (it == m_log.end()) {
        // An unlogged row gets an entry only when the stored values really differ from the old
        // ones.
        if (!sameValues(oldValues, rowValues(row)))
            m_log[row] = LogEntry{Change::Modify, oldValues, ++m_seq};
        return;
    }
    // An insert stays an insert; a second modification keeps the original old values, and one
    // that brings the row back to them leaves nothing to write.
    if (it->second.kind == Change::Modify && sameValues(it->second.oldValues, rowValues(row)))
        m_log.erase(it);
}

void DataSet::logDelete(int row, const QVariantList& currentValues)
{
    const auto it = m_log.find(row);
    if (it == m_log.end()) {
        m_log[row] = LogEntry{Change::Delete, currentValues, ++m_seq};
        return;
    }
    if (it->second.kind == Change::Insert) {
        m_log.erase(it); // never reached the database
        return;
    }
    // A logged modification becomes a deletion that still carries the row's original values.
    it->second.kind = Change::Delete; // keeps the original old values
}

Change DataSet::makeChange(int row, const LogEntry& e) const
{
    Change c;
    c.kind = e.kind;
    c.bookmark = {row, m_generation};
    c.oldValues = e.oldValues;
    // New values are read from storage at call time. A deletion has none.
    if (e.kind != Change::Delete)
        c.newValues = rowValues(row);
    return c;
}

QList<Change> DataSet::changes() const
{
    std::vector<std::pair<quint64, int>> order;
    for (const auto& [row, e] : m_log)
        order.emplace_back(e.seq, row);
    // Sorting pairs of (seq, row) puts the entries in the order they were logged.
    std::sort(order.begin(), order.end());
    QList<Change> out;
    for (const auto& [seq, row] : order)
        out.append(makeChange(row, m_log.at(row)));
    return out;
}

bool DataSet::hasChange(const Bookmark& b) const
{
    // Bookmarks from an earlier generation never match the current log.
    return b.generation == m_generation && m_log.count(b.row) > 0;
}

// Undoes one logged change locally. A modification restores the old values, an insert marks the
// row deleted, and a deletion brings the row back with its old values. Callers that rebuild the
// whole view pass updateView false.
void DataSet::revertRow(int row, bool updateView)
{
    const auto it = m_log.find(row);
    if (it == m_log.end())
        return;
    // The entry is copied because erasing it invalidates the iterator.
    const LogEntry e = it->second;
    m_log.erase(it);
    switch (e.kind) {
    case Change::Modify:
        storeRow(row, e.oldValues);
        if (updateView)
            repositionRow(row);
        break;
    case Change::Insert:
        m_deleted[size_t(row)] = true;
        if (updateView) {
            const int pos = viewIndexOf(row);
            if (pos >= 0)
                removeFromView(pos);
        }
        break;
    case Change::Delete:
        m_deleted[size_t(row)] = false;
        storeRow(row, e.oldValues);
        if (updateView)
            placeRowInView(row);
        break;
    }
    invalidateCalc();
}

int DataSet::applyUpdates(int maxErrors)
{
    checkBrowseMode();
    int errors = 0;
    // Iterates over a snapshot, so rows whose log entry was removed meanwhile are skipped. Applied
    // clears the entry, and Skipped keeps it without counting an error. A failure, an exception or
    // a missing handler counts as an error and asks onReconcileError, with Skip as the default.
    for (Change change : changes()) {
        const int row = change.bookmark.row;
        if (!m_log.count(row))
            continue;
        UpdateResult result = UpdateResult::Failed;
        QString error;
        try {
            if (m_events.beforeUpdateRecord)
                result = m_events.beforeUpdateRecord(*this, change);
            else
                error = QStringLiteral("Brak procedury zapisu zmian zbioru danych %1.").arg(quoted(name()));
        } catch (const DataSetError& e) {
            result = UpdateResult::Failed;
            error = e.message();
        } catch (const std::exception& e) {
            result = UpdateResult::Failed;
            error = errorText(e);
        }
        if (result == UpdateResult::Applied) {
            m_log.erase(row);
            continue;
        }
        if (result == UpdateResult::Skipped)
            continue;
        ++errors;
        ReconcileAction action = ReconcileAction::Skip;
        if (m_events.onReconcileError)
            action = m_events.onReconcileError(*this, change, error);
        bool stop = false;
        switch (action) {
        case ReconcileAction::Skip: break;
        case ReconcileAction::Abort: stop = true; break;
        case ReconcileAction::Merge: m_log.erase(row); break;
        case ReconcileAction::Correct:
            // Stores the change's newValues, coerced per data field, and keeps the log entry so a
            // later call can apply it again. Coercion failures throw out of applyUpdates.
            if (change.kind != Change::Delete && change.newValues.size() == fieldCount()) {
                QVariantList corrected;
                for (int i = 0; i < fieldCount(); ++i)
                    corrected.append(m_fields[size_t(i)]->isDataField()
                                         ? m_fields[size_t(i)]->coerce(change.newValues[i])
                                         : QVariant());
                storeRow(row, corrected);
                repositionRow(row);
            }
            break;
        // Both actions undo the row's change locally and drop its log entry.
        case ReconcileAction::Cancel:
        case ReconcileAction::Refresh:
            revertRow(row, true);
            emitCurrent();
            break;
        }
        // A negative maxErrors means no limit. With 0, the first error stops the loop.
        if (stop || (maxErrors >= 0 && errors > maxErrors))
            break;
    }
    invalidateCalc();
    return errors;
}

void DataSet::mergeChangeLog()
{
    // Forgets all logged changes and keeps the stored values as they are.
    m_log.clear();
}

void DataSet::cancelUpdates()
{
    checkActive();
    if (isEditing())
        cancel();
    if (m_log.empty())
        return;
    const int keep = currentRow();
    notify([&] { emit aboutToReset(); });
    // Rows are reverted without per-row view signals, then the view is rebuilt once inside a
    // single reset.
    for (const Change& c : changes())
        revertRow(c.bookmark.row, false);
    buildView(keep);
    if (!m_view.empty())
        m_bof = m_eof = false;
    notify([&] { emit resetDone(); });
    emitCurrent();
}

void DataSet::revertRecord()
{
    checkActive();
    if (isEditing())
        cancel();
    const int row = currentRow();
    if (row >= 0 && m_log.count(row)) {
        revertRow(row, true);
        emitCurrent();
    }
}

bool DataSet::hasUnpostedChanges() const
{
    // A new row counts once any field was written. An edited row counts only if some data field
    // differs from its stored value, so writing back the same values counts as none.
    if (m_state == DataSetState::Insert)
        return m_modified;
    if (m_state != DataSetState::Edit || !m_modified || m_editRow < 0)
        return false;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_fields[size_t(i)]->isDataField())
            continue;
        if (!sameValue(storedValue(m_editRow, i), m_buffer[i]))
            return true;
    }
    return false;
}

bool DataSet::revertChange(const Bookmark& b)
{
    checkActive();
    if (b.generation != m_generation || !m_log.count(b.row))
        return false;
    if (isEditing())
        cancel();
    revertRow(b.row, true);
    if (!m_view.empty() && m_cursor < 0)
        m_cursor = 0;
    if (m_cursor >= int(m_view.size()))
        m_cursor = int(m_view.size()) - 1;
    m_bof = m_eof = m_view.empty();
    emitCurrent();
    return true;
}

// Takes a logged change back into the edit buffer. The row's stored values are read, with
// calculated fields cleared, the change is reverted, and the dataset enters Edit on the row, or
// Insert for an inserted row. m_modified is set so that post or checkBrowseMode writes the change
// again.
bool DataSet::resumeEdit(const Bookmark& b)
{
    checkActive();
    if (isEditing() || b.generation != m_generation)
        return false;
    const auto it = m_log.find(b.row);
    if (it == m_log.end() || it->second.kind == Change::Delete)
        return false;
    const Change::Kind kind = it->second.kind;
    QVariantList values = rowValues(b.row);
    for (int i = 0; i < fieldCount(); ++i)
        if (!m_fields[size_t(i)]->isDataField())
            values[i] = QVariant();
    revertRow(b.row, true);
    if (kind == Change::Modify) {
        const int pos = viewIndexOf(b.row);
        if (pos >= 0)
            m_cursor = pos;
        m_editRow = b.row;
        m_state = DataSetState::Edit;
    } else {
        m_insertAppend = true;
        m_insertAnchor = -1;
        m_editRow = kInsertRow;
        m_state = DataSetState::Insert;
        if (m_cursor >= int(m_view.size()))
            m_cursor = int(m_view.size()) - 1;
    }
    m_bof = m_eof = m_view.empty();
    m_buffer = std::move(values);
    m_modified = true;
    invalidateCalc();
    notify([&] { emit stateChanged(); });
    emitCurrent();
    return true;
}

// ---------------------------------------------------------------- controls

void DataSet::disableControls()
{
    // Calls nest, and controls stay disabled until every disable has been matched by an enable.
    ++m_disableCount;
}

void DataSet::enableControls()
{
    // An enable without a matching disable is ignored.
    if (m_disableCount == 0)
        return;
    // Only the last enable does anything, and only when a reset is pending. It then emits one full
    // set of reset, state and current-row signals directly.
    if (--m_disableCount > 0 || !m_pendingReset)
        return;
    m_pendingReset = false;
    emit aboutToReset();
    emit resetDone();
    emit stateChanged();
    emit currentChanged(m_cursor);
}

} // namespace valdrin::data
