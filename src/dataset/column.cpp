/*
 * Stores one table column in flat vectors: a null flag per row plus one payload vector chosen by
 * the field type's storage kind. Text is kept as UTF-8 in a byte pool, each entry a varint length
 * followed by its bytes, with m_offset pointing to the entry's start. setText overwrites in place
 * when the new entry fits and appends otherwise, counting what it leaves behind as garbage.
 * compactPool drops that garbage once it passes the threshold. Every row needs a slot from
 * appendNull before it is set or read.
 */
#include "dataset/column.h"

#include <QCollator>
#include <QDateTime>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace valdrin::data::detail {

namespace {
constexpr qint64 kMsPerDay = 86400000;
// Thread-local conversion buffers larger than this are released after use instead of being kept.
constexpr qsizetype kKeptBuffer = 1 << 16; // conversion buffers kept between calls up to this size

Column::Storage storageFor(FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:
    case FieldType::Boolean: return Column::Storage::Text;
    case FieldType::Float:
    case FieldType::Bcd: return Column::Storage::Real;
    case FieldType::Blob: return Column::Storage::Bytes;
    default: return Column::Storage::Int;
    }
}
// One byte per seven bits of length: 127 needs 1 byte, 300 needs 2.
size_t varintSize(size_t n)
{
    size_t s = 1;
    for (; n >= 0x80; n >>= 7)
        ++s;
    return s;
}

void decodeInto(QByteArrayView utf8, QString& out)
{
    // UTF-8 never yields more UTF-16 units than bytes, so sizing to the byte count is enough; the
    // string is truncated to what was written.
    out.resize(utf8.size());
    QChar* p = out.data();
    qsizetype i = 0;
    // Leading ASCII bytes are widened directly, and only the rest goes through the decoder.
    for (; i < utf8.size() && quint8(utf8[i]) < 0x80; ++i)
        *p++ = QChar(char16_t(utf8[i]));
    if (i < utf8.size()) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        p = decoder.appendToBuffer(p, utf8.sliced(i));
    }
    out.truncate(p - out.constData());
}
} // namespace

Column::Column(FieldType type)
    : m_type(type)
    , m_storage(storageFor(type))
{
}

void Column::clear()
{
    m_null.clear();
    m_int.clear();
    m_real.clear();
    m_offset.clear();
    m_pool.clear();
    m_garbage = 0;
    m_bytes.clear();
    squeeze();
}

void Column::squeeze()
{
    m_null.shrink_to_fit();
    m_int.shrink_to_fit();
    m_real.shrink_to_fit();
    m_offset.shrink_to_fit();
    m_pool.shrink_to_fit();
    m_bytes.shrink_to_fit();
}

void Column::reserve(size_t rows)
{
    m_null.reserve(rows);
    switch (m_storage) {
    case Storage::Int: m_int.reserve(rows); break;
    case Storage::Real: m_real.reserve(rows); break;
    case Storage::Text: m_offset.reserve(rows); break;
    case Storage::Bytes: m_bytes.reserve(rows); break;
    }
}

void Column::appendNull()
{
    m_null.push_back(true);
    switch (m_storage) {
    case Storage::Int: m_int.push_back(0); break;
    case Storage::Real: m_real.push_back(0); break;
    case Storage::Text: m_offset.push_back(0); break;
    case Storage::Bytes: m_bytes.emplace_back(); break;
    }
}

qint64 Column::encodeDateTime(const QDateTime& dt)
{
    return dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime Column::decodeDateTime(qint64 v)
{
    qint64 day = v / kMsPerDay;
    qint64 ms = v % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QVariant Column::get(int row) const
{
    const auto r = size_t(row);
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
    default: return textAt(row);
    }
}

void Column::setNull(int row)
{
    const auto r = size_t(row);
    if (m_storage == Storage::Text) {
        // A null row's offset points at no entry of its own, so only non-null rows add their
        // entry's size to garbage.
        if (!m_null[r])
            m_garbage += entrySize(row);
        m_offset[r] = 0;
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
    // Encode first: the cell's old entry may be overwritten in place.
    thread_local QByteArray utf8;
    // Each UTF-16 unit encodes to at most three UTF-8 bytes, so this buffer cannot overflow.
    utf8.resize(v.size() * 3);
    char* out = utf8.data();
    const char16_t* in = v.utf16();
    qsizetype i = 0;
    for (; i < v.size() && in[i] < 0x80; ++i)
        *out++ = char(in[i]);
    if (i < v.size()) {
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        out = encoder.appendToBuffer(out, v.mid(i));
    }
    const size_t len = size_t(out - utf8.data());
    const size_t size = varintSize(len) + len;

    const auto r = size_t(row);
    // A null row has no old entry, so it is always appended.
    const size_t old = m_null[r] ? 0 : entrySize(row);
    size_t at = m_offset[r];
    if (m_null[r] || size > old) {
        at = m_pool.size();
        // Offsets are 32-bit, so the pool cannot pass that size; the throw comes before any state
        // changes.
        if (at + size > std::numeric_limits<quint32>::max())
            throw std::length_error("text column exceeds 4 GB");
        m_pool.resize(at + size);
        m_garbage += old;
        m_offset[r] = quint32(at);
    } else {
        // When the new entry fits, its unused tail becomes garbage: "hello" takes 6 bytes, and
        // "hi" written over it takes 3, adding 3.
        m_garbage += old - size;
    }
    char* p = m_pool.data() + at;
    // The length is written seven bits at a time, low bits first, with the high bit marking more
    // to come: 300 becomes 0xAC then 0x02.
    for (size_t n = len;; n >>= 7) {
        if (n < 0x80) {
            *p++ = char(n);
            break;
        }
        *p++ = char(0x80 | (n & 0x7f));
    }
    std::memcpy(p, utf8.constData(), len);
    if (utf8.capacity() > kKeptBuffer)
        utf8 = QByteArray(); // a long memo: do not hold its size for the rest of the session
    m_null[r] = false;
    // Compaction runs only once more than 1 MiB is garbage and that garbage exceeds half the pool.
    if (m_garbage > (1u << 20) && m_garbage * 2 > m_pool.size())
        compactPool();
}

void Column::setBytes(int row, const QByteArray& v)
{
    m_bytes[size_t(row)] = v;
    m_null[size_t(row)] = false;
}

QByteArrayView Column::textBytes(int row) const
{
    const char* p = m_pool.data() + m_offset[size_t(row)];
    size_t len = 0;
    // The varint is read the same way it is written, low seven-bit groups first until a byte
    // without the high bit.
    for (int shift = 0;; shift += 7) {
        const auto b = quint8(*p++);
        len |= size_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
    }
    return {p, qsizetype(len)};
}

size_t Column::entrySize(int row) const
{
    const QByteArrayView bytes = textBytes(row);
    // An entry's size is its varint header plus its bytes, found as the distance from the offset
    // to the payload end.
    return size_t(bytes.data() - (m_pool.data() + m_offset[size_t(row)])) + size_t(bytes.size());
}

QString Column::textAt(int row) const
{
    // Null rows return an empty string without reading the pool.
    if (m_null[size_t(row)])
        return {};
    const QByteArrayView b = textBytes(row);
    return QString::fromUtf8(b.data(), b.size());
}

void Column::compactPool()
{
    std::vector<char> pool;
    pool.reserve(m_pool.size() - m_garbage);
    for (size_t r = 0; r < m_offset.size(); ++r) {
        // Null rows are skipped and keep their zero offset; every other entry is copied whole,
        // header included.
        if (m_null[r])
            continue;
        const char* from = m_pool.data() + m_offset[r];
        const size_t size = entrySize(int(r));
        m_offset[r] = quint32(pool.size());
        pool.insert(pool.end(), from, from + size);
    }
    m_pool = std::move(pool);
    m_garbage = 0;
}

int Column::compare(int a, int b, const QCollator& collator) const
{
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
    case Storage::Text: {
        // Decoded into reused buffers: sorting compares each row many times.
        thread_local QString x, y;
        decodeInto(textBytes(a), x);
        decodeInto(textBytes(b), y);
        const int result = collator.compare(x, y);
        if (x.capacity() > kKeptBuffer || y.capacity() > kKeptBuffer)
            x = y = QString();
        return result;
    }
    case Storage::Bytes: return m_bytes[size_t(a)].compare(m_bytes[size_t(b)]);
    }
    return 0;
}

size_t Column::memoryBytes() const
{
    // Null flags are counted at one bit each; the pool counts bytes, and each byte array's own
    // buffer is added.
    size_t n = m_null.capacity() / 8 + m_int.capacity() * sizeof(qint64) + m_real.capacity() * sizeof(double) +
               m_offset.capacity() * sizeof(quint32) + m_pool.capacity() + m_bytes.capacity() * sizeof(QByteArray);
    for (const QByteArray& b : m_bytes)
        n += size_t(b.capacity());
    return n;
}

} // namespace valdrin::data::detail
