// SPDX-License-Identifier: GPL-3.0-or-later
// readBmp and readBmpIndices8 on small BMPs built field by field.

#include "bmptestsupport.h"
#include "mbm/mbm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using bmptest::BmpSpec;
using bmptest::build;
using mbm::Error;

// Feeds hand-built BMP bytes to the reader and checks the pixels or the error that comes back.
// Tests start from a BmpSpec, change the fields of interest, and let build turn it into a file;
// decodedPixels and errorOf then run readBmp on it. Expected pixels are 0xAARRGGBB words with the
// top row first, while the stored rows usually start at the bottom. The last tests cover
// readBmpIndices8, which returns raw indices instead of colours.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

std::vector<std::uint32_t> decodedPixels(const std::vector<std::uint8_t>& file) {
    const auto result = mbm::readBmp(file);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return one. A failed read is reported here with its detail, and the caller's comparison
    // still runs.
    EXPECT_TRUE(result.ok()) << mbm::describe(result.failure.error) << ": " << result.failure.detail;
    return result.value.argb;
}

Error errorOf(const std::vector<std::uint8_t>& file, const mbm::Limits& limits = {}) {
    return mbm::readBmp(file, limits).failure.error;
}

// A 2x2 24-bit picture: top row red, green; bottom row blue, white.
BmpSpec twoByTwo24() {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    // A pixel is stored as blue, green, red. Two pixels take 6 bytes and rows are padded to a
    // multiple of 4, hence the two zeros that make each row 8 bytes.
    spec.pixels = {
        0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,  // stored first: bottom row
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,
    };
    return spec;
}
const std::vector<std::uint32_t> kTwoByTwo = {kRed, kGreen, kBlue, kWhite};

TEST(BmpRead, BottomUpAndTopDownGiveTheSamePicture) {
    EXPECT_EQ(decodedPixels(build(twoByTwo24())), kTwoByTwo);

    BmpSpec topDown = twoByTwo24();
    topDown.height = -2;
    // A negative height means the top row is stored first, so the two 8-byte rows trade places to
    // describe the same picture. The reader must then report the height as 2, without the sign.
    std::swap_ranges(topDown.pixels.begin(), topDown.pixels.begin() + 8, topDown.pixels.begin() + 8);
    const auto result = mbm::readBmp(build(topDown));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value.height, 2u);
    EXPECT_EQ(result.value.argb, kTwoByTwo);
}

TEST(BmpRead, PixelsAreTakenFromTheOffsetInEveryHeaderVersion) {
    for (const std::uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpSpec spec = twoByTwo24();
        spec.headerSize = headerSize;
        spec.gap = 6;  // bytes a naive reader would take for pixels
        // The two resolutions differ so that a reader that swaps the axes is caught.
        spec.xPelsPerMetre = 2835;
        spec.yPelsPerMetre = 3780;
        const auto result = mbm::readBmp(build(spec));
        ASSERT_TRUE(result.ok()) << result.failure.detail;
        EXPECT_EQ(result.value.argb, kTwoByTwo);
        EXPECT_EQ(result.value.xPelsPerMetre, 2835);
        EXPECT_EQ(result.value.yPelsPerMetre, 3780);
    }
}

TEST(BmpRead, ToleratesAZeroFileSizeAndAnImplausibleOffset) {
    BmpSpec spec = twoByTwo24();
    spec.fileSizeZero = true;
    EXPECT_EQ(decodedPixels(build(spec)), kTwoByTwo);

    // bfOffBits inside the header: the pixels are taken right after it.
    auto file = build(twoByTwo24());
    // Byte 10 is where bfOffBits starts. The headers end at 14 + 40 = 54, so 20 cannot be a real
    // pixel offset.
    bmptest::putU32(file, 10, 20);
    EXPECT_EQ(decodedPixels(file), kTwoByTwo);
}

// The 12-byte header stores unsigned 16-bit sizes: a tall picture is not top-down.
TEST(BmpRead, CoreHeaderSizesAreUnsigned) {
    // 32769 would be -32767 as a signed 16-bit number, and the picture would be taken for a
    // top-down one.
    constexpr std::uint32_t height = 0x8001;
    // 14 bytes of file header and 12 of info header make 26. Each row is one 3-byte pixel padded
    // to 4.
    std::vector<std::uint8_t> file(26 + 4 * height, 0);
    file[0] = 'B';
    file[1] = 'M';
    // The fields in order: pixel offset at 10, header size at 14, then width, height, planes and
    // bit count as 16-bit values from 18 on.
    bmptest::putU32(file, 10, 26);
    bmptest::putU32(file, 14, 12);
    bmptest::putU16(file, 18, 1);
    bmptest::putU16(file, 20, height);
    bmptest::putU16(file, 22, 1);
    bmptest::putU16(file, 24, 24);
    // Red is the third byte of a pixel. The first stored row must come out last, while the
    // untouched rows stay opaque black.
    file[26 + 2] = 0xFF;  // first stored row (the bottom one) is red
    const auto result = mbm::readBmp(file);
    ASSERT_TRUE(result.ok()) << result.failure.detail;
    EXPECT_EQ(result.value.height, height);
    EXPECT_EQ(result.value.argb.back(), kRed);
    EXPECT_EQ(result.value.argb.front(), 0xFF000000u);
}

TEST(BmpRead, IndexedDepthsUnpackMostSignificantBitsFirst) {
    struct Case {
        std::uint16_t bits;
        std::vector<std::uint8_t> row;  // one stored row of 3 pixels: indices 1, 0, 1
    };
    // The leftmost pixel sits in the highest bits: at 1 bit 1010 begins 1, 0, 1; at 2 bits 01 00
    // 01 gives the same indices, and at 4 bits so do the nibbles of 0x10 0x10. The bytes after
    // them pad the row to 4.
    const Case cases[] = {
        {1, {0b1010'0000, 0, 0, 0}},
        {2, {0b0100'0100, 0, 0, 0}},
        {4, {0x10, 0x10, 0, 0}},
        {8, {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        BmpSpec spec;
        spec.width = 3;
        spec.bitCount = c.bits;
        spec.clrUsed = 2;
        // Entry 0 is blue and entry 1 red, so indices 1, 0, 1 must read red, blue, red.
        spec.palette = {0x0000FF, 0xFF0000};
        spec.pixels = c.row;
        EXPECT_EQ(decodedPixels(build(spec)), (std::vector<std::uint32_t>{kRed, kBlue, kRed}));
    }
}

TEST(BmpRead, IndexPastThePaletteIsRefused) {
    BmpSpec spec;
    spec.width = 2;
    spec.bitCount = 4;
    spec.clrUsed = 2;
    spec.palette = {0, 0xFFFFFF};
    // The high nibble, 1, is the last valid entry; the low nibble, 2, is the first one past the
    // two-entry palette.
    spec.pixels = {0x12, 0, 0, 0};
    EXPECT_EQ(errorOf(build(spec)), Error::BmpBadPalette);
}

TEST(BmpRead, SixteenBitPixelsFollowTheirMasks) {
    struct Case {
        const char* name;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::uint16_t pixel;
        std::uint32_t expected;
    };
    // Narrow channels are stretched to the full 8-bit range, not just shifted. In 0x4210 each
    // 5-bit channel is 16, and 16 * 255 / 31 rounds to 132, or 0x84. In 565 a green of 1 becomes
    // 4, and in 4444 an alpha of 8 becomes 0x88.
    const Case cases[] = {
        {"555 default", 0, {}, 0x7C00, kRed},
        {"555 default, top bit ignored", 0, {}, 0x801F, kBlue},
        {"555 default, mid grey", 0, {}, 0x4210, 0xFF848484},
        {"565 bit fields", 3, {0xF800, 0x07E0, 0x001F}, 0x07E0, kGreen},
        {"565 bit fields, low green", 3, {0xF800, 0x07E0, 0x001F}, 0x0020, 0xFF000400},
        {"565 bit fields, white", 3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, kWhite},
        {"4444 with alpha", 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x80F0, 0x8800FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.bitCount = 16;
        spec.compression = c.compression;
        spec.masks = c.masks;
        // The 16-bit pixel is stored low byte first; two zero bytes pad the one-pixel row to 4.
        spec.pixels = {static_cast<std::uint8_t>(c.pixel), static_cast<std::uint8_t>(c.pixel >> 8), 0, 0};
        EXPECT_EQ(decodedPixels(build(spec)), std::vector<std::uint32_t>{c.expected});
    }
}

TEST(BmpRead, ThirtyTwoBitAlphaOnlyWhereAMaskDeclaresIt) {
    const std::vector<std::uint8_t> pixel = {0x30, 0x20, 0x10, 0x80};  // B, G, R, fourth byte
    struct Case {
        const char* name;
        std::uint32_t headerSize;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::uint32_t expected;
    };
    // Read as a little-endian word the pixel is 0x80102030, so the usual masks give red 0x10,
    // green 0x20, blue 0x30 and alpha 0x80. Without a declared alpha mask the result must be
    // opaque. The plain V5 row carries swapped masks, so applying them by mistake would exchange
    // red and blue; the last row does that on purpose and expects 0xFF302010.
    const Case cases[] = {
        {"plain: fourth byte ignored", 40, 0, {}, 0xFF102030},
        {"V5 plain: header masks ignored", 124, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0xFF102030},
        {"bit fields without alpha", 40, 3, {0xFF0000, 0xFF00, 0xFF}, 0xFF102030},
        {"V5 bit fields with alpha", 124, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80102030},
        {"V3 bit fields with alpha", 56, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80102030},
        {"V2 has no alpha mask", 52, 3, {0xFF0000, 0xFF00, 0xFF}, 0xFF102030},
        {"alpha bit fields after a 40-byte header", 40, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80102030},
        {"swapped channels", 40, 3, {0xFF, 0xFF00, 0xFF0000}, 0xFF302010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.headerSize = c.headerSize;
        spec.bitCount = 32;
        spec.compression = c.compression;
        spec.masks = c.masks;
        spec.pixels = pixel;
        EXPECT_EQ(decodedPixels(build(spec)), std::vector<std::uint32_t>{c.expected});
    }
}

TEST(BmpRead, BrokenBitFieldsAreRefused) {
    // The pixels are zero and would suit any mask, so a refusal has to come from the masks. 0x0FE0
    // shares bit 11 with 0xF800, and 0xF100 sets bits 15 to 12 and bit 8 with nothing between.
    const std::vector<std::vector<std::uint32_t>> cases = {
        {0xF800, 0x07E0, 0},         // empty blue
        {0xF800, 0x0FE0, 0x001F},    // red and green overlap
        {0xF100, 0x07E0, 0x001F},    // red has a gap
        {0x1F0000, 0x07E0, 0x001F},  // red outside 16 bits
    };
    for (const auto& masks : cases) {
        BmpSpec spec;
        spec.bitCount = 16;
        spec.compression = 3;
        spec.masks = masks;
        spec.pixels = {0, 0, 0, 0};
        EXPECT_EQ(errorOf(build(spec)), Error::BmpBadBitfields) << masks[0] << " " << masks[1] << " " << masks[2];
    }
}

// An RLE picture 4 wide, 3 high with a two-entry palette (0 = red, 1 = blue),
// stored bottom row first.
BmpSpec rle(std::uint16_t bits, std::vector<std::uint8_t> stream) {
    BmpSpec spec;
    spec.width = 4;
    spec.height = 3;
    spec.bitCount = bits;
    // Compression 1 is RLE8 and 2 is RLE4; each is only valid with its own depth, so the two are
    // chosen together.
    spec.compression = bits == 8 ? 1 : 2;
    spec.clrUsed = 2;
    spec.palette = {0xFF0000, 0x0000FF};
    spec.pixels = std::move(stream);
    return spec;
}

TEST(BmpRead, RunLengthEscapesPlacePixelsAndLeaveSkippedOnesAtEntryZero) {
    constexpr std::uint32_t R = kRed, B = kBlue;
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::vector<std::uint8_t> stream;
        std::vector<std::uint32_t> expected;  // top row first
    };
    // A non-zero first byte is a run length. After a zero, 0 ends the line, 1 ends the bitmap, 2
    // moves right and up by the next two bytes, and 3 or more counts literal pixels, padded to an
    // even number of bytes. In the delta case 0, 2, 1, 1 moves to column 1 of the middle row, and
    // the run 2, 1 paints columns 1 and 2 blue. Pixels never written are red, which is entry 0.
    const Case cases[] = {
        {"RLE8 runs and end-of-line", 8, {4, 1, 0, 0, 2, 1, 2, 0, 0, 0, 4, 1, 0, 1},
         {B, B, B, B, B, B, R, R, B, B, B, B}},
        {"RLE8 literal with padding, early end", 8, {0, 3, 1, 0, 1, 0, 0, 1},
         {R, R, R, R, R, R, R, R, B, R, B, R}},
        {"RLE8 delta skips right and up", 8, {0, 2, 1, 1, 2, 1, 0, 1},
         {R, R, R, R, R, B, B, R, R, R, R, R}},
        {"RLE4 alternating nibbles", 4, {4, 0x10, 0, 1}, {R, R, R, R, R, R, R, R, B, R, B, R}},
        {"RLE4 odd literal", 4, {0, 3, 0x11, 0x10, 0, 1}, {R, R, R, R, R, R, R, R, B, B, B, R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodedPixels(build(rle(c.bits, c.stream))), c.expected);
    }
}

TEST(BmpRead, BrokenRunLengthStreamsAreRefused) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::vector<std::uint8_t> stream;
        Error expected;
    };
    // The picture is 4 wide and 3 high, so a run of 5, two literals of 3 on one line, a move of 4
    // up or a move of 5 right all leave it. Three line ends put the position above the top row,
    // and the next run must fail there. Indices 7 and 2 are past the two-entry palette, which has
    // its own error.
    const Case cases[] = {
        {"run past the end of the line", 8, {5, 1, 0, 1}, Error::BmpBadRle},
        {"literal past the end of the line", 8, {0, 3, 1, 1, 1, 0, 0, 3, 1, 1, 1, 0, 0, 1}, Error::BmpBadRle},
        {"delta out of the image", 8, {0, 2, 0, 4, 0, 1}, Error::BmpBadRle},
        {"delta past the right edge", 8, {0, 2, 5, 0, 0, 1}, Error::BmpBadRle},
        {"run above the top row", 8, {0, 0, 0, 0, 0, 0, 1, 1, 0, 1}, Error::BmpBadRle},
        {"no end-of-bitmap", 8, {4, 1}, Error::BmpBadRle},
        {"literal cut short", 8, {0, 4, 1, 1}, Error::BmpBadRle},
        {"delta cut short", 8, {0, 2, 1}, Error::BmpBadRle},
        {"index past the palette", 8, {1, 7, 0, 1}, Error::BmpBadPalette},
        {"RLE4 index past the palette", 4, {2, 0x02, 0, 1}, Error::BmpBadPalette},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(build(rle(c.bits, c.stream))), c.expected);
    }
}

TEST(BmpRead, HeaderFaultsAreNamed) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one changes
        // a fresh copy of the valid 2x2 picture, so one fault cannot hide another.
        void (*spoil)(BmpSpec&);
        Error expected;
    };
    // 0x40000000 palette entries of 4 bytes come to 2^32, which wraps to 0 in 32-bit arithmetic,
    // so the size has to be checked in a wider type. The negative height of 70000 rows must be
    // measured without its sign to meet the limit.
    const Case cases[] = {
        {"zero width", [](BmpSpec& s) { s.width = 0; }, Error::BmpBadHeader},
        {"zero height", [](BmpSpec& s) { s.height = 0; }, Error::BmpBadHeader},
        {"unknown header size", [](BmpSpec& s) { s.headerSize = 44; }, Error::BmpBadHeader},
        {"3 bits per pixel", [](BmpSpec& s) { s.bitCount = 3; }, Error::BmpUnsupportedDepth},
        {"RLE8 on 24 bits", [](BmpSpec& s) { s.compression = 1; }, Error::BmpUnsupportedCompression},
        {"JPEG inside", [](BmpSpec& s) { s.compression = 4; }, Error::BmpUnsupportedCompression},
        {"palette larger than the file", [](BmpSpec& s) { s.clrUsed = 0x40000000; }, Error::BmpBadPalette},
        {"absurd resolution", [](BmpSpec& s) { s.yPelsPerMetre = 50'000'000; }, Error::BmpBadHeader},
        {"biSizeImage past the end", [](BmpSpec& s) { s.sizeImage = 1000; }, Error::BmpTruncated},
        {"wider than the limit", [](BmpSpec& s) { s.width = 70000; }, Error::LimitExceeded},
        {"taller than the limit", [](BmpSpec& s) { s.height = -70000; }, Error::LimitExceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec = twoByTwo24();
        c.spoil(spec);
        EXPECT_EQ(errorOf(build(spec)), c.expected);
    }
    // A wrong second signature letter and an empty file are both reported as not being a BMP at
    // all, before any header field matters.
    EXPECT_EQ(errorOf({'B', 'A', 0, 0}), Error::NotBmp);
    EXPECT_EQ(errorOf({}), Error::NotBmp);
    auto planes = build(twoByTwo24());
    // Byte 26 holds the plane count, which must be 1 in a BMP.
    bmptest::putU16(planes, 26, 2);
    EXPECT_EQ(errorOf(planes), Error::BmpBadHeader);
}

TEST(BmpRead, LimitsBoundTheDecodedSizeBeforeAnyAllocation) {
    BmpSpec spec = twoByTwo24();
    // 60000 * 60000 * 4 is 14.4 billion bytes, more than 32 bits can hold, so the product must be
    // formed in a wider type before it is compared.
    spec.width = 60000;
    spec.height = -60000;  // 14 GB of pixels claimed by a 70-byte file
    EXPECT_EQ(errorOf(build(spec)), Error::LimitExceeded);

    mbm::Limits tight;
    // The pair 15 and 16 pins the boundary: a picture that needs exactly the limit is still
    // accepted.
    tight.maxTotalBytes = 15;  // fewer than the 16 bytes a 2x2 picture needs
    EXPECT_EQ(errorOf(build(twoByTwo24()), tight), Error::LimitExceeded);
    tight.maxTotalBytes = 16;
    EXPECT_TRUE(mbm::readBmp(build(twoByTwo24()), tight).ok());
}

// Cutting a file anywhere must give a clean refusal, whatever bfSize says.
TEST(BmpRead, EveryTruncationIsRefused) {
    // A blue bottom row, a line end, a move and the end marker. The marker comes last, so a cut in
    // the stream loses it or something before it.
    BmpSpec palette = rle(8, {4, 1, 0, 0, 0, 2, 1, 0, 0, 1});
    BmpSpec bitfields;
    bitfields.width = 3;
    bitfields.bitCount = 16;
    bitfields.compression = 3;
    bitfields.masks = {0xF800, 0x07E0, 0x001F};
    // Three 16-bit pixels take 6 bytes and are padded to 8; cutting off only the padding must be
    // refused too.
    bitfields.pixels.assign(8, 0x55);
    for (BmpSpec spec : {twoByTwo24(), palette, bitfields}) {
        // With bfSize set to zero the file no longer states its own length, so the reader has to
        // notice the cut from the data itself.
        for (const bool sizeZero : {false, true}) {
            spec.fileSizeZero = sizeZero;
            const auto whole = build(spec);
            // The uncut file must decode first; otherwise the refusals below would prove nothing
            // about the cuts.
            ASSERT_TRUE(mbm::readBmp(whole).ok());
            // Starts at the empty file and stops one byte short of the whole.
            for (std::size_t length = 0; length < whole.size(); ++length) {
                const auto result = mbm::readBmp(std::span(whole).first(length));
                EXPECT_FALSE(result.ok()) << "cut at " << length << " of " << whole.size();
            }
        }
    }
}

// ------------------------------------------------------ alpha planes ---

BmpSpec alphaPlane(std::vector<std::uint8_t> rows) {
    BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bitCount = 8;
    // All 256 entries are the same black, so a reader that looked colours up would lose the stored
    // values.
    spec.palette.assign(256, 0);
    spec.pixels = std::move(rows);
    return spec;
}

TEST(BmpAlphaPlane, ReadsRawBytesTopRowFirstWhateverThePalette) {
    // For 8 bits a count of 0 means the full 256 entries, so both values describe the same
    // palette.
    for (const std::uint32_t clrUsed : {0u, 256u}) {
        // Three index bytes and one padding byte per row, bottom row first. The 0xEE padding must
        // not appear in the result, and the rows must come back in the other order.
        BmpSpec spec = alphaPlane({4, 5, 6, 0xEE, 1, 2, 255, 0xEE});
        spec.clrUsed = clrUsed;
        std::uint32_t width = 0, height = 0;
        const auto result = mbm::readBmpIndices8(build(spec), width, height);
        ASSERT_TRUE(result.ok()) << result.failure.detail;
        EXPECT_EQ(width, 3u);
        EXPECT_EQ(height, 2u);
        EXPECT_EQ(result.value, (std::vector<std::uint8_t>{1, 2, 255, 4, 5, 6}));
    }
}

TEST(BmpAlphaPlane, RefusesWhatTheConverterReportsSeparately) {
    struct Case {
        const char* name;
        void (*spoil)(BmpSpec&);
        Error expected;
    };
    // The RLE8 row holds a valid end marker, so the compression itself has to be the reason for
    // refusal. Cutting the pixels to 5 bytes leaves one full row of 4 and a single byte of the
    // second.
    const Case cases[] = {
        {"24 bits", [](BmpSpec& s) { s.bitCount = 24; s.palette.clear(); }, Error::BmpUnsupportedDepth},
        {"4 bits", [](BmpSpec& s) { s.bitCount = 4; s.clrUsed = 16; }, Error::BmpUnsupportedDepth},
        {"palette of 16", [](BmpSpec& s) { s.clrUsed = 16; }, Error::BmpBadPalette},
        {"RLE8", [](BmpSpec& s) { s.compression = 1; s.pixels = {0, 1}; }, Error::BmpUnsupportedCompression},
        {"rows missing", [](BmpSpec& s) { s.pixels.resize(5); }, Error::BmpTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec spec = alphaPlane({0, 0, 0, 0, 0, 0, 0, 0});
        c.spoil(spec);
        // Starts at 7, not the plane's real width of 3, so a reader that stored the width before
        // failing would be noticed.
        std::uint32_t width = 7, height = 7;
        EXPECT_EQ(mbm::readBmpIndices8(build(spec), width, height).failure.error, c.expected);
        EXPECT_EQ(width, 7u) << "left alone on failure";
    }
}

}  // namespace
