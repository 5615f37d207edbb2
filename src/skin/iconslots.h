// SPDX-License-Identifier: GPL-3.0-or-later
// The twelve menu icon slots and the key-colour rule their icons and masks
// share: a picture's pixel (0, 0) is its transparent colour.
#pragma once

#include "picture/picturebox.h"

#include <QSize>

#include <array>
#include <optional>

inline constexpr int iconSlotCount = 12;
inline constexpr int folderCount = 6;
inline constexpr QSize smallIconSize{42, 29};
inline constexpr QSize largeIconSize{44, 44};

// FdM1 ... FdM6 (42 x 29), then FdX1 ... FdX6 (44 x 44).
using IconSlots = std::array<PictureBox*, iconSlotCount>;

// The designed size of slot 0 ... 11.
QSize iconSlotSize(int slot);

// The colour of the icon buffer `bd`, RGB(255, 224, 192).
QColor iconBufferColor();

// The twelve slots at their designed sizes and the default face colour, the
// buffer `bd` (auto-size, iconBufferColor()) and the white mask canvas `bd1`,
// for callers without a window.
struct IconBoxSet {
    IconBoxSet();

    std::array<PictureBox, iconSlotCount> slotBoxes;
    PictureBox bd;
    PictureBox bd1;

    IconSlots slotPointers();
};

// The key-colour rule: every source pixel whose colour differs from the
// source's pixel (0, 0) is painted at the same place in `target`, in its own
// colour or in `ink` when one is given; the rest of the target stays as it
// was, and whatever falls outside it is clipped.
void paintNonKeyPixels(const PictureBox& source, PictureBox& target, std::optional<QRgb> ink = std::nullopt);
