// SPDX-License-Identifier: GPL-3.0-or-later

#include "picture/imagememory.h"

#include <utility>

namespace {

// Wraps Qt's picture allocation so that an empty result from a request that was not empty raises a
// per-thread flag, which stays up until takeImageMemoryRanOut reads and clears it in one step.
thread_local bool ranOut = false;

QImage noted(QImage image, bool wanted)
{
    if (wanted && image.isNull())
        ranOut = true;
    return image;
}

}  // namespace

QImage newImage(int width, int height, QImage::Format format)
{
    return noted(QImage(width, height, format), width > 0 && height > 0);
}

QImage convertedImage(const QImage& image, QImage::Format format)
{
    return noted(image.convertToFormat(format), !image.isNull());
}

void noteImageMemoryRanOut()
{
    ranOut = true;
}

bool takeImageMemoryRanOut()
{
    return std::exchange(ranOut, false);
}
