// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/headless_preview.h"

#include "picture/imagememory.h"

#include <QPainter>

namespace {

// The slot's pixels with its key colour made fully transparent.
QImage keyedLayer(const PictureBox& slot)
{
    // ARGB32 gives each pixel four bytes with an alpha channel, so rows can be walked as QRgb and
    // a pixel set to 0 is fully transparent.
    QImage layer = convertedImage(slot.image(), QImage::Format_ARGB32);
    if (layer.isNull())
        return layer;
    // Read before the loop, which clears pixel (0, 0) itself; the mask drops alpha, so only the
    // colours are compared.
    const QRgb key = layer.pixel(0, 0) & RGB_MASK;
    for (int y = 0; y < layer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            if ((row[x] & RGB_MASK) == key)
                row[x] = 0u;
        }
    }
    return layer;
}

}  // namespace

QPoint previewIconPosition(int k)
{
    const int column = k % previewIconColumns;
    const int row = k / previewIconColumns;
    // Multiplying before dividing makes one cell's right edge the next one's left edge, so the
    // columns meet even when the width does not divide by three.
    const int cellLeft = column * previewWidth / previewIconColumns;
    const int cellRight = (column + 1) * previewWidth / previewIconColumns;
    const int cellHeight = siemensBackgroundHeight / previewIconRows;
    const int x = cellLeft + (cellRight - cellLeft - largeIconSize.width()) / 2;
    // With a top of 68 rows and a background of 132, a cell is 66 high: icon 4 is in row 1, whose
    // cell starts at 68 + 66 = 134.
    const int y = siemensTopHeight + row * cellHeight + (cellHeight - largeIconSize.height()) / 2;
    return {x, y};
}

QImage skinPreview(const ScreenBoxes& boxes, const IconSlots& iconSlots)
{
    QImage preview = newImage(previewWidth, previewHeight, QImage::Format_RGB32);
    preview.fill(Qt::black);  // shows where a 175-wide background leaves a gap
    QPainter painter(&preview);
    painter.drawImage(0, 0, boxes.eidPicSe.image(), 0, 0, previewWidth, siemensTopHeight);
    painter.drawImage(0, siemensTopHeight, boxes.bacSe.image(), 0, 0, previewWidth, siemensBackgroundHeight);
    painter.drawImage(0, siemensTopHeight + siemensBackgroundHeight, boxes.wldSe.image(), 0, 0, previewWidth,
                      barHeight);
    for (int k = 0; k < folderCount; ++k) {
        // The large icons follow the small ones, one slot per folder.
        const PictureBox* slot = iconSlots[static_cast<size_t>(folderCount + k)];
        // An empty slot pointer leaves the bare background in that cell.
        if (slot)
            painter.drawImage(previewIconPosition(k), keyedLayer(*slot), QRect(QPoint(0, 0), largeIconSize));
    }
    painter.end();
    return preview;
}
