/*
 * Reads and writes column layouts as XML, converting between a list of GridColumn and a grid
 * element that holds column elements. parse keeps only column children of the root, plus their
 * font and titleFont sub-elements, and serialize writes the same names back, so a saved layout
 * parses to the same columns. Attribute values pass through small helpers that turn bad numbers,
 * colours and alignments into defaults instead of failing. read and write add file access around
 * these two and report failures through an optional error string.
 */
#include "dataset/gridfile.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace valdrin::data::GridFile {

namespace {

// Upper limit on columns per layout; parse fails rather than go past it.
constexpr int kMaxColumns = 1000;

// Non-numbers and out-of-range values both give the fallback. For example, "abc" or "20000" with
// the range 0..10000 both return the fallback.
int toInt(QStringView text, int fallback, int low, int high)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}

// Each horizontal keyword also gets vertical centring. Any other text, including a missing
// attribute, gives an empty alignment, which means no override.
Qt::Alignment alignmentOf(QStringView text)
{
    if (text == u"left")
        return Qt::AlignLeft | Qt::AlignVCenter;
    if (text == u"right")
        return Qt::AlignRight | Qt::AlignVCenter;
    if (text == u"center")
        return Qt::AlignHCenter | Qt::AlignVCenter;
    return {};
}

// The test order is right, then centre, then left. Vertical bits alone give an empty string, and
// the attribute is then omitted.
QString alignmentText(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignLeft)
        return QStringLiteral("left");
    return {};
}

// Only the seven-character #rrggbb form is accepted. Colour names or short forms give an invalid
// colour, which means the grid's own colour.
QColor colorOf(QStringView text)
{
    if (text.size() != 7 || text.front() != u'#')
        return {};
    const QColor c = QColor::fromString(text);
    return c.isValid() ? c : QColor();
}

GridFont readFont(const QXmlStreamAttributes& a)
{
    GridFont f;
    // A missing size, or one outside 0..400, gives 0. A missing style leaves every flag false.
    f.name = a.value(QLatin1String("name")).toString();
    f.size = toInt(a.value(QLatin1String("size")), 0, 0, 400);
    const auto styles = a.value(QLatin1String("style")).split(u' ', Qt::SkipEmptyParts);
    for (QStringView s : styles) {
        // Style words are matched without regard to case, and unknown words are ignored.
        if (s.compare(u"bold", Qt::CaseInsensitive) == 0)
            f.bold = true;
        else if (s.compare(u"italic", Qt::CaseInsensitive) == 0)
            f.italic = true;
        else if (s.compare(u"underline", Qt::CaseInsensitive) == 0)
            f.underline = true;
        else if (s.compare(u"strikeout", Qt::CaseInsensitive) == 0)
            f.strikeOut = true;
    }
    return f;
}

void writeFont(QXmlStreamWriter& w, const QString& element, const GridFont& f)
{
    // A default font writes no element, so parsing leaves that font default as well.
    if (f == GridFont{})
        return;
    w.writeEmptyElement(element);
    if (!f.name.isEmpty())
        w.writeAttribute(QStringLiteral("name"), f.name);
    if (f.size > 0)
        w.writeAttribute(QStringLiteral("size"), QString::number(f.size));
    QStringList style;
    if (f.bold)
        style << QStringLiteral("bold");
    if (f.italic)
        style << QStringLiteral("italic");
    if (f.underline)
        style << QStringLiteral("underline");
    if (f.strikeOut)
        style << QStringLiteral("strikeout");
    if (!style.isEmpty())
        w.writeAttribute(QStringLiteral("style"), style.join(QLatin1Char(' ')));
}

} // namespace

std::optional<QList<GridColumn>> parse(const QByteArray& data, QString* error)
{
    QXmlStreamReader r(data);
    QList<GridColumn> columns;
    // All failures go through here, so the error string is set only on failure and only when the
    // caller passed one.
    auto fail = [&](const QString& why) -> std::optional<QList<GridColumn>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The first element must be grid. If the document is not readable, the reader's own message is
    // reported.
    if (!r.readNextStartElement() || r.name() != u"grid")
        return fail(r.hasError() ? r.errorString() : QStringLiteral("no <grid> element"));
    while (r.readNextStartElement()) {
        if (r.name() != u"column") {
            // Unknown children are skipped together with their content, so files with newer
            // elements still load.
            r.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes a = r.attributes();
        GridColumn c;
        c.fieldName = a.value(QLatin1String("field")).toString().trimmed();
        // The field name is used as the title only when the attribute is absent; an explicit empty
        // title stays empty.
        c.title = a.hasAttribute(QLatin1String("title")) ? a.value(QLatin1String("title")).toString() : c.fieldName;
        c.width = toInt(a.value(QLatin1String("width")), c.width, 0, 10000);
        c.alignment = alignmentOf(a.value(QLatin1String("align")));
        // Anything except exactly "0", including a missing attribute, keeps the column visible.
        c.visible = a.value(QLatin1String("visible")) != u"0";
        c.color = colorOf(a.value(QLatin1String("color")));
        c.titleAlignment = alignmentOf(a.value(QLatin1String("titleAlign")));
        c.titleColor = colorOf(a.value(QLatin1String("titleColor")));
        while (r.readNextStartElement()) {
            if (r.name() == u"font")
                c.font = readFont(r.attributes());
            else if (r.name() == u"titleFont")
                c.titleFont = readFont(r.attributes());
            // Each child is skipped after its attributes are read, so the loop reaches the
            // column's end tag even when fonts have children.
            r.skipCurrentElement();
        }
        // Checked before appending, so at most kMaxColumns columns are accepted; one more fails
        // the whole parse.
        if (columns.size() >= kMaxColumns)
            return fail(QStringLiteral("too many columns"));
        columns << c;
    }
    // readNextStartElement also stops on malformed XML. Without this check, a truncated file would
    // pass as a shorter layout.
    if (r.hasError())
        return fail(r.errorString());
    return columns;
}

QByteArray serialize(const QList<GridColumn>& columns)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("grid"));
    // The version is written, but parse does not read it.
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    for (const GridColumn& c : columns) {
        w.writeStartElement(QStringLiteral("column"));
        w.writeAttribute(QStringLiteral("field"), c.fieldName);
        w.writeAttribute(QStringLiteral("title"), c.title);
        // Field, title, width and visible are always written; alignments and colours only when
        // set, matching how parse reads a missing attribute.
        w.writeAttribute(QStringLiteral("width"), QString::number(c.width));
        const QString align = alignmentText(c.alignment);
        if (!align.isEmpty())
            w.writeAttribute(QStringLiteral("align"), align);
        w.writeAttribute(QStringLiteral("visible"), c.visible ? QStringLiteral("1") : QStringLiteral("0"));
        if (c.color.isValid())
            w.writeAttribute(QStringLiteral("color"), c.color.name());
        const QString titleAlign = alignmentText(c.titleAlignment);
        if (!titleAlign.isEmpty())
            w.writeAttribute(QStringLiteral("titleAlign"), titleAlign);
        if (c.titleColor.isValid())
            w.writeAttribute(QStringLiteral("titleColor"), c.titleColor.name());
        writeFont(w, QStringLiteral("font"), c.font);
        writeFont(w, QStringLiteral("titleFont"), c.titleFont);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QFont toFont(const GridFont& f, const QFont& base)
{
    QFont font = base;
    if (!f.name.isEmpty())
        font.setFamily(f.name);
    if (f.size > 0)
        font.setPointSize(f.size);
    // Style flags always replace the base's, so a layout font without bold makes a bold base font
    // plain.
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

GridFont fromFont(const QFont& font)
{
    GridFont f;
    f.name = font.family();
    // When pointSize() is not positive, as for fonts not sized in points, the rounded fractional
    // size is used instead.
    f.size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeOut = font.strikeOut();
    return f;
}

std::optional<QList<GridColumn>> read(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    // Only the first 16 MiB of the file is read and parsed.
    return parse(f.read(16 * 1024 * 1024), error);
}

bool write(const QString& path, const QList<GridColumn>& columns, QString* error)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file that commit() renames into place. If open or write
    // fails, commit is never reached and the temporary file is discarded.
    if (f.open(QIODevice::WriteOnly) && f.write(serialize(columns)) >= 0 && f.commit())
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

} // namespace valdrin::data::GridFile
