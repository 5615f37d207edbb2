// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/handcursor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The outline of a hand pointing up: index finger raised with its tip at the
// hot spot, three folded fingers and the thumb to the left.
QPainterPath handOutline()
{
    QPainterPath path;
    path.moveTo(10.5, 3);
    path.quadTo(10.5, 1.5, 12, 1.5);             // finger tip
    path.quadTo(13.5, 1.5, 13.5, 3);
    path.lineTo(13.5, 12);                       // index finger, right side
    path.quadTo(15, 10.5, 16.5, 12);             // middle knuckle
    path.quadTo(18, 11, 19.5, 12.5);             // ring knuckle
    path.quadTo(21, 12, 22.5, 13.5);             // little knuckle
    path.lineTo(23.5, 16);
    path.lineTo(23.5, 22);
    path.quadTo(23, 27, 20, 29.5);               // heel of the hand
    path.lineTo(12, 29.5);
    path.quadTo(9, 26, 6.5, 21);                 // wrist up to the thumb
    path.lineTo(4.5, 17.5);
    path.quadTo(4, 15.5, 5.5, 15.5);             // thumb tip
    path.quadTo(7, 15.5, 8.5, 18);
    path.lineTo(10.5, 20);
    path.closeSubpath();
    return path;
}

}  // namespace

QImage handPointerImage()
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.0));
    painter.setBrush(Qt::white);
    painter.drawPath(handOutline());
    // Creases between the folded fingers.
    painter.drawLine(QPointF(16.5, 12), QPointF(16.5, 17));
    painter.drawLine(QPointF(19.5, 12.5), QPointF(19.5, 17));
    painter.drawLine(QPointF(22.5, 13.5), QPointF(22.5, 17.5));
    return image;
}

QCursor handPointer()
{
    return QCursor(QPixmap::fromImage(handPointerImage()), handHotSpot.x(), handHotSpot.y());
}
