/*
 * Runs the dictionary editor's checks against the database, each in the lookup transaction with
 * its values bound as parameters. collision() escapes the typed text into an exact LIKE pattern
 * and returns the id of another row that matches it ignoring case; nameCollision and
 * symbolCollision both go through it. referenceCount walks the schema's non-catalogue tables and
 * adds up COUNT(*) over every reference column whose lookup source names the dictionary.
 */
#include "register/dictionarychecks.h"

#include "fb/statement.h"
#include "platform/errortext.h"
#include "platform/programlog.h"
#include "register/tdane.h"
#include "schema/schema.h"

#include <stdexcept>

namespace valdrin::data {

namespace {

// Table and column names cannot be bound, so they go into the SQL text. Anything
// fb::isValidIdentifier rejects stops the check before any query runs.
void requireIdentifier(const QString& name)
{
    if (!fb::isValidIdentifier(name))
        throw std::invalid_argument("not an identifier: " + name.toStdString());
}

} // namespace

// Escapes '\', '%' and '_' with '\'. For example, "50%_a" becomes "50\%\_a". The reserve allows
// for every character being doubled.
QString DictionaryChecks::likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// The cast length is the escaped length, at least 1, so empty text still gives VARCHAR(1). Id<>?
// leaves out the entry being edited.
qint64 DictionaryChecks::collision(const QString& table, const QString& field, const QString& text, qint64 id)
{
    requireIdentifier(table);
    requireIdentifier(field);
    const QString pattern = likeLiteral(text);
    // The cast gives the parameter a type the server can upper-case; escaping may double the length.
    const QString sql = QStringLiteral("SELECT FIRST 1 Id FROM %1 WHERE Upper(%2) LIKE Upper(CAST(? AS VARCHAR(%3))) "
                                       "ESCAPE '\\' AND Id<>?")
                            .arg(table, field)
                            .arg(qMax<qsizetype>(1, pattern.size()));
    const QVariant found = m_dane.scalarValue(sql, {pattern, id}, TDane::TransactionKind::LkpTransaction);
    // No matching row, or a null value, gives -1.
    return found.isValid() && !found.isNull() ? found.toLongLong() : -1;
}

qint64 DictionaryChecks::nameCollision(const QString& table, const QString& field, const QString& text, qint64 id)
{
    return collision(table, field, text, id);
}

qint64 DictionaryChecks::symbolCollision(const QString& symbol, qint64 id)
{
    return collision(QStringLiteral("Sygnatury"), QStringLiteral("Symbol"), symbol, id);
}

// Inline lists are skipped. If counting one column fails, the error is logged, that column adds
// nothing, and the total goes on.
qint64 DictionaryChecks::referenceCount(const QString& table, qint64 id)
{
    qint64 total = 0;
    for (const schema::TableDef& t : schema::tables()) {
        if (t.kind == schema::TableKind::Catalogue)
            continue;
        for (const schema::ColumnDef& c : t.columns) {
            if (!c.isReference() || c.isInlineList() ||
                c.lookupResultField.trimmed().compare(table, Qt::CaseInsensitive) != 0)
                continue;
            const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(t.name, c.name);
            try {
                total += m_dane.scalarValue(sql, {id}, TDane::TransactionKind::LkpTransaction).toLongLong();
            } catch (const std::exception& e) {
                // A table an older database lacks cannot hold references.
                ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + errorText(e));
            }
        }
    }
    return total;
}

} // namespace valdrin::data
