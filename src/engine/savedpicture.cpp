// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/savedpicture.h"

#include "picture/picturebox.h"

mbm::Image savedPicture(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    mbm::Image saved;
    saved.width = static_cast<std::uint32_t>(rgb.width());
    saved.height = static_cast<std::uint32_t>(rgb.height());
    saved.xPelsPerMetre = pictureDotsPerMetre;
    saved.yPelsPerMetre = pictureDotsPerMetre;
    saved.argb.reserve(static_cast<std::size_t>(saved.width) * saved.height);
    // A 24-bit BMP keeps the colour of every pixel and no alpha.
    const int width = rgb.width();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x)
            saved.argb.push_back(0xFF000000u | (row[x] & RGB_MASK));
    }
    return saved;
}
