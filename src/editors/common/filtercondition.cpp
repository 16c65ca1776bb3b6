#include "editors/common/filtercondition.h"

#include "dataset/dataset.h"
#include "dataset/field.h"

#include <QLocale>

#include <cmath>

namespace valdrin::editors {

namespace {

const QString kAnd = QStringLiteral(" and ");

bool allDigits(const QString& s)
{
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return !s.isEmpty();
}

QString dateLiteral(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString timeLiteral(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString textCondition(const QString& column, const QString& typed)
{
    QString v = typed;
    v.replace(QLatin1Char('^'), QStringLiteral("^^"));
    v.replace(QLatin1Char('_'), QStringLiteral("^_"));
    v.replace(QLatin1Char('%'), QStringLiteral("^%"));
    v.replace(QLatin1Char('*'), QLatin1Char('%'));
    v.replace(QLatin1Char('?'), QLatin1Char('_'));
    v.replace(QLatin1Char('"'), QLatin1Char('_'));
    v.replace(QLatin1Char('\''), QLatin1Char('_'));
    if (!v.contains(QLatin1Char('%')) && !v.contains(QLatin1Char('_')) && !v.contains(QLatin1Char('^')))
        return QStringLiteral("%1='%2'").arg(column, v);
    return QStringLiteral("(%1 LIKE '%2' ESCAPE '^')").arg(column, v);
}

QString fieldCondition(const data::Field& field, QStringList* skippedMemos)
{
    using data::FieldType;
    if (!field.isDataField() || field.isNull())
        return {};
    const QString column = QStringLiteral("T.") + field.name();
    switch (field.type()) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Boolean: {
        if (field.type() == FieldType::FixedChar && field.size() == 8
            && field.name().contains(QLatin1String("Data"), Qt::CaseInsensitive)) {
            const QString v = field.asString().trimmed();
            if (!allDigits(v))
                return {};
            if (v.size() == 8)
                return QStringLiteral("%1='%2'").arg(column, v);
            if (v.size() == 6 || v.size() == 4)
                return QStringLiteral("SUBSTRING(%1 FROM 1 FOR %2)='%3'").arg(column).arg(v.size()).arg(v);
            return {};
        }
        const QString shown = field.type() == FieldType::Boolean ? field.asString().trimmed() : field.displayText();
        if (shown.isEmpty())
            return {};
        return textCondition(column, shown);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        return QStringLiteral("%1=%2").arg(column).arg(field.asInteger());
    case FieldType::Float:
    case FieldType::Bcd: {
        const double v = field.asFloat();
        if (!std::isfinite(v))
            return {};
        return QStringLiteral("%1=%2").arg(column, QLocale::c().toString(v, 'g', 15));
    }
    case FieldType::Date: {
        const QDate d = field.asDate();
        return d.isValid() ? QStringLiteral("%1='%2'").arg(column, dateLiteral(d)) : QString();
    }
    case FieldType::Time: {
        const QTime t = field.asTime();
        return t.isValid() ? QStringLiteral("%1='%2'").arg(column, timeLiteral(t)) : QString();
    }
    case FieldType::DateTime: {
        const QDateTime d = field.asDateTime();
        return d.isValid() ? QStringLiteral("%1='%2 %3'").arg(column, dateLiteral(d.date()), timeLiteral(d.time()))
                           : QString();
    }
    case FieldType::Memo: {
        const QString text = field.asString();
        if (!text.trimmed().isEmpty() && skippedMemos)
            *skippedMemos << text;
        return {};
    }
    case FieldType::Blob:
        return {};
    }
    return {};
}

QString recordCondition(const data::DataSet& record, QStringList* skippedMemos)
{
    QString out;
    for (int i = 1; i < record.fieldCount(); ++i) {
        const QString c = fieldCondition(*record.field(i), skippedMemos);
        if (!c.isEmpty())
            out += kAnd + c;
    }
    return stripLeadingAnd(out);
}

QString timePeriodCondition(const TimePeriodFilter& f)
{
    QString out;
    auto bound = [&](const QDate& d, const char* column, char op) {
        if (d.isValid())
            out += kAnd + QStringLiteral("T.%1%2'%3'").arg(QLatin1String(column)).arg(QLatin1Char(op)).arg(dateLiteral(d));
    };
    bound(f.createdAfter, "DataUtworzenia", '>');
    bound(f.createdBefore, "DataUtworzenia", '<');
    bound(f.modifiedAfter, "DataModyfikacji", '>');
    bound(f.modifiedBefore, "DataModyfikacji", '<');
    if (f.creator >= 0)
        out += kAnd + QStringLiteral("T.KtoUtworzyl=%1").arg(f.creator);
    if (f.modifier >= 0)
        out += kAnd + QStringLiteral("T.KtoZmodyfikowal=%1").arg(f.modifier);
    return out;
}

QString stripLeadingAnd(const QString& condition)
{
    QString c = condition;
    if (c.startsWith(kAnd, Qt::CaseInsensitive))
        c.remove(0, kAnd.size());
    return c.trimmed();
}

} // namespace valdrin::editors
