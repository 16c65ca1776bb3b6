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

#include <memory>
#include <vector>

namespace valdrin::reports {

int XlsxTable::columnIndex(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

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

void copyToken(QXmlStreamReader& r, QXmlStreamWriter& w)
{
    switch (r.tokenType()) {
    case QXmlStreamReader::StartDocument:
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
    default: w.writeCurrentToken(r); break;
    }
}

struct Archive {
    zip_t* z = nullptr;
    ~Archive()
    {
        if (z)
            zip_discard(z);
    }
};

QByteArray readEntry(zip_t* z, const QString& name, bool required)
{
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, n.constData(), 0, &st) != 0) {
        if (required)
            throw EXlsxFill(QStringLiteral("Szablon arkusza nie zawiera części %1.").arg(name));
        return {};
    }
    zip_file_t* f = zip_fopen(z, n.constData(), 0);
    if (!f)
        throw EXlsxFill(QStringLiteral("Nie można odczytać części %1 szablonu arkusza.").arg(name));
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (got != zip_int64_t(st.size))
        throw EXlsxFill(QStringLiteral("Nie można odczytać części %1 szablonu arkusza.").arg(name));
    return data;
}

// Column letters of a cell reference to a 1-based number, and back.
int columnNumber(QStringView letters)
{
    int n = 0;
    for (const QChar c : letters)
        n = n * 26 + (c.toUpper().unicode() - u'A' + 1);
    return n;
}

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

struct Band {
    QString table;
    int r1 = 0;
    int r2 = 0;
    QList<int> children; // indexes of the bands directly inside
};

const QRegularExpression& tagPattern()
{
    static const QRegularExpression re(QStringLiteral("<#([^<>]+)>"));
    return re;
}

QXmlStreamAttributes without(const QXmlStreamAttributes& attrs, const QString& name)
{
    QXmlStreamAttributes out;
    for (const QXmlStreamAttribute& a : attrs)
        if (a.qualifiedName() != name)
            out.append(a);
    return out;
}

class SheetWriter {
public:
    SheetWriter(const QList<XlsxTable>& tables, const QList<Row>& rows, QList<Band> bands, XlsxFiller* filler)
        : m_tables(tables)
        , m_rows(rows)
        , m_bands(std::move(bands))
        , m_filler(filler)
    {
        // Nest the bands: a band's parent is the smallest band that contains it.
        for (int i = 0; i < m_bands.size(); ++i) {
            int parent = -1;
            for (int j = 0; j < m_bands.size(); ++j) {
                if (i == j)
                    continue;
                const Band& a = m_bands[i];
                const Band& b = m_bands[j];
                if (b.r1 <= a.r1 && a.r2 <= b.r2 &&
                    (b.r2 - b.r1 > a.r2 - a.r1 || (b.r2 - b.r1 == a.r2 - a.r1 && j < i))) {
                    if (parent < 0 || (m_bands[parent].r2 - m_bands[parent].r1) > (b.r2 - b.r1))
                        parent = j;
                }
            }
            if (parent < 0)
                m_top.append(i);
            else
                m_bands[parent].children.append(i);
        }
    }

    bool write(QXmlStreamWriter& w)
    {
        QHash<QString, int> ctx;
        const int last = m_rows.isEmpty() ? 0 : m_rows.last().r;
        return process(w, 1, qMax(last, 1), m_top, ctx, true);
    }

    // Shift of a template row below the bands (for merged cells outside them).
    int shiftAt(int r) const
    {
        int s = 0;
        for (const auto& [end, extra] : m_topShifts)
            if (end < r)
                s += extra;
        return s;
    }
    bool insideBand(int r) const
    {
        for (int i : m_top)
            if (m_bands[i].r1 <= r && r <= m_bands[i].r2)
                return true;
        return false;
    }

private:
    const XlsxTable* table(const QString& name) const
    {
        for (const XlsxTable& t : m_tables)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0)
                return &t;
        return nullptr;
    }

    QVariant valueOf(const QString& tag, const QHash<QString, int>& ctx) const
    {
        const QString expr = tag.section(u';', 0, 0).trimmed();
        const qsizetype dot = expr.indexOf(u'.');
        if (dot < 0)
            return QVariant();
        const XlsxTable* t = table(expr.left(dot));
        if (!t)
            return QVariant();
        const int col = t->columnIndex(expr.mid(dot + 1));
        const int row = ctx.value(t->name.toLower(), t->rows.isEmpty() ? -1 : 0);
        if (col < 0 || row < 0 || row >= t->rows.size())
            return QVariant();
        const QVariantList& values = t->rows.at(row);
        return col < values.size() ? values.at(col) : QVariant();
    }

    static QString textOf(const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        default: return v.toString();
        }
    }

    void writeCell(QXmlStreamWriter& w, const Cell& c, int outRow, const QHash<QString, int>& ctx) const
    {
        w.writeStartElement(QStringLiteral("c"));
        w.writeAttribute(QStringLiteral("r"), columnLetters(c.col) + QString::number(outRow));
        const bool tagged = c.text.contains(QLatin1String("<#"));
        if (!tagged) {
            writeAttrs(w, c.attrs);
            if (!c.type.isEmpty())
                w.writeAttribute(QStringLiteral("t"), c.type);
            if (c.hasFormula) {
                w.writeStartElement(QStringLiteral("f"));
                writeAttrs(w, c.formulaAttrs);
                w.writeCharacters(c.formula);
                w.writeEndElement();
            }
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
        writeAttrs(w, c.attrs); // the style stays
        const QRegularExpressionMatch whole = tagPattern().match(c.text);
        QVariant v;
        bool typed = false;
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
        if (!v.isValid() || v.isNull() || (type == QMetaType::QString && v.toString().isEmpty())) {
            // nothing: an empty cell with its style
        } else if (typed && (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                             type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float)) {
            w.writeTextElement(QStringLiteral("v"), QString::number(v.toDouble(), 'g', 17));
        } else if (typed && (type == QMetaType::QDate || type == QMetaType::QDateTime)) {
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
        const int outRow = row.r + m_shift;
        w.writeStartElement(QStringLiteral("row"));
        w.writeAttribute(QStringLiteral("r"), QString::number(outRow));
        writeAttrs(w, row.attrs);
        for (const Cell& c : row.cells)
            writeCell(w, c, outRow, ctx);
        w.writeEndElement();
    }

    QList<int> rowsOf(const XlsxTable& t, const QHash<QString, int>& ctx) const
    {
        QList<int> rows;
        const XlsxTable* master = t.master.isEmpty() ? nullptr : table(t.master);
        const int own = t.link.isEmpty() ? -1 : t.columnIndex(t.link);
        const int theirs = master && !t.link.isEmpty() ? master->columnIndex(t.link) : -1;
        const int masterRow = master ? ctx.value(master->name.toLower(), -1) : -1;
        for (int i = 0; i < t.rows.size(); ++i) {
            if (master && own >= 0 && theirs >= 0 && masterRow >= 0 && masterRow < master->rows.size()) {
                const QVariant a = t.rows.at(i).value(own);
                const QVariant b = master->rows.at(masterRow).value(theirs);
                if (a.toString() != b.toString())
                    continue;
            }
            rows << i;
        }
        return rows;
    }

    bool process(QXmlStreamWriter& w, int from, int to, const QList<int>& bands, QHash<QString, int> ctx, bool top)
    {
        int rowIndex = 0;
        while (rowIndex < m_rows.size() && m_rows[rowIndex].r < from)
            ++rowIndex;
        int r = from;
        while (r <= to) {
            const Band* band = nullptr;
            for (int b : bands)
                if (m_bands[b].r1 == r)
                    band = &m_bands[b];
            if (band) {
                const int h = band->r2 - band->r1 + 1;
                const XlsxTable* t = table(band->table);
                const QList<int> rows = t ? rowsOf(*t, ctx) : QList<int>{};
                const int before = m_shift;
                int done = 0;
                for (int i : rows) {
                    QHash<QString, int> inner = ctx;
                    inner.insert(t->name.toLower(), i);
                    if (!process(w, band->r1, band->r2, band->children, inner, false))
                        return false;
                    m_shift += h;
                    ++done;
                    if (top && m_filler->progress && !m_filler->progress(done, int(rows.size())))
                        return false;
                }
                m_shift -= h;
                if (top)
                    m_topShifts.append({band->r2, m_shift - before});
                r = band->r2 + 1;
                while (rowIndex < m_rows.size() && m_rows[rowIndex].r < r)
                    ++rowIndex;
                continue;
            }
            if (rowIndex < m_rows.size() && m_rows[rowIndex].r == r) {
                writeRow(w, m_rows[rowIndex], ctx);
                ++rowIndex;
            }
            ++r;
            if (rowIndex >= m_rows.size() && top && r > to)
                break;
        }
        return true;
    }

    const QList<XlsxTable>& m_tables;
    const QList<Row>& m_rows;
    QList<Band> m_bands;
    XlsxFiller* m_filler;
    QList<int> m_top;
    int m_shift = 0;
    QList<QPair<int, int>> m_topShifts;
};

QString sheetText(const QList<QString>& shared, const Cell& c)
{
    if (c.type == u"s") {
        const int i = c.value.toInt();
        return i >= 0 && i < shared.size() ? shared.at(i) : QString();
    }
    if (c.type == u"inlineStr")
        return c.inlineText;
    return QString();
}

QList<Row> readRows(QXmlStreamReader& r, const QList<QString>& shared)
{
    QList<Row> rows;
    int nextRow = 1;
    while (r.readNextStartElement()) {
        if (r.name() != u"row") {
            r.skipCurrentElement();
            continue;
        }
        Row row;
        row.r = r.attributes().hasAttribute(QStringLiteral("r")) ? r.attributes().value(QStringLiteral("r")).toInt()
                                                                 : nextRow;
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

} // namespace

bool XlsxFiller::fill(const QString& templateFile, const QString& output)
{
    if (!QFileInfo(templateFile).isFile())
        throw EXlsxFill(QStringLiteral("Plik \"%1\" nie istnieje.").arg(templateFile));
    QFile::remove(output);
    if (!QFile::copy(templateFile, output))
        throw EXlsxFill(QStringLiteral("Nie można utworzyć pliku %1.").arg(output));
    QFile::setPermissions(output, QFile::permissions(output) | QFileDevice::WriteOwner);
    auto cleanup = qScopeGuard([&] { QFile::remove(output); });

    int error = 0;
    Archive a;
    a.z = zip_open(QFile::encodeName(output).constData(), 0, &error);
    if (!a.z)
        throw EXlsxFill(QStringLiteral("Plik %1 nie jest skoroszytem programu Excel (xlsx).").arg(templateFile));

    // Sheets and their parts, and the ranges repeated per row.
    const QByteArray workbook = readEntry(a.z, QStringLiteral("xl/workbook.xml"), true);
    const QByteArray rels = readEntry(a.z, QStringLiteral("xl/_rels/workbook.xml.rels"), true);
    QHash<QString, QString> targetOf; // rId -> entry
    {
        QXmlStreamReader r(rels);
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship") {
                QString target = r.attributes().value(QStringLiteral("Target")).toString();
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
                for (const QXmlStreamAttribute& at : r.attributes())
                    if (at.name() == u"id")
                        rid = at.value().toString();
                sheetEntry.insert(r.attributes().value(QStringLiteral("name")).toString(), targetOf.value(rid));
            } else if (r.name() == u"definedName") {
                const QString name = r.attributes().value(QStringLiteral("name")).toString();
                const QString ref = r.readElementText().trimmed();
                const auto m = bandName.match(name);
                const auto rm = range.match(ref);
                if (!m.hasMatch() || !rm.hasMatch())
                    continue;
                Band b;
                b.table = m.captured(1);
                b.r1 = rm.captured(2).toInt();
                b.r2 = rm.captured(3).isEmpty() ? b.r1 : rm.captured(3).toInt();
                QString sheet = rm.captured(1);
                sheet.replace(QLatin1String("''"), QLatin1String("'"));
                bandsOf[sheetEntry.value(sheet)].append(b);
            }
        }
        if (r.hasError())
            throw EXlsxFill(QStringLiteral("Uszkodzony opis skoroszytu: %1").arg(r.errorString()));
    }
    std::vector<std::unique_ptr<QTemporaryFile>> sheets; // until the archive is written
    const QList<QString> shared = readSharedStrings(readEntry(a.z, QStringLiteral("xl/sharedStrings.xml"), false));

    for (auto it = sheetEntry.cbegin(); it != sheetEntry.cend(); ++it) {
        const QString entry = it.value();
        if (entry.isEmpty())
            continue;
        const QByteArray xml = readEntry(a.z, entry, true);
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
        std::unique_ptr<SheetWriter> sheet;
        QList<Row> rows;
        bool anyTag = !bands.isEmpty();
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"sheetData") {
                copyToken(r, w);
                rows = readRows(r, shared);
                for (const Row& row : std::as_const(rows))
                    for (const Cell& c : row.cells)
                        anyTag = anyTag || c.text.contains(QLatin1String("<#"));
                sheet = std::make_unique<SheetWriter>(m_tables, rows, bands, this);
                if (!sheet->write(w))
                    return false;
                w.writeEndElement();
                continue;
            }
            if (r.isStartElement() && r.name() == u"mergeCell" && sheet) {
                // Merged cells below the repeated rows move down with them.
                const QString ref = r.attributes().value(QStringLiteral("ref")).toString();
                const QStringList parts = ref.split(u':');
                QStringList moved;
                for (const QString& p : parts) {
                    const CellRef c = parseRef(p);
                    const int row = sheet->insideBand(c.row) ? c.row : c.row + sheet->shiftAt(c.row);
                    moved << columnLetters(c.col) + QString::number(row);
                }
                w.writeStartElement(r.qualifiedName().toString());
                writeAttrs(w, without(r.attributes(), QStringLiteral("ref")));
                w.writeAttribute(QStringLiteral("ref"), moved.join(u':'));
                continue;
            }
            if (r.isStartElement() && r.name() == u"dimension")
                continue; // the used range changes; readers compute it
            if (r.isEndElement() && r.name() == u"dimension")
                continue;
            copyToken(r, w);
        }
        if (r.hasError())
            throw EXlsxFill(QStringLiteral("Uszkodzony arkusz %1 szablonu: %2").arg(it.key(), r.errorString()));
        if (!anyTag)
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
    }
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
    return {QStringLiteral("-env:UserInstallation=") +
                QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("lo-profile"))).toString(),
            QStringLiteral("--headless")};
}

QString XlsxFiller::convertLegacy(const QString& xlsFile, const QString& folder)
{
    QString office;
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
    if (converted.isFile() && converted.lastModified() >= source.lastModified())
        return target;
    QProcess p;
    p.start(office, officeArguments(folder) + QStringList{QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                                                          QStringLiteral("--outdir"), folder, xlsFile});
    if (!p.waitForFinished(120000) || p.exitCode() != 0 || !QFileInfo(target).isFile())
        throw EXlsxFill(QStringLiteral("Nie udało się przekształcić szablonu %1 do formatu xlsx.").arg(xlsFile));
    return target;
}

} // namespace valdrin::reports
