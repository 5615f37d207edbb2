// SPDX-License-Identifier: GPL-3.0-or-later
// The screen pictures of both phones: their sizes, and the boxes the
// composition reads and writes.
#pragma once

#include "picture/picturebox.h"

#include <QImage>

// Sizes of the screen areas on both phones.
inline constexpr int screenWidth = 176;
inline constexpr int narrowBackgroundWidth = 175;
inline constexpr int nokiaTopHeight = 44;
inline constexpr int nokiaBackgroundHeight = 144;
inline constexpr int barHeight = 20;
inline constexpr int siemensTopHeight = 68;
inline constexpr int siemensBackgroundHeight = 132;
inline constexpr int bootStripHeight = 12;
// The Nokia top area is stretched to this height; the Nokia background's top
// rows fill the rest of the Siemens top area.
inline constexpr int stretchedTopHeight = 56;
// The Siemens background starts this many rows down the Nokia background.
inline constexpr int backgroundRowOffset = 12;

// The boxes the composition reads and writes; the window's widgets (or the
// headless command) own them.
struct ScreenBoxes {
    PictureBox& eidPicNok;  // 176 x 44, Nokia top area
    PictureBox& bacNok;     // 176 x 144, Nokia background
    PictureBox& wildNok;    // 176 x 20, Nokia bottom bar
    PictureBox& eidPicSe;   // 176 x 68, Siemens top area
    PictureBox& bacSe;      // 176 (or 175) x 132, Siemens background
    PictureBox& wldSe;      // 176 x 20, Siemens bottom bar
    PictureBox& topt;       // 176 x 12, boot-time strip: white, auto-size
};

// The seven boxes at their designed sizes and colours, for callers without a
// window. `banner` (when not null) becomes the boot-time strip's picture.
struct ScreenBoxSet {
    explicit ScreenBoxSet(const QImage& banner);

    PictureBox eidPicNok;
    PictureBox bacNok;
    PictureBox wildNok;
    PictureBox eidPicSe;
    PictureBox bacSe;
    PictureBox wldSe;
    PictureBox topt;

    ScreenBoxes boxes();
};
