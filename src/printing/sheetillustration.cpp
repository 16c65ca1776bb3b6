/*
 * Draws a scaled preview of address sheets. setSheets and setChosen store the state and schedule a
 * repaint. paperSizeMm picks the sheet's size or the first object's, scale fits that size inside
 * the widget minus the margin, and paperRect centres it. paintEvent paints the paper and tinted
 * object boxes, then lets the sheets draw page 0 or object 0 in millimetre coordinates.
 */
#include "printing/sheetillustration.h"

#include <QMouseEvent>
#include <QPainter>

namespace valdrin::printing {

namespace {

constexpr int Margin = 6; // pixels around the paper, room for its shadow

} // namespace

QList<reports::Address> sampleAddresses(int count)
{
    const reports::Address one = {QStringLiteral("Sz. P."), QStringLiteral("Jan Kowalski"),
                                  QStringLiteral("ul. Klasztorna 12"), QStringLiteral("31-002 Kraków"), QString()};
    QList<reports::Address> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(one);
    return list;
}

SheetIllustration::SheetIllustration(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(160, 120);
    setCursor(Qt::PointingHandCursor);
}

void SheetIllustration::setSheets(reports::AddressSheets sheets, View view)
{
    m_sheets = std::move(sheets);
    m_view = view;
    update();
}

void SheetIllustration::setChosen(bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

QSizeF SheetIllustration::paperSizeMm() const
{
    // In the single-object view the paper is the first object itself; with no objects the sheet
    // size is used.
    if (m_view == View::SingleObject && m_sheets.objectCount() > 0)
        return m_sheets.objectRect(0).size();
    return m_sheets.sheetSize();
}

double SheetIllustration::scale() const
{
    const QSizeF mm = paperSizeMm();
    // An empty size gives scale 0, and paintEvent then draws nothing.
    if (mm.isEmpty())
        return 0;
    // The smaller ratio keeps the whole paper visible. In a 220×160 widget, a 210×297 mm sheet
    // gives min(208/210, 148/297) ≈ 0.498 pixels per mm.
    return qMin((width() - 2.0 * Margin) / mm.width(), (height() - 2.0 * Margin) / mm.height());
}

QRectF SheetIllustration::paperRect() const
{
    const QSizeF mm = paperSizeMm();
    const double s = scale();
    const QSizeF px(mm.width() * s, mm.height() * s);
    return {QPointF((width() - px.width()) / 2, (height() - px.height()) / 2), px};
}

QRectF SheetIllustration::objectRectInWidget(int index) const
{
    if (index < 0 || index >= m_sheets.objectCount())
        return {};
    const double s = scale();
    const QRectF paper = paperRect();
    QRectF mm = m_sheets.objectRect(index);
    // In the single view the object is moved to the paper's origin, since the paper there is the
    // object.
    if (m_view == View::SingleObject)
        mm.moveTopLeft({0, 0});
    return {paper.left() + mm.left() * s, paper.top() + mm.top() * s, mm.width() * s, mm.height() * s};
}

void SheetIllustration::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF paper = paperRect();
    const double s = scale();
    if (s <= 0)
        return;
    if (!m_chosen)
        p.setOpacity(0.4);

    p.fillRect(paper.translated(2, 2), QColor(0, 0, 0, 60));
    p.fillRect(paper, Qt::white);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawRect(paper);

    // Envelopes and labels are tinted so the empty part of the sheet reads as paper.
    for (int i = 0; i < m_sheets.objectCount(); ++i) {
        // The sheet view outlines page 0 only; the loop stops at the first object whose page is
        // not 0.
        if (m_view == View::Sheet && m_sheets.pageOfObject(i) != 0)
            break;
        const QRectF r = objectRectInWidget(i);
        p.fillRect(r, QColor(250, 240, 205));
        p.setPen(QPen(QColor(150, 120, 60), 1));
        p.drawRect(r);
    }

    p.save();
    p.translate(paper.topLeft());
    p.scale(s, s);
    // After translate and scale map millimetres to widget pixels, the drawing is clipped to the
    // paper in millimetres.
    p.setClipRect(QRectF(QPointF(0, 0), paperSizeMm()));
    if (m_view == View::SingleObject)
        m_sheets.paintObject(p, 0);
    else
        m_sheets.paintPage(p, 0);
    p.restore();
    if (m_chosen && m_view == View::SingleObject) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRect(paper.adjusted(-3, -3, 3, 3));
    }
}

void SheetIllustration::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

} // namespace valdrin::printing
