#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace valdrin::reports {

// What the template engine needs of a dataset: a forward cursor and field values as text.
// Field names are matched ignoring case, as the data module does.
class RtfDataSource {
public:
    virtual ~RtfDataSource();

    // The name the engine registers the dataset under when it takes an owner's datasets.
    virtual QString dataSourceName() const = 0;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual int recordCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual bool hasField(const QString& field) const;
    // The current record's value as the user edits it; empty past the end.
    virtual QString fieldText(const QString& field) const = 0;
};

// Rows kept in memory: fixtures, lists built by the program, benchmarks.
class RtfMemoryDataSet : public QObject, public RtfDataSource {
    Q_OBJECT
public:
    explicit RtfMemoryDataSet(const QStringList& fields = {}, QObject* parent = nullptr);

    void setFields(const QStringList& fields);
    void appendRow(const QStringList& values); // missing values are empty, extra ones ignored
    void clearRows();

    QString dataSourceName() const override { return objectName(); }
    void first() override { m_row = 0; }
    void next() override
    {
        if (m_row < m_rows.size())
            ++m_row;
    }
    bool eof() const override { return m_row >= m_rows.size(); }
    int recordCount() const override { return int(m_rows.size()); }
    QStringList fieldNames() const override { return m_fields; }
    bool hasField(const QString& field) const override { return indexOf(field) >= 0; }
    QString fieldText(const QString& field) const override;

    int currentRow() const { return m_row; }

private:
    int indexOf(const QString& field) const;

    QStringList m_fields;
    QHash<QString, int> m_index; // exact names; other spellings fall back to a scan
    QList<QStringList> m_rows;
    int m_row = 0;
};

} // namespace valdrin::reports
