#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

namespace valdrin::data {
class DataSet;
class Field;
}

namespace valdrin::editors {

// The audit bounds of the filter mode ("Data utworzenia..."): dates unset when null, users -1.
struct TimePeriodFilter {
    QDate createdAfter, createdBefore, modifiedAfter, modifiedBefore;
    qint64 creator = -1;
    qint64 modifier = -1;
    bool isEmpty() const
    {
        return createdAfter.isNull() && createdBefore.isNull() && modifiedAfter.isNull() && modifiedBefore.isNull()
            && creator < 0 && modifier < 0;
    }
};

// Condition of one field of the filter record ("T.Nazwisko='Kowalski'", "(T.Nazwisko LIKE 'Kow%'
// ESCAPE '^')"); empty when the field gives none. Every value becomes a literal that cannot change
// the statement: texts lose their quotes (they match any character instead), numbers are written
// in the C locale from the value, dates from the date. A memo with text adds its text to
// `skippedMemos` and gives no condition.
QString fieldCondition(const data::Field& field, QStringList* skippedMemos = nullptr);
// The conditions of the fields from the second on joined with " and ".
QString recordCondition(const data::DataSet& record, QStringList* skippedMemos = nullptr);
// The audit-bound conditions, each starting with " and ".
QString timePeriodCondition(const TimePeriodFilter& filter);
// A text as a LIKE pattern or an equality on column `column`.
QString textCondition(const QString& column, const QString& typed);
// Removes a leading " and ".
QString stripLeadingAnd(const QString& condition);

} // namespace valdrin::editors
