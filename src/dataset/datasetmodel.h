#pragma once
#include "dataset/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace valdrin::data {

// Table model over a dataset: one row per visible row of the dataset (index/filter order), one
// column per visible field. Follows the dataset's row signals one row at a time (a changed row
// emits dataChanged for that row only; rows merged into the order move their persistent indexes);
// bulk changes (open, sort, filter) reset the model.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        BookmarkRole = Qt::UserRole + 1, // Bookmark of the row
        RecordIdRole,                    // value of the field "Id" (invalid when there is none)
        FieldNameRole,                   // name of the column's field (also as header data)
    };

    explicit DataSetModel(DataSet* dataSet = nullptr, QObject* parent = nullptr);

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_ds; }

    Field* fieldAt(int column) const;             // nullptr when out of range
    int columnOf(const QString& fieldName) const; // -1 when the field is not shown

    // The dataset's cursor as a model row (-1 when none); setting it scrolls the dataset.
    int currentRow() const;
    void setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edits the row through the dataset (edit, set, post); false and nothing changed when refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Sorting is the dataset's index on the column's field.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void currentRowChanged(int row);

private:
    void rebuildColumns();
    void onFieldsChanged();
    void beginReset();
    void endReset();

    QPointer<DataSet> m_ds;
    std::vector<int> m_columns; // field indexes
    int m_rows = 0;
    bool m_resetting = false;
    QModelIndexList m_moving; // persistent indexes while rows move
    QList<QMetaObject::Connection> m_connections;
};

} // namespace valdrin::data
