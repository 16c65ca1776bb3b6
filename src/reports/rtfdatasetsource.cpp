/*
 * Forwards each call of the template engine's cursor and field interface to the wrapped
 * data-module dataset, so a print walks it with first, next and eof and reads each value as the
 * field's text.
 */
#include "reports/rtfdatasetsource.h"

#include "dataset/dataset.h"
#include "dataset/field.h"

namespace valdrin::reports {

QString RtfDataSetSource::dataSourceName() const
{
    return m_dataSet->name();
}
void RtfDataSetSource::first()
{
    m_dataSet->first();
}
void RtfDataSetSource::next()
{
    m_dataSet->next();
}
bool RtfDataSetSource::eof() const
{
    return m_dataSet->eof();
}
int RtfDataSetSource::recordCount() const
{
    return m_dataSet->recordCount();
}

QStringList RtfDataSetSource::fieldNames() const
{
    QStringList names;
    for (int i = 0; i < m_dataSet->fieldCount(); ++i)
        names.append(m_dataSet->field(i)->name());
    return names;
}

bool RtfDataSetSource::hasField(const QString& field) const
{
    return m_dataSet->findField(field) != nullptr;
}

QString RtfDataSetSource::fieldText(const QString& field) const
{
    const data::Field* f = m_dataSet->findField(field);
    // Past the end there is no current record, so even an existing field gives an empty text.
    return f && !m_dataSet->eof() ? f->text() : QString();
}

} // namespace valdrin::reports
