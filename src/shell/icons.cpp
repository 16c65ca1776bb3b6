/*
 * Draws the shell's icons at run time with QPainter instead of loading image files. shellIcon asks
 * draw for each of three sizes, and draw paints the chosen shape on a transparent square pixmap.
 * All coordinates are fractions of the side s, so the same drawing scales to 16, 24 and 32 pixels.
 * The helpers person, book and sheet share the painter passed in and leave their brush and pen
 * set, and the shapes drawn after them in draw use that state.
 */
#include "shell/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace valdrin::shell {

namespace {

// The figure at `at` is the top centre of the head. The head is a circle of diameter 0.36·s and
// the body a rounded block from 0.4·s down to 0.85·s. At s = 32 the head spans 11.52 pixels.
void person(QPainter& p, QPointF at, qreal s, const QColor& c)
{
    p.setBrush(c);
    p.drawEllipse(QRectF(at.x() - s * 0.18, at.y(), s * 0.36, s * 0.36));
    QPainterPath body;
    body.addRoundedRect(QRectF(at.x() - s * 0.3, at.y() + s * 0.4, s * 0.6, s * 0.45), s * 0.2, s * 0.2);
    p.drawPath(body);
}

void book(QPainter& p, qreal s, const QColor& cover)
{
    p.setBrush(cover);
    p.drawRoundedRect(QRectF(s * 0.2, s * 0.1, s * 0.6, s * 0.8), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.3, s * 0.25, s * 0.4, s * 0.12));
    // This pen stays set after the call. It is only used for the spine line, because the covers
    // were drawn before it.
    p.setPen(QPen(cover.darker(160), 2));
    p.drawLine(QPointF(s * 0.26, s * 0.12), QPointF(s * 0.26, s * 0.88));
}

void sheet(QPainter& p, qreal s)
{
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.22, s * 0.08, s * 0.56, s * 0.84));
    p.setPen(QPen(QColor(90, 110, 160), 1.5));
    // Five lines at 0.22, 0.35, 0.48, 0.61 and 0.74 of the side. The blue pen stays on the painter
    // for whatever the caller draws next.
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(s * 0.3, s * (0.22 + i * 0.13)), QPointF(s * 0.7, s * (0.22 + i * 0.13)));
}

QPixmap draw(ShellIcon which, int size)
{
    QPixmap pm(size, size);
    // Without the transparent fill, the pixmap's uninitialised pixels would show around the shape.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    const qreal s = size;
    switch (which) {
    case ShellIcon::House: {
        p.setBrush(QColor(200, 70, 50));
        // The roof apex lies at 0.12 of the side, and the line drawn later rises from the top edge
        // to that apex. At 32 pixels the apex is at (16, 3.84).
        p.drawPolygon(QPolygonF({QPointF(s * 0.1, s * 0.5), QPointF(s * 0.5, s * 0.12), QPointF(s * 0.9, s * 0.5)}));
        p.setBrush(QColor(240, 220, 170));
        p.drawRect(QRectF(s * 0.2, s * 0.5, s * 0.6, s * 0.4));
        p.setBrush(QColor(120, 80, 40));
        p.drawRect(QRectF(s * 0.43, s * 0.64, s * 0.14, s * 0.26));
        p.setPen(QPen(QColor(120, 80, 40), 2));
        p.drawLine(QPointF(s * 0.5, s * 0.0), QPointF(s * 0.5, s * 0.12));
        break;
    }
    case ShellIcon::Community:
        // Two figures at 0.8 scale stand side by side, centred at 0.3 and 0.7 of the width.
        person(p, {s * 0.3, s * 0.15}, s * 0.8, QColor(70, 120, 200));
        person(p, {s * 0.7, s * 0.15}, s * 0.8, QColor(90, 160, 90));
        break;
    case ShellIcon::Person: person(p, {s * 0.5, s * 0.08}, s, QColor(60, 100, 180)); break;
    case ShellIcon::Family:
        person(p, {s * 0.32, s * 0.08}, s * 0.85, QColor(160, 90, 160));
        // The second, smaller figure is placed lower, so the pair reads as adult and child.
        person(p, {s * 0.72, s * 0.35}, s * 0.6, QColor(220, 150, 60));
        break;
    case ShellIcon::Book: book(p, s, QColor(40, 90, 160)); break;
    case ShellIcon::OldBook: book(p, s, QColor(140, 100, 60)); break;
    case ShellIcon::Forms:
    case ShellIcon::Publish:
        sheet(p, s);
        // Publish is the Forms sheet with a green stroke whose width is 0.1 of the side, so it
        // grows with the icon.
        if (which == ShellIcon::Publish) {
            p.setPen(QPen(QColor(40, 150, 60), s * 0.1));
            p.drawLine(QPointF(s * 0.55, s * 0.75), QPointF(s * 0.9, s * 0.4));
        }
        break;
    case ShellIcon::Tools: {
        p.setBrush(QColor(130, 130, 140));
        QPainterPath gear;
        gear.addEllipse(QPointF(s / 2, s / 2), s * 0.3, s * 0.3);
        p.drawPath(gear);
        // Eight teeth, one every 45 degrees. Each is drawn in a rotated frame around the centre,
        // and save/restore stops the rotations from adding up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(s / 2, s / 2);
            p.rotate(i * 45);
            p.drawRect(QRectF(-s * 0.06, -s * 0.45, s * 0.12, s * 0.16));
            p.restore();
        }
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.11, s * 0.11);
        break;
    }
    case ShellIcon::List:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.12, s * 0.1, s * 0.76, s * 0.8));
        // The bullets and rule lines use the same steps as sheet. The lines are drawn with the
        // dark outline pen set at the start of draw.
        for (int i = 0; i < 5; ++i) {
            p.setBrush(QColor(200, 70, 50));
            p.drawEllipse(QPointF(s * 0.24, s * (0.24 + i * 0.13)), s * 0.04, s * 0.04);
            p.drawLine(QPointF(s * 0.34, s * (0.24 + i * 0.13)), QPointF(s * 0.8, s * (0.24 + i * 0.13)));
        }
        break;
    case ShellIcon::Mail:
    case ShellIcon::Envelope:
        // Mail and Envelope differ only in the fill colour. The polyline is the flap meeting at
        // the centre of the rectangle.
        p.setBrush(which == ShellIcon::Mail ? QColor(255, 250, 220) : QColor(230, 230, 255));
        p.drawRect(QRectF(s * 0.08, s * 0.22, s * 0.84, s * 0.56));
        p.drawPolyline(
            QPolygonF({QPointF(s * 0.08, s * 0.22), QPointF(s * 0.5, s * 0.55), QPointF(s * 0.92, s * 0.22)}));
        break;
    case ShellIcon::Printer:
        // The sheet at 0.9 scale sits behind the printer body. Its blue pen stays set, so the body
        // is outlined in blue.
        sheet(p, s * 0.9);
        p.setBrush(QColor(110, 110, 120));
        p.drawRoundedRect(QRectF(s * 0.08, s * 0.45, s * 0.84, s * 0.35), 3, 3);
        break;
    case ShellIcon::Add:
        // A round-capped pen of 0.18 of the side draws the plus sign without any fill.
        p.setPen(QPen(QColor(40, 150, 60), s * 0.18, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.5, s * 0.18), QPointF(s * 0.5, s * 0.82));
        p.drawLine(QPointF(s * 0.18, s * 0.5), QPointF(s * 0.82, s * 0.5));
        break;
    }
    return pm;
}

} // namespace

QIcon shellIcon(ShellIcon which)
{
    QIcon icon;
    // Three sizes let QIcon pick the nearest pixmap for toolbars and menus instead of scaling one
    // image.
    for (int size : {16, 24, 32})
        icon.addPixmap(draw(which, size));
    return icon;
}

} // namespace valdrin::shell
