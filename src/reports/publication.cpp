/*
 * Writes tabular card data to CSV, tab-separated text or an .xlsx workbook through libxlsxwriter,
 * always under the ReplacingFile's temporary name. Calls go begin, then addRow once per card, then
 * finish, which closes the file and commits it onto the target. The first failing step stores its
 * message for errorString. A writer destroyed without finish closes any open workbook, and
 * ReplacingFile's destructor then removes the temporary.
 */
#include "reports/publication.h"

#include <xlsxwriter.h>

namespace valdrin::reports {

namespace {

QString csvCell(const QString& text, QChar separator)
{
    // A cell is quoted only when it holds the separator, a quote or a line break; inside, quotes
    // are doubled, so a"b becomes "a""b".
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString cellText(const QVariant& v)
{
    // Null and invalid values give empty cells; dates and date-times get fixed ISO-like formats
    // rather than locale ones.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return v.toString();
    }
}

lxw_datetime lxwTime(const QDateTime& t)
{
    // Milliseconds are dropped; seconds go in as a whole number.
    return {t.date().year(), t.date().month(),  t.date().day(),
            t.time().hour(), t.time().minute(), double(t.time().second())};
}

} // namespace

QString PublicationWriter::extension(Format f)
{
    switch (f) {
    case Format::Csv: return QStringLiteral(".csv");
    case Format::Xlsx: return QStringLiteral(".xlsx");
    case Format::Txt: return QStringLiteral(".txt");
    }
    return {};
}

PublicationWriter::PublicationWriter(Format format, const QString& fileName)
    : m_format(format)
    , m_out(fileName)
{
}

PublicationWriter::~PublicationWriter()
{
    if (m_book) {
        // Closing writes the workbook under the temporary name, which ReplacingFile's destructor
        // then deletes because nothing was committed.
        workbook_close(m_book); // a run that did not finish: the temporary file is dropped
        m_book = nullptr;
    }
}

bool PublicationWriter::begin(const QString& module, const QDateTime& when, int cards, const QStringList& columns)
{
    if (m_format == Format::Xlsx) {
        lxw_workbook_options options{};
        // In constant-memory mode rows must be written in ascending order, which the increasing
        // m_row of addRow keeps.
        options.constant_memory = LXW_TRUE;
        const QByteArray name = QFile::encodeName(m_out.temporaryName());
        m_book = workbook_new_opt(name.constData(), &options);
        if (!m_book) {
            m_error = QStringLiteral("Nie można utworzyć pliku „%1”.").arg(m_out.target());
            return false;
        }
        m_sheet = workbook_add_worksheet(m_book, "Arkusz1");
        m_dateFormat = workbook_add_format(m_book);
        format_set_num_format(m_dateFormat, "yyyy-mm-dd hh:mm");
        worksheet_write_string(m_sheet, 0, 0, "Plik utworzony przez Kreatora publikacji danych", nullptr);
        worksheet_write_string(m_sheet, 1, 0, "Moduł:", nullptr);
        worksheet_write_string(m_sheet, 1, 1, module.toUtf8().constData(), nullptr);
        worksheet_write_string(m_sheet, 2, 0, "Data:", nullptr);
        lxw_datetime t = lxwTime(when);
        worksheet_write_datetime(m_sheet, 2, 1, &t, m_dateFormat);
        worksheet_write_string(m_sheet, 3, 0, "Liczba kart:", nullptr);
        worksheet_write_number(m_sheet, 3, 1, cards, nullptr);
        for (int c = 0; c < columns.size(); ++c)
            worksheet_write_string(m_sheet, 4, lxw_col_t(c), columns.at(c).toUtf8().constData(), nullptr);
        // Zero-based rows 0 to 3 hold the header block and row 4 the column titles.
        m_row = 5; // the data from row 6
        return true;
    }
    m_file.setFileName(m_out.temporaryName());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("Nie można utworzyć pliku „%1”.").arg(m_out.target());
        return false;
    }
    // The mark precedes the title line in both text formats.
    m_file.write("\xEF\xBB\xBF"); // UTF-8 mark: spreadsheets read Polish letters right
    return writeText(columns);
}

bool PublicationWriter::writeText(const QStringList& cells)
{
    // CSV uses a comma and quotes cells; the text format uses a tab and instead flattens tabs and
    // line breaks in a cell to spaces and drops carriage returns.
    const QChar sep = m_format == Format::Csv ? QLatin1Char(',') : QLatin1Char('\t');
    QStringList out;
    for (const QString& c : cells)
        out << (m_format == Format::Csv ? csvCell(c, sep)
                                        : QString(c)
                                              .replace(QLatin1Char('\t'), QLatin1Char(' '))
                                              .replace(QLatin1Char('\n'), QLatin1Char(' '))
                                              .remove(QLatin1Char('\r')));
    const QByteArray line = out.join(sep).toUtf8() + "\r\n";
    // A short write counts as failure; the line is not retried.
    if (m_file.write(line) != line.size()) {
        m_error = QStringLiteral("Nie można zapisać pliku „%1”.").arg(m_out.target());
        return false;
    }
    return true;
}

bool PublicationWriter::addRow(const QVariantList& values)
{
    // Text formats render every value through cellText.
    if (m_format != Format::Xlsx) {
        QStringList cells;
        for (const QVariant& v : values)
            cells << cellText(v);
        return writeText(cells);
    }
    if (!m_sheet)
        return false;
    for (int c = 0; c < values.size(); ++c) {
        const QVariant& v = values.at(c);
        const lxw_col_t col = lxw_col_t(c);
        // Null cells are skipped, leaving them blank in the sheet.
        if (!v.isValid() || v.isNull())
            continue;
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: worksheet_write_number(m_sheet, lxw_row_t(m_row), col, v.toDouble(), nullptr); break;
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            // A QDate converts to that day at midnight.
            lxw_datetime t = lxwTime(v.toDateTime());
            worksheet_write_datetime(m_sheet, lxw_row_t(m_row), col, &t, m_dateFormat);
            break;
        }
        default: {
            const QString s = v.toString();
            // Empty strings are not written, so the cell stays blank like a null.
            if (!s.isEmpty())
                worksheet_write_string(m_sheet, lxw_row_t(m_row), col, s.toUtf8().constData(), nullptr);
        }
        }
    }
    // The row advances even when every cell was null.
    ++m_row;
    return true;
}

bool PublicationWriter::finish()
{
    if (m_format == Format::Xlsx) {
        if (!m_book)
            return false;
        const lxw_error e = workbook_close(m_book);
        // Cleared whatever the result, so the destructor never closes the workbook twice and later
        // addRow calls return false.
        m_book = nullptr;
        m_sheet = nullptr;
        if (e != LXW_NO_ERROR) {
            m_error = QStringLiteral("Nie można zapisać pliku „%1”: %2")
                          .arg(m_out.target(), QString::fromUtf8(lxw_strerror(e)));
            return false;
        }
    } else {
        if (!m_file.isOpen() || !m_file.flush()) {
            m_error = QStringLiteral("Nie można zapisać pliku „%1”.").arg(m_out.target());
            return false;
        }
        m_file.close();
    }
    // Any commit failure is reported as the target being in use.
    if (!m_out.commit()) {
        m_error = QStringLiteral("Plik „%1” nie może zostać zapisany, ponieważ jest w użyciu.").arg(m_out.target());
        return false;
    }
    return true;
}

} // namespace valdrin::reports
