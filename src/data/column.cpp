/*
 * Stores one table column in flat vectors: a null flag per row plus one payload vector chosen by
 * the field type's storage kind. Text rows share a single pool string and are addressed by an
 * offset and length span. A rewrite that fits overwrites in place, otherwise it appends, and the
 * space left behind is counted as garbage until compactPool rebuilds the pool. Every row needs a
 * slot from appendNull before set, setText or get may touch it.
 */
#include "data/column.h"

#include <QCollator>
#include <QDateTime>

namespace valdrin::data::detail {

namespace {
constexpr qint64 kMsPerDay = 86400000;

// Booleans are kept as text; integers, dates, times, date-times and any other type fall to integer
// storage.
Column::Storage storageFor(FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:
    case FieldType::Boolean:
        return Column::Storage::Text;
    case FieldType::Float:
    case FieldType::Bcd:
        return Column::Storage::Real;
    case FieldType::Blob:
        return Column::Storage::Bytes;
    default:
        return Column::Storage::Int;
    }
}
} // namespace

Column::Column(FieldType type) : m_type(type), m_storage(storageFor(type)) {}

// Capacity is released as well, so a cleared column holds no memory.
void Column::clear()
{
    m_null.clear();
    m_int.clear();
    m_real.clear();
    m_span.clear();
    m_pool.clear();
    m_garbage = 0;
    m_bytes.clear();
    m_null.shrink_to_fit();
    m_int.shrink_to_fit();
    m_real.shrink_to_fit();
    m_span.shrink_to_fit();
    m_pool.squeeze();
    m_bytes.shrink_to_fit();
}

void Column::reserve(size_t rows)
{
    m_null.reserve(rows);
    switch (m_storage) {
    case Storage::Int: m_int.reserve(rows); break;
    case Storage::Real: m_real.reserve(rows); break;
    case Storage::Text: m_span.reserve(rows); break;
    case Storage::Bytes: m_bytes.reserve(rows); break;
    }
}

// Every append pushes both a null flag and a payload slot, so row indexes line up across the
// vectors.
void Column::appendNull()
{
    m_null.push_back(true);
    switch (m_storage) {
    case Storage::Int: m_int.push_back(0); break;
    case Storage::Real: m_real.push_back(0); break;
    case Storage::Text: m_span.push_back({0, 0}); break;
    case Storage::Bytes: m_bytes.emplace_back(); break;
    }
}

qint64 Column::encodeDateTime(const QDateTime& dt)
{
    // The value is Julian day times 86,400,000 plus milliseconds into the day; Julian day
    // 2,460,000 at noon gives 212,544,000,000,000 + 43,200,000.
    return dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime Column::decodeDateTime(qint64 v)
{
    qint64 day = v / kMsPerDay;
    qint64 ms = v % kMsPerDay;
    // Division truncates toward zero, so a negative remainder borrows a day: -1 gives day -1 and
    // 86,399,999 ms.
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QVariant Column::get(int row) const
{
    const auto r = size_t(row);
    // Null rows read as an invalid QVariant, whatever their payload slot holds.
    if (m_null[r])
        return {};
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer: return int(m_int[r]);
    case FieldType::BigInt: return qlonglong(m_int[r]);
    case FieldType::Date: return QDate::fromJulianDay(m_int[r]);
    case FieldType::Time: return QTime::fromMSecsSinceStartOfDay(int(m_int[r]));
    case FieldType::DateTime: return decodeDateTime(m_int[r]);
    case FieldType::Float:
    case FieldType::Bcd: return m_real[r];
    case FieldType::Blob: return m_bytes[r];
    default: return textAt(row).toString();
    }
}

void Column::setNull(int row)
{
    const auto r = size_t(row);
    if (m_storage == Storage::Text) {
        // The old text's length becomes garbage, and the empty span leaves nothing behind to count
        // again.
        m_garbage += m_span[r].length;
        m_span[r] = {0, 0};
    } else if (m_storage == Storage::Bytes) {
        m_bytes[r] = QByteArray();
    }
    m_null[r] = true;
}

void Column::set(int row, const QVariant& v)
{
    if (!v.isValid()) {
        setNull(row);
        return;
    }
    switch (m_type) {
    // Temporal types are converted to integers here before falling into the storage dispatch.
    case FieldType::Date: setInt(row, v.toDate().toJulianDay()); break;
    case FieldType::Time: setInt(row, v.toTime().msecsSinceStartOfDay()); break;
    case FieldType::DateTime: setInt(row, encodeDateTime(v.toDateTime())); break;
    default:
        switch (m_storage) {
        case Storage::Int: setInt(row, v.toLongLong()); break;
        case Storage::Real: setReal(row, v.toDouble()); break;
        case Storage::Text: setText(row, v.toString()); break;
        case Storage::Bytes: setBytes(row, v.toByteArray()); break;
        }
    }
}

void Column::setInt(int row, qint64 v)
{
    m_int[size_t(row)] = v;
    m_null[size_t(row)] = false;
}

void Column::setReal(int row, double v)
{
    m_real[size_t(row)] = v;
    m_null[size_t(row)] = false;
}

void Column::setText(int row, QStringView v)
{
    Span& s = m_span[size_t(row)];
    const auto len = quint32(v.size());
    // A null row always appends; a non-null row whose new text is no longer than the old is
    // overwritten in place, so "abcdef" replaced by "abc" adds 3 to garbage.
    if (len <= s.length && !m_null[size_t(row)]) {
        // Fits where the old text was: overwrite in place.
        std::copy(v.begin(), v.end(), m_pool.begin() + s.offset);
        m_garbage += s.length - len;
        s.length = len;
    } else {
        m_garbage += s.length;
        s.offset = quint32(m_pool.size());
        s.length = len;
        m_pool.append(v);
    }
    m_null[size_t(row)] = false;
    // Compaction runs only once more than 1 MiB is garbage and that garbage exceeds half the pool.
    if (m_garbage > (1u << 20) && m_garbage * 2 > size_t(m_pool.size()))
        compactPool();
}

void Column::setBytes(int row, const QByteArray& v)
{
    m_bytes[size_t(row)] = v;
    m_null[size_t(row)] = false;
}

QStringView Column::textAt(int row) const
{
    const Span& s = m_span[size_t(row)];
    return QStringView(m_pool).mid(s.offset, s.length);
}

// The pool is rebuilt in row order, each span's offset rewritten; null rows have zero length and
// copy nothing.
void Column::compactPool()
{
    QString pool;
    pool.reserve(m_pool.size() - qsizetype(m_garbage));
    for (Span& s : m_span) {
        const auto offset = quint32(pool.size());
        pool.append(QStringView(m_pool).mid(s.offset, s.length));
        s.offset = offset;
    }
    m_pool = std::move(pool);
    m_garbage = 0;
}

int Column::compare(int a, int b, const QCollator& collator) const
{
    // Nulls compare equal to each other and sort before every value.
    const bool na = isNull(a), nb = isNull(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    switch (m_storage) {
    case Storage::Int: {
        const qint64 x = m_int[size_t(a)], y = m_int[size_t(b)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Storage::Real: {
        const double x = m_real[size_t(a)], y = m_real[size_t(b)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Storage::Text: return collator.compare(textAt(a), textAt(b));
    case Storage::Bytes: return m_bytes[size_t(a)].compare(m_bytes[size_t(b)]);
    }
    return 0;
}

size_t Column::memoryBytes() const
{
    // Null flags are counted at one bit each, and each byte array's own buffer is added to the
    // vector's slots.
    size_t n = m_null.capacity() / 8 + m_int.capacity() * sizeof(qint64) + m_real.capacity() * sizeof(double)
        + m_span.capacity() * sizeof(Span) + size_t(m_pool.capacity()) * sizeof(QChar)
        + m_bytes.capacity() * sizeof(QByteArray);
    for (const QByteArray& b : m_bytes)
        n += size_t(b.capacity());
    return n;
}

} // namespace valdrin::data::detail
