/*
 * Generates the parameterised statements of the data module's write protocol from column
 * descriptions: old and new value, kind, key, assigned and secret. It also renders statements for
 * the log with their values substituted. It offers small text helpers as well: a generator query,
 * splicing an Id condition into a query, the table named after FROM, and rewriting ":name"
 * placeholders as positional "?". Updates are guarded by the old values of the assigned columns,
 * so a concurrent change makes the update match no row.
 */
#include "register/sqlgen.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace valdrin::data::sql {

namespace {

const QString kNull = QStringLiteral("NULL");

QString numberText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', 15);
    default: return value.toString().replace(QLatin1Char(','), QLatin1Char('.'));
    }
}

QString quoted(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool isTextKind(ValueKind kind)
{
    return kind == ValueKind::Text || kind == ValueKind::Memo;
}

// One condition of a WHERE list over an old value.
void appendCondition(QStringList& parts, QList<Value>& params, const Column& c)
{
    // "= ?" is never true against NULL, so a NULL or empty old value becomes an IS NULL test and
    // binds no parameter.
    if (isNullish(c.oldValue)) {
        // An empty text read back from the database is not NULL there: accept both.
        if (isTextKind(c.kind) && !c.oldValue.isNull())
            parts << QStringLiteral("(%1 IS NULL OR %1 = '')").arg(c.name);
        else
            parts << c.name + QStringLiteral(" IS NULL");
        return;
    }
    parts << c.name + QStringLiteral("=?");
    params << Value{c.oldValue, c.kind, c.secret};
}

struct Where {
    QStringList parts;
    QList<Value> params;
    QString text() const { return parts.join(QStringLiteral(" AND ")); }
};

Where keyCondition(const QList<Column>& columns)
{
    Where w;
    for (const Column& c : columns)
        if (c.key)
            appendCondition(w.parts, w.params, c);
    return w;
}

Statement make(const QString& sql, const QList<Value>& a, const QList<Value>& b = {})
{
    return Statement{sql, a + b};
}

} // namespace

bool isNullish(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return true;
    if (value.typeId() == QMetaType::QString)
        return value.toString().isEmpty();
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().isEmpty();
    return false;
}

QString literal(const QVariant& value, ValueKind kind)
{
    if (isNullish(value))
        return kNull;
    switch (kind) {
    case ValueKind::Integer:
    case ValueKind::Float:
    case ValueKind::Decimal: return quoted(numberText(value));
    case ValueKind::Date: return quoted(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case ValueKind::Time: return quoted(value.toTime().toString(QStringLiteral("hh:mm:ss")));
    case ValueKind::Timestamp: return quoted(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    case ValueKind::Blob:
        if (value.typeId() == QMetaType::QByteArray)
            return quoted(QString::fromLatin1(value.toByteArray()));
        return quoted(value.toString());
    case ValueKind::Text:
    case ValueKind::Memo: break;
    }
    return quoted(value.toString());
}

QString literal(const Value& value)
{
    // A secret value is masked as '*****' in the log, while a NULL or empty secret still shows as
    // NULL.
    if (value.secret && !isNullish(value.value))
        return QStringLiteral("'*****'");
    return literal(value.value, value.kind);
}

QString Statement::logText() const
{
    QString out;
    out.reserve(sql.size() + params.size() * 8);
    int next = 0;
    // Each "?" takes the next parameter in order. A "?" beyond the parameter count is copied as it
    // stands.
    for (const QChar ch : sql) {
        if (ch == QLatin1Char('?') && next < params.size())
            out += literal(params.at(next++));
        else
            out += ch;
    }
    return out;
}

bool takesPartInConflictCheck(const Column& c)
{
    // Keys are left out because the key condition is appended separately. Unassigned columns are
    // not being written, and the two columns named below are excluded by name.
    if (c.key || !c.assigned)
        return false;
    // A note is compared by its text, so two users editing one note meet the same conflict box
    // as for any column; binary blobs are only ever reached through a compared reference column.
    if (c.kind == ValueKind::Blob)
        return false;
    const QString upper = c.name.toUpper();
    return upper != QLatin1String("DATAMODYFIKACJI") && upper != QLatin1String("KTOZMODYFIKOWAL");
}

UpdatePlan buildUpdate(const QString& table, const QList<Column>& columns)
{
    QStringList set;
    QList<Value> setParams;
    // Only assigned columns are written, and an empty new value is bound as NULL. With nothing
    // assigned, the returned plan is empty.
    for (const Column& c : columns) {
        if (!c.assigned)
            continue;
        set << c.name.toUpper() + QStringLiteral("=?");
        setParams << Value{isNullish(c.newValue) ? QVariant() : c.newValue, c.kind, c.secret};
    }
    UpdatePlan plan;
    if (set.isEmpty())
        return plan;

    // The full condition is the compared old values followed by the key. In the UPDATE the SET
    // values are bound before the WHERE values, matching their order in the text. A full count of
    // zero with a key count of one means the row exists but a compared column has changed.
    Where old;
    for (const Column& c : columns)
        if (takesPartInConflictCheck(c))
            appendCondition(old.parts, old.params, c);
    const Where key = keyCondition(columns);
    Where full = old;
    full.parts += key.parts;
    full.params += key.params;

    const QString setText = set.join(QStringLiteral(", "));
    plan.update =
        make(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, setText, full.text()), setParams, full.params);
    plan.count = make(QStringLiteral("SELECT Count(*) FROM %1 WHERE %2").arg(table, full.text()), full.params);
    plan.countByKey = make(QStringLiteral("SELECT Count(*) FROM %1 WHERE %2").arg(table, key.text()), key.params);
    plan.updateByKey =
        make(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, setText, key.text()), setParams, key.params);
    return plan;
}

Statement buildInsert(const QString& table, const QList<Column>& columns)
{
    QStringList names;
    QStringList marks;
    QList<Value> params;
    for (const Column& c : columns) {
        names << c.name;
        marks << QStringLiteral("?");
        params << Value{isNullish(c.newValue) ? QVariant() : c.newValue, c.kind, c.secret};
    }
    return make(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                params);
}

Statement buildDelete(const QString& table, const QList<Column>& columns)
{
    const Where key = keyCondition(columns);
    return make(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, key.text()), key.params);
}

QString generatorQuery(const QString& table)
{
    // GEN_ID with a step of 1 advances the generator and returns its new value. Osoby gives
    // "SELECT GEN_ID(GEN_OSOBY, 1) AS ID FROM RDB$DATABASE".
    return QStringLiteral("SELECT GEN_ID(GEN_%1, 1) AS ID FROM RDB$DATABASE").arg(table.toUpper());
}

QString addIdCondition(const QString& text, qint64 id)
{
    // Everything from the first " WHERE " onwards is replaced, including any ORDER BY after it.
    // Without a WHERE, the condition goes before " ORDER ": "SELECT * FROM T ORDER BY X" with 5
    // gives "SELECT * FROM T WHERE Id=5 ORDER BY X".
    const QString cond = QStringLiteral(" WHERE Id=%1").arg(id);
    int at = text.indexOf(QLatin1String(" WHERE "), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return text.left(at) + cond;
    at = text.indexOf(QLatin1String(" ORDER "), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return text.left(at) + cond + text.mid(at);
    return text + cond + QLatin1Char(' ');
}

QString tableOfText(const QString& text)
{
    // FROM must follow a space, CR or LF, matching the "\r" of the main query text. The name ends
    // at whitespace, a comma, a semicolon or a parenthesis, so "SELECT T.Id\rFROM Osoby T" gives
    // "Osoby".
    static const QRegularExpression from(QStringLiteral("(?: |\\r|\\n)FROM\\s+([^\\s,;()]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString dumpInsertLine(const QString& table, const QList<Column>& columns)
{
    // A dump recreates the data: nothing is masked here.
    QList<Column> plain = columns;
    for (Column& c : plain)
        c.secret = false;
    return buildInsert(table, plain).logText() + QLatin1Char(';');
}

bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

} // namespace valdrin::data::sql

namespace valdrin::data::sql {

PositionalSql toPositional(const QString& text)
{
    PositionalSql out;
    out.sql.reserve(text.size());
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes, characters are copied until the matching quote, so a ":name" inside a
        // string literal stays untouched. A doubled quote closes the literal and at once reopens
        // it.
        if (!quote.isNull()) {
            out.sql += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out.sql += c;
            continue;
        }
        // A colon followed by a letter or underscore starts a name, which runs over letters,
        // digits and underscores. Each occurrence is recorded, so "A=:x OR B=:x" gives "A=? OR
        // B=?" with the names x and x.
        if (c == QLatin1Char(':') && i + 1 < text.size() &&
            (text.at(i + 1).isLetter() || text.at(i + 1) == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < text.size() && (text.at(j).isLetterOrNumber() || text.at(j) == QLatin1Char('_')))
                ++j;
            out.names << text.mid(i + 1, j - i - 1);
            out.sql += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out.sql += c;
    }
    return out;
}

} // namespace valdrin::data::sql
