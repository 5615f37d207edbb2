// SPDX-License-Identifier: GPL-3.0-or-later

#include "widgets/pictureboxwidget.h"

#include <QMouseEvent>
#include <QPainter>

// Paints a picture box model and turns a left press followed by a left release inside the widget
// into a click.
PictureBoxWidget::PictureBoxWidget(int width, int height, QColor backColor, QWidget* parent)
    : QWidget(parent), box_(width, height, backColor)
{
    // paintEvent fills the whole rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    sync();
}

void PictureBoxWidget::sync()
{
    if (size() != box_.size())
        resize(box_.size());
    update();
}

void PictureBoxWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), box_.backColor());
    painter.drawImage(0, 0, box_.image());
}

void PictureBoxWidget::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void PictureBoxWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = pressed_;
    // Cleared whatever button was released, so one press gives at most one click.
    pressed_ = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
