/*
 * Presents a DataSet as a flat Qt table model. Its columns are the dataset's visible fields in
 * field order, and its row count is cached in m_rows. setDataSet connects the dataset's signals to
 * the model: insert and remove pairs become begin/end calls that adjust m_rows by hand, reorder
 * pairs remap the persistent indexes captured before the move, and reset or field changes rebuild
 * the column map. Reads and edits go back to the dataset by row and field index, and a model row
 * is the dataset record number minus one.
 */
#include "dataset/datasetmodel.h"

namespace valdrin::data {

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent)
{
    // A null dataset still goes through setDataSet, so the model starts with zero rows and zero
    // columns.
    setDataSet(dataSet);
}

void DataSetModel::setDataSet(DataSet* ds)
{
    // The whole switch happens inside one reset, so views drop every old index before the column
    // map and row count are replaced.
    beginResetModel();
    // Old connections are cut first, so signals from a previous dataset cannot change this model's
    // cached state.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_ds = ds;
    rebuildColumns();
    m_rows = ds ? ds->recordCount() : 0;
    if (ds) {
        m_connections << connect(ds, &DataSet::aboutToReset, this, &DataSetModel::beginReset)
                      << connect(ds, &DataSet::resetDone, this, &DataSetModel::endReset)
                      << connect(ds, &DataSet::rowsAboutToBeInserted, this,
                                 [this](int first, int last) { beginInsertRows({}, first, last); })
                      << connect(ds, &DataSet::rowsInserted, this,
                                 [this](int first, int last) {
                                     // m_rows is adjusted here rather than read from the dataset,
                                     // so rowCount matches what views were told; inserting rows
                                     // 3..5 adds 3.
                                     m_rows += last - first + 1;
                                     endInsertRows();
                                 })
                      << connect(ds, &DataSet::rowsAboutToBeRemoved, this,
                                 [this](int first, int last) { beginRemoveRows({}, first, last); })
                      << connect(ds, &DataSet::rowsRemoved, this,
                                 [this](int first, int last) {
                                     m_rows -= last - first + 1;
                                     endRemoveRows();
                                 })
                      << connect(ds, &DataSet::rowsAboutToBeReordered, this,
                                 [this] {
                                     emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
                                     // Captures every persistent index before the dataset moves
                                     // its rows, so the rowsReordered handler can remap them.
                                     m_moving = persistentIndexList();
                                 })
                      << connect(ds, &DataSet::rowsReordered, this,
                                 [this](const QList<int>& newPositions) {
                                     QModelIndexList to;
                                     to.reserve(m_moving.size());
                                     for (const QModelIndex& i : std::as_const(m_moving))
                                         to.append(index(newPositions.value(i.row(), i.row()), i.column()));
                                     changePersistentIndexList(m_moving, to);
                                     m_moving.clear();
                                     emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
                                 })
                      << connect(ds, &DataSet::rowChanged, this,
                                 [this](int row) {
                                     // Skips rows outside the cached count, and also the case with
                                     // no visible columns, where the last column would be -1.
                                     if (row >= 0 && row < m_rows && !m_columns.empty())
                                         emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
                                 })
                      << connect(ds, &DataSet::fieldsChanged, this, &DataSetModel::onFieldsChanged)
                      << connect(ds, &DataSet::currentChanged, this, &DataSetModel::currentRowChanged)
                      << connect(ds, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    endResetModel();
}

void DataSetModel::beginReset()
{
    // The flag stops a second aboutToReset from nesting another beginResetModel before endReset
    // runs.
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void DataSetModel::endReset()
{
    // A resetDone without a matching aboutToReset opens a reset here, so endResetModel always has
    // a begin to close.
    if (!m_resetting)
        beginResetModel();
    rebuildColumns();
    m_rows = m_ds ? m_ds->recordCount() : 0;
    m_resetting = false;
    endResetModel();
}

void DataSetModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_ds)
        return;
    for (int i = 0; i < m_ds->fieldCount(); ++i)
        if (m_ds->field(i)->isVisible())
            m_columns.push_back(i);
}

void DataSetModel::onFieldsChanged()
{
    // Rebuilds into m_columns only to compare. Hiding field 2 of [0,1,2] gives [0,1] and a full
    // reset, while a label change keeps [0,1,2] and only signals header and cell changes.
    std::vector<int> before = m_columns;
    rebuildColumns();
    if (before != m_columns) {
        // Puts the old list back so the model still reports its old shape while beginResetModel
        // runs, then rebuilds inside the reset.
        std::swap(before, m_columns);
        beginResetModel();
        rebuildColumns();
        m_rows = m_ds ? m_ds->recordCount() : 0;
        endResetModel();
        return;
    }
    // With the same columns, labels, formats or alignment may have changed, so every header and
    // every cell is announced.
    if (!m_columns.empty()) {
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
        if (m_rows > 0)
            emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
    }
}

Field* DataSetModel::fieldAt(int column) const
{
    // Columns are positions in m_columns, not field indexes; with fields 0 and 2 visible, column 1
    // maps to field 2.
    if (!m_ds || column < 0 || size_t(column) >= m_columns.size())
        return nullptr;
    return m_ds->field(m_columns[size_t(column)]);
}

int DataSetModel::columnOf(const QString& fieldName) const
{
    // The name match ignores case, and hidden fields return -1.
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_ds->field(m_columns[c])->name().compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

int DataSetModel::currentRow() const
{
    // A record being inserted has no model row, so the cursor reports none.
    if (!m_ds || !m_ds->isActive() || m_ds->isEmpty() || m_ds->state() == DataSetState::Insert)
        return -1;
    // recNo is one-based, so record 1 is model row 0.
    return m_ds->recNo() - 1;
}

void DataSetModel::setCurrentRow(int row)
{
    // Repositions the dataset only when the row is valid and differs from the current one.
    if (m_ds && m_ds->isActive() && row >= 0 && row < m_ds->recordCount() && row != currentRow())
        m_ds->setRecNo(row + 1);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // Checks both the cached count and the dataset's live count, so a row the view still shows but
    // the dataset lacks yields an empty value.
    if (!m_ds || !index.isValid() || index.row() >= m_rows || index.row() >= m_ds->recordCount())
        return {};
    const Field* f = fieldAt(index.column());
    if (!f)
        return {};
    switch (role) {
    case Qt::DisplayRole: return m_ds->displayTextAt(index.row(), f->index());
    case Qt::EditRole: return m_ds->valueAt(index.row(), f->index());
    case Qt::TextAlignmentRole: return QVariant::fromValue(f->alignment());
    case BookmarkRole: return QVariant::fromValue(m_ds->bookmarkAt(index.row()));
    case RecordIdRole: {
        // Looks up the "Id" field by name on each call, whether or not it is a visible column.
        const int id = m_ds->fieldIndex(QStringLiteral("Id"));
        return id < 0 ? QVariant() : m_ds->valueAt(index.row(), id);
    }
    case FieldNameRole: return f->name();
    default: return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers come from fields; row headers use the base class.
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const Field* f = fieldAt(section);
    if (!f)
        return {};
    switch (role) {
    case Qt::DisplayRole: return f->displayLabel();
    case Qt::TextAlignmentRole: return QVariant::fromValue(f->alignment());
    case FieldNameRole: return f->name();
    default: return {};
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const Field* f = fieldAt(index.column());
    // A cell is editable only when the dataset allows changes and the field is a writable data
    // field.
    if (f && m_ds->canModify() && f->isDataField() && !f->isReadOnly())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Checking flags first means a refused edit returns false before the dataset is touched.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Field* f = fieldAt(index.column());
    try {
        // The order is position, edit, assign, post. String values go through setText, so the
        // field's text handler and parsing apply; other values go through setValue.
        m_ds->setRecNo(index.row() + 1);
        m_ds->edit();
        if (value.metaType().id() == QMetaType::QString)
            f->setText(value.toString());
        else
            f->setValue(value);
        m_ds->post();
        return true;
    } catch (const std::exception&) {
        if (m_ds->isEditing())
            m_ds->cancel();
        return false;
    }
}

void DataSetModel::sort(int column, Qt::SortOrder order)
{
    const Field* f = fieldAt(column);
    if (!f || !f->isDataField())
        return;
    // Builds a single sort key on the field's dataset index, with Qt's descending order turned
    // into the key's flag; columns of non-data fields are not sorted.
    m_ds->setSort({SortKey{f->index(), order == Qt::DescendingOrder, false}});
}

QHash<int, QByteArray> DataSetModel::roleNames() const
{
    // Adds the custom roles to the base role names so QML delegates can use them by name.
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names[BookmarkRole] = "bookmark";
    names[RecordIdRole] = "recordId";
    names[FieldNameRole] = "fieldName";
    return names;
}

} // namespace valdrin::data
