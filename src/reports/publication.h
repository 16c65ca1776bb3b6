#pragma once
#include "reports/outputfile.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QVariant>

#include <memory>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace valdrin::reports {

// Writes a publication of cards row by row: comma- or tab-separated text, or an .xlsx workbook
// streamed in libxlsxwriter's constant-memory mode (memory stays flat however many cards).
// Everything goes to a temporary file beside the target; `finish` puts it in place, so a cancelled
// or failed run keeps the old file.
class PublicationWriter {
public:
    enum class Format { Csv, Xlsx, Txt };
    static QString extension(Format f); // ".csv", ".xlsx", ".txt"

    PublicationWriter(Format format, const QString& fileName);
    ~PublicationWriter();

    // Header: the workbook's cells A1-B4 ("Plik utworzony przez Kreatora publikacji danych", module,
    // date, number of cards) and the column titles in row 5; text formats get the titles line only.
    bool begin(const QString& module, const QDateTime& when, int cards, const QStringList& columns);
    // One card: numbers and date-times typed, the rest as text; null is empty.
    bool addRow(const QVariantList& values);
    // Completes the file and replaces the target; false on failure (the target is untouched).
    bool finish();
    QString errorString() const { return m_error; }

private:
    bool writeText(const QStringList& cells);

    Format m_format;
    ReplacingFile m_out;
    QFile m_file;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_dateFormat = nullptr;
    int m_row = 0;
    QString m_error;
};

} // namespace valdrin::reports
