#pragma once
#include "reports/rtfdatasource.h"

namespace valdrin::data {
class DataSet;
}

namespace valdrin::reports {

// A client dataset of the data module as the template engine sees it: values are the fields'
// edit texts (text handlers included).
class RtfDataSetSource : public RtfDataSource {
public:
    explicit RtfDataSetSource(data::DataSet* dataSet)
        : m_dataSet(dataSet)
    {
    }
    data::DataSet* dataSet() const { return m_dataSet; }

    QString dataSourceName() const override;
    void first() override;
    void next() override;
    bool eof() const override;
    int recordCount() const override;
    QStringList fieldNames() const override;
    bool hasField(const QString& field) const override;
    QString fieldText(const QString& field) const override;

private:
    data::DataSet* m_dataSet;
};

} // namespace valdrin::reports
