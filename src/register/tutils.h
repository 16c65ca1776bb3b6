#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace valdrin::data {

class TDane;

// SQL helper of the report and SQL editors: checks queries on the data module's scratch queries
// and keeps the text of the last error.
class TUtils {
public:
    explicit TUtils(TDane& dane);

    static bool isSelect(const QString& text);
    // Tables between FROM and WHERE, each once.
    static QStringList tablesOfQuery(const QString& text);
    // The column compared with the first parameter after WHERE, upper-cased.
    static QString parameterColumn(const QString& text);
    static bool isNumber(const QString& text);
    // "dd-mm-yyyy" naming a real day.
    static bool isDate(const QString& text);
    // Deletes the files matching the mask ("folder/*.xls"); returns how many went.
    static int deleteFiles(const QString& mask);
    // A fresh name in the private temporary folder: "tempxls" + day number + random + extension.
    static QString temporaryFileName(const QString& extension);

    // Opens the query once on TempQuery with the parameters ("Name" → value pairs in order).
    bool testQuery(const QString& text, const QVariantList& params = {});
    // Master on TempQuery, then the detail on TempQuerySlave with parameters from the master's row.
    bool testMasterDetail(const QString& master, const QString& detail);
    // First column of the first row as text; empty for null. Errors set hasError().
    QString firstValue(const QString& text, const QVariantList& params = {});

    QString lastError() const { return m_lastError; }
    bool hasError() const { return m_error; }

private:
    TDane& m_dane;
    QString m_lastError;
    bool m_error = false;
};

} // namespace valdrin::data
