// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/captionframe.h"

#include <QPainter>
#include <qdrawutil.h>

namespace {

// The caption starts this far from the frame's left edge, with this much of
// the window's face on either side of the text.
constexpr int captionIndent = 6;
constexpr int captionPadding = 2;

}  // namespace

CaptionFrame::CaptionFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

int CaptionFrame::borderTop() const
{
    return title().isEmpty() ? 0 : fontMetrics().height() / 2;
}

QRect CaptionFrame::captionRect() const
{
    if (title().isEmpty())
        return {};
    const QFontMetrics metrics = fontMetrics();
    return {captionIndent, 0, metrics.horizontalAdvance(title()) + 2 * captionPadding, metrics.height()};
}

void CaptionFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int top = borderTop();
    qDrawShadeRect(&painter, QRect(0, top, width(), height() - top), palette(), true, 1, 0);
    const QRect caption = captionRect();
    if (caption.isEmpty())
        return;
    painter.fillRect(caption, palette().brush(QPalette::Window));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
}
