// SPDX-License-Identifier: GPL-3.0-or-later

#include "picture/picturebox.h"

#include "files/qtpath.h"
#include "picture/imagememory.h"
#include "picture/picturebmp.h"

#include "mbm/mbm.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace {

QImage blank(int width, int height, QColor color)
{
    QImage image = newImage(qMax(width, 0), qMax(height, 0), QImage::Format_RGB32);
    image.fill(color);
    return image;
}

}  // namespace

QColor PictureBox::defaultFaceColor()
{
    return QColor(240, 240, 240);
}

PictureBox::PictureBox(int width, int height, QColor backColor)
    : image_(blank(width, height, backColor)), backColor_(backColor)
{
}

void PictureBox::setWidth(int width)
{
    resize(width, height());
}

void PictureBox::resize(int width, int height)
{
    if (QSize(width, height) == size())
        return;
    QImage resized = blank(width, height, backColor_);
    QPainter painter(&resized);
    // Painting the old raster at the origin keeps pixels in place: growing from 10 to 15 wide
    // leaves columns 10 to 14 in the background colour.
    painter.drawImage(0, 0, image_);
    painter.end();
    image_ = resized;
}

void PictureBox::setPicture(const QImage& picture)
{
    picture_ = convertedImage(picture, QImage::Format_RGB32);
    if (autoSize_)
        image_ = blank(picture_.width(), picture_.height(), backColor_);
    redraw();
}

void PictureBox::cls()
{
    redraw();
}

void PictureBox::redraw()
{
    image_.fill(backColor_);
    if (!picture_.isNull())
        draw(picture_, 0, 0);
}

void PictureBox::draw(const QImage& source, int x, int y)
{
    if (image_.isNull() || source.isNull())
        return;
    QPainter painter(&image_);
    painter.drawImage(x, y, source);
}

void PictureBox::drawStretched(const QImage& source, int x, int y, int w, int h)
{
    if (image_.isNull() || source.isNull() || w <= 0 || h <= 0)
        return;
    const QImage scaled = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        noteImageMemoryRanOut();
    draw(scaled, x, y);
}

QRgb PictureBox::pixel(int x, int y) const
{
    if (!image_.valid(x, y))
        return 0;
    // The mask drops the alpha byte, so a black pixel reads as 0, the same as a point outside.
    return image_.pixel(x, y) & 0xFFFFFFu;
}

void PictureBox::setPixel(int x, int y, QRgb color)
{
    if (image_.valid(x, y))
        image_.setPixel(x, y, 0xFF000000u | color);
}

bool PictureBox::save(const QString& path, std::error_code* why) const
{
    const QByteArray bytes = pictureBmpBytes(image_);
    const std::error_code error =
        bytes.isEmpty() ? std::make_error_code(std::errc::not_enough_memory)
                        // All or nothing, like the converter's own outputs, but without forcing
                        // the file to disk: the workspace is scratch and the editor watches it.
                        : files::writeFileAtomic(path, bytes);
    if (error && why)
        *why = error;
    return !error;
}

namespace {

// A BMP shorter than its headers say: an editor that died, or is still
// writing, left it. Qt's reader makes a picture of it all the same, the
// missing rows filled with whatever memory held.
bool isCutShortBmp(const QByteArray& bytes)
{
    if (!bytes.startsWith("BM"))
        return false;
    const auto decoded = mbm::readBmp({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())});
    return decoded.failure.error == mbm::Error::BmpTruncated;
}

}  // namespace

bool PictureBox::isTooLargeToLoad(QSize size)
{
    const qint64 limit = qint64{QImageReader::allocationLimit()} << 20;
    return limit > 0 && qint64{size.width()} * size.height() * 4 > limit;
}

std::optional<QImage> PictureBox::loadPicture(const QString& path)
{
    // Read once, so the check and the decoding see the same bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (isCutShortBmp(bytes))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return convertedImage(image, QImage::Format_RGB32);
}
