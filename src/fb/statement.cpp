/*
 * Wraps one prepared Firebird statement: it prepares the SQL text in the given transaction,
 * describes the parameters and result columns, converts Qt values into an input message and reads
 * result rows back as QVariant values. The usual order is to construct, set the parameters, then
 * either call execute() for statements without rows or open() followed by fetch() and value()
 * until fetch() returns false. The Statement shares the attachment and transaction cores, and a
 * cursor stays usable only while its transaction keeps the generation recorded at open(). Blob
 * fields are written while the input message is built and read lazily, once per column and row.
 * Free helpers run a statement straight away, read one value, and read or advance a generator.
 */
#include "fb/statement.h"

#include "fb/attachment.h"
#include "fb/charset.h"
#include "fb/core.h"
#include "fb/detail.h"
#include "fb/interrupt.h"
#include "fb/transaction.h"

#include <ibase.h>

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace valdrin::fb {

using namespace detail;

namespace {

// Segment size for blob transfer in both directions: writing 70000 bytes sends segments of 32768,
// 32768 and 4464 bytes.
constexpr unsigned BlobChunk = 32 * 1024;

// Maps a raw Firebird type, with its nullable bit already cleared, to ColumnType. A negative scale
// turns SMALLINT, INTEGER and BIGINT storage into Numeric (for example, NUMERIC(9,2) is stored as
// SQL_LONG with scale -2), and blob subtype 1 is a text blob.
ColumnType columnTypeOf(unsigned sqlType, int scale, int subType)
{
    switch (sqlType) {
    case SQL_NULL: return ColumnType::Null;
    case SQL_SHORT: return scale < 0 ? ColumnType::Numeric : ColumnType::SmallInt;
    case SQL_LONG: return scale < 0 ? ColumnType::Numeric : ColumnType::Integer;
    case SQL_INT64: return scale < 0 ? ColumnType::Numeric : ColumnType::BigInt;
    case SQL_FLOAT: return ColumnType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ColumnType::Double;
    case SQL_TEXT: return ColumnType::Char;
    case SQL_VARYING: return ColumnType::VarChar;
    case SQL_TYPE_DATE: return ColumnType::Date;
    case SQL_TYPE_TIME: return ColumnType::Time;
    case SQL_TIMESTAMP: return ColumnType::Timestamp;
    case SQL_BLOB: return subType == 1 ? ColumnType::TextBlob : ColumnType::Blob;
    case SQL_BOOLEAN: return ColumnType::Boolean;
    default: return ColumnType::Other;
    }
}

// Builds one ColumnInfo for each field of a message, decoding names, aliases and relations in the
// attachment's character set. The type's low bit is the nullable flag and is masked off, and only
// the low byte of the charset value is kept as the character set id. For CHAR and VARCHAR,
// charLength is the byte length divided by the set's bytes per character, so a field of 40 bytes
// in a set of 4 bytes per character holds 10 characters. Fields with no character set (None) are
// measured with the attachment's set.
std::vector<ColumnInfo> describe(Firebird::IMessageMetadata* meta, const AttachmentCore& att)
{
    std::vector<ColumnInfo> out;
    Status st;
    guarded([&] {
        const unsigned count = meta->getCount(st.get());
        out.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            ColumnInfo c;
            c.name = att.decode(QByteArray(meta->getField(st.get(), i)));
            c.alias = att.decode(QByteArray(meta->getAlias(st.get(), i)));
            c.relation = att.decode(QByteArray(meta->getRelation(st.get(), i)));
            c.sqlType = meta->getType(st.get(), i) & ~1u;
            c.subType = meta->getSubType(st.get(), i);
            c.length = static_cast<int>(meta->getLength(st.get(), i));
            c.scale = meta->getScale(st.get(), i);
            c.charsetId = static_cast<int>(meta->getCharSet(st.get(), i) & 0xFF);
            c.nullable = meta->isNullable(st.get(), i);
            c.type = columnTypeOf(c.sqlType, c.scale, c.subType);
            if (c.type == ColumnType::Char || c.type == ColumnType::VarChar)
                c.charLength =
                    c.length / charset::bytesPerChar(c.charsetId == charset::None ? att.charsetId : c.charsetId);
            out.push_back(c);
        }
    });
    return out;
}

// Translates the statement type reported by the server after prepare; any code not listed here
// becomes Other.
StatementType statementTypeOf(unsigned t)
{
    switch (t) {
    case isc_info_sql_stmt_select: return StatementType::Select;
    case isc_info_sql_stmt_select_for_upd: return StatementType::SelectForUpdate;
    case isc_info_sql_stmt_insert: return StatementType::Insert;
    case isc_info_sql_stmt_update: return StatementType::Update;
    case isc_info_sql_stmt_delete: return StatementType::Delete;
    case isc_info_sql_stmt_ddl: return StatementType::Ddl;
    case isc_info_sql_stmt_exec_procedure: return StatementType::ExecProcedure;
    case isc_info_sql_stmt_set_generator: return StatementType::SetGenerator;
    default: return StatementType::Other;
    }
}

// True for every integral variant type; such values go to the server as a 64-bit integer whatever
// the target column is.
bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

// Qt 6 no longer calls a variant holding a null QString null; for parameters it still means NULL
// (an empty but non-null text stays an empty text).
bool isNullValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QTime: return v.toTime().isNull();
    case QMetaType::QDateTime: return v.toDateTime().isNull();
    default: return false;
    }
}

// How one parameter travels: the type told to Firebird and the bytes (or number) to send.
struct Wire {
    // Starts as a NULL of no type; wireFor() overwrites these fields with the target's description
    // first and may then replace them with the type actually sent.
    unsigned type = SQL_NULL;
    int scale = 0;
    int subType = 0;
    unsigned charset = 0;
    unsigned length = 0;
    bool null = true;
    QByteArray bytes; // text and blob contents
    // Integer payload for SQL_INT64, and 1 or 0 for SQL_BOOLEAN.
    qint64 integer = 0;
    double real = 0;
    QDate date;
    QTime time;
};

// Unaligned reads and writes through memcpy, because message offsets come from the server's layout
// and need not suit T's alignment.
template <typename T> T readAt(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void writeAt(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Divisor for scaled integers: with scale -2, the stored 12345 becomes 12345 / 100 = 123.45.
double powerOfTen(int n)
{
    return std::pow(10.0, n);
}

} // namespace

// The Qt type a column's value() produces. All scaled numbers and floats come back as double, CHAR
// and VARCHAR in the Octets set come back as raw bytes, and unknown types give an invalid
// QMetaType.
QMetaType ColumnInfo::metaType() const
{
    switch (type) {
    case ColumnType::SmallInt:
    case ColumnType::Integer: return QMetaType::fromType<int>();
    case ColumnType::BigInt: return QMetaType::fromType<qint64>();
    case ColumnType::Numeric:
    case ColumnType::Float:
    case ColumnType::Double: return QMetaType::fromType<double>();
    case ColumnType::Char:
    case ColumnType::VarChar:
        return charsetId == charset::Octets ? QMetaType::fromType<QByteArray>() : QMetaType::fromType<QString>();
    case ColumnType::Date: return QMetaType::fromType<QDate>();
    case ColumnType::Time: return QMetaType::fromType<QTime>();
    case ColumnType::Timestamp: return QMetaType::fromType<QDateTime>();
    case ColumnType::TextBlob: return QMetaType::fromType<QString>();
    case ColumnType::Blob: return QMetaType::fromType<QByteArray>();
    case ColumnType::Boolean: return QMetaType::fromType<bool>();
    default: return QMetaType();
    }
}

// Holds the state shared by a Statement's methods. outBuffer is the single output message that
// execute() and fetch() fill, and read() decodes it through outOffsets and outNullOffsets, which
// hold one entry per column. paramValues holds one entry per parameter.
struct Statement::Private {
    std::shared_ptr<AttachmentCore> att;
    std::shared_ptr<TransactionCore> tra;
    Transaction* transaction = nullptr;
    QString sql;
    Firebird::IStatement* stmt = nullptr;
    Firebird::IMessageMetadata* inMeta = nullptr;
    Firebird::IMessageMetadata* outMeta = nullptr;
    StatementType type = StatementType::Other;
    std::vector<ColumnInfo> params;
    std::vector<ColumnInfo> columns;
    std::vector<unsigned> outOffsets;
    std::vector<unsigned> outNullOffsets;
    QVariantList paramValues;
    std::vector<unsigned char> outBuffer;
    Firebird::IResultSet* cursor = nullptr;
    // The transaction generation at open(). A different current generation means the cursor
    // belongs to an ended transaction and may no longer be used.
    quint64 cursorGeneration = 0;
    bool hasRow = false;
    // One slot per column, holding the decoded blob of the current row. It is cleared on every
    // execute() and fetch(), so reading the same blob column twice within a row fetches it only
    // once.
    mutable std::vector<std::optional<QVariant>> blobCache;
    // Rows changed by execute(), or rows fetched so far after open().
    qint64 affected = 0;

    bool handlesAlive() const { return att->connected(); }
    bool cursorAlive() const
    {
        return cursor && tra->handle && tra->generation == cursorGeneration && att->connected();
    }

    // Closes the cursor on the server only while it is still alive. A successful close clears the
    // pointer. When the close throws, or when the cursor is already dead, only the local object is
    // released. hasRow always ends false, so value() refuses to read afterwards.
    void releaseCursor()
    {
        if (!cursor)
            return;
        if (cursorAlive()) {
            Status st;
            try {
                cursor->close(st.get());
                cursor = nullptr;
            } catch (const Firebird::FbException&) {
            }
        }
        if (cursor)
            cursor->release();
        cursor = nullptr;
        hasRow = false;
    }

    void checkIndex(int index, std::size_t count, const char* what) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= count)
            throw Error(QStringLiteral("Nieprawidłowy numer %1: %2 (jest ich %3) w %4")
                            .arg(QLatin1String(what))
                            .arg(index)
                            .arg(count)
                            .arg(sql.left(200)));
    }

    // Needed before prepare, execute, open and blob writes, because each of them uses tra->handle;
    // a transaction that has not started yet is started here.
    void prepareRun()
    {
        att->checkConnected();
        if (!tra->handle)
            transaction->start();
    }

    // Creates a blob in the statement's transaction, writes it in BlobChunk segments and returns
    // the id that goes into the message. An empty array creates an empty blob. On any failure the
    // blob object is released and the error is passed on.
    ISC_QUAD writeBlob(const QByteArray& data)
    {
        ISC_QUAD id{};
        Status st;
        guarded([&] {
            Firebird::IBlob* blob = att->handle->createBlob(st.get(), tra->handle, &id, 0, nullptr);
            try {
                for (qsizetype pos = 0; pos < data.size(); pos += BlobChunk) {
                    const auto n = static_cast<unsigned>(std::min<qsizetype>(BlobChunk, data.size() - pos));
                    blob->putSegment(st.get(), n, data.constData() + pos);
                }
                blob->close(st.get());
            } catch (...) {
                blob->release();
                throw;
            }
        });
        return id;
    }

    // Reads a whole blob by its id in the statement's transaction, appending segments until the
    // server reports no more data.
    QByteArray readBlob(ISC_QUAD id) const
    {
        QByteArray data;
        Status st;
        guarded([&] {
            Firebird::IBlob* blob = att->handle->openBlob(st.get(), tra->handle, &id, 0, nullptr);
            try {
                std::vector<char> chunk(BlobChunk);
                for (;;) {
                    unsigned got = 0;
                    const int rc = blob->getSegment(st.get(), BlobChunk, chunk.data(), &got);
                    if (rc == Firebird::IStatus::RESULT_NO_DATA)
                        break;
                    data.append(chunk.data(), got);
                }
                blob->close(st.get());
            } catch (...) {
                blob->release();
                throw;
            }
        });
        return data;
    }

    // Decides how one parameter value is sent. A null value keeps the target's own description
    // with null set. Blob targets carry the content in bytes, which buildInput() turns into a blob
    // id. Text targets always go as VARYING in the target's set, or the attachment's set when the
    // target has none. Other targets get the value in its own type and are converted by the
    // server.
    Wire wireFor(const ColumnInfo& target, const QVariant& v)
    {
        Wire w;
        w.type = target.sqlType;
        w.scale = target.scale;
        w.subType = target.subType;
        w.charset = static_cast<unsigned>(target.charsetId);
        w.length = static_cast<unsigned>(target.length);
        if (isNullValue(v))
            return w;
        w.null = false;
        // A column with no character set (None) takes the attachment's set for its text.
        const int textCharset = target.charsetId == charset::None ? att->charsetId : target.charsetId;
        auto asText = [&](const QByteArray& bytes, int charsetId) {
            w.type = SQL_VARYING;
            w.scale = 0;
            w.subType = 0;
            w.charset = static_cast<unsigned>(charsetId);
            w.bytes = bytes;
            // The declared length is at least 1, so an empty string is still sent as a one-byte
            // VARYING that holds zero bytes.
            w.length = static_cast<unsigned>(std::max<qsizetype>(bytes.size(), 1));
        };
        const int id = v.typeId();

        // Only text blobs (subtype 1) encode strings in the column's set; any other blob gets a
        // string in the attachment's set, and a QByteArray goes unchanged.
        if (target.sqlType == SQL_BLOB) {
            if (id == QMetaType::QByteArray)
                w.bytes = v.toByteArray();
            else
                w.bytes =
                    charset::encode(v.toString(), target.subType == 1 ? textCharset : att->charsetId, att->charsetId);
            // The message field of a blob holds only its id; the content is written during
            // buildInput().
            w.length = sizeof(ISC_QUAD);
            return w;
        }
        if (target.sqlType == SQL_TEXT || target.sqlType == SQL_VARYING) {
            // Bools become T or F and dates become ISO text such as 2024-03-01. Everything else is
            // converted with toString() and encoded.
            if (id == QMetaType::QByteArray)
                asText(v.toByteArray(), textCharset);
            else if (id == QMetaType::Bool)
                asText(v.toBool() ? QByteArrayLiteral("T") : QByteArrayLiteral("F"), textCharset);
            else if (id == QMetaType::QDate)
                asText(v.toDate().toString(Qt::ISODate).toLatin1(), textCharset);
            else
                asText(charset::encode(v.toString(), textCharset, att->charsetId), textCharset);
            return w;
        }
        // Other targets: send the value in its own type and let Firebird convert it, so that
        // ranges, scales and rounding follow the server's rules and errors.
        w.scale = 0;
        w.subType = 0;
        w.charset = 0;
        // Only a bool aimed at a BOOLEAN column goes as a boolean; a bool aimed at another column
        // goes as the integer 1 or 0.
        if (id == QMetaType::Bool && target.sqlType == SQL_BOOLEAN) {
            w.type = SQL_BOOLEAN;
            w.length = 1;
            w.integer = v.toBool() ? 1 : 0;
        } else if (isIntegral(v) || id == QMetaType::Bool) {
            w.type = SQL_INT64;
            w.length = sizeof(qint64);
            w.integer = v.toLongLong();
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            w.type = SQL_DOUBLE;
            w.length = sizeof(double);
            w.real = v.toDouble();
        } else if (id == QMetaType::QDate) {
            w.type = SQL_TYPE_DATE;
            w.length = sizeof(ISC_DATE);
            w.date = v.toDate();
        } else if (id == QMetaType::QTime) {
            w.type = SQL_TYPE_TIME;
            w.length = sizeof(ISC_TIME);
            w.time = v.toTime();
        } else if (id == QMetaType::QDateTime) {
            w.type = SQL_TIMESTAMP;
            w.length = sizeof(ISC_TIMESTAMP);
            // Timestamps are sent as local wall-clock date and time, matching how read() builds a
            // QDateTime from the stored parts.
            const QDateTime dt = v.toDateTime().toLocalTime();
            w.date = dt.date();
            w.time = dt.time();
        } else if (id == QMetaType::QByteArray) {
            asText(v.toByteArray(), att->charsetId);
        } else {
            // Remaining types, such as strings for numeric or date columns, go as text in the
            // attachment's set and are parsed by the server.
            asText(att->encode(v.toString()), att->charsetId);
        }
        return w;
    }

    // Refuses dates that Qt considers invalid or that lie outside the years 1 to 9999, before they
    // are encoded.
    void checkDate(const QDate& d) const
    {
        if (!d.isValid() || d.year() < 1 || d.year() > 9999)
            throw Error(QStringLiteral("Nieprawidłowa data: %1").arg(d.toString(Qt::ISODate)));
    }

    // Builds the input message from the parameter values; returns its metadata (owned by the
    // caller) and fills `buffer`.
    Firebird::IMessageMetadata* buildInput(std::vector<unsigned char>& buffer)
    {
        // A statement without parameters sends no input message; the callers then pass inMeta and
        // a null buffer.
        if (params.empty())
            return nullptr;
        std::vector<Wire> wires;
        wires.reserve(params.size());
        for (std::size_t i = 0; i < params.size(); ++i)
            wires.push_back(wireFor(params[i], paramValues.value(static_cast<int>(i))));

        Status st;
        return guarded([&] {
            // The builder starts from the prepared input metadata, so fields left untouched (the
            // NULL ones) keep the server's own type and get only a null indicator below.
            Firebird::IMetadataBuilder* builder = inMeta->getBuilder(st.get());
            Firebird::IMessageMetadata* meta = nullptr;
            try {
                for (unsigned i = 0; i < wires.size(); ++i) {
                    const Wire& w = wires[i];
                    if (w.null)
                        continue;
                    // Setting the low bit marks the field as nullable, so the server honours the
                    // null indicator written for it.
                    builder->setType(st.get(), i, w.type | 1u);
                    builder->setSubType(st.get(), i, w.subType);
                    builder->setLength(st.get(), i, w.length);
                    builder->setCharSet(st.get(), i, w.charset);
                    builder->setScale(st.get(), i, w.scale);
                }
                meta = builder->getMetadata(st.get());
                builder->release();
            } catch (...) {
                builder->release();
                throw;
            }
            try {
                // The buffer is zero-filled to the new message length, and every field is then
                // placed at the offset the new metadata reports.
                buffer.assign(meta->getMessageLength(st.get()), 0);
                for (unsigned i = 0; i < wires.size(); ++i) {
                    const Wire& w = wires[i];
                    unsigned char* p = buffer.data() + meta->getOffset(st.get(), i);
                    // The null indicator is written for every field: -1 for NULL and 0 for a
                    // value.
                    writeAt<short>(buffer.data() + meta->getNullOffset(st.get(), i), w.null ? -1 : 0);
                    if (w.null)
                        continue;
                    switch (w.type) {
                    case SQL_VARYING:
                        // A VARYING field is a 2-byte length followed by the bytes.
                        writeAt<unsigned short>(p, static_cast<unsigned short>(w.bytes.size()));
                        std::memcpy(p + 2, w.bytes.constData(), static_cast<std::size_t>(w.bytes.size()));
                        break;
                    // The blob is created at this point, in the statement's transaction, and only
                    // its id goes into the message.
                    case SQL_BLOB: writeAt<ISC_QUAD>(p, writeBlob(w.bytes)); break;
                    case SQL_BOOLEAN: *p = static_cast<unsigned char>(w.integer); break;
                    case SQL_INT64: writeAt<qint64>(p, w.integer); break;
                    case SQL_DOUBLE: writeAt<double>(p, w.real); break;
                    case SQL_TYPE_DATE:
                        checkDate(w.date);
                        writeAt<ISC_DATE>(p, encodeDate(w.date));
                        break;
                    case SQL_TYPE_TIME: writeAt<ISC_TIME>(p, encodeTime(w.time)); break;
                    case SQL_TIMESTAMP: {
                        checkDate(w.date);
                        ISC_TIMESTAMP ts{encodeDate(w.date), encodeTime(w.time)};
                        writeAt<ISC_TIMESTAMP>(p, ts);
                        break;
                    }
                    default: break;
                    }
                }
            } catch (...) {
                meta->release();
                throw;
            }
            return meta;
        });
    }

    // Converts to Firebird's day number through the utility interface; callers run checkDate()
    // first, because this does no range check.
    static ISC_DATE encodeDate(const QDate& d)
    {
        return util()->encodeDate(static_cast<unsigned>(d.year()), static_cast<unsigned>(d.month()),
                                  static_cast<unsigned>(d.day()));
    }

    // Firebird stores time fractions in tenths of a millisecond, so 12:30:15.250 is sent with a
    // fraction of 2500.
    static ISC_TIME encodeTime(const QTime& t)
    {
        if (!t.isValid())
            throw Error(QStringLiteral("Nieprawidłowa godzina"));
        return util()->encodeTime(static_cast<unsigned>(t.hour()), static_cast<unsigned>(t.minute()),
                                  static_cast<unsigned>(t.second()), static_cast<unsigned>(t.msec()) * 10);
    }

    static QDate decodeDate(ISC_DATE v)
    {
        unsigned y = 0, m = 0, d = 0;
        util()->decodeDate(v, &y, &m, &d);
        return QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    }

    // Divides the fraction by 10 back to milliseconds, which drops any finer precision the server
    // stored.
    static QTime decodeTime(ISC_TIME v)
    {
        unsigned h = 0, m = 0, s = 0, f = 0;
        util()->decodeTime(v, &h, &m, &s, &f);
        return QTime(static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), static_cast<int>(f / 10));
    }

    // Decodes column index of the current row from outBuffer. A nonzero null indicator gives an
    // invalid QVariant. Scaled integers become double, text is decoded with the column's set or
    // the attachment's, and Octets text stays raw bytes. Blobs are fetched on first access and
    // cached for the row.
    QVariant read(int index) const
    {
        const ColumnInfo& c = columns[static_cast<std::size_t>(index)];
        const unsigned char* p = outBuffer.data() + outOffsets[static_cast<std::size_t>(index)];
        if (readAt<short>(outBuffer.data() + outNullOffsets[static_cast<std::size_t>(index)]) != 0)
            return {};
        const int textCharset = c.charsetId == charset::None ? att->charsetId : c.charsetId;
        auto text = [&](const char* data, int size) -> QVariant {
            const QByteArray bytes(data, size);
            if (c.charsetId == charset::Octets)
                return bytes;
            QString s = charset::decode(bytes, textCharset, att->charsetId);
            // Multi-byte sets pad CHAR to the byte length; keep the declared character count.
            if (c.sqlType == SQL_TEXT && charset::bytesPerChar(textCharset) > 1 && s.size() > c.charLength)
                s.truncate(c.charLength);
            return s;
        };
        switch (c.sqlType) {
        case SQL_SHORT:
            return c.scale < 0 ? QVariant(readAt<short>(p) / powerOfTen(-c.scale)) : QVariant(int(readAt<short>(p)));
        case SQL_LONG:
            return c.scale < 0 ? QVariant(readAt<qint32>(p) / powerOfTen(-c.scale)) : QVariant(int(readAt<qint32>(p)));
        case SQL_INT64:
            return c.scale < 0 ? QVariant(double(readAt<qint64>(p)) / powerOfTen(-c.scale))
                               : QVariant(readAt<qint64>(p));
        case SQL_FLOAT: return double(readAt<float>(p));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return readAt<double>(p);
        case SQL_TEXT: return text(reinterpret_cast<const char*>(p), c.length);
        // VARYING data begins after its 2-byte length prefix.
        case SQL_VARYING: return text(reinterpret_cast<const char*>(p) + 2, readAt<unsigned short>(p));
        case SQL_TYPE_DATE: return decodeDate(readAt<ISC_DATE>(p));
        case SQL_TYPE_TIME: return decodeTime(readAt<ISC_TIME>(p));
        case SQL_TIMESTAMP: {
            const auto ts = readAt<ISC_TIMESTAMP>(p);
            return QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
        }
        case SQL_BOOLEAN: return *p != 0;
        // Blob contents live on the server, so this is the only read that needs the transaction
        // still running, and it checks that before fetching.
        case SQL_BLOB: {
            auto& cached = blobCache[static_cast<std::size_t>(index)];
            if (!cached) {
                if (!tra->handle || !att->connected())
                    throw Error(
                        QStringLiteral("Nie można odczytać pola %1: transakcja została zakończona").arg(c.alias));
                const QByteArray data = readBlob(readAt<ISC_QUAD>(p));
                cached = c.subType == 1 ? QVariant(charset::decode(data, textCharset, att->charsetId)) : QVariant(data);
            }
            return *cached;
        }
        case SQL_NULL: return {};
        default: throw Error(QStringLiteral("Nieobsługiwany typ kolumny %1 (%2)").arg(c.alias).arg(c.sqlType));
        }
    }

    // Every value access goes through this check, so a bad index or a missing current row raises
    // an Error with the start of the SQL instead of reading stale data.
    void checkRow(int index) const
    {
        checkIndex(index, columns.size(), "kolumny");
        if (!hasRow)
            throw Error(QStringLiteral("Brak bieżącego wiersza: %1").arg(sql.left(200)));
    }
};

// Prepares sql in dialect 3 within transaction, which must belong to the same attachment, and
// starts the transaction when it is not running. The output buffer and offsets are built once here
// and reused for every row. All parameters start as invalid variants, so a parameter left unset is
// sent as NULL.
Statement::Statement(Attachment& attachment, Transaction& transaction, const QString& sql)
    : d(new Private)
{
    d->att = attachment.core();
    d->tra = transaction.core();
    d->transaction = &transaction;
    d->sql = sql;
    if (d->tra->attachment != d->att)
        throw Error(QStringLiteral("Transakcja należy do innego połączenia"));
    d->prepareRun();
    const QByteArray text = d->att->encode(sql);
    Status st;
    guarded([&] {
        d->stmt = d->att->handle->prepare(st.get(), d->tra->handle, static_cast<unsigned>(text.size()),
                                          text.constData(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        d->type = statementTypeOf(d->stmt->getType(st.get()));
        d->inMeta = d->stmt->getInputMetadata(st.get());
        d->outMeta = d->stmt->getOutputMetadata(st.get());
        d->outBuffer.assign(d->outMeta->getMessageLength(st.get()), 0);
        const unsigned count = d->outMeta->getCount(st.get());
        for (unsigned i = 0; i < count; ++i) {
            d->outOffsets.push_back(d->outMeta->getOffset(st.get(), i));
            d->outNullOffsets.push_back(d->outMeta->getNullOffset(st.get(), i));
        }
    });
    d->params = describe(d->inMeta, *d->att);
    d->columns = describe(d->outMeta, *d->att);
    d->blobCache.resize(d->columns.size());
    for (std::size_t i = 0; i < d->params.size(); ++i)
        d->paramValues.append(QVariant());
}

// Tears down in dependency order: cursor, then both metadata objects, then the statement. The
// statement is freed on the server only while the attachment is connected; otherwise, or when the
// free fails, only the local object is released.
Statement::~Statement()
{
    d->releaseCursor();
    if (d->inMeta)
        d->inMeta->release();
    if (d->outMeta)
        d->outMeta->release();
    if (d->stmt) {
        if (d->handlesAlive()) {
            try {
                Status st;
                d->stmt->free(st.get());
                d->stmt = nullptr;
            } catch (...) {
            }
        }
        if (d->stmt)
            d->stmt->release();
    }
}

const QString& Statement::sql() const
{
    return d->sql;
}

StatementType Statement::type() const
{
    return d->type;
}

bool Statement::isSelect() const
{
    return d->type == StatementType::Select || d->type == StatementType::SelectForUpdate;
}

int Statement::paramCount() const
{
    return static_cast<int>(d->params.size());
}

const ColumnInfo& Statement::paramInfo(int index) const
{
    d->checkIndex(index, d->params.size(), "parametru");
    return d->params[static_cast<std::size_t>(index)];
}

// Parameter indices are 0-based, and a bad index throws before anything is stored.
void Statement::setParam(int index, const QVariant& value)
{
    d->checkIndex(index, d->params.size(), "parametru");
    d->paramValues[index] = value;
}

// The list must hold exactly one value per parameter; a list of the wrong size changes nothing and
// throws.
void Statement::setParams(const QVariantList& values)
{
    if (values.size() != paramCount())
        throw Error(QStringLiteral("Podano %1 wartości dla %2 parametrów w %3")
                        .arg(values.size())
                        .arg(paramCount())
                        .arg(d->sql.left(200)));
    for (int i = 0; i < values.size(); ++i)
        d->paramValues[i] = values[i];
}

// Resets every parameter to NULL without changing the parameter count.
void Statement::clearParams()
{
    for (auto& v : d->paramValues)
        v = QVariant();
}

// Runs a statement that returns no cursor and returns the count the server reports for affected
// records. A SELECT is sent to open() and returns 0. prepareRun() must precede buildInput(),
// because buildInput() writes blobs into the transaction. When the statement has output columns (a
// singleton result), the one row is left in outBuffer and hasRow lets value() read it.
qint64 Statement::execute()
{
    if (isSelect()) {
        open();
        return 0;
    }
    d->releaseCursor();
    d->prepareRun();
    std::vector<unsigned char> inBuffer;
    // The built metadata belongs to this method and is released on both the success path and the
    // error path.
    Firebird::IMessageMetadata* in = d->buildInput(inBuffer);
    for (auto& cached : d->blobCache)
        cached.reset();
    Status st;
    try {
        InterruptibleCalls::run([&] {
            guarded([&] {
                const bool outputs = !d->columns.empty();
                d->stmt->execute(st.get(), d->tra->handle, in ? in : d->inMeta, in ? inBuffer.data() : nullptr,
                                 outputs ? d->outMeta : nullptr, outputs ? d->outBuffer.data() : nullptr);
                d->hasRow = outputs;
                d->affected = static_cast<qint64>(d->stmt->getAffectedRecords(st.get()));
            });
        });
    } catch (...) {
        if (in)
            in->release();
        throw;
    }
    if (in)
        in->release();
    return d->affected;
}

// Opens a cursor for a SELECT with the current parameters; rows then come one at a time from
// fetch(). Any previous cursor is released first, and the row counter restarts at 0.
void Statement::open()
{
    if (!isSelect())
        throw Error(QStringLiteral("Polecenie nie zwraca wierszy: %1").arg(d->sql.left(200)));
    d->releaseCursor();
    d->prepareRun();
    std::vector<unsigned char> inBuffer;
    Firebird::IMessageMetadata* in = d->buildInput(inBuffer);
    Status st;
    try {
        InterruptibleCalls::run([&] {
            guarded([&] {
                d->cursor = d->stmt->openCursor(st.get(), d->tra->handle, in ? in : d->inMeta,
                                                in ? inBuffer.data() : nullptr, d->outMeta, 0);
            });
        });
    } catch (...) {
        if (in)
            in->release();
        throw;
    }
    if (in)
        in->release();
    // Records the transaction's generation at open(), so a later commit or rollback that changes
    // it is detected in fetch() and read().
    d->cursorGeneration = d->tra->generation;
    d->affected = 0;
}

// Loads the next row into outBuffer and counts it in affected. It returns false when no cursor is
// open or the rows are exhausted; in the second case the cursor is also released, so isOpen()
// turns false. A cursor whose transaction generation has changed is released, and the call throws.
bool Statement::fetch()
{
    if (!d->cursor)
        return false;
    if (!d->cursorAlive()) {
        d->releaseCursor();
        throw Error(QStringLiteral("Kursor został zamknięty wraz z transakcją: %1").arg(d->sql.left(200)));
    }
    for (auto& cached : d->blobCache)
        cached.reset();
    Status st;
    int rc = 0;
    try {
        InterruptibleCalls::run(
            [&] { rc = guarded([&] { return d->cursor->fetchNext(st.get(), d->outBuffer.data()); }); });
    } catch (const Error& e) {
        if (e.cancelled())
            d->releaseCursor(); // a stopped cursor gives no more rows
        throw;
    }
    if (rc == Firebird::IStatus::RESULT_OK) {
        d->hasRow = true;
        ++d->affected;
        return true;
    }
    d->hasRow = false;
    d->releaseCursor();
    return false;
}

void Statement::close()
{
    d->releaseCursor();
}

bool Statement::isOpen() const
{
    return d->cursor != nullptr;
}

int Statement::columnCount() const
{
    return static_cast<int>(d->columns.size());
}

const ColumnInfo& Statement::column(int index) const
{
    d->checkIndex(index, d->columns.size(), "kolumny");
    return d->columns[static_cast<std::size_t>(index)];
}

// Looks up a column by alias first, then by field name, both without regard to case, and returns
// -1 when neither matches. An alias therefore wins over another column's field name of the same
// spelling.
int Statement::columnIndex(const QString& name) const
{
    for (std::size_t i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].alias.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QVariant Statement::value(int index) const
{
    d->checkRow(index);
    return d->read(index);
}

QVariant Statement::value(const QString& name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Nieznana kolumna %1 w %2").arg(name, d->sql.left(200)));
    return value(index);
}

// Reads only the null indicator, so it never fetches a blob.
bool Statement::isNull(int index) const
{
    d->checkRow(index);
    return readAt<short>(d->outBuffer.data() + d->outNullOffsets[static_cast<std::size_t>(index)]) != 0;
}

bool Statement::isNull(const QString& name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("Nieznana kolumna %1 w %2").arg(name, d->sql.left(200)));
    return isNull(index);
}

// Reads every column of the current row in order. Each blob column is fetched here, and the call
// throws when there is no current row.
QVariantList Statement::values() const
{
    QVariantList out;
    for (int i = 0; i < columnCount(); ++i)
        out.append(value(i));
    return out;
}

qint64 Statement::affectedRows() const
{
    return d->affected;
}

// Runs sql once in dialect 3 without preparing a Statement; it takes no parameters and returns no
// result.
void executeImmediate(Attachment& attachment, Transaction& transaction, const QString& sql)
{
    attachment.core()->checkConnected();
    transaction.ensureStarted();
    const QByteArray text = attachment.core()->encode(sql);
    Status st;
    InterruptibleCalls::run([&] {
        guarded([&] {
            attachment.handle()->execute(st.get(), transaction.handle(), static_cast<unsigned>(text.size()),
                                         text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
        });
    });
}

// Returns the first column of the first row, or an invalid QVariant when the SELECT gives no rows.
// For a statement without rows, it returns the first output column when there is one (such as a
// RETURNING value) and an invalid QVariant otherwise. The cursor is closed after one row, and the
// Statement is freed on return.
QVariant scalar(Attachment& attachment, Transaction& transaction, const QString& sql, const QVariantList& params)
{
    Statement statement(attachment, transaction, sql);
    statement.setParams(params);
    if (!statement.isSelect()) {
        statement.execute();
        return statement.columnCount() > 0 ? statement.value(0) : QVariant();
    }
    statement.open();
    if (!statement.fetch())
        return {};
    QVariant v = statement.value(0);
    statement.close();
    return v;
}

// Accepts a letter followed by at most 62 letters, digits, _ or $, so no more than 63 characters
// in all; quoted names and other characters are refused.
bool isValidIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return re.match(name).hasMatch();
}

namespace {

// The generator name cannot be a parameter, so it goes into the SQL text and is validated first.
// GEN_ID adds step and returns the new value; a step of 0 reads the value without changing it.
qint64 generatorValue(Attachment& attachment, Transaction& transaction, const QString& generator, qint64 step)
{
    if (!isValidIdentifier(generator))
        throw Error(QStringLiteral("Nieprawidłowa nazwa generatora: %1").arg(generator));
    const QVariant v = scalar(attachment, transaction,
                              QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator).arg(step));
    return v.toLongLong();
}

} // namespace

// Advances the generator by step (which may be negative) and returns the new value.
qint64 nextValue(Attachment& attachment, Transaction& transaction, const QString& generator, qint64 step)
{
    return generatorValue(attachment, transaction, generator, step);
}

// Reads the generator without advancing it, as a step of 0.
qint64 currentValue(Attachment& attachment, Transaction& transaction, const QString& generator)
{
    return generatorValue(attachment, transaction, generator, 0);
}

} // namespace valdrin::fb
