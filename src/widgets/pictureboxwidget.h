// SPDX-License-Identifier: GPL-3.0-or-later
// The widget face of a picture box: it owns a PictureBox model, paints its
// Image at the top-left, and reports clicks while enabled. Whoever changes
// the model calls sync() so the widget takes the model's size and repaints.
#pragma once

#include "picture/picturebox.h"

#include <QWidget>

class PictureBoxWidget : public QWidget {
    Q_OBJECT
public:
    PictureBoxWidget(int width, int height, QColor backColor, QWidget* parent = nullptr);

    PictureBox& box() { return box_; }
    const PictureBox& box() const { return box_; }

    // Follows the model after it was changed from outside.
    void sync();

    QSize sizeHint() const override { return box_.size(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PictureBox box_;
    bool pressed_ = false;
};
