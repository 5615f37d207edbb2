// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes a picture is saved as: a 24-bit BMP at pictureDotsPerMetre. The
// file road writes them into the workspace for the converter; the in-memory
// conversion hands them to the codec directly, so both pack the same bitmaps.
#pragma once

#include <QByteArray>
#include <QImage>

// Empty when the image is null or cannot be encoded.
QByteArray pictureBmpBytes(const QImage& image);
