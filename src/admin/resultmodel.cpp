/*
 * Keeps every row of a statement in memory but exposes them to views in steps. load reads the
 * cursor to its end and shows the first Packet rows, and canFetchMore and fetchMore reveal one
 * more packet each time the view asks. load and clear both reset the model, so views drop the old
 * rows first.
 */
#include "admin/resultmodel.h"

#include "fb/statement.h"

#include <QDateTime>

namespace valdrin::admin {

ResultModel::ResultModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ResultModel::clear()
{
    beginResetModel();
    m_headers.clear();
    m_rows.clear();
    m_shown = 0;
    endResetModel();
}

qint64 ResultModel::load(fb::Statement& statement)
{
    beginResetModel();
    m_headers.clear();
    m_rows.clear();
    for (int c = 0; c < statement.columnCount(); ++c)
        m_headers << statement.column(c).alias;
    while (statement.fetch())
        m_rows << statement.values();
    // With 450 rows fetched, 200 are shown at first, then 400, then all 450 after two calls to
    // fetchMore.
    m_shown = static_cast<int>(std::min<qsizetype>(Packet, m_rows.size()));
    endResetModel();
    return m_rows.size();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    // Rows past m_shown have not been announced to the view yet, so they return nothing.
    if (!index.isValid() || index.row() >= m_shown || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // value() gives an invalid QVariant for a column missing from the row, which shows as empty
    // text.
    const QVariant& v = m_rows.at(index.row()).value(index.column());
    switch (v.typeId()) {
    case QMetaType::QByteArray: return QStringLiteral("(BLOB)");
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default: return v.toString();
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_headers.value(section);
    // Rows are numbered from 1 in the vertical header.
    return section + 1;
}

bool ResultModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_shown < m_rows.size();
}

void ResultModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int more = static_cast<int>(std::min<qsizetype>(Packet, m_rows.size() - m_shown));
    // The announced range is inclusive; with 200 shown and 450 loaded it covers rows 200 to 399.
    beginInsertRows({}, m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}

} // namespace valdrin::admin
