// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of the finished skin as the phone shows it: the top area, the
// background with the six large menu icons over it, and the bottom bar.
#pragma once

#include "skin/iconslots.h"
#include "skin/screen.h"

#include <QImage>
#include <QPoint>

inline constexpr int previewWidth = screenWidth;
inline constexpr int previewHeight = siemensTopHeight + siemensBackgroundHeight + barHeight;  // 220
inline constexpr int previewIconColumns = 3;
inline constexpr int previewIconRows = 2;

// Top-left corner of large icon k (0 ... 5) in the preview: a 3 x 2 grid of
// equal cells over the background, each icon centred in its cell, folders
// left to right, then top to bottom.
QPoint previewIconPosition(int k);

// The three Siemens screen pictures stacked (rows 0-67, 68-199, 200-219)
// with the large icon slots laid over the background; in each slot, pixels of
// the slot's own background colour (its pixel (0, 0), which the icon import
// never overwrites) are transparent, as the icon's mask makes them on the phone.
QImage skinPreview(const ScreenBoxes& boxes, const IconSlots& iconSlots);
