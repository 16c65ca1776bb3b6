/*
 * Converts between one dataset field's stored value and the typed values and text that callers
 * read and write. Each Field keeps its definition and index and reads or writes its value through
 * the owning DataSet, and its display-property setters call notifyFieldsChanged so a model can
 * refresh. Every write passes through coerce, which turns a QVariant into the field's storage type
 * or throws DataSetError. Text uses fixed day.month.year and 24-hour patterns and a Polish locale
 * for numbers, and optional getText/setText handlers replace the default conversions.
 */
#include "dataset/field.h"

#include "dataset/dataset.h"

#include <QLocale>
#include <cmath>

namespace valdrin::data {

// Covers integer and floating types; alignment uses this test to right-align numbers.
bool isNumericType(FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Float:
    case FieldType::Bcd: return true;
    default: return false;
    }
}

// These types store their value as a string; Boolean is included because coerce stores it as "T"
// or "F".
bool isTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::Memo || t == FieldType::Boolean;
}

QString fieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::FixedChar: return QStringLiteral("FixedChar");
    case FieldType::SmallInt: return QStringLiteral("SmallInt");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::BigInt: return QStringLiteral("BigInt");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Bcd: return QStringLiteral("Bcd");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Time: return QStringLiteral("Time");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

namespace {

const QLocale& polish()
{
    // The locale is built once, on first use.
    static const QLocale l(QLocale::Polish, QLocale::Poland);
    return l;
}

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// Removes spaces, no-break spaces and narrow no-break spaces, and reads a comma as the decimal
// point, so "1 234,5" becomes 1234.5. Infinite or NaN results count as failure.
bool parseNumber(QString s, double* out)
{
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x00A0));
    s.remove(QChar(0x202F));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *out = s.toDouble(&ok);
    return ok && std::isfinite(*out);
}

QDate parseDate(const QString& s)
{
    const QString t = s.trimmed();
    // Tries the patterns in order and takes the first valid parse: day-first with dots, then
    // year-month-day with dashes, then day-first with dashes or slashes. Returns an invalid QDate
    // when none match.
    for (const char* f : {"d.M.yyyy", "yyyy-M-d", "d-M-yyyy", "d/M/yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

QTime parseTime(const QString& s)
{
    const QString t = s.trimmed();
    // The millisecond pattern is tried last, so "8:05:30.250" is read only after both shorter
    // patterns fail.
    for (const char* f : {"H:mm:ss", "H:mm", "H:mm:ss.zzz"}) {
        const QTime v = QTime::fromString(t, QLatin1String(f));
        if (v.isValid())
            return v;
    }
    return {};
}

// "#,##0.00" → 2 decimals with grouping; "0.###" → up to 3 decimals.
QString formatNumber(double v, const QString& format, bool group)
{
    QLocale l = polish();
    // An empty format prints the shortest exact digits, without grouping.
    if (format.isEmpty()) {
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(v, 'f', QLocale::FloatingPointShortest);
    }
    // Grouping needs both the caller's flag and a comma in the format.
    const bool grouping = group && format.contains(QLatin1Char(','));
    if (!grouping)
        l.setNumberOptions(QLocale::OmitGroupSeparator);
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    // Counts '0' (always shown) and '#' (optional) digits after the first dot, stopping at any
    // other character.
    int fixed = 0, optional = 0;
    if (dot >= 0)
        for (qsizetype i = dot + 1; i < format.size(); ++i) {
            if (format[i] == QLatin1Char('0'))
                ++fixed;
            else if (format[i] == QLatin1Char('#'))
                ++optional;
            else
                break;
        }
    // Formats with the largest digit count, then trims trailing zeros only up to the optional
    // count. With "0.0##", 1.5 becomes "1,500" and then "1,5"; with "0.###", 2 becomes "2,000",
    // then "2,", then "2".
    QString s = l.toString(v, 'f', fixed + optional);
    if (optional > 0) {
        const QChar sep = l.decimalPoint().at(0);
        int drop = 0;
        while (drop < optional && s.endsWith(QLatin1Char('0'))) {
            s.chop(1);
            ++drop;
        }
        if (fixed == 0 && s.endsWith(sep))
            s.chop(1);
    }
    return s;
}

// Throws DataSetError naming the rejected text and the field's display label.
[[noreturn]] void badValue(const Field& f, const QString& shown)
{
    throw DataSetError(
        QStringLiteral("Wartość \"%1\" nie jest poprawna dla pola \"%2\".").arg(shown, f.displayLabel()));
}

} // namespace

Field::Field(DataSet* dataSet, int index, const FieldDef& def)
    : m_dataSet(dataSet)
    , m_index(index)
    , m_def(def)
{
}

void Field::setDisplayLabel(const QString& label)
{
    m_def.displayLabel = label;
    // Each display-property setter notifies the dataset, so attached models can refresh headers
    // and cells.
    m_dataSet->notifyFieldsChanged();
}

void Field::setDisplayFormat(const QString& format)
{
    m_def.displayFormat = format;
    m_dataSet->notifyFieldsChanged();
}

void Field::setReadOnly(bool on)
{
    m_def.readOnly = on;
    m_dataSet->notifyFieldsChanged();
}

void Field::setVisible(bool on)
{
    // An unchanged value sends no notification, because a visibility change can reset a model.
    if (m_def.visible == on)
        return;
    m_def.visible = on;
    m_dataSet->notifyFieldsChanged();
}

int Field::displayWidth() const
{
    // An explicit width wins; otherwise a per-type default in characters is used, and strings use
    // their declared size.
    if (m_def.displayWidth > 0)
        return m_def.displayWidth;
    switch (m_def.type) {
    case FieldType::String:
    case FieldType::FixedChar: return m_def.size > 0 ? m_def.size : 20;
    case FieldType::Boolean: return 3;
    case FieldType::SmallInt: return 6;
    case FieldType::Integer: return 10;
    case FieldType::BigInt: return 15;
    case FieldType::Float:
    case FieldType::Bcd: return 12;
    case FieldType::Date: return 10;
    case FieldType::Time: return 8;
    case FieldType::DateTime: return 19;
    case FieldType::Memo:
    case FieldType::Blob: return 10;
    }
    return 10;
}

void Field::setDisplayWidth(int chars)
{
    m_def.displayWidth = chars;
    m_dataSet->notifyFieldsChanged();
}

Qt::Alignment Field::alignment() const
{
    // An explicit alignment wins. Otherwise numeric non-lookup fields are right-aligned, so an
    // Integer data field gets AlignRight|AlignVCenter.
    if (m_def.alignment)
        return m_def.alignment;
    const bool right = isNumericType(m_def.type) && m_def.kind != FieldKind::Lookup;
    return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

void Field::setAlignment(Qt::Alignment a)
{
    m_def.alignment = a;
    m_dataSet->notifyFieldsChanged();
}

QVariant Field::value() const
{
    return m_dataSet->readField(m_index);
}

QVariant Field::oldValue() const
{
    return m_dataSet->readOldField(m_index);
}

QString Field::asString() const
{
    // An invalid value gives empty text; text types return the stored string, and other types
    // return edit text with the display format ignored.
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (isTextType(m_def.type))
        return v.toString();
    return defaultText(v, false);
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    // Floating values are rounded with halves going away from zero (2.5 gives 3). Text must parse
    // as a whole integer after trimming, or the call throws.
    if (m_def.type == FieldType::Float || m_def.type == FieldType::Bcd)
        return qint64(std::llround(v.toDouble()));
    if (isTextType(m_def.type)) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            badValue(*this, v.toString());
        return n;
    }
    return v.toLongLong();
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    if (isTextType(m_def.type)) {
        double d = 0;
        if (!parseNumber(v.toString(), &d))
            badValue(*this, v.toString());
        return d;
    }
    return v.toDouble();
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid())
        return false;
    // After trimming, T, 1, Y, TAK and TRUE count as true in any case, and any other text is
    // false; non-text values are true when nonzero.
    if (isTextType(m_def.type)) {
        const QString s = v.toString().trimmed().toUpper();
        return s == QLatin1String("T") || s == QLatin1String("1") || s == QLatin1String("Y") ||
               s == QLatin1String("TAK") || s == QLatin1String("TRUE");
    }
    return v.toDouble() != 0;
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    // A DateTime gives its date part. Text that fails parseDate returns an invalid date instead of
    // throwing.
    if (m_def.type == FieldType::DateTime)
        return v.toDateTime().date();
    if (isTextType(m_def.type))
        return parseDate(v.toString());
    return v.toDate();
}

QTime Field::asTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (m_def.type == FieldType::DateTime)
        return v.toDateTime().time();
    if (isTextType(m_def.type))
        return parseTime(v.toString());
    return v.toTime();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    if (m_def.type == FieldType::Date)
        return QDateTime(v.toDate(), QTime(0, 0));
    // A Date becomes midnight of that day, and a Time is placed on a fixed base date.
    if (m_def.type == FieldType::Time)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    return v.toDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (!v.isValid())
        return {};
    // A Blob returns its raw bytes; other types return the UTF-8 of asString.
    if (m_def.type == FieldType::Blob)
        return v.toByteArray();
    return asString().toUtf8();
}

void Field::setAsBoolean(bool v)
{
    // Text-stored fields get "T" or "F" and others get 1 or 0; both go through setValue and
    // coerce.
    if (isTextType(m_def.type))
        setValue(v ? QStringLiteral("T") : QStringLiteral("F"));
    else
        setValue(v ? 1 : 0);
}

QVariant Field::coerce(const QVariant& v) const
{
    // Null or invalid input stores a null value for every field type.
    if (!v.isValid() || v.isNull())
        return {};
    const int id = v.metaType().id();
    const bool isString = id == QMetaType::QString;
    switch (m_def.type) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:
    case FieldType::Boolean: {
        QString s;
        if (id == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
        else if (id == QMetaType::QDate)
            s = v.toDate().toString(kDateFormat);
        else if (id == QMetaType::QByteArray)
            s = QString::fromUtf8(v.toByteArray());
        else
            s = v.toString();
        // The length is counted in QChars against the declared size, and Memo is exempt; with size
        // 10, an 11-character string throws.
        if (m_def.size > 0 && s.size() > m_def.size && m_def.type != FieldType::Memo)
            throw DataSetError(QStringLiteral("Tekst w polu \"%1\" jest za długi (najwyżej %2 znaków).")
                                   .arg(displayLabel())
                                   .arg(m_def.size));
        return s;
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: {
        qint64 n = 0;
        bool ok = false;
        if (isString) {
            double d = 0;
            // Strings must parse to a whole number, so "12,0" gives 12 and "12,5" is rejected. The
            // 9.2e18 bound keeps the cast inside the qint64 range.
            ok = parseNumber(v.toString(), &d) && d == std::floor(d) && std::fabs(d) < 9.2e18;
            n = ok ? qint64(d) : 0;
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = v.toDouble();
            ok = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18;
            n = ok ? qint64(d) : 0;
        } else if (id == QMetaType::Bool) {
            n = v.toBool() ? 1 : 0;
            ok = true;
        } else {
            n = v.toLongLong(&ok);
        }
        if (!ok)
            badValue(*this, v.toString());
        // Checks each type's range, so 40000 is rejected for SmallInt. BigInt is stored as
        // qlonglong and the other two as int.
        if (m_def.type == FieldType::SmallInt && (n < -32768 || n > 32767))
            badValue(*this, v.toString());
        if (m_def.type == FieldType::Integer && (n < INT_MIN || n > INT_MAX))
            badValue(*this, v.toString());
        if (m_def.type == FieldType::BigInt)
            return qlonglong(n);
        return int(n);
    }
    case FieldType::Float:
    case FieldType::Bcd: {
        double d = 0;
        bool ok = false;
        // Float and Bcd are both stored as a double; strings use the same separator rules as
        // parseNumber.
        if (isString)
            ok = parseNumber(v.toString(), &d);
        else {
            d = v.toDouble(&ok);
            ok = ok && std::isfinite(d);
        }
        if (!ok)
            badValue(*this, v.toString());
        return d;
    }
    case FieldType::Date: {
        QDate d;
        if (id == QMetaType::QDateTime)
            d = v.toDateTime().date();
        else if (isString)
            d = parseDate(v.toString());
        else
            d = v.toDate();
        if (!d.isValid())
            badValue(*this, v.toString());
        return d;
    }
    case FieldType::Time: {
        QTime t;
        if (id == QMetaType::QDateTime)
            t = v.toDateTime().time();
        else if (isString)
            t = parseTime(v.toString());
        else
            t = v.toTime();
        if (!t.isValid())
            badValue(*this, v.toString());
        return t;
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (id == QMetaType::QDate)
            dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (isString) {
            const QString s = v.toString().trimmed();
            // Splits the text at the first space into date and time, with midnight when there is
            // no space. If either part fails, the whole string is tried as an ISO date-time.
            const qsizetype sp = s.indexOf(QLatin1Char(' '));
            const QDate d = parseDate(sp < 0 ? s : s.left(sp));
            const QTime t = sp < 0 ? QTime(0, 0) : parseTime(s.mid(sp + 1));
            if (d.isValid() && t.isValid())
                dt = QDateTime(d, t);
            else
                dt = QDateTime::fromString(s, Qt::ISODate);
        } else
            dt = v.toDateTime();
        if (!dt.isValid())
            badValue(*this, v.toString());
        return dt;
    }
    case FieldType::Blob:
        // A string written to a Blob is stored as its UTF-8 bytes.
        if (isString)
            return v.toString().toUtf8();
        return v.toByteArray();
    }
    // Reached only for a type outside the listed enumerators, which keeps the value unchanged.
    return v;
}

void Field::setValue(const QVariant& v)
{
    // Coercion runs before the dataset sees the value, so a throwing coerce leaves the stored
    // value unchanged.
    m_dataSet->writeField(m_index, coerce(v));
}

// display selects the user format. Integers ignore the format in edit text, floats apply it in
// both modes but group only for display, and a DateTime at midnight prints as a date only.
QString Field::defaultText(const QVariant& v, bool display) const
{
    if (!v.isValid())
        return {};
    const QString& fmt = m_def.displayFormat;
    switch (m_def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        if (display && !fmt.isEmpty())
            return formatNumber(double(v.toLongLong()), fmt, true);
        return QString::number(v.toLongLong());
    case FieldType::Float:
    case FieldType::Bcd: return formatNumber(v.toDouble(), fmt, display);
    case FieldType::Date: return v.toDate().toString(display && !fmt.isEmpty() ? fmt : kDateFormat);
    case FieldType::Time: return v.toTime().toString(display && !fmt.isEmpty() ? fmt : kTimeFormat);
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (display && !fmt.isEmpty())
            return dt.toString(fmt);
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(kDateFormat);
        return dt.toString(kDateFormat + QLatin1Char(' ') + kTimeFormat);
    }
    case FieldType::Blob: return display ? QStringLiteral("(BLOB)") : QString();
    case FieldType::Memo: return v.toString();
    default: return v.toString();
    }
}

QVariant Field::parseText(const QString& text) const
{
    // Text types keep the raw text, even when empty; for other types, blank input becomes null
    // instead of a parse error.
    if (isTextType(m_def.type))
        return text;
    if (text.trimmed().isEmpty())
        return {};
    return coerce(text);
}

QString Field::displayText() const
{
    // A getText handler replaces the default formatting and receives true here for display text.
    if (m_getText)
        return m_getText(*this, true);
    return defaultText(value(), true);
}

QString Field::text() const
{
    if (m_getText)
        return m_getText(*this, false);
    return defaultText(value(), false);
}

void Field::setText(const QString& text)
{
    // A setText handler takes over the whole write, so neither parsing nor coercion runs.
    if (m_setText) {
        m_setText(*this, text);
        return;
    }
    setValue(parseText(text));
}

} // namespace valdrin::data
