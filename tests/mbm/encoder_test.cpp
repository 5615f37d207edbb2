// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's encoder decisions on small known inputs: the worked
// examples of the format notes, every give-up rule, and the packed bytes of
// one row per display mode.
#include "testsupport.h"

namespace {

using namespace testsupport;
using mbm::Compression;
using mbm::Mode;

// Checks the encoder by building tiny pictures by hand and comparing what comes out with bytes
// worked out beforehand. A Row of ARGB pixels becomes a one-line image, mbm::fromImage packs it
// for a display mode, and encodeOne runs the compressing encoder and cuts the single record back
// out of the file. Tests that need bytes fromImage would not produce fill a bitmap directly
// instead. The last test stops before the encoder and looks at the packed rows alone.
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00,
                        kBlue = 0xFF0000FF;

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }
std::uint32_t grey(std::uint32_t v) { return rgb(v, v, v); }

struct Row {
    std::vector<std::uint32_t> pixels;
    // Returns the row itself so that calls chain. On a temporary, the chained result must be
    // copied or used within the same expression, as the tests do; a reference kept longer would
    // dangle.
    Row& add(std::uint32_t pixel, std::size_t count = 1)
    {
        pixels.insert(pixels.end(), count, pixel);
        return *this;
    }
};

mbm::Image imageOf(const Row& row)
{
    mbm::Image image;
    image.width = std::uint32_t(row.pixels.size());
    image.height = 1;
    image.argb = row.pixels;
    return image;
}

struct Encoded {
    Compression compression;
    std::vector<std::uint8_t> data;
};

// The one record of a compressed file store: its compression field and data.
Encoded encodeOne(const mbm::Bitmap& bitmap)
{
    const std::vector<std::uint8_t> file = mbm::encodeFileStore(std::span<const mbm::Bitmap>(&bitmap, 1), true);
    // The record starts at byte 20 with its own total size, which includes a 40-byte header. The
    // compression field is therefore at 20 + 36 = 56, the data begins at 60 and ends at 20 + size.
    // For 15 data bytes the size is 55 and the data ends at 75.
    const std::uint32_t size = u32(file, 20);
    return {Compression(u32(file, 56)), std::vector<std::uint8_t>(file.begin() + 60, file.begin() + 20 + size)};
}

struct Example {
    const char* name;
    Mode mode;
    Row row;
    Compression compression;
    const char* bytes;
};

// In the 16-bit and 24-bit streams a count byte below 0x80 means that many plus one repeats of the
// next pixel, and one from 0x80 up means 256 minus it literal pixels. In the first example 09 is
// ten whites, FC is 256 - 252 = 4 literals, and 01 is two reds, with 0xF800 stored low byte first.
TEST(Encoder, WorkedExamples)
{
    // The 12-bit stream has no literals: each 16-bit word holds the count minus one in its top
    // four bits and the colour below, so one word covers at most 16 pixels. Twenty whites become
    // 0xFFFF (16) and 0x3FFF (4). With 23 pixels the row is padded to 24, and the white padding
    // pixel gets its own word 0x0FFF. The 10-pixel 24-bit row is padded to 12 pixels, and the two
    // extra ones form the closing run 01 FF FF FF.
    const Example examples[] = {
        {"16-bit pairs", Mode::Color64K, Row().add(kWhite, 10).add(kRed).add(kGreen).add(kBlue).add(kBlack).add(kRed, 2),
         Compression::Rle16, "09 FF FF FC 00 F8 E0 07 1F 00 00 00 01 00 F8"},
        {"16-bit last pixel alone", Mode::Color64K, Row().add(kWhite, 12).add(kRed).add(kGreen).add(kBlue).add(rgb(8, 16, 32)),
         Compression::Rle16, "0B FF FF FD 00 F8 E0 07 1F 00 FF 84 08"},
        {"12-bit", Mode::Color4K, Row().add(kWhite, 20).add(kRed, 3).add(kBlue), Compression::Rle12,
         "FF FF FF 3F 00 2F 0F 00"},
        {"12-bit padding its own run", Mode::Color4K, Row().add(kWhite, 20).add(kRed, 2).add(kBlue), Compression::Rle12,
         "FF FF FF 3F 00 1F 0F 00 FF 0F"},
        {"24-bit literal to the end", Mode::Color16M,
         Row().add(rgb(1, 2, 3), 8).add(rgb(10, 20, 30)).add(rgb(40, 50, 60)).add(rgb(70, 80, 90)).add(rgb(100, 110, 120)),
         Compression::Rle24, "07 03 02 01 FC 1E 14 0A 3C 32 28 5A 50 46 78 6E 64"},
        {"24-bit padding pixels run", Mode::Color16M, Row().add(rgb(1, 2, 3), 9).add(rgb(10, 20, 30)), Compression::Rle24,
         "08 03 02 01 FF 1E 14 0A 01 FF FF FF"},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.name);
        const Encoded out = encodeOne(mbm::fromImage(imageOf(e.row), e.mode));
        EXPECT_EQ(out.compression, e.compression);
        EXPECT_EQ(hex(out.data), hex(fromHex(e.bytes)));
    }
}

TEST(Encoder, ByteRunsLeaveTheMarginAsALiteralTail)
{
    // The row is 40 + 24 = 64 bytes, so no padding joins in. 0x27 is 39, a run of 40; 0xEC is 256
    // - 20, the literals 0x20 to 0x33; the last four bytes always stand as a separate literal
    // block, FC, although they could have extended the one before.
    Row margin = Row().add(grey(0x10), 40);
    for (std::uint32_t v = 0x20; v <= 0x37; ++v)
        margin.add(grey(v));
    Encoded out = encodeOne(mbm::fromImage(imageOf(margin), Mode::Gray256));
    std::string expected = "27 10 EC";
    for (unsigned v = 0x20; v <= 0x33; ++v)
        expected += " " + hex({std::uint8_t(v)});
    expected += " FC 34 35 36 37";
    EXPECT_EQ(out.compression, Compression::Byte);
    EXPECT_EQ(hex(out.data), expected);

    // A run holds at most 128 bytes, so 200 splits into 7F (128) and 47 (72). The closing 52 equal
    // bytes become a run of 48 (2F) and four literals, because the tail is never merged into a
    // run.
    const Row longRun = Row().add(grey(0x33), 200).add(grey(0x44)).add(grey(0x55)).add(grey(0x66)).add(grey(0x77)).add(grey(0x99), 52);
    out = encodeOne(mbm::fromImage(imageOf(longRun), Mode::Gray256));
    EXPECT_EQ(hex(out.data), "7F 33 47 33 FC 44 55 66 77 2F 99 FC 99 99 99 99");
}

TEST(Encoder, LiteralsLongerThan128Split)
{
    // Neighbouring pixels all differ for the first 150, which forces literals: 128 in the first
    // block and 22 in the second. The first block takes one count byte and 384 pixel bytes, so the
    // second count byte sits at index 385. The 250 whites after it make compression worthwhile,
    // since otherwise there would be no blocks to inspect.
    Row row;
    for (std::uint32_t i = 0; i < 150; ++i)
        row.add(rgb(i, 255 - i, 7));
    row.add(kWhite, 250);
    const Encoded out = encodeOne(mbm::fromImage(imageOf(row), Mode::Color16M));
    ASSERT_EQ(out.compression, Compression::Rle24);
    // Must stop the test here, as the next lines index up to byte 385.
    ASSERT_GT(out.data.size(), 1u + 128 * 3);
    EXPECT_EQ(out.data[0], 0x80);
    EXPECT_EQ(out.data[1 + 128 * 3], 256 - 22);
    // Decoding the same picture shows that no pixel is lost or doubled where the literal block is
    // split.
    EXPECT_EQ(mbm::decodeStore(mbm::encodeFileStore(std::vector{mbm::fromImage(imageOf(row), Mode::Color16M)}, true))
                  .value.bitmaps.at(0).data,
              mbm::fromImage(imageOf(row), Mode::Color16M).data);
}

mbm::Bitmap noise(Mode mode, std::uint32_t width, std::uint32_t height)
{
    mbm::Bitmap bitmap;
    bitmap.mode = mode;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.data.resize(std::size_t(mbm::stride(mode, width)) * height);
    // The fixed seed gives the same bytes on every run, so the expected decisions stay stable.
    // Bits 16 to 23 are taken because the low bits of such a generator repeat after short cycles.
    // Padding bytes are filled with noise as well.
    std::uint32_t state = 12345;
    for (auto& byte : bitmap.data) {
        state = state * 1103515245u + 12345u;
        byte = std::uint8_t(state >> 16);
    }
    return bitmap;
}

TEST(Encoder, SchemesGiveUpWhenCompressionDoesNotPay)
{
    struct GiveUp {
        Mode mode;
        Compression kept;  // None when the encoder gives up
    };
    // The 7 x 5 noise leaves next to no runs to exploit. In Color16MU the 35 pixels take 140 bytes
    // raw but only 105 plus count bytes without the fourth byte, so that mode still compresses.
    const GiveUp cases[] = {
        {Mode::Gray2, Compression::None},      {Mode::Color256, Compression::None}, {Mode::Color64K, Compression::None},
        {Mode::Color16M, Compression::None},
        {Mode::Color16MU, Compression::Rle32},  // dropping the fourth byte saves a quarter
        {Mode::Color16MA, Compression::None},  {Mode::Color4K, Compression::Rle12},  // never gives up
    };
    for (const GiveUp& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const mbm::Bitmap bitmap = noise(c.mode, 7, 5);
        const Encoded out = encodeOne(bitmap);
        EXPECT_EQ(out.compression, c.kept);
        // After giving up, the record must carry the bitmap's bytes unchanged. A compressed record
        // holds other bytes, so the comparison applies only here.
        if (c.kept == Compression::None) {
            EXPECT_EQ(out.data, bitmap.data);
        }
    }
}

TEST(Encoder, SmallBuffersGiveUpOnTheTailRule)
{
    // 4 bytes: the whole buffer is the margin, and a 4-byte tail exceeds 75 %.
    const Encoded out = encodeOne(mbm::fromImage(imageOf(Row().add(kWhite, 4)), Mode::Gray256));
    EXPECT_EQ(out.compression, Compression::None);
}

TEST(Encoder, ThirtyTwoBitRunsCompareWhatTheyStore)
{
    // Filled by hand because fromImage writes the fourth byte of Color16MU as zero, while this
    // test needs it to count from 0 to 7 under otherwise equal pixels.
    mbm::Bitmap bitmap;
    bitmap.width = 8;
    bitmap.height = 1;
    for (std::uint8_t x = 0; x < 8; ++x)
        bitmap.data.insert(bitmap.data.end(), {0x10, 0x20, 0x30, x});
    bitmap.mode = Mode::Color16MU;  // fourth byte neither compared nor stored
    Encoded out = encodeOne(bitmap);
    EXPECT_EQ(out.compression, Compression::Rle32);
    EXPECT_EQ(hex(out.data), "07 10 20 30");
    const auto decoded = mbm::decodeStore(mbm::encodeFileStore(std::vector{bitmap}, true));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(hex(std::vector<std::uint8_t>(decoded.value.bitmaps[0].data.begin(), decoded.value.bitmaps[0].data.begin() + 8)),
              "10 20 30 FF 10 20 30 FF");

    bitmap.mode = Mode::Color16MA;  // fourth byte is alpha: all pixels differ
    out = encodeOne(bitmap);
    EXPECT_EQ(out.compression, Compression::None);
    // 32 equal bytes are 8 equal pixels, alpha included, so one run of five bytes replaces them.
    bitmap.data.assign(32, 0x42);
    out = encodeOne(bitmap);
    EXPECT_EQ(out.compression, Compression::Rle32Alpha);
    EXPECT_EQ(hex(out.data), "07 42 42 42 42");
}

// Row 0 of a 7-pixel picture: black, white, red, green, blue, mid grey and
// light grey (which the converter nudges to 127 and 187 first).
TEST(Encoder, PackedRowPerMode)
{
    const Row row = Row().add(kBlack).add(kWhite).add(kRed).add(kGreen).add(kBlue).add(grey(128)).add(grey(192));
    // Packed pixels fill a byte from its low bits up. In Gray16, black 0 and white F give F0, and
    // red has the level (2 * 255) / 8 = 63, stored as 3. In Gray4 the first four levels 0, 3, 0, 2
    // give 0x0C + 0x80 = 8C. Spare bits and padding bytes at the row's end are set to ones.
    const std::pair<Mode, const char*> cases[] = {
        {Mode::Gray2, "CA FF FF FF"},  // 0,1,0,1,0,0,1 + padding 1
        {Mode::Gray4, "8C E4 FF FF"},
        {Mode::Gray16, "F0 93 71 FB"},
        {Mode::Color16, "F0 75 19 FE"},
        {Mode::Gray256, "00 FF 3F 9F 1F 7F BB FF"},
        {Mode::Color256, "00 FF 05 1E DC 70 91 FF"},
        {Mode::Color4K, "00 00 FF 0F 00 0F F0 00 0F 00 77 07 BB 0B FF FF"},
        {Mode::Color64K, "00 00 FF FF 00 F8 E0 07 1F 00 EF 7B D7 BD FF FF"},
        {Mode::Color16M, "00 00 00 FF FF FF 00 00 FF 00 FF 00 FF 00 00 7F 7F 7F BB BB BB FF FF FF"},
        {Mode::Color16MU, "00 00 00 00 FF FF FF 00 00 00 FF 00 00 FF 00 00 FF 00 00 00 7F 7F 7F 00 BB BB BB 00"},
        {Mode::Color16MA, "00 00 00 FF FF FF FF FF 00 00 FF FF 00 FF 00 FF FF 00 00 FF 7F 7F 7F FF BB BB BB FF"},
    };
    for (const auto& [mode, bytes] : cases) {
        SCOPED_TRACE(int(mode));
        EXPECT_EQ(hex(mbm::fromImage(imageOf(row), mode).data), bytes);
    }
}

}  // namespace
