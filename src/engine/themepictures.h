// SPDX-License-Identifier: GPL-3.0-or-later
// The Nokia pictures a skin is made of, taken straight from the theme's bytes
// by picture number: the whole theme is checked as the window's unpacking
// checks it, and only the bitmaps the skin uses are decoded.
#pragma once

#include "mbm/mbm.h"
#include "skin/stepresult.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

// The 0-based bitmap a picture number names, exactly as the window's unpack
// names its files: "001" is the first bitmap, "1039" the last one named;
// anything else ("1", "0003", " 003", "abc") names none.
std::optional<std::uint32_t> bitmapIndexOfNumber(const QString& number);

// How large a picture the skin may take from a theme. The screen needs
// 176 x 144 at most, so these only bound what a hostile theme can make a
// conversion allocate.
struct PictureLimits {
    std::uint32_t maxWidth = 2048;
    std::uint32_t maxHeight = 2048;
    // All the distinct pictures used, at 4 bytes a pixel as they are held.
    std::uint64_t maxBytes = std::uint64_t{64} << 20;
    // The whole-file check, as the converter's unpacking makes it.
    mbm::Limits theme;
};

// One picture the skin uses: which load step wants it and by which number.
struct PictureUse {
    Step step = Step::None;  // LoadBackground, LoadTopArea, LoadBottomBar or LoadIcon
    QString number;          // as typed
    int slot = -1;           // the icon slot for LoadIcon
};

enum class PictureFailure { None, BadTheme, TooLarge, Missing };

struct ThemePictures {
    PictureFailure failure = PictureFailure::None;
    QString error;     // one line naming the theme and, for a picture, its number
    QString reason;    // the same line without the theme's name in front
    StepResult step;   // for Missing: the load step as the file road reports it
    // The decoded pictures by bitmap index, each once however often it is used.
    std::map<std::uint32_t, QImage> pictures;

    bool ok() const { return failure == PictureFailure::None; }
    // The picture of a use that loadThemePictures accepted.
    const QImage& pictureFor(const PictureUse& use) const;
};

// Checks the whole theme, the pictures the uses name held to `limits` at
// their headers (TooLarge before anything of them is decoded, BadTheme for
// anything else wrong with the theme); then the uses in order: the first
// whose number names no bitmap of the theme fails as Missing, the first that
// takes the pictures past limits.maxBytes as TooLarge. `themeName` is the
// theme as the user named it, for the messages.
ThemePictures loadThemePictures(std::span<const std::uint8_t> theme, const QString& themeName,
                                std::span<const PictureUse> uses, const PictureLimits& limits);

// The colours of a stored bitmap as an RGB32 picture, exactly as the window
// reads the BMP the converter unpacks it to.
QImage pictureOfBitmap(const mbm::Bitmap& bitmap);
