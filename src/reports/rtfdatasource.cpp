/*
 * Gives the abstract source a case-insensitive field test built on fieldNames and implements the
 * in-memory source. setFields resets the columns, the name index and the rows together. appendRow
 * makes each row exactly as wide as the columns, and fieldText reads the current row.
 */
#include "reports/rtfdatasource.h"

namespace valdrin::reports {

RtfDataSource::~RtfDataSource() = default;

bool RtfDataSource::hasField(const QString& field) const
{
    return fieldNames().contains(field, Qt::CaseInsensitive);
}

RtfMemoryDataSet::RtfMemoryDataSet(const QStringList& fields, QObject* parent)
    : QObject(parent)
{
    setFields(fields);
}

void RtfMemoryDataSet::setFields(const QStringList& fields)
{
    m_fields = fields;
    m_index.clear();
    // Walking backwards means that when two names are spelled exactly alike, the earlier column is
    // inserted last, so the first one wins.
    for (int i = int(fields.size()) - 1; i >= 0; --i)
        m_index.insert(fields.at(i), i);
    m_rows.clear();
    m_row = 0;
}

void RtfMemoryDataSet::appendRow(const QStringList& values)
{
    QStringList row = values.mid(0, m_fields.size());
    while (row.size() < m_fields.size())
        row.append(QString());
    m_rows.append(row);
}

void RtfMemoryDataSet::clearRows()
{
    m_rows.clear();
    m_row = 0;
}

// An exact spelling is a hash hit; any other casing falls back to a scan that ignores case, so
// "NAZWA" finds "Nazwa" at its first match.
int RtfMemoryDataSet::indexOf(const QString& field) const
{
    if (const auto it = m_index.constFind(field); it != m_index.constEnd())
        return *it;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString RtfMemoryDataSet::fieldText(const QString& field) const
{
    const int column = indexOf(field);
    // eof also covers an empty set: with no rows, m_row 0 is already at the end.
    if (column < 0 || eof())
        return QString();
    return m_rows.at(m_row).at(column);
}

} // namespace valdrin::reports
