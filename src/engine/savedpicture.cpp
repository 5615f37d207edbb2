// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/savedpicture.h"

#include "picture/imagememory.h"
#include "picture/picturebox.h"

// Converts the picture to RGB32 and copies it scan line by scan line into one packed argb buffer,
// stamping on pictureDotsPerMetre whatever resolution the source carries.
mbm::Image savedPicture(const QImage& image)
{
    const QImage rgb = convertedImage(image, QImage::Format_RGB32);
    mbm::Image saved;
    saved.width = static_cast<std::uint32_t>(rgb.width());
    saved.height = static_cast<std::uint32_t>(rgb.height());
    saved.xPelsPerMetre = pictureDotsPerMetre;
    saved.yPelsPerMetre = pictureDotsPerMetre;
    // The width is widened to size_t before the multiplication, so the pixel count is not computed
    // in 32 bits.
    saved.argb.resize(static_cast<std::size_t>(saved.width) * saved.height);
    // A 24-bit BMP keeps the colour of every pixel and no alpha.
    const std::size_t width = saved.width;
    std::uint32_t* out = saved.argb.data();
    for (std::uint32_t y = 0; y < saved.height; ++y, out += width) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(static_cast<int>(y)));
        for (std::size_t x = 0; x < width; ++x)
            out[x] = 0xFF000000u | (row[x] & RGB_MASK);
    }
    return saved;
}
