/*
 * Combines and extends parameterised conditions while keeping the parameter list in the same order
 * as the "?" marks in the text.
 */
#include "register/sqlcondition.h"

namespace valdrin::data {

SqlCondition SqlCondition::both(const SqlCondition& a, const SqlCondition& b, const QString& joiner)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // Both sides are parenthesised so that an OR inside either keeps its meaning. The parameters
    // of a precede those of b because a's text comes first.
    SqlCondition out(QStringLiteral("(%1)%2(%3)").arg(a.sql, joiner, b.sql), a.params);
    out.params += b.params;
    return out;
}

SqlCondition SqlCondition::wrapped(const QString& pattern) const
{
    return SqlCondition(pattern.arg(sql), params);
}

SqlCondition& SqlCondition::append(const QString& text)
{
    sql += text;
    return *this;
}

SqlCondition& SqlCondition::append(const SqlCondition& other)
{
    sql += other.sql;
    params += other.params;
    return *this;
}

bool sql::operator==(const Value& a, const Value& b)
{
    return a.kind == b.kind && a.secret == b.secret && a.value == b.value;
}

bool operator==(const SqlCondition& a, const SqlCondition& b)
{
    return a.sql == b.sql && a.params == b.params;
}

} // namespace valdrin::data
