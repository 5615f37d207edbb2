// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in boot-time strip: 176 x 12, light grey, one line of dark text.
// Drawn from a tiny built-in pixel font so it is the same everywhere and
// needs no application object or installed font.
#pragma once

#include <QColor>
#include <QImage>

inline constexpr int bannerWidth = 176;
inline constexpr int bannerHeight = 12;

QColor bannerBackground();  // RGB(192, 192, 192)
QColor bannerInk();

QImage bootBanner();
