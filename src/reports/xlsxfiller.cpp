/*
 * Fills an xlsx template with the rows of in-memory tables and writes the result as a new
 * workbook. fill copies the template to the output path and opens the copy as a zip archive. It
 * then maps sheet names to their parts and reads defined names of the form __table__ as bands,
 * which are row ranges written once per table row. For each sheet, readRows collects the template
 * rows and SheetWriter writes them, repeating bands and replacing <#table.column> tags. Afterwards
 * copySheetTail, the workbook's defined names and the calculation settings use the same writer's
 * row mapping. tablesUsed scans a template for the tables it names, and convertLegacy turns a .xls
 * template into xlsx through LibreOffice.
 */
#include "reports/xlsxfiller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QUrl>
#include <QXmlStreamWriter>

#include <cstdlib>
#include <cstring>

#include <zip.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace valdrin::reports {

// Case-insensitive linear search over the column names; the first match wins and -1 means the
// column is unknown.
int XlsxTable::columnIndex(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Spreadsheet serial date: days since 1899-12-30 plus the fraction of the day. For example,
// 1900-01-01 12:00 is 2 days plus 43200/86400, which gives 2.5. An invalid time counts as
// midnight.
double XlsxFiller::serialOf(const QDateTime& when)
{
    const QDate epoch(1899, 12, 30);
    const double days = double(epoch.daysTo(when.date()));
    const double seconds = when.time().isValid() ? when.time().msecsSinceStartOfDay() / 1000.0 : 0.0;
    return days + seconds / 86400.0;
}

namespace {

// Elements are written by their names as they stand in the sheet (its default namespace), never
// through the writer's own namespace handling, which would invent prefixes spreadsheet programs
// do not accept.
void writeAttrs(QXmlStreamWriter& w, const QXmlStreamAttributes& attrs)
{
    for (const QXmlStreamAttribute& a : attrs)
        w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
}

// Re-emits the reader's current token on the writer. Namespace declarations of a start element are
// written back as plain xmlns attributes, so every prefix stays exactly as the template spelled
// it.
void copyToken(QXmlStreamReader& r, QXmlStreamWriter& w)
{
    switch (r.tokenType()) {
    case QXmlStreamReader::StartDocument:
        // A document without a version declaration is written out as version 1.0.
        w.writeStartDocument(r.documentVersion().isEmpty() ? QStringLiteral("1.0") : r.documentVersion().toString(),
                             r.isStandaloneDocument());
        break;
    case QXmlStreamReader::StartElement:
        w.writeStartElement(r.qualifiedName().toString());
        for (const QXmlStreamNamespaceDeclaration& ns : r.namespaceDeclarations())
            w.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                   : QStringLiteral("xmlns:") + ns.prefix().toString(),
                             ns.namespaceUri().toString());
        writeAttrs(w, r.attributes());
        break;
    case QXmlStreamReader::EndElement: w.writeEndElement(); break;
    case QXmlStreamReader::Characters:
        if (r.isCDATA())
            w.writeCDATA(r.text().toString());
        else
            w.writeCharacters(r.text().toString());
        break;
    case QXmlStreamReader::EndDocument: w.writeEndDocument(); break;
    // Comments, processing instructions, DTDs and the remaining token kinds go through the
    // writer's generic copy.
    default: w.writeCurrentToken(r); break;
    }
}

// Owns the open archive. The destructor discards it, so a throw before fill's explicit close
// leaves the copied file's content unchanged; fill's scope guard then deletes that file.
struct Archive {
    zip_t* z = nullptr;
    ~Archive()
    {
        if (z)
            zip_discard(z);
    }
};

// What one template's parts have unpacked to so far.
struct Unpacked {
    // Running sum of the sizes counted by every readEntry call that shares this object; it is
    // compared against MaxUnpackedSize.
    qint64 total = 0;
};

// One part of the archive, unpacked within the caps: its declared size is checked before anything
// is allocated, and no more than that size is read.
QByteArray readEntry(zip_t* z, const QString& name, bool required, Unpacked& unpacked)
{
    // An optional part that is missing returns an empty array; a required one throws EXlsxFill.
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, n.constData(), 0, &st) != 0) {
        if (required)
            throw EXlsxFill(QStringLiteral("Szablon arkusza nie zawiera części %1.").arg(name));
        return {};
    }
    if (!(st.valid & ZIP_STAT_SIZE))
        throw EXlsxFill(QStringLiteral("Nie można odczytać części %1 szablonu arkusza.").arg(name));
    // The declared size is clamped to MaxUnpackedSize + 1 before the conversion, so a huge value
    // still fits a qint64 and still fails the checks below.
    const qint64 size = qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(XlsxFiller::MaxUnpackedSize) + 1));
    if (size > XlsxFiller::MaxEntrySize)
        throw EXlsxFill(QStringLiteral("Część %1 szablonu arkusza jest zbyt duża po rozpakowaniu (ponad %2 MB).")
                            .arg(name)
                            .arg(XlsxFiller::MaxEntrySize / (1024 * 1024)));
    // The total over all parts read so far is checked before this part is added to it.
    if (unpacked.total + size > XlsxFiller::MaxUnpackedSize)
        throw EXlsxFill(QStringLiteral("Szablon arkusza jest zbyt duży po rozpakowaniu (ponad %1 MB).")
                            .arg(XlsxFiller::MaxUnpackedSize / (1024 * 1024)));
    unpacked.total += size;
    zip_file_t* f = zip_fopen(z, n.constData(), 0);
    if (!f)
        throw EXlsxFill(QStringLiteral("Nie można odczytać części %1 szablonu arkusza.").arg(name));
    // The buffer is allocated only after both caps have passed. The exact number of bytes read
    // must match the declared size, and a short read throws.
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(f, data.data(), zip_uint64_t(size));
    zip_fclose(f);
    if (got != zip_int64_t(size))
        throw EXlsxFill(QStringLiteral("Nie można odczytać części %1 szablonu arkusza.").arg(name));
    return data;
}

// Column letters of a cell reference to a 1-based number, and back.
int columnNumber(QStringView letters)
{
    // Bijective base 26 with lowercase letters accepted: "AB" is 1*26 + 2 = 28. Empty input gives
    // 0.
    int n = 0;
    for (const QChar c : letters)
        n = n * 26 + (c.toUpper().unicode() - u'A' + 1);
    return n;
}

// Inverse of columnNumber. For 28: r = 27 % 26 = 1 gives 'B', then n = 27 / 26 = 1 and r = 0 gives
// 'A', so the result is "AB". Zero or negative input gives an empty string.
QString columnLetters(int n)
{
    QString s;
    while (n > 0) {
        const int r = (n - 1) % 26;
        s.prepend(QChar(u'A' + r));
        n = (n - 1) / 26;
    }
    return s;
}

struct CellRef {
    int col = 0;
    int row = 0;
};

// Splits a reference such as "$B$12" into column letters and row digits, ignoring the dollar
// signs: column 2, row 12. A missing or non-numeric row parses to 0, and callers use that to keep
// such parts unchanged.
CellRef parseRef(const QString& ref)
{
    CellRef c;
    qsizetype i = 0;
    while (i < ref.size() && (ref[i].isLetter() || ref[i] == u'$'))
        ++i;
    QString letters = ref.left(i);
    letters.remove(u'$');
    c.col = columnNumber(letters);
    c.row = QString(ref.mid(i)).remove(u'$').toInt();
    return c;
}

// One template cell. type is its t attribute and value the text of its v element. formulaAttrs
// keep attributes such as ref for shared formulas. text is what tag detection and tag replacement
// work on.
struct Cell {
    int col = 0;
    QXmlStreamAttributes attrs; // without r
    QString type;
    QString value;
    bool hasFormula = false;
    QString formula;
    QXmlStreamAttributes formulaAttrs;
    QString inlineText;
    QString text; // the text a user sees in the template (shared or inline string)
};

struct Row {
    int r = 0;
    QXmlStreamAttributes attrs; // without r
    QList<Cell> cells;
};

// A band covers template rows r1..r2 inclusive and is written once per row of table. children is
// filled by SheetWriter's constructor.
struct Band {
    QString table;
    int r1 = 0;
    int r2 = 0;
    QList<int> children; // indexes of the bands directly inside
};

const QRegularExpression& tagPattern()
{
    // Matches <#...> with no angle brackets inside; capture 1 is the expression, such as
    // "orders.total;...". The pattern is built once and shared.
    static const QRegularExpression re(QStringLiteral("<#([^<>]+)>"));
    return re;
}

// Drops every attribute whose qualified name equals name and keeps the rest in order.
QXmlStreamAttributes without(const QXmlStreamAttributes& attrs, const QString& name)
{
    QXmlStreamAttributes out;
    for (const QXmlStreamAttribute& a : attrs)
        if (a.qualifiedName() != name)
            out.append(a);
    return out;
}

// Which end of a range a row reference is: a range over repeated rows grows to their last copy.
// A single cell (Cell) vanishes with its rows.
enum class Edge { Cell, Start, End };

// The A1 references of a formula (or a defined name) with their rows moved by `row`: text in
// quotes and references to other sheets stay. A reference whose rows are gone (a range over rows
// that were repeated no time) becomes #REF!, as a spreadsheet program writes it when rows are
// deleted. With `requireSheet` only references naming `sheet` are moved (defined names).
QString repointFormula(const QString& formula, const QString& sheet, bool requireSheet,
                       const std::function<int(int, Edge)>& row)
{
    // Capture 1 is an optional sheet prefix, either quoted with doubled inner quotes or bare.
    // Captures 2–7 are a cell or a cell range: column with an optional $, the row's $, the row,
    // then the same three for the second end. Captures 8–11 are a whole-row range such as $3:$5.
    static const QRegularExpression ref(
        QStringLiteral(R"((?:('(?:[^']|'')+'|[^\s'"!:,;()=<>&+\-*/^%{}]+)!)?)"
                       R"((?:(\$?[A-Za-z]{1,3})(\$?)(\d+)(?::(\$?[A-Za-z]{1,3})(\$?)(\d+))?|(\$?)(\d+):(\$?)(\d+)))"));
    // Characters that continue a name. A reference may not start right after one of them, so the
    // "A1" inside "XA1" or "_A1" is left alone.
    auto word = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$'; };
    QString out;
    out.reserve(formula.size() + 8);
    qsizetype i = 0;
    const qsizetype n = formula.size();
    while (i < n) {
        const QChar c = formula[i];
        // String literals are copied whole, including doubled quotes. An unterminated literal runs
        // to the end of the formula.
        if (c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (formula[j] == u'"') {
                    if (j + 1 < n && formula[j + 1] == u'"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += formula.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // Only a letter, digit, $, quote or underscore that does not continue a previous word can
        // start a reference; anything else is copied one character at a time.
        if ((i > 0 && word(formula[i - 1])) || !(c.isLetterOrNumber() || c == u'$' || c == u'\'' || c == u'_')) {
            out += c;
            ++i;
            continue;
        }
        const QRegularExpressionMatch m =
            ref.match(formula, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        const qsizetype end = m.hasMatch() ? m.capturedEnd() : -1;
        const bool cellOrRows = m.hasMatch() && (m.capturedLength(4) > 0 || m.capturedLength(9) > 0);
        // A match followed by a word character, "(" or "!" is part of a longer name. For example,
        // "LOG10(" matches column LOG row 10 but is a function call, so the whole word is copied
        // unchanged.
        if (!cellOrRows || (end < n && (word(formula[end]) || formula[end] == u'(' || formula[end] == u'!'))) {
            // A function, a name or a number: copied up to the end of the word.
            qsizetype j = i;
            // A quoted sheet name that is not followed by a reference is copied through its
            // closing quote.
            if (c == u'\'') {
                j = formula.indexOf(u'\'', i + 1);
                j = j < 0 ? n : j + 1;
            } else {
                while (j < n && word(formula[j]))
                    ++j;
            }
            out += formula.mid(i, j - i);
            i = j;
            continue;
        }
        QString owner = m.captured(1);
        if (owner.startsWith(u'\''))
            owner = owner.mid(1, owner.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        // Unprefixed references belong to this sheet unless requireSheet is set. Prefixed ones
        // must name this sheet, compared case-insensitively.
        const bool ours = owner.isEmpty() ? !requireSheet : owner.compare(sheet, Qt::CaseInsensitive) == 0;
        if (!ours) {
            out += m.captured(0);
            i = end;
            continue;
        }
        // The sheet prefix is written back exactly as it stood, quotes included.
        const QString prefix = m.captured(1).isEmpty() ? QString() : m.captured(1) + u'!';
        if (m.capturedLength(9) > 0) { // whole rows, "$3:$5"
            int a = m.captured(9).toInt();
            int b = m.captured(11).toInt();
            const int ra = row(qMin(a, b), Edge::Start);
            const int rb = row(qMax(a, b), Edge::End);
            // A first row of 0 or less, or an end mapped above the start, means the rows are gone.
            // The second case is what mapRow returns for a band repeated no time.
            if (ra < 1 || rb < ra)
                out += QStringLiteral("#REF!");
            else
                out += prefix + m.captured(8) + QString::number(ra) + u':' + m.captured(10) + QString::number(rb);
            i = end;
            continue;
        }
        const int a = m.captured(4).toInt();
        if (m.capturedLength(7) == 0) {
            const int ra = row(a, Edge::Cell);
            out += ra < 1 ? QStringLiteral("#REF!") : prefix + m.captured(2) + m.captured(3) + QString::number(ra);
            i = end;
            continue;
        }
        const int b = m.captured(7).toInt();
        const int ra = row(qMin(a, b), Edge::Start);
        const int rb = row(qMax(a, b), Edge::End);
        if (ra < 1 || rb < ra) {
            out += QStringLiteral("#REF!");
        } else {
            // A range written bottom to top, such as A5:A3, keeps that order after its rows move.
            const bool swapped = a > b;
            out += prefix + m.captured(2) + m.captured(3) + QString::number(swapped ? rb : ra) + u':' + m.captured(5) +
                   m.captured(6) + QString::number(swapped ? ra : rb);
        }
        i = end;
    }
    return out;
}

// A list of references as conditional formats and validations name their cells ("A3 B5:C9"): a
// cell on repeated rows covers all its copies; parts whose rows are gone are left out.
QString repointRefList(const QString& list, const std::function<int(int, Edge)>& row,
                       const std::function<bool(int)>& repeated)
{
    QStringList out;
    for (const QString& part : list.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u':');
        const CellRef a = parseRef(ends.first());
        const CellRef b = ends.size() > 1 ? parseRef(ends.last()) : a;
        // Parts without a row number, such as whole columns, are kept as they are.
        if (a.row < 1) {
            out << part;
            continue;
        }
        // A lone cell outside the bands maps as a single cell, while a lone cell on repeated rows
        // stretches from its first copy to its last one. For example, A3 on a band written three
        // times becomes A3:A5.
        const bool single = ends.size() == 1 && !repeated(a.row);
        const int ra = row(qMin(a.row, b.row), single ? Edge::Cell : Edge::Start);
        const int rb = single ? ra : row(qMax(a.row, b.row), Edge::End);
        // Parts whose rows are gone are left out of the list entirely, so the list can come back
        // empty.
        if (ra < 1 || rb < ra)
            continue;
        const QString first = columnLetters(qMin(a.col, b.col)) + QString::number(ra);
        const QString last = columnLetters(qMax(a.col, b.col)) + QString::number(rb);
        out << (first == last ? first : first + u':' + last);
    }
    return out.join(u' ');
}

// Writes sheetData for one sheet, repeating each band once per table row and nesting detail bands
// inside master bands. It also answers where any template row landed. mapRow, copiesOf and the
// formula helpers depend on state that write() builds, so tail parts must be rewritten only after
// write() returns. During write, m_stack and m_shift describe the copy being written, so formulas
// inside a band point into that copy.
class SheetWriter {
public:
    SheetWriter(const QString& sheetName, const QList<XlsxTable>& tables, const QList<Row>& rows, QList<Band> bands,
                XlsxFiller* filler)
        : m_sheet(sheetName)
        , m_tables(tables)
        , m_rows(rows)
        , m_bands(std::move(bands))
        , m_filler(filler)
    {
        // Nest the bands: a band's parent is the smallest band that contains it.
        for (int i = 0; i < m_bands.size(); ++i) {
            // A band's parent must contain it. When two bands span the same rows, the one declared
            // earlier is the parent, so two identical ranges do not each claim the other.
            int parent = -1;
            for (int j = 0; j < m_bands.size(); ++j) {
                if (i == j)
                    continue;
                const Band& a = m_bands[i];
                const Band& b = m_bands[j];
                if (b.r1 <= a.r1 && a.r2 <= b.r2 &&
                    (b.r2 - b.r1 > a.r2 - a.r1 || (b.r2 - b.r1 == a.r2 - a.r1 && j < i))) {
                    // Among all containing bands, the one with the fewest rows becomes the parent.
                    if (parent < 0 || (m_bands[parent].r2 - m_bands[parent].r1) > (b.r2 - b.r1))
                        parent = j;
                }
            }
            if (parent < 0)
                m_top.append(i);
            else
                m_bands[parent].children.append(i);
        }
        // What every top band grows by is known before the first row is written: a formula above
        // a band may sum it.
        for (int b : std::as_const(m_top)) {
            // How many rows a top band adds (or removes, when negative). For example, a 2-row band
            // over 5 table rows gives 10 - 2 = 8, and over an empty table it gives -2.
            m_topExtra.insert(b, size(b, {}) - height(m_bands[b]));
            // The master row indexes of the first and last copy, which mapRow uses to place the
            // start and end of ranges over the band.
            if (const XlsxTable* t = table(m_bands[b].table); t && !t->rows.isEmpty()) {
                const QList<int> rows = rowsOf(*t, {});
                if (!rows.isEmpty()) {
                    m_firstCtx.insert(b, {{t->name.toLower(), rows.first()}});
                    m_lastCtx.insert(b, {{t->name.toLower(), rows.last()}});
                }
            }
        }
    }

    // Starts with no master rows and a zero shift and walks template rows 1 through the last one.
    // It returns false when the progress callback cancels.
    bool write(QXmlStreamWriter& w)
    {
        QHash<QString, int> ctx;
        const int last = m_rows.isEmpty() ? 0 : m_rows.last().r;
        m_shift = 0;
        return process(w, 1, qMax(last, 1), m_top, ctx, true);
    }

    // Where a template row ends up, seen from outside the repeated rows: rows below a band move by
    // what it grew; a row of a band is its first copy (Start) or its last one (End), -1 when the
    // band was repeated no time and the row is gone.
    int mapRow(int q, Edge edge) const
    {
        // The innermost frame is searched first, so a reference to a row of the copy being written
        // resolves to that same copy.
        for (int L = int(m_stack.size()) - 1; L >= 0; --L) {
            const Frame& f = m_stack[L];
            const Band& b = m_bands[f.band];
            if (b.r1 <= q && q <= b.r2)
                return inCopy(f.band, f.shift, f.ctx, q, edge); // the copy being written
        }
        for (int b : m_top) {
            const Band& band = m_bands[b];
            if (q < band.r1 || q > band.r2)
                continue;
            const int before = shiftAt(band.r1);
            const int extra = m_topExtra.value(b);
            // When a band is written no time, a single cell is gone (-1). A range start maps to
            // the row that followed the band, and a range end to the row before it, so a range
            // wholly inside the band ends up with its end before its start and becomes #REF!.
            if (extra + height(band) <= 0) // repeated no time: the rows are gone
                return edge == Edge::Cell ? -1 : edge == Edge::Start ? band.r1 + before : band.r1 - 1 + before;
            if (edge != Edge::End)
                return inCopy(b, before, m_firstCtx.value(b), q, edge);
            const QHash<QString, int>& last = m_lastCtx.value(b);
            // The last copy starts at r1 + before + extra - (its own size - height). For example,
            // with a 1-row band at row 3, three table rows and nothing above: extra = 2 and the
            // last copy's size is 1, so row 3 maps to 5.
            return inCopy(b, before + extra - (copySize(b, last) - height(band)), last, q, edge);
        }
        // Rows outside every band move by the growth of the top bands above them. With the band
        // above, row 4 maps to 6, so SUM(A3:A4) becomes SUM(A3:A6).
        return q + shiftAt(q);
    }

    bool repeated(int q) const
    {
        // Only top bands are checked; every nested band lies inside one of them.
        for (int b : m_top)
            if (m_bands[b].r1 <= q && q <= m_bands[b].r2)
                return true;
        return false;
    }

    // The rows a template row inside the bands was written to.
    QList<int> copiesOf(int q) const { return m_copies.value(q); }

    QString formula(const QString& text) const
    {
        return repointFormula(text, m_sheet, false, [this](int q, Edge e) { return mapRow(q, e); });
    }
    QString nameFormula(const QString& text) const
    {
        // Defined names are workbook-wide, so only references that name this sheet are moved.
        return repointFormula(text, m_sheet, true, [this](int q, Edge e) { return mapRow(q, e); });
    }
    QString refList(const QString& list) const
    {
        return repointRefList(
            list, [this](int q, Edge e) { return mapRow(q, e); }, [this](int q) { return repeated(q); });
    }
    const QString& sheetName() const { return m_sheet; }
    // Set while writing any untagged cell that holds a formula.
    bool hasFormulas() const { return m_hasFormulas; }

private:
    struct Frame {
        int band;
        // shift is m_shift at the moment the copy started.
        int shift; // the copy's row r1 is written at r1 + shift
        QHash<QString, int> ctx;
    };

    static int height(const Band& b) { return b.r2 - b.r1 + 1; }

    // Rows one copy of a band takes (its master rows in `ctx`).
    int copySize(int b, const QHash<QString, int>& ctx) const
    {
        // The height of one copy plus what each child band adds for the given master rows.
        int total = height(m_bands[b]);
        for (int c : m_bands[b].children)
            total += size(c, ctx) - height(m_bands[c]);
        return total;
    }

    // Where row q of a band lands in the copy written from row r1 + shift: detail bands before it
    // in that copy move it down; a row of a detail band is its first copy or (End) its last one.
    int inCopy(int b, int shift, const QHash<QString, int>& ctx, int q, Edge edge) const
    {
        int base = shift;
        for (int c : m_bands[b].children) {
            const Band& child = m_bands[c];
            // Children wholly above q push it down. With End, a child that contains q also counts,
            // which lands q on the child's last copy. For example, a child at rows 3–4 with three
            // rows gives copies at 3, 5 and 7, so row 3 with End maps to 3 + 4 = 7.
            if (child.r2 < q || (child.r1 <= q && edge == Edge::End))
                base += size(c, ctx) - height(child);
        }
        return q + base;
    }

    int shiftAt(int r) const
    {
        // Sum of the growth of every top band that ends above r.
        int s = 0;
        for (int b : m_top)
            if (m_bands[b].r2 < r)
                s += m_topExtra.value(b);
        return s;
    }

    // Rows a band takes in the result for the master rows of `ctx`.
    int size(int b, const QHash<QString, int>& ctx) const
    {
        const Band& band = m_bands[b];
        // A band whose table is unknown takes no rows at all.
        const XlsxTable* t = table(band.table);
        if (!t)
            return 0;
        int total = 0;
        // Each table row adds one band height plus the growth of the children written under it.
        // The check against MaxRows keeps the count from running past what a sheet can hold.
        for (int i : rowsOf(*t, ctx)) {
            total += height(band);
            if (total > XlsxFiller::MaxRows)
                throw EXlsxFill(QStringLiteral("Wypełniony arkusz miałby więcej wierszy, niż arkusz mieści (%1).")
                                    .arg(XlsxFiller::MaxRows));
            if (band.children.isEmpty())
                continue;
            QHash<QString, int> inner = ctx;
            inner.insert(t->name.toLower(), i);
            for (int c : band.children)
                total += size(c, inner) - height(m_bands[c]);
        }
        return total;
    }

    // Case-insensitive search; the first table with the name wins.
    const XlsxTable* table(const QString& name) const
    {
        for (const XlsxTable& t : m_tables)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
        return nullptr;
    }

    QVariant valueOf(const QString& tag, const QHash<QString, int>& ctx) const
    {
        // Only the text before the first ";" counts, trimmed. The table name is what stands before
        // the first dot, and the column name is everything after it.
        const QString expr = tag.section(u';', 0, 0).trimmed();
        const qsizetype dot = expr.indexOf(u'.');
        if (dot < 0)
            return QVariant();
        const XlsxTable* t = table(expr.left(dot));
        if (!t)
            return QVariant();
        const int col = t->columnIndex(expr.mid(dot + 1));
        // Outside any band of this table the first row is used; a table with no rows gives an
        // invalid value.
        const int row = ctx.value(t->name.toLower(), t->rows.isEmpty() ? -1 : 0);
        if (col < 0 || row < 0 || row >= t->rows.size())
            return QVariant();
        const QVariantList& values = t->rows.at(row);
        return col < values.size() ? values.at(col) : QVariant();
    }

    static QString textOf(const QVariant& v)
    {
        switch (v.typeId()) {
        // Dates are formatted as day.month.year and date-times also get hours and minutes; any
        // other type uses QVariant's own text.
        case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        default: return v.toString();
        }
    }

    void writeCell(QXmlStreamWriter& w, const Cell& c, int outRow, const QHash<QString, int>& ctx)
    {
        w.writeStartElement(QStringLiteral("c"));
        // The cell reference is rebuilt from the template column and the output row.
        w.writeAttribute(QStringLiteral("r"), columnLetters(c.col) + QString::number(outRow));
        const bool tagged = c.text.contains(QLatin1String("<#"));
        if (!tagged) {
            writeAttrs(w, c.attrs);
            // A formula cell is written without its t attribute and cached v, so no stale result
            // remains. A ref attribute, as shared or array formulas carry, moves with the rows.
            if (c.hasFormula) {
                // References follow the rows they point at; the cached result is stale now, the
                // reader computes it again.
                m_hasFormulas = true;
                w.writeStartElement(QStringLiteral("f"));
                for (const QXmlStreamAttribute& a : c.formulaAttrs)
                    w.writeAttribute(a.qualifiedName().toString(), a.qualifiedName() == u"ref"
                                                                       ? refList(a.value().toString())
                                                                       : a.value().toString());
                w.writeCharacters(formula(c.formula));
                w.writeEndElement();
                w.writeEndElement();
                return;
            }
            if (!c.type.isEmpty())
                w.writeAttribute(QStringLiteral("t"), c.type);
            if (c.type == u"inlineStr") {
                w.writeStartElement(QStringLiteral("is"));
                w.writeStartElement(QStringLiteral("t"));
                w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                w.writeCharacters(c.inlineText);
                w.writeEndElement();
                w.writeEndElement();
            } else if (!c.value.isNull()) {
                w.writeTextElement(QStringLiteral("v"), c.value);
            }
            w.writeEndElement();
            return;
        }
        // c.attrs holds no t, so a template shared-string type and index never leak into the
        // filled cell.
        writeAttrs(w, c.attrs); // the style stays
        const QRegularExpressionMatch whole = tagPattern().match(c.text);
        QVariant v;
        bool typed = false;
        // When a single tag fills the whole text, the value keeps its type. Otherwise each tag is
        // replaced by its text inside the surrounding template text.
        if (whole.hasMatch() && whole.capturedStart() == 0 && whole.capturedLength() == c.text.size()) {
            v = valueOf(whole.captured(1), ctx);
            typed = true;
        } else {
            QString text;
            qsizetype at = 0;
            auto it = tagPattern().globalMatch(c.text);
            while (it.hasNext()) {
                const auto m = it.next();
                text += c.text.mid(at, m.capturedStart() - at);
                text += textOf(valueOf(m.captured(1), ctx));
                at = m.capturedEnd();
            }
            text += c.text.mid(at);
            v = text;
        }
        const int type = v.typeId();
        // An invalid, null or empty value leaves a styled cell with no content.
        if (!v.isValid() || v.isNull() || (type == QMetaType::QString && v.toString().isEmpty())) {
            // nothing: an empty cell with its style
        } else if (typed && (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                             type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float)) {
            // Seventeen significant digits are enough for the number to read back as the same
            // double.
            w.writeTextElement(QStringLiteral("v"), QString::number(v.toDouble(), 'g', 17));
        } else if (typed && (type == QMetaType::QDate || type == QMetaType::QDateTime)) {
            // A QDate counts as midnight and is written as a serial number. The cell's style from
            // the template decides how it is shown.
            const QDateTime when = type == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
            w.writeTextElement(QStringLiteral("v"), QString::number(XlsxFiller::serialOf(when), 'g', 15));
        } else {
            // Text is written as text, also when it starts with "=".
            w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            w.writeStartElement(QStringLiteral("is"));
            w.writeStartElement(QStringLiteral("t"));
            w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            w.writeCharacters(textOf(v));
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    void writeRow(QXmlStreamWriter& w, const Row& row, const QHash<QString, int>& ctx)
    {
        // Template row plus the current shift. For example, template row 8 after a 2-row band
        // filled three times above it (shift +4) is written as row 12.
        const int outRow = row.r + m_shift;
        if (outRow > XlsxFiller::MaxRows)
            throw EXlsxFill(QStringLiteral("Wypełniony arkusz miałby więcej wierszy, niż arkusz mieści (%1).")
                                .arg(XlsxFiller::MaxRows));
        // Copies are recorded only inside a band, where mergeCells later needs every output row.
        if (!m_stack.isEmpty())
            m_copies[row.r].append(outRow);
        w.writeStartElement(QStringLiteral("row"));
        w.writeAttribute(QStringLiteral("r"), QString::number(outRow));
        writeAttrs(w, row.attrs);
        for (const Cell& c : row.cells)
            writeCell(w, c, outRow, ctx);
        w.writeEndElement();
    }

    // Rows of `t` under the master rows of `ctx`; a detail table's rows are indexed by their link
    // value once, so a long master list does not scan all detail rows for every master row.
    QList<int> rowsOf(const XlsxTable& t, const QHash<QString, int>& ctx) const
    {
        // A table with a master shows only the rows whose link column equals the link column of
        // the current master row. The two values are compared as text.
        const XlsxTable* master = t.master.isEmpty() ? nullptr : table(t.master);
        const int own = t.link.isEmpty() ? -1 : t.columnIndex(t.link);
        const int theirs = master && !t.link.isEmpty() ? master->columnIndex(t.link) : -1;
        const int masterRow = master ? ctx.value(master->name.toLower(), -1) : -1;
        // When the master row is not in ctx, or a link column is missing in either table, every
        // row of the table is used.
        if (master && own >= 0 && theirs >= 0 && masterRow >= 0 && masterRow < master->rows.size()) {
            auto it = m_linkIndex.find(t.name.toLower());
            // The index is built on first use per table, keyed by lowercase name, and kept for the
            // writer's lifetime; it is mutable only so this const method can fill it.
            if (it == m_linkIndex.end()) {
                QHash<QString, QList<int>> index;
                for (int i = 0; i < t.rows.size(); ++i)
                    index[t.rows.at(i).value(own).toString()].append(i);
                it = m_linkIndex.insert(t.name.toLower(), index);
            }
            return it->value(master->rows.at(masterRow).value(theirs).toString());
        }
        QList<int> rows;
        rows.reserve(t.rows.size());
        for (int i = 0; i < t.rows.size(); ++i)
            rows << i;
        return rows;
    }

    bool process(QXmlStreamWriter& w, int from, int to, const QList<int>& bands, QHash<QString, int> ctx, bool top)
    {
        int rowIndex = 0;
        // Template rows above from are skipped; rowIndex then walks forward in step with r.
        while (rowIndex < m_rows.size() && m_rows[rowIndex].r < from)
            ++rowIndex;
        int r = from;
        while (r <= to) {
            int bandIndex = -1;
            // If several of the given bands start at r, the last one in the list wins.
            for (int b : bands)
                if (m_bands[b].r1 == r)
                    bandIndex = b;
            if (bandIndex >= 0) {
                const Band& band = m_bands[bandIndex];
                const int h = height(band);
                const XlsxTable* t = table(band.table);
                const QList<int> rows = t ? rowsOf(*t, ctx) : QList<int>{};
                int done = 0;
                for (int i : rows) {
                    QHash<QString, int> inner = ctx;
                    inner.insert(t->name.toLower(), i);
                    // The frame records the shift at which this copy starts, so mapRow can place
                    // references into it.
                    m_stack.append(Frame{bandIndex, m_shift, inner});
                    // Only the children are passed down, so the band cannot match itself again at
                    // r1 and recurse forever.
                    const bool ok = process(w, band.r1, band.r2, band.children, inner, false);
                    m_stack.removeLast();
                    if (!ok)
                        return false;
                    // Each copy pushes the rows that follow it down by the band's height. Rows
                    // added by children were already added during the recursive call.
                    m_shift += h;
                    if (m_shift > XlsxFiller::MaxRows)
                        throw EXlsxFill(
                            QStringLiteral("Wypełniony arkusz miałby więcej wierszy, niż arkusz mieści (%1).")
                                .arg(XlsxFiller::MaxRows));
                    ++done;
                    // Progress is reported only for top bands, as copies done out of copies in
                    // this band. A false answer cancels the whole fill.
                    if (top && m_filler->progress && !m_filler->progress(done, int(rows.size())))
                        return false;
                }
                // The template rows r1..r2 are themselves part of the numbering, so one height
                // comes back off. For example, three copies of a 2-row band leave +4, and no
                // copies leave -2.
                m_shift -= h;
                r = band.r2 + 1;
                while (rowIndex < m_rows.size() && m_rows[rowIndex].r < r)
                    ++rowIndex;
                continue;
            }
            if (rowIndex < m_rows.size() && m_rows[rowIndex].r == r) {
                writeRow(w, m_rows[rowIndex], ctx);
                ++rowIndex;
            }
            // On to the next row that holds anything, a template row or a range's first row: the
            // empty rows between them are not walked one by one.
            int next = to + 1;
            if (rowIndex < m_rows.size())
                next = qMin(next, qMax(m_rows[rowIndex].r, r + 1));
            for (int b : bands)
                if (m_bands[b].r1 > r && m_bands[b].r1 < next)
                    next = m_bands[b].r1;
            r = next;
        }
        return true;
    }

    QString m_sheet;
    // References to the caller's tables and rows: both must outlive the writer, which FilledSheet
    // and XlsxFiller provide.
    const QList<XlsxTable>& m_tables;
    const QList<Row>& m_rows;
    QList<Band> m_bands;
    XlsxFiller* m_filler;
    QList<int> m_top;
    // Keyed by the band's index into m_bands.
    QHash<int, int> m_topExtra;
    QHash<int, QHash<QString, int>> m_firstCtx; // a top band's first and last master row
    QHash<int, QHash<QString, int>> m_lastCtx;
    int m_shift = 0;
    QList<Frame> m_stack;
    // Template row number mapped to every output row written from it.
    QHash<int, QList<int>> m_copies;
    mutable QHash<QString, QHash<QString, QList<int>>> m_linkIndex;
    bool m_hasFormulas = false;
};

QString sheetText(const QList<QString>& shared, const Cell& c)
{
    // A shared-string index outside the list gives empty text, so such a cell cannot hold a tag.
    if (c.type == u"s") {
        const int i = c.value.toInt();
        return i >= 0 && i < shared.size() ? shared.at(i) : QString();
    }
    if (c.type == u"inlineStr")
        return c.inlineText;
    // Numbers, booleans and formula strings give no text, so tags are found only in shared or
    // inline strings.
    return QString();
}

QList<Row> readRows(QXmlStreamReader& r, const QList<QString>& shared)
{
    QList<Row> rows;
    // A row without an r attribute takes the number after the previous row, as the format allows.
    int nextRow = 1;
    while (r.readNextStartElement()) {
        if (r.name() != u"row") {
            r.skipCurrentElement();
            continue;
        }
        Row row;
        row.r = r.attributes().hasAttribute(QStringLiteral("r")) ? r.attributes().value(QStringLiteral("r")).toInt()
                                                                 : nextRow;
        // Row numbers outside 1..MaxRows throw, which keeps later row arithmetic within the sheet.
        if (row.r < 1 || row.r > XlsxFiller::MaxRows)
            throw EXlsxFill(QStringLiteral("Wiersz %1 szablonu arkusza leży poza arkuszem (1-%2).")
                                .arg(r.attributes().value(QStringLiteral("r")).toString())
                                .arg(XlsxFiller::MaxRows));
        nextRow = row.r + 1;
        row.attrs = without(r.attributes(), QStringLiteral("r"));
        int nextCol = 1;
        while (r.readNextStartElement()) {
            if (r.name() != u"c") {
                r.skipCurrentElement();
                continue;
            }
            Cell c;
            const QString ref = r.attributes().value(QStringLiteral("r")).toString();
            // A cell without a reference takes the column after the previous cell in the row.
            c.col = ref.isEmpty() ? nextCol : parseRef(ref).col;
            nextCol = c.col + 1;
            c.type = r.attributes().value(QStringLiteral("t")).toString();
            c.attrs = without(without(r.attributes(), QStringLiteral("r")), QStringLiteral("t"));
            while (r.readNextStartElement()) {
                if (r.name() == u"v") {
                    c.value = r.readElementText();
                } else if (r.name() == u"f") {
                    c.hasFormula = true;
                    c.formulaAttrs = r.attributes();
                    c.formula = r.readElementText();
                } else if (r.name() == u"is") {
                    QString text;
                    // All t elements inside the inline string are joined, which covers rich-text
                    // runs.
                    while (r.readNext() != QXmlStreamReader::Invalid) {
                        if (r.isEndElement() && r.name() == u"is")
                            break;
                        if (r.isStartElement() && r.name() == u"t")
                            text += r.readElementText();
                    }
                    c.inlineText = text;
                } else {
                    r.skipCurrentElement();
                }
            }
            c.text = sheetText(shared, c);
            row.cells << c;
        }
        rows << row;
    }
    return rows;
}

// One entry per si element, so a list position equals the shared-string index the cells use. The
// text of rich runs is joined and phonetic runs (rPh) are left out. A missing part gives an empty
// list.
QList<QString> readSharedStrings(const QByteArray& xml)
{
    QList<QString> out;
    if (xml.isEmpty())
        return out;
    QXmlStreamReader r(xml);
    QString current;
    bool inSi = false;
    bool inPhonetic = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"si") {
                inSi = true;
                current.clear();
            } else if (r.name() == u"rPh") {
                inPhonetic = true;
            } else if (inSi && !inPhonetic && r.name() == u"t") {
                current += r.readElementText();
            }
        } else if (r.isEndElement()) {
            if (r.name() == u"si") {
                out << current;
                inSi = false;
            } else if (r.name() == u"rPh") {
                inPhonetic = false;
            }
        }
    }
    if (r.hasError())
        throw EXlsxFill(QStringLiteral("Uszkodzona lista tekstów szablonu arkusza: %1").arg(r.errorString()));
    return out;
}

// Copies an XML part token by token, leaving out the elements `drop` says no to.
QByteArray withoutElements(const QByteArray& xml, const std::function<bool(QXmlStreamReader&)>& drop)
{
    QByteArray out;
    QXmlStreamReader r(xml);
    QXmlStreamWriter w(&out);
    while (!r.atEnd()) {
        r.readNext();
        // drop sees each start element, and skipCurrentElement removes it with its whole subtree.
        if (r.isStartElement() && drop(r)) {
            r.skipCurrentElement();
            continue;
        }
        copyToken(r, w);
    }
    return out;
}

// The workbook part with its defined names (print area, ranges) following the filled rows, and,
// when the filled sheets hold formulas, the reader told to compute them on opening.
QByteArray workbookAfterFill(const QByteArray& xml, const std::function<QString(const QString&)>& names,
                             bool recalculate)
{
    // The workbook elements that may follow calcPr. When the template has no calcPr, the new one
    // goes right before the first of these, or at the end of the root element.
    static const QStringList afterCalcPr{
        QStringLiteral("oleSize"),        QStringLiteral("customWorkbookViews"), QStringLiteral("pivotCaches"),
        QStringLiteral("smartTagPr"),     QStringLiteral("smartTagTypes"),       QStringLiteral("webPublishing"),
        QStringLiteral("fileRecoveryPr"), QStringLiteral("webPublishObjects"),   QStringLiteral("extLst")};
    QByteArray out;
    QXmlStreamReader r(xml);
    QXmlStreamWriter w(&out);
    // Without formulas there is nothing to insert, so the calcPr logic stays idle.
    bool calcPrDone = !recalculate;
    int depth = 0;
    auto writeCalcPr = [&](const QXmlStreamAttributes& attrs) {
        w.writeStartElement(QStringLiteral("calcPr"));
        writeAttrs(w, without(attrs, QStringLiteral("fullCalcOnLoad")));
        w.writeAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
        w.writeEndElement();
        calcPrDone = true;
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (depth == 2 && !calcPrDone && afterCalcPr.contains(r.name().toString()))
                writeCalcPr({});
            // An existing calcPr keeps its other attributes and gets fullCalcOnLoad="1". Its
            // original is skipped, and depth is put back because its end tag is consumed.
            if (depth == 2 && r.name() == u"calcPr" && recalculate) {
                writeCalcPr(r.attributes());
                r.skipCurrentElement();
                --depth;
                continue;
            }
            // copyToken opens the element and readElementText consumes everything through its end
            // tag. The text passes through names, and the writer then closes the element.
            if (r.name() == u"definedName") {
                copyToken(r, w);
                w.writeCharacters(names(r.readElementText()));
                w.writeEndElement();
                --depth;
                continue;
            }
        } else if (r.isEndElement()) {
            // Reached on the root's end tag when none of the following elements appeared.
            if (depth == 1 && !calcPrDone)
                writeCalcPr({});
            --depth;
        }
        copyToken(r, w);
    }
    if (r.hasError())
        throw EXlsxFill(QStringLiteral("Uszkodzony opis skoroszytu: %1").arg(r.errorString()));
    return out;
}

// A filled sheet: its template rows and the writer that knows where every row went.
struct FilledSheet {
    QList<Row> rows;
    std::unique_ptr<SheetWriter> writer;
};

// The parts after the cells that name cells by reference: merged cells (repeated with their
// rows), conditional formats, validations, hyperlinks, the filter and row breaks follow the rows.
void copySheetTail(QXmlStreamReader& r, QXmlStreamWriter& w, const SheetWriter& sheet, bool& inFormula,
                   bool& inRowBreaks)
{
    const QStringView name = r.name();
    // The flags carry state between calls, because one element's text and end tag come in later
    // calls.
    if (r.isEndElement()) {
        if (name == u"formula" || name == u"formula1" || name == u"formula2")
            inFormula = false;
        else if (name == u"rowBreaks")
            inRowBreaks = false;
        copyToken(r, w);
        return;
    }
    // Formula text of conditional formats and validations is moved like cell formulas.
    if (r.isCharacters() && inFormula) {
        w.writeCharacters(sheet.formula(r.text().toString()));
        return;
    }
    if (!r.isStartElement()) {
        copyToken(r, w);
        return;
    }
    if (name == u"mergeCells") {
        const QXmlStreamAttributes attrs = without(r.attributes(), QStringLiteral("count"));
        QStringList refs;
        while (r.readNextStartElement()) {
            if (r.name() == u"mergeCell") {
                const QStringList ends = r.attributes().value(QStringLiteral("ref")).toString().split(u':');
                const CellRef a = parseRef(ends.first());
                const CellRef b = parseRef(ends.last());
                // A merge wholly on repeated rows is written once per copy of its first row. For
                // example, B3:C4 in a band written at rows 3, 5 and 7 gives B3:C4, B5:C6 and
                // B7:C8.
                if (sheet.repeated(a.row) && sheet.repeated(b.row)) {
                    for (const int copy : sheet.copiesOf(a.row)) {
                        const int by = copy - a.row;
                        refs << columnLetters(a.col) + QString::number(a.row + by) + u':' + columnLetters(b.col) +
                                    QString::number(b.row + by);
                    }
                } else {
                    const QString moved = sheet.refList(ends.join(u':'));
                    // A merge that shrank to one cell, or whose rows are gone, is left out.
                    if (moved.contains(u':'))
                        refs << moved;
                }
            }
            r.skipCurrentElement();
        }
        // With no merges left, the whole mergeCells element is omitted; otherwise count is written
        // anew.
        if (refs.isEmpty())
            return;
        w.writeStartElement(QStringLiteral("mergeCells"));
        writeAttrs(w, attrs);
        w.writeAttribute(QStringLiteral("count"), QString::number(refs.size()));
        for (const QString& ref : std::as_const(refs)) {
            w.writeStartElement(QStringLiteral("mergeCell"));
            w.writeAttribute(QStringLiteral("ref"), ref);
            w.writeEndElement();
        }
        w.writeEndElement();
        return;
    }
    if (name == u"formula" || name == u"formula1" || name == u"formula2")
        inFormula = true;
    if (name == u"rowBreaks")
        inRowBreaks = true;
    QString attr;
    if (name == u"conditionalFormatting" || name == u"dataValidation")
        attr = QStringLiteral("sqref");
    else if (name == u"hyperlink" || name == u"autoFilter")
        attr = QStringLiteral("ref");
    else if (name == u"brk" && inRowBreaks)
        attr = QStringLiteral("id");
    if (attr.isEmpty() || !r.attributes().hasAttribute(attr)) {
        copyToken(r, w);
        return;
    }
    const QString old = r.attributes().value(attr).toString();
    QString moved;
    if (attr == u"id") {
        // A page break after a band moves to the end of its last copy; a break whose rows are gone
        // is dropped.
        const int row = sheet.mapRow(old.toInt(), Edge::End);
        moved = row < 1 ? QString() : QString::number(row);
    } else {
        moved = sheet.refList(old);
    }
    // The element and its subtree are dropped; its children are never copied.
    if (moved.isEmpty()) {
        r.skipCurrentElement(); // its cells are gone
        return;
    }
    // Only the start tag is written here. Its children and end tag pass through later calls.
    w.writeStartElement(r.qualifiedName().toString());
    for (const QXmlStreamNamespaceDeclaration& ns : r.namespaceDeclarations())
        w.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                               : QStringLiteral("xmlns:") + ns.prefix().toString(),
                         ns.namespaceUri().toString());
    for (const QXmlStreamAttribute& a : r.attributes())
        w.writeAttribute(a.qualifiedName().toString(), a.qualifiedName() == attr ? moved : a.value().toString());
}

void replaceEntry(zip_t* z, const QString& entry, const QByteArray& data, std::vector<QByteArray>& keep)
{
    // The data is held in keep, which fill keeps until the archive is closed, so the bytes passed
    // to zip_source_buffer stay valid until then.
    keep.push_back(data);
    const QByteArray& held = keep.back();
    zip_source_t* src = zip_source_buffer(z, held.constData(), zip_uint64_t(held.size()), 0);
    const zip_int64_t index = zip_name_locate(z, entry.toUtf8().constData(), 0);
    // On failure the source is freed here before the throw, since the archive never took it.
    if (!src || index < 0 || zip_file_replace(z, zip_uint64_t(index), src, ZIP_FL_ENC_UTF_8) != 0) {
        if (src)
            zip_source_free(src);
        throw EXlsxFill(QStringLiteral("Nie można zapisać części %1 skoroszytu.").arg(entry));
    }
}

} // namespace

QSet<QString> XlsxFiller::tablesUsed(const QString& templateFile)
{
    QSet<QString> names;
    int error = 0;
    Archive a;
    // The template is only read here; each part still goes through readEntry's size caps.
    a.z = zip_open(QFile::encodeName(templateFile).constData(), ZIP_RDONLY, &error);
    if (!a.z)
        throw EXlsxFill(QStringLiteral("Plik %1 nie jest skoroszytem programu Excel (xlsx).").arg(templateFile));
    // Tags are searched in the raw XML, where "<" is escaped as "&lt;". The word before the first
    // dot is taken as the table name.
    static const QRegularExpression tag(QStringLiteral("&lt;#\\s*([^.&<>\\s]+)\\s*\\."));
    static const QRegularExpression band(QStringLiteral("<definedName[^>]*name=\"__([^\"]+)__\""));
    Unpacked unpacked;
    for (zip_int64_t i = 0; i < zip_get_num_entries(a.z, 0); ++i) {
        const QString entry = QString::fromUtf8(zip_get_name(a.z, zip_uint64_t(i), 0));
        if (!entry.startsWith(QLatin1String("xl/")) || !entry.endsWith(QLatin1String(".xml")))
            continue;
        const QString xml = QString::fromUtf8(readEntry(a.z, entry, true, unpacked));
        // Both patterns collect lowercase table names, so a tag and a band naming the same table
        // count once.
        for (const QRegularExpression* re : {&tag, &band}) {
            auto it = re->globalMatch(xml);
            while (it.hasNext())
                names.insert(it.next().captured(1).toLower());
        }
    }
    return names;
}

bool XlsxFiller::fill(const QString& templateFile, const QString& output)
{
    if (!QFileInfo(templateFile).isFile())
        throw EXlsxFill(QStringLiteral("Plik \"%1\" nie istnieje.").arg(templateFile));
    // The template is copied first and the copy is edited in place; write permission is added in
    // case the template was read-only.
    QFile::remove(output);
    if (!QFile::copy(templateFile, output))
        throw EXlsxFill(QStringLiteral("Nie można utworzyć pliku %1.").arg(output));
    QFile::setPermissions(output, QFile::permissions(output) | QFileDevice::WriteOwner);
    // The output is deleted on any throw or cancel. Only a successful close dismisses this guard.
    auto cleanup = qScopeGuard([&] { QFile::remove(output); });

    int error = 0;
    Archive a;
    a.z = zip_open(QFile::encodeName(output).constData(), 0, &error);
    if (!a.z)
        throw EXlsxFill(QStringLiteral("Plik %1 nie jest skoroszytem programu Excel (xlsx).").arg(templateFile));

    // Sheets and their parts, and the ranges repeated per row.
    Unpacked unpacked;
    const QByteArray workbook = readEntry(a.z, QStringLiteral("xl/workbook.xml"), true, unpacked);
    const QByteArray rels = readEntry(a.z, QStringLiteral("xl/_rels/workbook.xml.rels"), true, unpacked);
    QHash<QString, QString> targetOf; // rId -> entry
    {
        QXmlStreamReader r(rels);
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship") {
                QString target = r.attributes().value(QStringLiteral("Target")).toString();
                // Targets are relative to xl/ unless they start with "/", which makes them
                // relative to the archive root.
                target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                targetOf.insert(r.attributes().value(QStringLiteral("Id")).toString(), target);
            }
        }
    }
    QHash<QString, QString> sheetEntry;  // sheet name -> entry
    QHash<QString, QList<Band>> bandsOf; // entry -> bands
    {
        QXmlStreamReader r(workbook);
        static const QRegularExpression bandName(QStringLiteral("^__(.+)__$"));
        static const QRegularExpression range(
            QStringLiteral(R"(^'?(.*?)'?!\$?[A-Z]*\$?(\d+)(?::\$?[A-Z]*\$?(\d+))?$)"));
        while (!r.atEnd()) {
            if (r.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (r.name() == u"sheet") {
                QString rid;
                // The id attribute is matched by local name, whatever prefix the template gives
                // it.
                for (const QXmlStreamAttribute& at : r.attributes())
                    if (at.name() == u"id")
                        rid = at.value().toString();
                // An unknown relationship id gives an empty entry, and such sheets are skipped
                // below.
                sheetEntry.insert(r.attributes().value(QStringLiteral("name")).toString(), targetOf.value(rid));
            } else if (r.name() == u"definedName") {
                const QString name = r.attributes().value(QStringLiteral("name")).toString();
                const QString ref = r.readElementText().trimmed();
                const auto m = bandName.match(name);
                const auto rm = range.match(ref);
                // Only names of the form __table__ with a sheet-qualified row range become bands.
                // For example, "__orders__" over 'Sales'!$A$5:$H$7 becomes orders on Sales, rows
                // 5–7.
                if (!m.hasMatch() || !rm.hasMatch())
                    continue;
                Band b;
                b.table = m.captured(1);
                // Within the sheet's rows: a range named up to row 2,147,483,647 means "to the end".
                auto sheetRow = [](const QString& text) {
                    bool ok = false;
                    const qint64 n = text.toLongLong(&ok);
                    return ok ? int(std::clamp<qint64>(n, 1, XlsxFiller::MaxRows)) : XlsxFiller::MaxRows;
                };
                b.r1 = sheetRow(rm.captured(2));
                b.r2 = rm.captured(3).isEmpty() ? b.r1 : sheetRow(rm.captured(3));
                if (b.r2 < b.r1)
                    std::swap(b.r1, b.r2);
                QString sheet = rm.captured(1);
                sheet.replace(QLatin1String("''"), QLatin1String("'"));
                // A range on a sheet name that is not in the workbook is filed under an empty
                // entry, which no sheet uses.
                bandsOf[sheetEntry.value(sheet)].append(b);
            }
        }
        if (r.hasError())
            throw EXlsxFill(QStringLiteral("Uszkodzony opis skoroszytu: %1").arg(r.errorString()));
    }
    // Kept until zip_close, which reads the sheet files and buffers when it writes the archive.
    std::vector<std::unique_ptr<QTemporaryFile>> sheets; // until the archive is written
    std::vector<QByteArray> parts;                       // the same
    std::vector<std::unique_ptr<FilledSheet>> filled;
    const QList<QString> shared =
        readSharedStrings(readEntry(a.z, QStringLiteral("xl/sharedStrings.xml"), false, unpacked));

    for (auto it = sheetEntry.cbegin(); it != sheetEntry.cend(); ++it) {
        const QString entry = it.value();
        if (entry.isEmpty())
            continue;
        const QByteArray xml = readEntry(a.z, entry, true, unpacked);
        const QList<Band> bands = bandsOf.value(entry);
        // Sheets without tags or ranges stay exactly as they are.
        bool tagged = !bands.isEmpty() || xml.contains("&lt;#");
        if (!tagged)
            for (const QString& s : shared)
                if (s.contains(QLatin1String("<#"))) {
                    tagged = true;
                    break;
                }
        if (!tagged)
            continue;

        // The sheet is written to a file beside the result: a large fill is never held in memory.
        auto out = std::make_unique<QTemporaryFile>(QFileInfo(output).absolutePath() + QStringLiteral("/.xlsx-XXXXXX"));
        if (!out->open())
            throw EXlsxFill(QStringLiteral("Nie można utworzyć pliku %1.").arg(output));
        QXmlStreamReader r(xml);
        QXmlStreamWriter w(out.get());
        auto sheet = std::make_unique<FilledSheet>();
        bool anyTag = !bands.isEmpty();
        bool inFormula = false;
        bool inRowBreaks = false;
        while (!r.atEnd()) {
            r.readNext();
            // readRows consumes everything up to the end of sheetData, so only the start tag is
            // copied. The end tag is written by hand after the writer's rows.
            if (r.isStartElement() && r.name() == u"sheetData") {
                copyToken(r, w);
                sheet->rows = readRows(r, shared);
                for (const Row& row : std::as_const(sheet->rows))
                    for (const Cell& c : row.cells)
                        anyTag = anyTag || c.text.contains(QLatin1String("<#"));
                sheet->writer = std::make_unique<SheetWriter>(it.key(), m_tables, sheet->rows, bands, this);
                // Cancelled by the progress callback; the scope guard removes the output.
                if (!sheet->writer->write(w))
                    return false;
                w.writeEndElement();
                continue;
            }
            if ((r.isStartElement() && r.name() == u"dimension") || (r.isEndElement() && r.name() == u"dimension"))
                continue; // the used range changes; readers compute it
            // Parts before sheetData are copied as they are, while parts after it go through the
            // writer's row mapping.
            if (sheet->writer)
                copySheetTail(r, w, *sheet->writer, inFormula, inRowBreaks);
            else
                copyToken(r, w);
        }
        if (r.hasError())
            throw EXlsxFill(QStringLiteral("Uszkodzony arkusz %1 szablonu: %2").arg(it.key(), r.errorString()));
        // A sheet that turned out to hold no tags keeps its original part, and its temporary file
        // is dropped.
        if (!anyTag || !sheet->writer)
            continue;
        if (!out->flush())
            throw EXlsxFill(QStringLiteral("Nie można zapisać pliku %1.").arg(output));
        zip_source_t* src = zip_source_file(a.z, QFile::encodeName(out->fileName()).constData(), 0, -1);
        const zip_int64_t index = zip_name_locate(a.z, entry.toUtf8().constData(), 0);
        if (!src || index < 0 || zip_file_replace(a.z, zip_uint64_t(index), src, ZIP_FL_ENC_UTF_8) != 0) {
            if (src)
                zip_source_free(src);
            throw EXlsxFill(QStringLiteral("Nie można zapisać arkusza %1.").arg(it.key()));
        }
        sheets.push_back(std::move(out));
        filled.push_back(std::move(sheet));
    }

    if (!filled.empty()) {
        bool formulas = false;
        for (const auto& s : filled)
            formulas = formulas || s->writer->hasFormulas();
        const QByteArray book = workbookAfterFill(
            workbook,
            [&](const QString& text) {
                QString moved = text;
                for (const auto& s : filled)
                    moved = s->writer->nameFormula(moved);
                return moved;
            },
            formulas);
        // The part is replaced only when the rewritten bytes differ from the original.
        if (book != workbook)
            replaceEntry(a.z, QStringLiteral("xl/workbook.xml"), book, parts);
        // The calculation chain lists formula cells by their old places; readers rebuild it.
        const zip_int64_t chain = zip_name_locate(a.z, "xl/calcChain.xml", 0);
        // The chain, its relationship and its content-type override are removed together, so no
        // entry points at a missing part.
        if (chain >= 0) {
            zip_delete(a.z, zip_uint64_t(chain));
            replaceEntry(
                a.z, QStringLiteral("xl/_rels/workbook.xml.rels"),
                withoutElements(rels,
                                [](QXmlStreamReader& r) {
                                    return r.name() == u"Relationship" &&
                                           r.attributes().value(QStringLiteral("Target")).endsWith(u"calcChain.xml");
                                }),
                parts);
            const QString types = QStringLiteral("[Content_Types].xml");
            replaceEntry(a.z, types,
                         withoutElements(readEntry(a.z, types, true, unpacked),
                                         [](QXmlStreamReader& r) {
                                             return r.name() == u"Override" &&
                                                    r.attributes().value(QStringLiteral("PartName")) ==
                                                        u"/xl/calcChain.xml";
                                         }),
                         parts);
        }
    }
    // Ownership leaves Archive before the close, so the destructor cannot discard the archive a
    // second time. A failed close is discarded here instead.
    zip_t* z = a.z;
    a.z = nullptr;
    const int closed = zip_close(z);
    if (closed != 0) {
        zip_discard(z);
        throw EXlsxFill(QStringLiteral("Nie można zapisać pliku %1.").arg(output));
    }
    cleanup.dismiss();
    return true;
}

QStringList XlsxFiller::officeArguments(const QString& folder)
{
    // A separate LibreOffice user profile inside folder, passed as a file URL, plus headless mode.
    return {QStringLiteral("-env:UserInstallation=") +
                QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("lo-profile"))).toString(),
            QStringLiteral("--headless")};
}

QString XlsxFiller::convertLegacy(const QString& xlsFile, const QString& folder)
{
    QString office;
    // soffice is looked up on the search path first, then libreoffice.
    for (const char* program : {"soffice", "libreoffice"}) {
        office = QStandardPaths::findExecutable(QLatin1String(program));
        if (!office.isEmpty())
            break;
    }
    if (office.isEmpty())
        throw EXlsxFill(
            QStringLiteral("Do wypełnienia szablonu w starym formacie (.xls) potrzebny jest program LibreOffice."));
    const QFileInfo source(xlsFile);
    const QString target = QDir(folder).filePath(source.completeBaseName() + QStringLiteral(".xlsx"));
    const QFileInfo converted(target);
    // A converted file at least as new as the source is reused without starting LibreOffice.
    if (converted.isFile() && converted.lastModified() >= source.lastModified())
        return target;
    QProcess p;
    // Absolute paths only: a stored name beginning with "-" would be read as an option.
    p.start(office, officeArguments(folder) + QStringList{QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                                                          QStringLiteral("--outdir"), QDir(folder).absolutePath(),
                                                          source.absoluteFilePath()});
    // The check waits at most 120 seconds, then also requires exit code 0 and an existing target
    // file.
    if (!p.waitForFinished(120000) || p.exitCode() != 0 || !QFileInfo(target).isFile())
        throw EXlsxFill(QStringLiteral("Nie udało się przekształcić szablonu %1 do formatu xlsx.").arg(xlsFile));
    return target;
}

} // namespace valdrin::reports
