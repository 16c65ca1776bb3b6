#pragma once
#include "register/sqlcondition.h"

#include <QString>

namespace valdrin::data {

// The stored parts of the table panel's main query. The incremental texts are built from the
// parts, never by searching a finished text, so a filter with OR keeps its meaning.
struct MainQuery {
    QString select;
    QString from;
    SqlCondition where;
    QString order;
    SqlCondition forcedWhere; // replaces the where part when set

    const SqlCondition& effectiveWhere() const { return forcedWhere.isEmpty() ? where : forcedWhere; }
    // Values bound to the placeholders of the where part; they come before the Id of the
    // incremental texts.
    const QList<sql::Value>& params() const { return effectiveWhere().params; }
    bool isValid() const { return !select.trimmed().isEmpty() && !from.trimmed().isEmpty(); }

    // "SELECT %s\rFROM %s" [+ "\rWHERE %s"] [+ "\rORDER BY %s"]
    QString text() const;
    // The same rows restricted to "T.Id > ?" (new rows) or "T.Id = ?" (one row): the where part's
    // values, then the Id.
    QString newRowsText() const;
    QString oneRowText() const;
    // New or changed rows: "T.Id > ?" or a modification stamp at or after "?": the where part's
    // values, then an Id and a time.
    QString changedRowsText() const;
    // The Ids of the rows the query returns ("SELECT T.Id" over the same FROM and WHERE): the
    // where part's values.
    QString idsText() const;

    static QString invalidMessage();
};

} // namespace valdrin::data
