// SPDX-License-Identifier: GPL-3.0-or-later

#include "skin/iconslots.h"

#include "picture/imagememory.h"

#include <QImage>

#include <algorithm>

namespace {

// The source's non-key pixels as opaque (in their own colour, or in `ink`),
// its key pixels fully transparent, cut to `size`: painting it over the
// target is exactly the per-pixel rule.
QImage nonKeyLayer(const QImage& source, QSize size, std::optional<QRgb> ink)
{
    // ARGB32_Premultiplied allows both pixel values this layer holds: 0 for a hole and alpha 255
    // with an unscaled colour.
    QImage layer = newImage(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull() || source.isNull())  // no memory for either: nothing to paint
        return {};
    // Masking drops the top byte, so pixels are matched on their 24 colour bits alone.
    const QRgb key = source.pixel(0, 0) & RGB_MASK;
    const int width = size.width();
    const int height = size.height();
    for (int y = 0; y < height; ++y) {
        // The cast reads four bytes a pixel, so the source must be a 32-bit image at least as
        // large as `size`.
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb colour = in[x] & RGB_MASK;
            // An ink's own alpha is overridden: ink 0x00102030 is stored as 0xFF102030.
            out[x] = colour == key ? 0u : (0xFF000000u | ink.value_or(colour));
        }
    }
    return layer;
}

}  // namespace

QSize iconSlotSize(int slot)
{
    // Slot 5 is the last at 42 x 29, slot 6 the first at 44 x 44.
    return slot < folderCount ? smallIconSize : largeIconSize;
}

QColor iconBufferColor()
{
    return QColor(255, 224, 192);
}

IconBoxSet::IconBoxSet()
    : bd(73, 25, iconBufferColor()), bd1(81, 33, Qt::white)
{
    for (int slot = 0; slot < iconSlotCount; ++slot) {
        const QSize size = iconSlotSize(slot);
        slotBoxes[static_cast<size_t>(slot)] = PictureBox(size.width(), size.height());
        slotBoxes[static_cast<size_t>(slot)].setAutoSize(true);
    }
    bd.setAutoSize(true);
    bd1.setAutoSize(true);
}

IconSlots IconBoxSet::slotPointers()
{
    // The pointers lead into this object's own array, so they hold only while it lives.
    IconSlots result{};
    for (size_t slot = 0; slot < result.size(); ++slot)
        result[slot] = &slotBoxes[slot];
    return result;
}

void paintNonKeyPixels(const PictureBox& source, PictureBox& target, std::optional<QRgb> ink)
{
    const QImage& image = source.image();
    if (image.isNull() || target.image().isNull())
        return;
    // A 44 x 44 source on a 42 x 29 target gives 42 x 29, which keeps the row reads inside the
    // source.
    const QSize overlap(std::min(image.width(), target.width()),
                        std::min(image.height(), target.height()));
    const QImage rgb = convertedImage(image, QImage::Format_RGB32);
    target.draw(nonKeyLayer(rgb, overlap, ink), 0, 0);
}
