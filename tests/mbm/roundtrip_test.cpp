// SPDX-License-Identifier: GPL-3.0-or-later
// Every display mode, compressed or not, odd and even sizes, in both store
// kinds: what is encoded decodes to the same bitmap.
#include "testsupport.h"

namespace {

using mbm::Mode;

// Encodes generated pictures and decodes them again, for each listed mode in several sizes, raw
// and compressed, in both store kinds. testPicture supplies the pixels, fromImage packs them, and
// the decoded bitmap is compared with expectedData, which allows for the two compressions that do
// not keep every bit. What to expect therefore depends on the compression the decoder reports for
// the record, not on the one asked for. Two further tests cover empty input and pixel data of the
// wrong length.
constexpr Mode kModes[] = {Mode::Gray2,   Mode::Gray4,    Mode::Gray16,   Mode::Gray256,  Mode::Color16,  Mode::Color256,
                           Mode::Color4K, Mode::Color64K, Mode::Color16M, Mode::Color16MU, Mode::Color16MA};

// Flat bands, short stripes and noise, so that runs, literals and give-ups all occur.
mbm::Image testPicture(std::uint32_t width, std::uint32_t height)
{
    mbm::Image image;
    image.width = width;
    image.height = height;
    // The axes differ, so mixing them up is not hidden by equal values.
    image.xPelsPerMetre = 2835;
    image.yPelsPerMetre = 3780;
    image.argb.resize(std::size_t(width) * height);
    // Seeded from the size alone, so a given size yields the same picture each time. Unsigned
    // overflow in the generator wraps and is intended.
    std::uint32_t state = width * 7919u + height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            std::uint32_t& px = image.argb[std::size_t(y) * width + x];
            // Integer division sets the bands. At width 7 columns 0 and 1 are flat, 2 and 3 are
            // stripes, and 4 to 6 are noise; at width 1 both limits are 0 and the only column is
            // noise. The half-transparent stripes and the noise also give the alpha mode alpha
            // values other than 255.
            if (x < width / 3)
                px = 0xFF3060C0u;
            else if (x < 2 * width / 3)
                px = (x / 3) % 2 ? 0x80FFFFFFu : 0xFF000000u;
            else
                px = state;
        }
    }
    return image;
}

// 12-bit runs keep 12 bits, so 0xFFFF padding comes back as 0x0FFF; 32-bit
// runs without alpha do not store the fourth byte, which comes back as 0xFF.
std::vector<std::uint8_t> expectedData(const mbm::Bitmap& bitmap, mbm::Compression stored)
{
    std::vector<std::uint8_t> data = bitmap.data;
    if (bitmap.mode == Mode::Color4K && stored == mbm::Compression::Rle12) {
        // Pixels are stored low byte first, so the odd bytes hold the top four bits that the run
        // count displaces.
        for (std::size_t i = 1; i < data.size(); i += 2)
            data[i] &= 0x0F;
    }
    // The stored compression matters: a raw record keeps the fourth byte as it was, and changing
    // it here would then be wrong.
    if (bitmap.mode == Mode::Color16MU && stored == mbm::Compression::Rle32) {
        for (std::size_t i = 3; i < data.size(); i += 4)
            data[i] = 0xFF;
    }
    return data;
}

TEST(RoundTrip, EveryModeCompressionSizeAndStoreKind)
{
    const std::uint32_t widths[] = {1, 2, 7, 33, 176};
    const std::uint32_t heights[] = {1, 4, 13};
    std::size_t compressedSeen = 0;
    for (Mode mode : kModes) {
        for (std::uint32_t width : widths) {
            for (std::uint32_t height : heights) {
                const mbm::Bitmap bitmap = mbm::fromImage(testPicture(width, height), mode);
                ASSERT_EQ(bitmap.data.size(), std::size_t(mbm::stride(mode, width)) * height);
                // Two copies, so that the second record is found only if the offsets and sizes
                // written for the first are right.
                const std::vector<mbm::Bitmap> bitmaps = {bitmap, bitmap};
                for (bool compress : {false, true}) {
                    for (bool rom : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << ", " << width << "x" << height
                                                          << (compress ? ", compressed" : "") << (rom ? ", ROM" : ""));
                        const auto file = rom ? mbm::encodeRom(bitmaps, compress) : mbm::encodeFileStore(bitmaps, compress);
                        const auto decoded = mbm::decodeStore(file);
                        ASSERT_TRUE(decoded.ok()) << decoded.failure.message("round trip");
                        ASSERT_EQ(decoded.value.bitmaps.size(), 2u);
                        EXPECT_EQ(decoded.value.kind, rom ? mbm::StoreKind::Rom : mbm::StoreKind::FileStore);
                        for (std::size_t k = 0; k < 2; ++k) {
                            const mbm::Bitmap& back = decoded.value.bitmaps[k];
                            const mbm::RecordInfo& record = decoded.value.records[k];
                            EXPECT_EQ(back.mode, mode);
                            EXPECT_EQ(back.width, width);
                            EXPECT_EQ(back.height, height);
                            EXPECT_EQ(back.twipsWidth, bitmap.twipsWidth);
                            EXPECT_EQ(back.twipsHeight, bitmap.twipsHeight);
                            // Compared inside EXPECT_TRUE, so a failure does not print both
                            // buffers in full.
                            EXPECT_TRUE(back.data == expectedData(bitmap, record.compression));
                            if (!compress) {
                                EXPECT_EQ(record.compression, mbm::Compression::None);
                            }
                            if (record.compression == mbm::Compression::None) {
                                // A raw record is the 40-byte header plus the packed rows: 176 x
                                // 13 in Color16MA is 704 * 13 = 9152 bytes, giving 9192.
                                EXPECT_EQ(record.bitmapSize, 40 + bitmap.data.size());
                            }
                            compressedSeen += record.compression != mbm::Compression::None;
                        }
                    }
                }
            }
        }
    }
    // Up to 11 * 5 * 3 * 2 * 2 = 660 records could be compressed, but the encoder may give up on
    // some. The minimum catches an encoder that gives up nearly everywhere, which the comparisons
    // above would let pass.
    EXPECT_GT(compressedSeen, 200u);
}

TEST(RoundTrip, EmptyAndZeroSizedBitmaps)
{
    for (bool rom : {false, true}) {
        // A store without bitmaps is valid and decodes to an empty list, not to an error.
        const auto none = rom ? mbm::encodeRom({}, true) : mbm::encodeFileStore({}, true);
        const auto decoded = mbm::decodeStore(none);
        ASSERT_TRUE(decoded.ok());
        EXPECT_TRUE(decoded.value.bitmaps.empty());

        // Only the mode is set, so the record has a header but no pixel data; it must still be
        // listed as one bitmap.
        mbm::Bitmap empty;
        empty.mode = Mode::Color64K;
        const auto file = rom ? mbm::encodeRom(std::vector{empty}, true) : mbm::encodeFileStore(std::vector{empty}, true);
        const auto back = mbm::decodeStore(file);
        ASSERT_TRUE(back.ok());
        ASSERT_EQ(back.value.bitmaps.size(), 1u);
        EXPECT_TRUE(back.value.bitmaps[0].data.empty());
    }
}

TEST(RoundTrip, MisSizedPixelDataStillGivesAReadableFile)
{
    mbm::Bitmap bitmap;
    bitmap.mode = Mode::Color64K;
    bitmap.width = 3;
    bitmap.height = 2;
    // A row of 3 pixels takes 6 bytes, padded to 8, and there are two rows. The encoder keeps the
    // 3 bytes given and fills the other 13 with FF, so the record's size agrees with its header.
    bitmap.data = {1, 2, 3};  // 16 bytes expected
    const auto decoded = mbm::decodeStore(mbm::encodeFileStore(std::vector{bitmap}, false));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(testsupport::hex(decoded.value.bitmaps[0].data), "01 02 03 FF FF FF FF FF FF FF FF FF FF FF FF FF");
}

}  // namespace
