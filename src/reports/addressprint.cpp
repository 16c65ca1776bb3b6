/*
 * Lays out and paints envelopes and address labels on A4 sheets, working throughout in
 * millimetres. AddressSheets is built by envelopes() or labels() and then receives the printer
 * margins through setMargins. objectRect places each object on its sheet, and fitRatio finds how
 * far the text must shrink. envelopeLayout uses both to place the sender and recipient blocks, and
 * the paint methods draw from that layout. print sets the painter so one unit is one millimetre
 * and calls paintPage for each page.
 */
#include "reports/addressprint.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

namespace valdrin::reports {

namespace {

// Sheet sizes as (width, height) in mm: envelopes are placed on landscape A4, labels on portrait
// A4.
constexpr double Landscape[2] = {297, 210};
constexpr double Portrait[2] = {210, 297};
// scaledFont sets pixel sizes in 1/100 mm and drawLine scales the painter down by the same factor,
// so a pixel size of 422 draws 4.22 mm tall.
constexpr double Unit = 100; // text is laid out in 1/100 mm

double fontMm(const QFont& font)
{
    // A font without a point size counts as 10 pt; 12 pt gives 12 × 0.3515 = 4.218 mm.
    const double pt = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    return pt * MmPerPoint;
}

// Width and line height of a text line in millimetres.
QSizeF lineSize(const QString& text, const QFont& font)
{
    // Measured at full size; callers multiply the result by their own ratio.
    const QFontMetricsF fm(scaledFont(font, 1));
    return {fm.horizontalAdvance(text) / Unit, fm.height() / Unit};
}

// Draws one line with its top-left corner at `topLeft` (mm).
void drawLine(QPainter& p, QPointF topLeft, const QString& text, const QFont& font, double ratio)
{
    if (text.isEmpty())
        return;
    const QFont f = scaledFont(font, ratio);
    p.save();
    // The translation is in mm and the scale then turns the units into 1/100 mm, matching the
    // pixel size set by scaledFont.
    p.translate(topLeft);
    p.scale(1 / Unit, 1 / Unit);
    p.setFont(f);
    p.setPen(Qt::black);
    // The baseline is set at the ascent so that topLeft is the top of the line, which lets callers
    // stack lines by adding their heights.
    p.drawText(QPointF(0, QFontMetricsF(f).ascent()), text);
    p.restore();
}

QFont boldOf(QFont f)
{
    f.setBold(true);
    return f;
}

} // namespace

QFont scaledFont(const QFont& font, double ratio)
{
    QFont f(font);
    // Example: 12 pt at ratio 0.5 gives lround(4.218 × 0.5 × 100) = 211. The floor of 1 keeps the
    // size positive when fitRatio returns 0.
    f.setPixelSize(qMax(1, int(std::lround(fontMm(font) * ratio * Unit))));
    // Without hinting, glyph widths follow the size, so the mm widths from lineSize match what is
    // drawn.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false); // widths measured are widths drawn
    return f;
}

AddressSheets AddressSheets::envelopes(const EnvelopeSettings& settings, QList<Address> addresses)
{
    AddressSheets s;
    s.m_kind = Kind::Envelopes;
    s.m_envelope = settings;
    s.m_envelope.widthMm = qMin(settings.widthMm, 297); // a wider envelope is treated as the sheet
    s.m_addresses = std::move(addresses);
    // A file that fails to load leaves m_logo null, and envelopeLayout then reports no logo.
    if (settings.logoWidthMm > 0 && !settings.logoFile.isEmpty())
        s.m_logo.load(settings.logoFile); // one that does not load is left out
    return s;
}

AddressSheets AddressSheets::labels(const LabelSettings& settings, QList<Address> addresses)
{
    AddressSheets s;
    s.m_kind = Kind::Labels;
    s.m_label = settings;
    s.m_addresses = std::move(addresses);
    return s;
}

QSizeF AddressSheets::sheetSize() const
{
    const double* d = m_kind == Kind::Envelopes ? Landscape : Portrait;
    return {d[0], d[1]};
}

int AddressSheets::pageCount() const
{
    if (m_kind == Kind::Envelopes)
        return int(m_addresses.size());
    const int per = m_label.grid.perSheet();
    if (per <= 0)
        return 0;
    // Rounds up: 70 addresses at 65 per sheet take 2 pages. A grid that fits nothing gives 0
    // pages.
    return int((m_addresses.size() + per - 1) / per);
}

int AddressSheets::pageOfObject(int index) const
{
    if (m_kind == Kind::Envelopes)
        return index;
    const int per = m_label.grid.perSheet();
    return per > 0 ? index / per : 0;
}

QRectF AddressSheets::objectRect(int index) const
{
    if (m_kind == Kind::Envelopes) {
        const double w = m_envelope.widthMm;
        const double h = m_envelope.heightMm;
        // Front puts the envelope against the sheet's left edge and Back against its right. Left
        // lays it on the bottom edge, Middle centres it and Right puts it on the top edge.
        // Example: 160×110 with Front and Left gives (0, 100, 160, 110).
        const double x = m_envelope.along == AlongSheet::Front ? 0 : Landscape[0] - w;
        double y = 0;
        switch (m_envelope.across) {
        case AcrossSheet::Left: y = Landscape[1] - h; break;
        case AcrossSheet::Middle: y = (Landscape[1] - h) / 2; break;
        case AcrossSheet::Right: y = 0; break;
        }
        return {x, y, w, h};
    }
    const LabelGrid& g = m_label.grid;
    const int cols = g.columns();
    const int per = g.perSheet();
    if (per <= 0)
        return {};
    // With 5 columns and 13 rows of 38×21, x0 = (210 − 190)/2 = 10 and y0 = (297 − 273)/2 = 12.
    // Index 67 has at = 2, so its label is at column 2, row 0: (86, 12).
    const int at = index % per;
    const double x0 = (Portrait[0] - cols * g.width) / 2.0;
    const double y0 = (Portrait[1] - g.rows() * g.height) / 2.0;
    return {x0 + (at % cols) * g.width, y0 + (at / cols) * g.height, double(g.width), double(g.height)};
}

double AddressSheets::fitRatio(const QStringList& lines, const QList<QFont>& fonts, QSizeF box, bool skipEmpty)
{
    double width = 0, height = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (skipEmpty && lines.at(i).isEmpty())
            continue;
        // Lines beyond the font list use the last font, or a default font when the list is empty.
        const QSizeF s = lineSize(lines.at(i), fonts.value(i, fonts.isEmpty() ? QFont() : fonts.last()));
        width = qMax(width, s.width());
        height += s.height();
    }
    double ratio = 1;
    // The ratio is only ever lowered, so text never grows. A 120 mm line in a 100 mm box gives
    // 0.833. A negative box size clamps to 0, which yields ratio 0.
    if (width > box.width() && width > 0)
        ratio = qMin(ratio, qMax(0.0, box.width()) / width);
    if (height > box.height() && height > 0)
        ratio = qMin(ratio, qMax(0.0, box.height()) / height);
    return ratio;
}

AddressSheets::EnvelopeLayout AddressSheets::envelopeLayout(int index) const
{
    EnvelopeLayout out;
    const QRectF env = objectRect(index);
    const PrinterMargins& m = m_margins;
    // Sender origin: 10 mm in, or the printer's offset where the envelope lies at that sheet edge.
    double sx = env.left() + 10;
    double sy = env.top() + 10;
    // The sheet coordinates of the margins only matter when the envelope touches that edge of the
    // sheet.
    if (env.left() <= 0 && m.left > 10)
        sx = m.left;
    if (env.top() <= 0 && m.top > 10)
        sy = m.top;
    out.senderOrigin = {sx, sy};
    out.logoDrawn = !m_logo.isNull() && m_envelope.logoWidthMm > 0;

    // Recipient block: lines 1-2 bold, 3-5 regular; empty lines keep their place.
    const Address a = m_addresses.value(index);
    QStringList lines;
    QList<QFont> fonts;
    for (int i = 0; i < AddressLines; ++i) {
        lines << a.value(i);
        fonts << (i < 2 ? boldOf(m_envelope.recipientFont) : m_envelope.recipientFont);
    }
    // The recipient block ends 20 mm from the envelope's right and bottom edges. When the envelope
    // lies on the sheet's edge, a larger printer strip is used instead.
    double right = env.right() - 20;
    if (env.right() >= Landscape[0] - 0.001 && m.right > 20)
        right = env.right() - m.right;
    double bottom = env.bottom() - 20;
    if (env.bottom() >= Landscape[1] - 0.001 && m.bottom > 20)
        bottom = env.bottom() - m.bottom;
    // The margins are measured from the sheet's corner, so they act as absolute lower bounds here.
    const double minLeft = qMax(env.left() + 10, m.left);
    const double minTop = qMax(env.top() + 10, m.top);
    double width = 0, height = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QSizeF s = lineSize(lines.at(i), fonts.at(i));
        width = qMax(width, s.width());
        height += s.height();
    }
    // Empty lines are counted, because they keep their place on envelopes.
    out.recipientScale = fitRatio(lines, fonts, QSizeF(right - minLeft, bottom - minTop), false);
    width *= out.recipientScale;
    height *= out.recipientScale;
    // The block is right-aligned to `right`, and its top starts at the envelope's vertical middle,
    // raised so its bottom does not pass `bottom`. Example: an envelope at y 100..210 has middle
    // 155 and bottom 190. A 25 mm block stays at 155; a 40 mm block moves up to 150.
    const double x = qMax(minLeft, right - width);
    const double y = qMax(minTop, qMin(env.top() + env.height() / 2, bottom - height));
    out.recipient = QRectF(x, y, width, height);
    return out;
}

void AddressSheets::paintEnvelope(QPainter& p, int index, QPointF shift) const
{
    const EnvelopeLayout l = envelopeLayout(index);
    p.save();
    p.translate(shift);
    double senderX = l.senderOrigin.x();
    if (l.logoDrawn) {
        const double w = m_envelope.logoWidthMm;
        // The height keeps the image's aspect ratio; qMax avoids division by zero for an empty
        // image.
        const double h = w * m_logo.height() / qMax(1, m_logo.width());
        p.drawImage(QRectF(l.senderOrigin, QSizeF(w, h)), m_logo);
        senderX += w + m_envelope.logoDistanceMm;
    }
    // CRLF is turned into LF first so that a single split handles both kinds of line break.
    const QStringList sender =
        QString(m_envelope.sender).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    double y = l.senderOrigin.y();
    // Sender lines are never scaled, and every line, even an empty one, advances by the height of
    // "X".
    const double senderLine = lineSize(QStringLiteral("X"), m_envelope.senderFont).height();
    if (!m_envelope.sender.isEmpty())
        for (const QString& line : sender) {
            drawLine(p, QPointF(senderX, y), line, m_envelope.senderFont, 1);
            y += senderLine;
        }
    const Address a = m_addresses.value(index);
    y = l.recipient.top();
    for (int i = 0; i < AddressLines; ++i) {
        const QFont f = i < 2 ? boldOf(m_envelope.recipientFont) : m_envelope.recipientFont;
        drawLine(p, QPointF(l.recipient.left(), y), a.value(i), f, l.recipientScale);
        // Advances exactly as envelopeLayout summed the heights, so the block fills the rectangle
        // it reported.
        y += lineSize(a.value(i), f).height() * l.recipientScale;
    }
    p.restore();
}

void AddressSheets::paintLabel(QPainter& p, int index, QPointF shift) const
{
    const Address a = m_addresses.value(index);
    QStringList lines;
    // Unlike envelopes, labels drop empty lines, so the text closes up.
    for (const QString& line : a)
        if (!line.isEmpty())
            lines << line;
    if (lines.isEmpty())
        return;
    const QRectF label = objectRect(index);
    QRectF box = label.adjusted(LabelPaddingMm, LabelPaddingMm, -LabelPaddingMm, -LabelPaddingMm);
    // Labels at the sheet's edges keep their text inside the printable area.
    const QRectF printable(m_margins.left, m_margins.top, Portrait[0] - m_margins.left - m_margins.right,
                           Portrait[1] - m_margins.top - m_margins.bottom);
    // The padded box is clipped to the printable area. When nothing is left, the label stays
    // blank.
    box = box.intersected(printable);
    if (box.isEmpty())
        return;
    const QList<QFont> fonts{m_label.font};
    const double ratio = fitRatio(lines, fonts, box.size(), true);
    double height = 0;
    for (const QString& line : lines)
        height += lineSize(line, m_label.font).height() * ratio;
    p.save();
    p.translate(shift);
    // The block is centred vertically and left-aligned. qMax keeps it at the top if rounding makes
    // it taller than the box.
    double y = box.top() + qMax(0.0, (box.height() - height) / 2);
    for (const QString& line : lines) {
        drawLine(p, QPointF(box.left(), y), line, m_label.font, ratio);
        y += lineSize(line, m_label.font).height() * ratio;
    }
    p.restore();
}

void AddressSheets::paintPage(QPainter& painter, int page) const
{
    if (m_kind == Kind::Envelopes) {
        if (page >= 0 && page < m_addresses.size())
            paintEnvelope(painter, page, {});
        return;
    }
    const int per = m_label.grid.perSheet();
    if (per <= 0)
        return;
    // The last page holds only the remaining addresses.
    const int first = page * per;
    const int last = qMin(int(m_addresses.size()), first + per);
    for (int i = first; i < last; ++i)
        paintLabel(painter, i, {});
}

void AddressSheets::paintObject(QPainter& painter, int index) const
{
    const QRectF r = objectRect(index);
    if (m_kind == Kind::Envelopes)
        paintEnvelope(painter, index, -r.topLeft());
    else
        paintLabel(painter, index, -r.topLeft());
}

bool AddressSheets::print(QPagedPaintDevice& device, const std::function<bool(int, int)>& progress) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const int pages = pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            device.newPage();
        painter.resetTransform();
        // One unit is one millimetre, each axis at its own resolution.
        painter.scale(device.logicalDpiX() / 25.4, device.logicalDpiY() / 25.4);
        paintPage(painter, page);
        // A false from progress stops after that page, and print still returns true.
        if (progress && !progress(page + 1, pages))
            break;
    }
    painter.end();
    return true;
}

} // namespace valdrin::reports
