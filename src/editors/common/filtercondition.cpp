/*
 * Turns the values typed into a filter card into one SQL condition with bound parameters.
 * fieldCondition chooses a comparison by field type, and recordCondition and timePeriodCondition
 * join the parts with " and ". Only column names, and the "T." prefix before them, go into the SQL
 * text; every typed value travels as a bound Value.
 */
#include "editors/common/filtercondition.h"

#include "dataset/dataset.h"
#include "dataset/field.h"

#include <cmath>

namespace valdrin::editors {

namespace {

using data::SqlCondition;
using data::sql::Value;
using data::sql::ValueKind;

const QString kAnd = QStringLiteral(" and ");

// True only for a non-empty run of ASCII digits. The unicode() check rejects other Unicode digits,
// which isDigit() alone would accept.
bool allDigits(const QString& s)
{
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return !s.isEmpty();
}

// Builds "column = ?" with one bound value of the given kind.
SqlCondition equals(const QString& column, const QVariant& value, ValueKind kind)
{
    return SqlCondition(column + QStringLiteral(" = ?"), {Value{value, kind}});
}

// Appends `next` with " and " (flat, no brackets: each part is a single comparison).
void join(SqlCondition& out, const SqlCondition& next)
{
    // An empty part adds nothing, and the first non-empty part gets no leading " and ", so the
    // result never starts or ends with the joiner.
    if (next.isEmpty())
        return;
    if (!out.isEmpty())
        out.append(kAnd);
    out.append(next);
}

} // namespace

// Escapes with '^' so that a caret, underscore or percent the user typed matches literally, then
// turns the wildcards '*' and '?' into '%' and '_'. If the text is unchanged it held none of
// these, and a plain equality is used. For example, "Kow*" becomes LIKE "Kow%", and "a_b" becomes
// LIKE "a^_b", which matches only the literal text.
SqlCondition textCondition(const QString& column, const QString& typed)
{
    QString v = typed;
    // The caret must be doubled first; otherwise the carets added by the next two replacements
    // would be doubled too.
    v.replace(QLatin1Char('^'), QStringLiteral("^^"));
    v.replace(QLatin1Char('_'), QStringLiteral("^_"));
    v.replace(QLatin1Char('%'), QStringLiteral("^%"));
    v.replace(QLatin1Char('*'), QLatin1Char('%'));
    v.replace(QLatin1Char('?'), QLatin1Char('_'));
    if (v == typed)
        return equals(column, typed, ValueKind::Text);
    return SqlCondition(QStringLiteral("(%1 LIKE ? ESCAPE '^')").arg(column), {Value{v, ValueKind::Text}});
}

SqlCondition fieldCondition(const data::Field& field, QStringList* skippedMemos)
{
    using data::FieldType;
    // Fields that are not data fields, and fields left null, add no condition.
    if (!field.isDataField() || field.isNull())
        return {};
    const QString column = QStringLiteral("T.") + field.name();
    switch (field.type()) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Boolean: {
        // An eight-character fixed field whose name contains "Data" is read as a partial date. For
        // example, "1950    " trims to "1950" and becomes SUBSTRING(T.x FROM 1 FOR 4) = ?, with
        // "1950" bound, so it matches any day of that year.
        if (field.type() == FieldType::FixedChar && field.size() == 8 &&
            field.name().contains(QLatin1String("Data"), Qt::CaseInsensitive)) {
            // A partial date "yyyymmdd": the known leading part selects.
            const QString v = field.asString().trimmed();
            // Blank text, or text with any non-digit inside, gives no condition. Digit runs that
            // are not 4, 6 or 8 long also give none.
            if (!allDigits(v))
                return {};
            if (v.size() == 8)
                return equals(column, v, ValueKind::Text);
            if (v.size() == 6 || v.size() == 4)
                return SqlCondition(QStringLiteral("SUBSTRING(%1 FROM 1 FOR %2) = ?").arg(column).arg(v.size()),
                                    {Value{v, ValueKind::Text}});
            return {};
        }
        // A Boolean compares by its trimmed stored text; String and FixedChar compare by the
        // field's display text.
        const QString shown = field.type() == FieldType::Boolean ? field.asString().trimmed() : field.displayText();
        if (shown.isEmpty())
            return {};
        return textCondition(column, shown);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: return equals(column, field.asInteger(), ValueKind::Integer);
    case FieldType::Float:
    case FieldType::Bcd: {
        const double v = field.asFloat();
        // NaN or infinity gives no condition.
        if (!std::isfinite(v))
            return {};
        return equals(column, v, ValueKind::Float);
    }
    case FieldType::Date: {
        const QDate d = field.asDate();
        return d.isValid() ? equals(column, d, ValueKind::Date) : SqlCondition();
    }
    case FieldType::Time: {
        const QTime t = field.asTime();
        return t.isValid() ? equals(column, t, ValueKind::Time) : SqlCondition();
    }
    case FieldType::DateTime: {
        const QDateTime d = field.asDateTime();
        return d.isValid() ? equals(column, d, ValueKind::Timestamp) : SqlCondition();
    }
    // A memo never becomes a condition. Non-blank memo text is handed back through skippedMemos so
    // that the caller can warn about it.
    case FieldType::Memo: {
        const QString text = field.asString();
        if (!text.trimmed().isEmpty() && skippedMemos)
            *skippedMemos << text;
        return {};
    }
    case FieldType::Blob: return {};
    }
    return {};
}

SqlCondition recordCondition(const data::DataSet& record, QStringList* skippedMemos)
{
    SqlCondition out;
    // Starts at field 1: field 0, which the cards read as the record id, is never a criterion.
    for (int i = 1; i < record.fieldCount(); ++i)
        join(out, fieldCondition(*record.field(i), skippedMemos));
    return out;
}

SqlCondition timePeriodCondition(const TimePeriodFilter& f)
{
    SqlCondition out;
    // Each bound is strict, so a record created exactly on createdAfter is left out. Null
    // (invalid) dates add nothing.
    auto bound = [&](const QDate& d, const char* column, char op) {
        if (d.isValid())
            join(out, SqlCondition(QStringLiteral("T.%1%2?").arg(QLatin1String(column)).arg(QLatin1Char(op)),
                                   {Value{d, ValueKind::Date}}));
    };
    bound(f.createdAfter, "DataUtworzenia", '>');
    bound(f.createdBefore, "DataUtworzenia", '<');
    bound(f.modifiedAfter, "DataModyfikacji", '>');
    bound(f.modifiedBefore, "DataModyfikacji", '<');
    // A user id of -1 means that no user was chosen.
    if (f.creator >= 0)
        join(out, equals(QStringLiteral("T.KtoUtworzyl"), f.creator, ValueKind::Integer));
    if (f.modifier >= 0)
        join(out, equals(QStringLiteral("T.KtoZmodyfikowal"), f.modifier, ValueKind::Integer));
    return out;
}

// The match ignores case, so " AND " is removed as well; the remainder is trimmed.
QString stripLeadingAnd(const QString& condition)
{
    QString c = condition;
    if (c.startsWith(kAnd, Qt::CaseInsensitive))
        c.remove(0, kAnd.size());
    return c.trimmed();
}

} // namespace valdrin::editors
