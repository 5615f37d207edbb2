// SPDX-License-Identifier: GPL-3.0-or-later
// One theme converted in memory: the bitmaps the skin uses decoded straight
// from the theme's bytes, composed, imported and masked by the window's own
// steps, and packed into the four files as the converter packs them from the
// pictures the window saves. No workspace, no converter run, no file between.
#pragma once

#include "engine/themepictures.h"
#include "skin/iconslots.h"
#include "skin/picturenumbers.h"
#include "skin/screen.h"
#include "skin/stepresult.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// What the user can choose in the window, with the window's defaults.
struct EngineChoices {
    int picWidth = screenWidth;  // 176; anything else means 175
    PictureNumbers numbers;
};

using EngineLimits = PictureLimits;

// Makes the preview from the finished boxes (the command line passes skinPreview).
using MakePreview = std::function<QImage(const ScreenBoxes& boxes, const IconSlots& iconSlots)>;

struct EngineInputs {
    QString themeName;  // the theme as the user named it, for the messages
    EngineChoices choices;
    MakePreview preview;  // empty for no preview
};

// The bytes of the four outputs, as the converter's four pack runs write them.
struct SkinFiles {
    std::vector<std::uint8_t> eidPic;           // "EidPic.mbm"
    std::vector<std::uint8_t> backgroundImage;  // "Backgroundimage.mbm"
    std::vector<std::uint8_t> menuFolders;      // "Menu_Folders.mbm"
    std::vector<std::uint8_t> skin;             // NAME.skin ("Siemens\Temp.mbm")
};

enum class EngineFailure { None, BadTheme, PictureTooLarge, MissingPicture, EncodingFailed, OutOfMemory };

struct EngineResult {
    EngineFailure failure = EngineFailure::None;
    QString error;    // one line naming the theme; empty on success
    QString reason;   // the same line without the theme's name in front
    StepResult step;  // for MissingPicture: the load step, number and slot, as the file road reports them
    SkinFiles files;
    QImage preview;   // when asked for

    bool ok() const { return failure == EngineFailure::None; }
};

// The pictures in the order the file road loads them: background (Text4),
// top area (Text3), bottom bar (Text5), then the twelve icons in slot order.
std::vector<PictureUse> pictureUses(const PictureNumbers& numbers);

// The whole conversion. Thread-safe: every call has its own boxes.
EngineResult convertThemeInMemory(std::span<const std::uint8_t> theme, const EngineInputs& inputs,
                                  const EngineLimits& limits = {});

// The packing alone, from boxes composed and imported as the window leaves
// them; `maskCanvas` is the white canvas bd1 the masks are drawn on. False
// only when a picture cannot be encoded.
bool packSkinInMemory(const ScreenBoxes& boxes, const IconSlots& iconSlots, PictureBox& maskCanvas, SkinFiles& files);
