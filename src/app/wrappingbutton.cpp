// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/wrappingbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

// Paints in two steps: the style draws the button without a caption, then the caption goes on top,
// centred and word-wrapped.
void WrappingButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Otherwise the style would draw its own caption under the wrapped one; text() is unaffected.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect textArea = rect().adjusted(3, 2, -3, -2);
    style()->drawItemText(&painter, textArea, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
}
