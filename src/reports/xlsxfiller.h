#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace valdrin::reports {

// Raised when a workbook cannot be read or written; the message is for the user.
class EXlsxFill : public std::runtime_error {
public:
    explicit EXlsxFill(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One table of values for a workbook: columns by name, rows of values (int/qint64/double are
// written as numbers, QDate/QDateTime as dates, everything else as text, never as a formula).
// A detail table names its master and the column both share (`link`): its rows are repeated
// under each master row with the same link value.
struct XlsxTable {
    QString name;
    QStringList columns;
    QList<QVariantList> rows;
    QString master;
    QString link;
    int columnIndex(const QString& column) const;
};

// Fills a spreadsheet template (.xlsx) the way report templates are written: cells holding
// "<#table.column>" tags, and named ranges "__table__" marking the rows repeated once for every
// row of that table (a detail range inside its master's range repeats per master row). The
// workbook is edited in place: every entry is copied byte for byte except the worksheets that
// hold tags or ranges and the workbook part when its defined names move; formatting and print
// settings stay. What stands below a range moves down with the rows it grew by: formulas (a sum
// over the range covers every copy), the print area and other defined names, merged cells,
// conditional formats, validations and row breaks; merged cells inside a range are repeated.
class XlsxFiller {
public:
    // What a template may unpack to, each part and all of them together: a print template is a few
    // sheets, and a small archive that unpacks to gigabytes must not take the workstation down.
    static constexpr qint64 MaxEntrySize = 64 * 1024 * 1024;
    static constexpr qint64 MaxUnpackedSize = 256 * 1024 * 1024;
    // The rows of a worksheet.
    static constexpr int MaxRows = 1048576;

    void addTable(const XlsxTable& table) { m_tables.append(table); }
    const QList<XlsxTable>& tables() const { return m_tables; }
    // Called after every master row written (row, rows); false stops the fill (the user cancelled).
    std::function<bool(int, int)> progress;

    // The tables a template names in its tags and ranges, in lower case. Throws EXlsxFill.
    static QSet<QString> tablesUsed(const QString& templateFile);

    // Writes `output` from `templateFile`; false when cancelled (no output then). Throws EXlsxFill.
    bool fill(const QString& templateFile, const QString& output);

    // An old ".xls" template converted once to ".xlsx" by LibreOffice (headless, argument list) into
    // `folder`; throws EXlsxFill when LibreOffice is missing or the conversion fails.
    static QString convertLegacy(const QString& xlsFile, const QString& folder);

    // The start of a LibreOffice command line that runs headless with its own profile in `folder`: a
    // LibreOffice the user has open (or another conversion) would otherwise take the job and drop it.
    static QStringList officeArguments(const QString& folder);

    // Excel's day number of a date (1900 date system).
    static double serialOf(const QDateTime& when);

private:
    QList<XlsxTable> m_tables;
};

} // namespace valdrin::reports
