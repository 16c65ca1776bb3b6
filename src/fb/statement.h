#pragma once
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace valdrin::fb {

class Attachment;
class Transaction;

enum class StatementType { Select, SelectForUpdate, Insert, Update, Delete, Ddl, ExecProcedure, SetGenerator, Other };

enum class ColumnType {
    Null,
    SmallInt,
    Integer,
    BigInt,
    Numeric,
    Float,
    Double,
    Char,
    VarChar,
    Date,
    Time,
    Timestamp,
    TextBlob,
    Blob,
    Boolean,
    Other
};

// Description of a result column or an input parameter.
struct ColumnInfo {
    QString name;     // underlying field (empty for expressions)
    QString alias;    // name in the result (the field name unless aliased)
    QString relation; // table or view, empty for expressions
    ColumnType type = ColumnType::Other;
    unsigned sqlType = 0; // Firebird's SQL_* code, without the null bit
    int subType = 0;      // blob sub-type
    int length = 0;       // bytes in the message
    int charLength = 0;   // characters for CHAR/VARCHAR (length / bytes per character)
    int scale = 0;        // negative for NUMERIC/DECIMAL stored as integers
    int charsetId = 0;
    bool nullable = true;

    // The type value() returns for a non-null value.
    QMetaType metaType() const;
};

// A prepared statement (dialect 3) bound to one transaction, which it starts when needed.
//
// Values: SMALLINT/INTEGER → int, BIGINT → qint64, NUMERIC/DECIMAL → double, FLOAT/DOUBLE →
// double, CHAR/VARCHAR → QString (CHAR keeps its trailing blanks: fixed-width codes such as
// partial dates depend on them; OCTETS text → QByteArray), DATE → QDate, TIME → QTime,
// TIMESTAMP → QDateTime (local), text BLOB → QString, other BLOB → QByteArray, BOOLEAN →
// bool; NULL → an invalid QVariant.
//
// Parameters (0-based) take a QVariant: invalid, null, or a null QString/QByteArray/date →
// NULL; QString → text in the target's character set (for non-text targets Firebird converts
// the text, e.g. "12.34" into a NUMERIC); int/qint64, double, QDate, QTime, QDateTime as such;
// bool → "T"/"F" for text targets; QByteArray → the bytes of a BLOB or OCTETS column. Text
// that the character set cannot hold is refused (fb::Error), never replaced by '?'. Blobs are
// written and read in chunks.
class Statement {
public:
    Statement(Attachment& attachment, Transaction& transaction, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& sql() const;
    StatementType type() const;
    bool isSelect() const; // returns rows through a cursor

    int paramCount() const;
    const ColumnInfo& paramInfo(int index) const;
    void setParam(int index, const QVariant& value);
    void setParams(const QVariantList& values);
    void clearParams();

    // Runs a statement that returns no cursor; an EXECUTE PROCEDURE's outputs can then be read
    // with value(). Returns the number of rows inserted, updated or deleted.
    qint64 execute();
    // Opens the cursor of a select (closing a previous one); rows come with fetch().
    void open();
    // Next row; false at the end (the cursor is then closed).
    bool fetch();
    void close();
    bool isOpen() const;

    int columnCount() const;
    const ColumnInfo& column(int index) const;
    // Index of the column whose alias (or else field name) matches, ignoring case; -1 if none.
    int columnIndex(const QString& name) const;
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    bool isNull(int index) const;
    bool isNull(const QString& name) const;
    QVariantList values() const;

    qint64 affectedRows() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Runs one statement without parameters (DDL, plain DML) in the transaction.
void executeImmediate(Attachment& attachment, Transaction& transaction, const QString& sql);

// First column of the first row (invalid QVariant when there is no row or it is NULL).
QVariant scalar(Attachment& attachment, Transaction& transaction, const QString& sql, const QVariantList& params = {});

// Generators (sequences). The name must be a plain identifier; it is never spliced otherwise.
qint64 nextValue(Attachment& attachment, Transaction& transaction, const QString& generator, qint64 step = 1);
qint64 currentValue(Attachment& attachment, Transaction& transaction, const QString& generator);
bool isValidIdentifier(const QString& name);

} // namespace valdrin::fb
