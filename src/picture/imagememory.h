// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures that may find no memory. Qt then hands back an empty picture,
// most often without a word; drawing it, or on it, does nothing, and what it
// should have held is missing from whatever is made of it. Pictures made
// through here note such a failure on the thread that asked, so that a
// conversion can fail instead of writing a skin with holes in it.
#pragma once

#include <QImage>

// A picture of the size and format; an empty one, noted, when there was no
// memory for it.
QImage newImage(int width, int height, QImage::Format format);
// `image` in `format`; an empty one, noted, when there was no memory for it.
QImage convertedImage(const QImage& image, QImage::Format format);

// Notes that a picture could not be made on this thread (Qt's own warning
// about it counts too).
void noteImageMemoryRanOut();
// Whether a picture could not be made on this thread since the last call.
bool takeImageMemoryRanOut();
