#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariantList>

namespace valdrin::fb {
class Statement;
}

namespace valdrin::admin {

// The rows of the console's query. All rows are read at once (the query's transaction ends
// with it), the grid gets them in packets as it scrolls, so a large result neither blocks
// the grid nor builds an item per cell.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int Packet = 200;

    explicit ResultModel(QObject* parent = nullptr);

    void clear();
    // Reads the whole cursor; returns the number of rows.
    qint64 load(fb::Statement& statement);
    qint64 loadedRows() const { return m_rows.size(); }
    const QVariantList& row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    QStringList m_headers;
    QList<QVariantList> m_rows;
    int m_shown = 0;
};

} // namespace valdrin::admin
