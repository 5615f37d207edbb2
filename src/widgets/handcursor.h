// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing-hand mouse pointer of the clickable previews: our own 32 x 32
// drawing, hot spot at the tip of the index finger.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>

inline constexpr QPoint handHotSpot{12, 1};

// The 32 x 32 drawing (transparent where the hand is not).
QImage handPointerImage();

// Needs a QGuiApplication.
QCursor handPointer();
