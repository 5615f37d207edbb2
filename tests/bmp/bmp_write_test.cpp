// SPDX-License-Identifier: GPL-3.0-or-later
// writeBmp24 and writeAlphaBmp8: exact bytes, round trips, and the files the
// reference converter's unpacker wrote.

#include "bmptestsupport.h"
#include "mbm/mbm.h"

#include <gtest/gtest.h>

#include <random>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checks the BMP writers in three ways: hand-built byte arrays fix the exact layout, random
// pictures go through writer and reader, and stored files are decoded and written again for a byte
// comparison. Pictures are 0xAARRGGBB words, top row first, while the files hold the bottom row
// first. The 24-bit format loses alpha, so its round trips compare against pixels with the top
// byte forced to 0xFF; alpha travels in the 8-bit file and comes back as palette indices. The
// random generators have fixed seeds, so a failing picture turns up again on the next run.
mbm::Image image(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> argb) {
    mbm::Image picture;
    picture.width = width;
    picture.height = height;
    picture.argb = std::move(argb);
    return picture;
}

// Size, width and height are single bytes with zeros above them, so this describes files of at
// most 255 bytes. The pixel offset of 54 is the 14-byte file header plus the 40-byte info header.
Bytes header24(std::uint8_t fileSize, std::uint8_t width, std::uint8_t height) {
    return {'B', 'M', fileSize, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
            40, 0, 0, 0, width, 0, 0, 0, height, 0, 0, 0, 1, 0, 24, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

Bytes concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(BmpWrite, TwentyFourBitLayoutIsExact) {
    struct Case {
        const char* name;
        mbm::Image picture;
        Bytes expected;
    };
    // File sizes are 54 plus the padded rows: 3 + 1 bytes give 58, 12 bytes without padding give
    // 66, and two rows of 6 + 2 give 70. The pad bytes must be 0xFF, not zero.
    const Case cases[] = {
        {"1x1: one pad byte", image(1, 1, {0xFF112233}), concat(header24(58, 1, 1), {0x33, 0x22, 0x11, 0xFF})},
        {"4x1: no padding", image(4, 1, {1, 2, 3, 4}),
         concat(header24(66, 4, 1), {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0})},
        {"2x2: bottom row first, alpha dropped", image(2, 2, {0x00A0B0C0, 0x80010203, 0xFF0A0B0C, 0xFF000000}),
         concat(header24(70, 2, 2), {0x0C, 0x0B, 0x0A, 0, 0, 0, 0xFF, 0xFF,  //
                                     0xC0, 0xB0, 0xA0, 3, 2, 1, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mbm::writeBmp24(c.picture), c.expected);
    }
}

TEST(BmpWrite, AlphaPlaneLayoutIsExact) {
    // The colour bits differ from pixel to pixel to show that only the top byte reaches the file.
    const Bytes written = mbm::writeAlphaBmp8(image(3, 2, {0x10FFFFFF, 0x20000000, 0xFF123456, 0, 0x7F000000, 0x01000000}));
    Bytes expected = {'B', 'M', 0x3E, 0x04, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0,  // 1086 bytes, pixels at 1078
                      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0,
                      0, 0, 0, 0, 8, 0, 0, 0,   // BI_RGB, biSizeImage = 2 rows of 4
                      0, 0, 0, 0, 0, 0, 0, 0,   // no resolution
                      0, 1, 0, 0, 0, 0, 0, 0};  // 256 colours used, 0 important
    // Entry i is grey i, so an index is the alpha value itself.
    for (int i = 0; i < 256; ++i) {
        const auto grey = static_cast<std::uint8_t>(i);
        expected.insert(expected.end(), {grey, grey, grey, 0});
    }
    // Bottom row first; three indices leave one pad byte per row, which is zero here, unlike in
    // the 24-bit file.
    expected.insert(expected.end(), {0x00, 0x7F, 0x01, 0x00, 0x10, 0x20, 0xFF, 0x00});
    EXPECT_EQ(written, expected);
}

mbm::Image randomPicture(std::mt19937& random, std::uint32_t width, std::uint32_t height) {
    // Widening the width before multiplying keeps the pixel count from wrapping at 32 bits.
    std::vector<std::uint32_t> argb(std::size_t{width} * height);
    for (auto& pixel : argb) pixel = static_cast<std::uint32_t>(random());
    return image(width, height, std::move(argb));
}

TEST(BmpWrite, WhatIsWrittenReadsBack) {
    std::mt19937 random(7);
    // Widths 1 to 9 cover each remainder modulo four, so rows with 0, 1, 2 and 3 pad bytes all
    // occur in both formats.
    for (std::uint32_t width = 1; width <= 9; ++width) {
        for (std::uint32_t height = 1; height <= 3; ++height) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            const mbm::Image picture = randomPicture(random, width, height);

            auto colour = mbm::readBmp(mbm::writeBmp24(picture));
            ASSERT_TRUE(colour.ok());
            // A wrong size must end the test here, before the loop indexes both vectors.
            ASSERT_EQ(colour.value.argb.size(), picture.argb.size());
            for (std::size_t i = 0; i < picture.argb.size(); ++i)
                EXPECT_EQ(colour.value.argb[i], picture.argb[i] | 0xFF000000u);

            std::uint32_t w = 0, h = 0;
            const auto alpha = mbm::readBmpIndices8(mbm::writeAlphaBmp8(picture), w, h);
            ASSERT_TRUE(alpha.ok());
            ASSERT_EQ(alpha.value.size(), picture.argb.size());
            for (std::size_t i = 0; i < picture.argb.size(); ++i) EXPECT_EQ(alpha.value[i], picture.argb[i] >> 24);
        }
    }
}

// Reading any unpacked file and writing it again must give the very same bytes.
TEST(BmpWrite, ReproducesTheReferenceUnpacker) {
    const fs::path vectors = testdata::vectors();
    int checked = 0;
    for (const char* folder : {"unpacked", "multi"}) {
        for (const auto& entry : fs::directory_iterator(vectors / folder)) {
            const std::string name = entry.path().filename().string();
            // The -alpha files are left out because one of them is tested below with the 8-bit
            // writer.
            if (entry.path().extension() != ".bmp" || name.find("-alpha") != std::string::npos) continue;
            SCOPED_TRACE(name);
            const Bytes file = bmptest::slurp(entry.path());
            const auto decoded = mbm::readBmp(file);
            ASSERT_TRUE(decoded.ok()) << decoded.failure.detail;
            EXPECT_EQ(mbm::writeBmp24(decoded.value), file);
            ++checked;
        }
    }
    // An empty folder would otherwise pass without a single comparison.
    EXPECT_GT(checked, 100);

    const fs::path colourFile = vectors / "unpacked" / "alpha16x8_24__c32a.bmp";
    const fs::path alphaFile = vectors / "unpacked" / "alpha16x8_24__c32a-alpha.bmp";
    auto picture = mbm::readBmp(bmptest::slurp(colourFile));
    ASSERT_TRUE(picture.ok());
    std::uint32_t width = 0, height = 0;
    const Bytes alphaBytes = bmptest::slurp(alphaFile);
    const auto alpha = mbm::readBmpIndices8(alphaBytes, width, height);
    ASSERT_TRUE(alpha.ok());
    // Equal dimensions keep the index into the colour picture within range in the merge below.
    ASSERT_EQ(width, picture.value.width);
    ASSERT_EQ(height, picture.value.height);
    // The index replaces the top byte: 0xFF112233 with index 0x40 becomes 0x40112233.
    for (std::size_t i = 0; i < alpha.value.size(); ++i)
        picture.value.argb[i] = (picture.value.argb[i] & 0x00FFFFFFu) | (std::uint32_t{alpha.value[i]} << 24);
    EXPECT_EQ(mbm::writeAlphaBmp8(picture.value), alphaBytes);
}

// A screen-sized picture (rows whose width is no multiple of four bytes) goes
// through a file and back unchanged; its speed is measured by bench_codec.
TEST(BmpWrite, ScreenSizedPictureRoundTripsExactly) {
    std::mt19937 random(11);
    const mbm::Image screen = randomPicture(random, 175, 144);
    const Bytes file = mbm::writeBmp24(screen);
    // A row of 175 pixels takes 525 bytes, padded to 528.
    EXPECT_EQ(file.size(), 54u + 144u * 528u);
    const auto read = mbm::readBmp(file);
    ASSERT_TRUE(read.ok()) << read.failure.detail;
    ASSERT_EQ(read.value.argb.size(), screen.argb.size());
    for (std::size_t i = 0; i < screen.argb.size(); ++i)
        ASSERT_EQ(read.value.argb[i], screen.argb[i] | 0xFF000000u) << "pixel " << i;
    // The pixels read back are opaque while the originals had random alpha; equal bytes show again
    // that alpha does not matter here.
    EXPECT_EQ(mbm::writeBmp24(read.value), file);
}

}  // namespace
