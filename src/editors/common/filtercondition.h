#pragma once
#include "register/sqlcondition.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace valdrin::data {
class DataSet;
class Field;
} // namespace valdrin::data

namespace valdrin::editors {

// The audit bounds of the filter mode ("Data utworzenia..."): dates unset when null, users -1.
struct TimePeriodFilter {
    QDate createdAfter, createdBefore, modifiedAfter, modifiedBefore;
    qint64 creator = -1;
    qint64 modifier = -1;
    bool isEmpty() const
    {
        return createdAfter.isNull() && createdBefore.isNull() && modifiedAfter.isNull() && modifiedBefore.isNull() &&
               creator < 0 && modifier < 0;
    }
};

// Condition of one field of the filter record ("T.Nazwisko = ?", "(T.Nazwisko LIKE ? ESCAPE '^')")
// with the typed value bound; empty when the field gives none. A memo with text adds its text to
// `skippedMemos` and gives no condition.
data::SqlCondition fieldCondition(const data::Field& field, QStringList* skippedMemos = nullptr);
// The conditions of the fields from the second on joined with " and ".
data::SqlCondition recordCondition(const data::DataSet& record, QStringList* skippedMemos = nullptr);
// The audit-bound conditions joined with " and ".
data::SqlCondition timePeriodCondition(const TimePeriodFilter& filter);
// A typed text as a LIKE pattern ("*" any run, "?" one character) or an equality on `column`.
data::SqlCondition textCondition(const QString& column, const QString& typed);
// Removes a leading " and ".
QString stripLeadingAnd(const QString& condition);

} // namespace valdrin::editors
