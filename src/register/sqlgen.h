#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Statement generation for the write protocol of the data module.
// Pure functions over plain column descriptions: no dataset, no connection.
// Values travel as bound parameters; the rendered literal form exists only for the program log.
namespace valdrin::data::sql {

enum class ValueKind {
    Integer, // smallint, integer, bigint
    Float,   // double, float
    Decimal, // numeric / money
    Text,    // char, varchar
    Memo,    // text blob
    Blob,    // binary blob
    Date,
    Time,
    Timestamp,
};

// One value with what the log needs to know about it.
struct Value {
    QVariant value;
    ValueKind kind = ValueKind::Text;
    bool secret = false; // shown masked in the log
};

// A statement with "?" placeholders and the values for them, in order.
struct Statement {
    QString sql;
    QList<Value> params;

    bool isEmpty() const { return sql.isEmpty(); }
    // The statement as the log shows it: every placeholder replaced by its literal.
    QString logText() const;
};

// True for a null value and an empty text: both are written as NULL.
bool isNullish(const QVariant& value);

// The literal form: NULL, or the value in single quotes (apostrophes doubled,
// "." as decimal separator, dates yyyy-mm-dd, times hh:nn:ss).
QString literal(const QVariant& value, ValueKind kind);
QString literal(const Value& value);

// One column of a pending change.
struct Column {
    QString name;
    ValueKind kind = ValueKind::Text;
    bool key = false;      // part of the key condition (Id)
    bool secret = false;   // masked in the log (passwords)
    bool assigned = false; // a new value was set in this change
    QVariant oldValue;
    QVariant newValue;
};

// Columns compared against the database by an update: every assigned column except binary
// blobs and the modification-audit pair (a memo compares by its text).
bool takesPartInConflictCheck(const Column& column);

struct UpdatePlan {
    Statement update;      // SET list, WHERE old values + key
    Statement count;       // rows still holding the old values
    Statement countByKey;  // rows with this key
    Statement updateByKey; // the overwrite after "Retry": WHERE key alone
    bool hasChanges() const { return !update.isEmpty(); }
};

UpdatePlan buildUpdate(const QString& table, const QList<Column>& columns);
// All columns in declared order with their new values.
Statement buildInsert(const QString& table, const QList<Column>& columns);
// Key condition over the old values.
Statement buildDelete(const QString& table, const QList<Column>& columns);

// "SELECT GEN_ID(GEN_<TABLE>, 1) AS ID FROM RDB$DATABASE"
QString generatorQuery(const QString& table);

// " WHERE Id=%d" in place of an existing WHERE, before ORDER, or appended.
QString addIdCondition(const QString& text, qint64 id);

// The first word after " FROM " (or a line break and "FROM ") of a command text.
QString tableOfText(const QString& text);

// One "INSERT INTO ... VALUES (...);" dump line.
QString dumpInsertLine(const QString& table, const QList<Column>& columns);

// Identifiers come from the schema and from the table panel's stored parts, never from a
// user's typing; this rejects anything that is not a plain identifier.
bool isPlainIdentifier(const QString& name);

} // namespace valdrin::data::sql

namespace valdrin::data::sql {

// A text with named parameters (":Ind") turned into "?" placeholders; names in order of
// appearance, repeated when a name is used twice. Quoted text is left alone.
struct PositionalSql {
    QString sql;
    QStringList names;
};
PositionalSql toPositional(const QString& text);

} // namespace valdrin::data::sql
