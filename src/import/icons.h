// The twelve menu icons: Nokia bitmaps copied into the icon slots with their
// top-left colour treated as transparent.
#pragma once

#include "picturebox.h"
#include "stepresult.h"

#include <QString>
#include <QStringList>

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

// The twelve slots at their designed sizes and the default face colour, the
// buffer `bd` (auto-size, RGB(255, 224, 192)) and the white mask canvas
// `bd1`, for callers without a window.
struct IconBoxSet {
    IconBoxSet();

    std::array<PictureBox, iconSlotCount> slotBoxes;
    PictureBox bd;
    PictureBox bd1;

    IconSlots slotPointers();
};

// Copies every source pixel whose colour differs from the source's pixel
// (0, 0) to the same place in `target`; key-coloured pixels leave the target
// as it was, and whatever falls outside the target is clipped.
void copyPic(const PictureBox& source, PictureBox& target);

// The rule copyPic and the icon masks share: every source pixel whose colour
// differs from the source's pixel (0, 0) is painted at the same place in
// `target`, in its own colour or in `ink` when one is given; the rest of the
// target stays as it was, and whatever falls outside it is clipped.
void paintNonKeyPixels(const PictureBox& source, PictureBox& target, std::optional<QRgb> ink = std::nullopt);

// For each slot in order: load the picture of its number into `bd`, clear the
// slot, copyPic. The first number that names no readable picture stops the
// import: slots before it keep their new icons, that slot and the later ones
// keep what they had. `numbers` holds Text6 ... Text17 in slot order.
StepResult importIcons(const IconSlots& iconSlots, PictureBox& bd, const QString& programDir,
                       const QStringList& numbers);
