/*
 * Builds the SQL texts of the table panel's main query from its stored parts. The full, new-row,
 * one-row, changed-row and Id-only texts all go through one builder and differ only in the Id
 * condition they pass. That condition's placeholders come after those of the where part, so
 * callers bind the where values first.
 */
#include "register/mainquery.h"

namespace valdrin::data {

namespace {

QString build(const MainQuery& q, const QString& idCondition)
{
    QString text = QStringLiteral("SELECT %1\rFROM %2").arg(q.select, q.from);
    const QString where = q.effectiveWhere().sql.trimmed();
    // With an Id condition, the where part is parenthesised before AND so that an OR inside it
    // cannot swallow the Id test: "A OR B" with "(T.Id = ?)" gives "WHERE (A OR B) AND (T.Id =
    // ?)".
    if (!idCondition.isEmpty())
        text += where.isEmpty() ? QStringLiteral("\rWHERE %1").arg(idCondition)
                                : QStringLiteral("\rWHERE (%1) AND %2").arg(where, idCondition);
    else if (!where.isEmpty())
        text += QStringLiteral("\rWHERE %1").arg(q.effectiveWhere().sql);
    if (!q.order.trimmed().isEmpty())
        text += QStringLiteral("\rORDER BY %1").arg(q.order);
    return text;
}

} // namespace

QString MainQuery::text() const
{
    return build(*this, {});
}

QString MainQuery::newRowsText() const
{
    return build(*this, QStringLiteral("(T.Id > ?)"));
}

QString MainQuery::oneRowText() const
{
    return build(*this, QStringLiteral("(T.Id = ?)"));
}

QString MainQuery::changedRowsText() const
{
    return build(*this, QStringLiteral("(T.Id > ? OR T.DataModyfikacji >= ?)"));
}

QString MainQuery::idsText() const
{
    MainQuery ids = *this;
    ids.select = QStringLiteral("T.Id");
    ids.order.clear();
    return build(ids, {});
}

QString MainQuery::invalidMessage()
{
    return QStringLiteral("Nie można utworzyć zapytania SQL. Nie podano nazw pól lub tabeli.");
}

} // namespace valdrin::data
