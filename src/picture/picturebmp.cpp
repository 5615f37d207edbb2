// SPDX-License-Identifier: GPL-3.0-or-later

#include "picture/picturebmp.h"

#include "picture/imagememory.h"
#include "picture/picturebox.h"

#include <QBuffer>

// Converts to 24-bit colour, stamps the resolution on that copy and encodes it in memory; a failed
// save gives no bytes rather than a partial file.
QByteArray pictureBmpBytes(const QImage& image)
{
    QImage rgb = convertedImage(image, QImage::Format_RGB888);
    rgb.setDotsPerMeterX(pictureDotsPerMetre);
    rgb.setDotsPerMeterY(pictureDotsPerMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !rgb.save(&buffer, "BMP"))
        return {};
    return bytes;
}
