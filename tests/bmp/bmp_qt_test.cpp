// SPDX-License-Identifier: GPL-3.0-or-later
// The window saves its pictures with Qt; whatever depth Qt picks for a format,
// the reader must give back Qt's own pixels.
#include "mbm/mbm.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <span>

namespace {

// Each table row converts one small picture to a Qt format, has Qt save it as a BMP in memory and
// checks the depth Qt chose. The bytes then go through readBmp, and the result is compared with
// Qt's own RGB32 view of the same converted picture. A final pack and unpack checks that the
// decoded image is usable by the packer.
struct QtCase {
    QImage::Format format;
    int expectedBitCount;  // what Qt writes for it
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in its
// messages.
void PrintTo(const QtCase& row, std::ostream* os) { *os << "format " << static_cast<int>(row.format); }

// Odd width so every row carries padding; colours on every channel.
QImage picture(QImage::Format format)
{
    QImage source(7, 5, QImage::Format_ARGB32);
    // The largest values are 6 * 36 = 216, 4 * 60 = 240 and 10 * 20 = 200, so no channel overflows
    // a byte.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 36, y * 60, (x + y) * 20));
    return source.convertToFormat(format, Qt::ThresholdDither | Qt::AvoidDither);
}

QByteArray savedAsBmp(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save is recorded but does not stop here; the size check in the test does that
    // before any byte is indexed.
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    return bytes;
}

class QtWrittenBmp : public ::testing::TestWithParam<QtCase> {};

TEST_P(QtWrittenBmp, ReadsBackQtsPixelsAndPacks)
{
    const QImage image = picture(GetParam().format);
    const QByteArray saved = savedAsBmp(image);
    ASSERT_GT(saved.size(), 30);
    // Bytes 28 and 29 hold the bit count, low byte first; one byte is enough for depths up to 24.
    EXPECT_EQ(static_cast<unsigned char>(saved[28]), GetParam().expectedBitCount);

    // The span only borrows the bytes, so saved must outlive the read.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(saved.constData()), static_cast<std::size_t>(saved.size()));
    const auto read = mbm::readBmp(bytes);
    ASSERT_TRUE(read.ok()) << read.failure.message("qt.bmp");
    ASSERT_EQ(read.value.width, 7u);
    ASSERT_EQ(read.value.height, 5u);
    // Taken from the converted image, not the source, so colours lost in a format such as Mono do
    // not count as reader errors.
    const QImage expected = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            EXPECT_EQ(read.value.argb[static_cast<std::size_t>(y * 7 + x)] & 0xFFFFFFu, expected.pixel(x, y) & 0xFFFFFFu)
                << "pixel (" << x << ", " << y << ")";

    const mbm::Bitmap packed = mbm::fromImage(read.value, mbm::Mode::Color16M);
    EXPECT_EQ(mbm::toImage(packed).argb.size(), 35u);
}

INSTANTIATE_TEST_SUITE_P(Table, QtWrittenBmp,
                         ::testing::Values(QtCase{QImage::Format_Mono, 1}, QtCase{QImage::Format_MonoLSB, 1},
                                           QtCase{QImage::Format_Indexed8, 8}, QtCase{QImage::Format_Grayscale8, 8},
                                           QtCase{QImage::Format_RGB16, 24}, QtCase{QImage::Format_RGB888, 24},
                                           QtCase{QImage::Format_RGB32, 24}, QtCase{QImage::Format_ARGB32, 24},
                                           QtCase{QImage::Format_ARGB32_Premultiplied, 24}));

}  // namespace
