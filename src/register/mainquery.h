#pragma once
#include <QString>

namespace valdrin::data {

// The stored parts of the table panel's main query. The incremental texts are built from the
// parts, never by searching a finished text, so a filter with OR keeps its meaning.
struct MainQuery {
    QString select;
    QString from;
    QString where;
    QString order;
    QString forcedWhere; // replaces the where part when set

    QString effectiveWhere() const { return forcedWhere.isEmpty() ? where : forcedWhere; }
    bool isValid() const { return !select.trimmed().isEmpty() && !from.trimmed().isEmpty(); }

    // "SELECT %s\rFROM %s" [+ "\rWHERE %s"] [+ "\rORDER BY %s"]
    QString text() const;
    // The same rows restricted to "T.Id > ?" (new rows) or "T.Id = ?" (one row), one bound Id.
    QString newRowsText() const;
    QString oneRowText() const;

    static QString invalidMessage();
};

} // namespace valdrin::data
