// SPDX-License-Identifier: GPL-3.0-or-later
// A frame drawn the way the window is laid out: its border runs through the
// middle of the caption line, so that controls placed 16 pixels or more
// below the frame's top lie inside the border, whatever the caption's font.
// (Styles that put the border below the caption push it onto those
// controls.) The border is an etched line in the palette's light and dark
// colours; the caption interrupts it near the left, on the window's face.
#pragma once

#include <QGroupBox>

class CaptionFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit CaptionFrame(const QString& caption, QWidget* parent = nullptr);

    // The row the top border is drawn on.
    int borderTop() const;
    // Where the caption is drawn; empty without one.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
