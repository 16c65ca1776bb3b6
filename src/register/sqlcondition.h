#pragma once
#include "register/sqlgen.h"

#include <QList>
#include <QString>

namespace valdrin::data {

// A WHERE condition as SQL text with "?" placeholders and the values bound to them, in order.
// Conditions built from what a user typed or a criteria file supplied travel in this form all the
// way to the statement, so no value is ever spliced into the text. A condition of the program's
// own (a view, a house by Id) is plain text without parameters.
struct SqlCondition {
    QString sql;
    QList<sql::Value> params;

    SqlCondition() = default;
    // Plain text of the program's own; implicit so that fixed view conditions read naturally.
    SqlCondition(const QString& text)
        : sql(text)
    {
    } // NOLINT(google-explicit-constructor)
    SqlCondition(const QString& text, QList<sql::Value> values)
        : sql(text)
        , params(std::move(values))
    {
    }

    bool isEmpty() const { return sql.trimmed().isEmpty(); }
    // The condition as the log shows it: every placeholder replaced by its literal.
    QString logText() const { return sql::Statement{sql, params}.logText(); }

    // "(a) AND (b)"; an empty side gives the other unchanged.
    static SqlCondition both(const SqlCondition& a, const SqlCondition& b,
                             const QString& joiner = QStringLiteral(" AND "));
    // The text wrapped in `pattern` (one "%1"), parameters kept.
    SqlCondition wrapped(const QString& pattern) const;
    // Appends another condition's text and parameters (in that order).
    SqlCondition& append(const QString& text);
    SqlCondition& append(const SqlCondition& other);

    friend bool operator==(const SqlCondition& a, const SqlCondition& b);
};

namespace sql {
bool operator==(const Value& a, const Value& b);
}

} // namespace valdrin::data
