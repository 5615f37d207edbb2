// SPDX-License-Identifier: GPL-3.0-or-later
// The unpacked Nokia bitmaps, found by picture number: programDir +
// "\Nokia\" + number + ".bmp", the number used exactly as typed.
#pragma once

#include "skin/stepresult.h"

#include <QImage>
#include <QString>

#include <optional>

// The path of the picture, or an empty string when the number could reach
// outside the workspace (a separator, "..", a drive prefix, a control
// character): such a number names no unpacked picture.
QString nokiaPicturePath(const QString& programDir, const QString& number);

// The picture itself; nullopt when the number is unsafe or the file is
// missing or unreadable.
std::optional<QImage> loadNokiaPicture(const QString& programDir, const QString& number);

// The same as a load step: on failure `picture` is left alone and the result
// names the step, the file, the number and (for an icon) the slot.
StepResult loadNokiaPicture(Step step, const QString& programDir, const QString& number, QImage& picture,
                            int slot = -1);
