// SPDX-License-Identifier: GPL-3.0-or-later
// The unpacked Nokia bitmaps, found by picture number: programDir +
// "\Nokia\" + number + ".bmp", the number used exactly as typed.
#pragma once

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
