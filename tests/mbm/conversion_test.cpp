// SPDX-License-Identifier: GPL-3.0-or-later
// Colour conversions in both directions and the twips written into headers.
#include "testsupport.h"

#include "mbm/rows.h"

namespace {

using mbm::Mode;

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

mbm::Image picture(std::vector<std::uint32_t> pixels, std::uint32_t width = 0)
{
    mbm::Image image;
    image.width = width ? width : std::uint32_t(pixels.size());
    image.height = std::uint32_t(pixels.size()) / image.width;
    image.argb = std::move(pixels);
    return image;
}

mbm::Bitmap stored(Mode mode, std::vector<std::uint8_t> row, std::uint32_t width)
{
    mbm::Bitmap bitmap;
    bitmap.mode = mode;
    bitmap.width = width;
    bitmap.height = 1;
    bitmap.data = std::move(row);
    bitmap.data.resize(mbm::stride(mode, width), 0xFF);
    return bitmap;
}

TEST(Conversion, StoredCodesUnpackToTheirColours)
{
    struct Case {
        const char* name;
        mbm::Bitmap bitmap;
        std::vector<std::uint32_t> colours;
    };
    const Case cases[] = {
        {"1 bpp", stored(Mode::Gray2, {0x02}, 2), {rgb(0, 0, 0), rgb(255, 255, 255)}},
        {"2 bpp levels", stored(Mode::Gray4, {0xE4}, 4), {rgb(0, 0, 0), rgb(85, 85, 85), rgb(170, 170, 170), rgb(255, 255, 255)}},
        {"4 bpp grey", stored(Mode::Gray16, {0x1F}, 2), {rgb(255, 255, 255), rgb(17, 17, 17)}},
        {"4 bpp colour", stored(Mode::Color16, {0x32, 0xE1}, 4),
         {rgb(128, 0, 0), rgb(128, 128, 0), rgb(85, 85, 85), rgb(170, 170, 170)}},
        {"8 bpp grey", stored(Mode::Gray256, {0x00, 0x7F, 0xBB}, 3), {rgb(0, 0, 0), rgb(127, 127, 127), rgb(187, 187, 187)}},
        {"256-colour palette", stored(Mode::Color256, {0, 5, 30, 35, 107, 108, 113, 147, 148, 220, 225, 250, 255}, 13),
         {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 255, 0), rgb(255, 255, 0), rgb(255, 255, 102), rgb(17, 17, 17), rgb(17, 0, 0),
          rgb(238, 238, 238), rgb(0, 0, 153), rgb(0, 0, 255), rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255)}},
        {"12 bpp fields times 17", stored(Mode::Color4K, {0x00, 0x0F, 0x77, 0x07, 0x3A, 0x05}, 3),
         {rgb(255, 0, 0), rgb(119, 119, 119), rgb(85, 51, 170)}},
        {"16 bpp truncating expansion", stored(Mode::Color64K, {0xEF, 0x7B, 0xFF, 0xFF, 0x21, 0x08}, 3),
         {rgb(123, 125, 123), rgb(255, 255, 255), rgb(8, 4, 8)}},
        {"24 bpp as stored", stored(Mode::Color16M, {1, 2, 3, 4, 5, 6}, 2), {rgb(3, 2, 1), rgb(6, 5, 4)}},
        {"32 bpp ignores the fourth byte", stored(Mode::Color16MU, {1, 2, 3, 0, 4, 5, 6, 0x80}, 2), {rgb(3, 2, 1), rgb(6, 5, 4)}},
        {"32 bpp alpha from the fourth byte", stored(Mode::Color16MA, {1, 2, 3, 0, 4, 5, 6, 0x80}, 2),
         {0x00030201u, 0x80060504u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mbm::toImage(c.bitmap).argb, c.colours);
    }
}

TEST(Conversion, GreyThresholdsAndTruncation)
{
    // 2R + 5G + B = 1024 is the first white at 1 bpp.
    EXPECT_EQ(mbm::fromImage(picture({rgb(0, 204, 4), rgb(0, 204, 3)}), Mode::Gray2).data[0] & 3, 1);
    EXPECT_EQ(mbm::fromImage(picture({rgb(255, 0, 0)}), Mode::Gray256).data[0], 63);
    EXPECT_EQ(mbm::fromImage(picture({rgb(0, 0, 255)}), Mode::Gray16).data[0] & 15, 1);
    const auto c16 = mbm::fromImage(picture({rgb(7, 3, 7), rgb(8, 4, 8)}), Mode::Color64K).data;
    EXPECT_EQ(testsupport::hex({c16.begin(), c16.begin() + 4}), "00 00 21 08");
    const auto c12 = mbm::fromImage(picture({rgb(15, 31, 255)}), Mode::Color4K).data;
    EXPECT_EQ(testsupport::hex({c12.begin(), c12.begin() + 2}), "1F 00");
}

TEST(Conversion, MidAndLightGreyAreNudgedAtEveryDepthKeepingAlpha)
{
    const auto c24 = mbm::fromImage(picture({rgb(128, 128, 128), rgb(192, 192, 192), rgb(128, 128, 129)}), Mode::Color16M).data;
    EXPECT_EQ(testsupport::hex({c24.begin(), c24.begin() + 9}), "7F 7F 7F BB BB BB 81 80 80");
    const auto c32a = mbm::fromImage(picture({0x40808080u, 0x00C0C0C0u}), Mode::Color16MA).data;
    EXPECT_EQ(testsupport::hex(c32a), "7F 7F 7F 40 BB BB BB 00");
    EXPECT_EQ(mbm::fromImage(picture({rgb(128, 128, 128)}), Mode::Gray2).data[0] & 1, 0);  // 127: black
}

TEST(Conversion, ThirtyTwoBitWritesZeroOrAlpha)
{
    const mbm::Image image = picture({0x12345678u});
    EXPECT_EQ(testsupport::hex(mbm::fromImage(image, Mode::Color16MU).data), "78 56 34 00");
    EXPECT_EQ(testsupport::hex(mbm::fromImage(image, Mode::Color16MA).data), "78 56 34 12");
}

TEST(Conversion, EveryPaletteColourMapsToItself)
{
    mbm::Bitmap all = stored(Mode::Color256, {}, 256);
    for (unsigned i = 0; i < 256; ++i)
        all.data[i] = std::uint8_t(i);
    const mbm::Image colours = mbm::toImage(all);
    EXPECT_EQ(mbm::fromImage(colours, Mode::Color256).data, all.data);
}

TEST(Conversion, UserPaletteSearchPrefersTheLowestIndex)
{
    mbm::Palette palette(256, 0x000000);
    palette[200] = 0xFF0000;
    palette[7] = 0xFF0000;
    palette[9] = 0x00EE00;
    const auto data = mbm::fromImage(picture({rgb(255, 0, 0), rgb(0, 255, 0), rgb(1, 1, 1), rgb(255, 0, 0)}), Mode::Color256, &palette).data;
    EXPECT_EQ(testsupport::hex(data), "07 09 00 07");
    // The default palette is untouched by a user one.
    EXPECT_EQ(mbm::fromImage(picture({rgb(255, 0, 0)}), Mode::Color256).data[0], 5);
}

TEST(Conversion, TwipsFollowTheConverterIncludingItsOverflow)
{
    struct Case {
        std::uint32_t pixels;
        std::int32_t pelsPerMetre;
        std::int32_t twips;
    };
    const Case cases[] = {
        {176, 2835, 351}, {44, 2835, 87}, {176, 3780, 263}, {44, 3780, 65}, {40, 2835, 79}, {20, 2835, 39},
        {176, 0, 0},      {176, -5, 0},   {1491, 2835, 2981}, {1492, 2835, -2980},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pixels << " px at " << c.pelsPerMetre);
        mbm::Image image = picture(std::vector<std::uint32_t>(c.pixels, rgb(0, 0, 0)));
        image.xPelsPerMetre = c.pelsPerMetre;
        image.yPelsPerMetre = 2835;
        const mbm::Bitmap bitmap = mbm::fromImage(image, Mode::Gray2);
        EXPECT_EQ(bitmap.twipsWidth, c.twips);
        EXPECT_EQ(bitmap.twipsHeight, 1 * 1440000 / 254 / 2835);
    }
}

TEST(Conversion, TrueColourSurvivesBothWays)
{
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 4096; ++i)
        pixels.push_back((i * 2654435761u) | 0xFF000000u);
    for (auto& px : pixels)
        if ((px & 0xFFFFFF) == 0x808080 || (px & 0xFFFFFF) == 0xC0C0C0)
            px ^= 1;
    const mbm::Image image = picture(pixels, 64);
    EXPECT_EQ(mbm::toImage(mbm::fromImage(image, Mode::Color16M)).argb, image.argb);
    EXPECT_EQ(mbm::toImage(mbm::fromImage(image, Mode::Color16MU)).argb, image.argb);
}

}  // namespace

// A picture in memory and the same picture as a 24-bit BMP pack to the same
// bytes in every mode: the two take different row readers, both eight pixels
// at a time where they can, so widths around the blocks and nudged greys
// among them are what shows a difference.
TEST(Conversion, PicturesAndTheirBmpsPackAlike)
{
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const std::uint32_t width : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u}) {
        mbm::Image image;
        image.width = width;
        image.height = 3;
        for (std::uint32_t k = 0; k < width * image.height; ++k) {
            const std::uint32_t roll = next() >> 24;
            const std::uint32_t colour = roll < 20 ? 0x808080u : roll < 40 ? 0xC0C0C0u : (next() >> 8);
            image.argb.push_back(((next() >> 24) << 24) | colour);  // any alpha: these modes keep none
        }
        const std::vector<std::uint8_t> bmp = mbm::writeBmp24(image);
        for (const Mode mode : {Mode::Gray2, Mode::Gray4, Mode::Gray16, Mode::Gray256, Mode::Color16, Mode::Color256,
                                Mode::Color4K, Mode::Color64K, Mode::Color16M, Mode::Color16MU}) {
            const mbm::Result<mbm::Bitmap> fromBmp = mbm::packBmp(bmp, mode);
            ASSERT_TRUE(fromBmp.ok());
            EXPECT_EQ(mbm::fromImage(image, mode).data, fromBmp.value.data)
                << "width " << width << ", mode " << static_cast<int>(mode);
        }
    }
}

// Colour256 gives each colour the palette entry nearest to its lattice point
// (the sum of the channel differences; the lowest index on a tie), for the
// standard palette and for user palettes with repeated entries and sizes
// around the search's blocks of eight.
TEST(Conversion, Colour256PicksTheNearestEntryLowestIndexFirst)
{
    auto channel = [](std::uint32_t c, int shift) { return int((c >> shift) & 0xFF); };
    auto nearest = [&](std::uint32_t colour, const std::vector<std::uint32_t>& palette) {
        int best = 0, bestDistance = 1 << 30;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            int distance = 0;
            for (const int shift : {0, 8, 16})
                distance += std::abs(channel(colour, shift) - channel(palette[i], shift));
            if (distance < bestDistance) {
                bestDistance = distance;
                best = int(i);
            }
        }
        return std::uint8_t(best);
    };
    mbm::Image lattice;
    lattice.width = 64;
    lattice.height = 64;
    for (std::uint32_t i = 0; i < 4096; ++i)
        lattice.argb.push_back(0xFF000000u | 17 * (i >> 8) << 16 | 17 * ((i >> 4) & 15) << 8 | 17 * (i & 15));

    std::uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<std::vector<std::uint32_t>> palettes;
    {
        const mbm::Bitmap all = stored(Mode::Color256, {}, 256);
        mbm::Bitmap indices = all;
        for (unsigned i = 0; i < 256; ++i)
            indices.data[i] = std::uint8_t(i);
        std::vector<std::uint32_t> standard;
        for (const std::uint32_t argb : mbm::toImage(indices).argb)
            standard.push_back(argb & 0xFFFFFF);
        palettes.push_back(standard);
    }
    for (const std::size_t size : {1u, 7u, 8u, 9u, 100u, 256u}) {
        std::vector<std::uint32_t> palette;
        for (std::size_t i = 0; i < size; ++i)
            palette.push_back(i % 3 == 2 ? palette[i / 2] : (next() >> 8) & 0xF0F0F0);  // coarse: many ties
        palettes.push_back(palette);
    }
    for (std::size_t k = 0; k < palettes.size(); ++k) {
        const mbm::Palette palette(palettes[k].begin(), palettes[k].end());
        const std::vector<std::uint8_t> data =
            mbm::fromImage(lattice, Mode::Color256, k == 0 ? nullptr : &palette).data;
        for (std::uint32_t i = 0; i < 4096; ++i)
            ASSERT_EQ(data[i], nearest(lattice.argb[i], palettes[k])) << "palette " << k << ", point " << i;
    }
}
