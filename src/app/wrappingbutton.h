// SPDX-License-Identifier: GPL-3.0-or-later
// A push button whose caption wraps onto several lines when it is wider than
// the button, as the window's tall, narrow save button needs.
#pragma once

#include <QPushButton>

class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
