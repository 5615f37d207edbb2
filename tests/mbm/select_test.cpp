// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a few bitmaps out of a file: the whole file is checked, only the
// chosen bitmaps are expanded, and each within the caller's limits.
#include "testsupport.h"

#include "mbm/rows.h"

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

mbm::Bitmap patterned(mbm::Mode mode, std::uint32_t width, std::uint32_t height, unsigned seed)
{
    mbm::Bitmap bitmap;
    bitmap.mode = mode;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.twipsWidth = static_cast<std::int32_t>(width * 3);
    bitmap.data.resize(std::size_t{mbm::stride(mode, width)} * height);
    // Runs and literals both, so every compressed stream mixes its blocks.
    for (std::size_t i = 0; i < bitmap.data.size(); ++i)
        bitmap.data[i] = static_cast<std::uint8_t>((i / 7) % 3 == 0 ? seed : (i * 31 + seed) & 0xFF);
    return bitmap;
}

// One bitmap of every display mode, compressed where that pays.
std::vector<mbm::Bitmap> everyMode()
{
    using mbm::Mode;
    const Mode modes[] = {Mode::Gray2, Mode::Gray4, Mode::Gray16, Mode::Gray256, Mode::Color16, Mode::Color256,
                          Mode::Color4K, Mode::Color64K, Mode::Color16M, Mode::Color16MU, Mode::Color16MA};
    std::vector<mbm::Bitmap> bitmaps;
    unsigned seed = 1;
    for (Mode mode : modes)
        bitmaps.push_back(patterned(mode, 37, 9, seed++));
    return bitmaps;
}

bool sameBitmap(const mbm::Bitmap& a, const mbm::Bitmap& b)
{
    return a.mode == b.mode && a.width == b.width && a.height == b.height && a.twipsWidth == b.twipsWidth &&
           a.twipsHeight == b.twipsHeight && a.data == b.data;
}

TEST(SelectBitmaps, ChosenBitmapsAreTheOnesTheWholeDecodeGives)
{
    for (const bool rom : {false, true}) {
        SCOPED_TRACE(rom ? "ROM image" : "file store");
        const std::vector<mbm::Bitmap> bitmaps = everyMode();
        const Bytes file = rom ? mbm::encodeRom(bitmaps, true) : mbm::encodeFileStore(bitmaps, true);
        const auto whole = mbm::decodeStore(file);
        const auto index = mbm::indexStore(file);
        ASSERT_TRUE(whole.ok() && index.ok());
        ASSERT_EQ(index.value.records.size(), bitmaps.size());
        EXPECT_EQ(index.value.kind, whole.value.kind);
        for (std::uint32_t k = 0; k < bitmaps.size(); ++k) {
            SCOPED_TRACE(k);
            const mbm::RecordHeader& header = index.value.records[k];
            EXPECT_EQ(header.width, 37u);
            EXPECT_EQ(header.mode, bitmaps[k].mode);
            EXPECT_EQ(header.info.compression, whole.value.records[k].compression);
            const auto one = mbm::decodeBitmap(file, index.value, k, mbm::Limits{.maxWidth = 37, .maxHeight = 9});
            ASSERT_TRUE(one.ok()) << one.failure.message("file");
            EXPECT_TRUE(sameBitmap(one.value, whole.value.bitmaps[k]));
        }
    }
}

// The streams of bitmaps nobody asked for are still followed to their end:
// a file with any byte of any stream changed is refused by the index exactly
// when the whole decode refuses it.
TEST(SelectBitmaps, DamagedStreamsAreRefusedAsTheWholeDecodeRefusesThem)
{
    const std::vector<mbm::Bitmap> bitmaps = everyMode();
    const Bytes file = mbm::encodeFileStore(bitmaps, true);
    const auto index = mbm::indexStore(file);
    ASSERT_TRUE(index.ok());
    std::mt19937 random(7);
    int refused = 0;
    for (const mbm::RecordHeader& record : index.value.records) {
        const std::size_t dataSize = record.info.bitmapSize - 40;
        for (int trial = 0; trial < 60; ++trial) {
            Bytes damaged = file;
            const std::size_t at = record.dataOffset + random() % dataSize;
            damaged[at] = static_cast<std::uint8_t>(random());
            const auto decoded = mbm::decodeStore(damaged);
            const auto indexed = mbm::indexStore(damaged);
            ASSERT_EQ(indexed.failure.message("f"), decoded.failure.message("f")) << "byte " << at;
            refused += decoded.ok() ? 0 : 1;
        }
    }
    EXPECT_GT(refused, 20);  // the trials reach the failure paths, not just the sound ones
}

TEST(SelectBitmaps, ABitmapBeyondTheCallersLimitsIsRefusedBeforeItIsExpanded)
{
    // A record of a few bytes claiming 60000 x 60000 at 16 bits: 7.2 GB of
    // pixels if anyone believed it.
    mbm::Bitmap claim = patterned(mbm::Mode::Color64K, 4, 1, 3);
    Bytes file = mbm::encodeFileStore(std::span(&claim, 1), false);
    put32(file, 20 + 8, 60000);
    put32(file, 20 + 12, 60000);
    mbm::RecordHeader record;
    record.headerOffset = 20;
    record.dataOffset = 60;
    const mbm::StoreIndex forged{mbm::StoreKind::FileStore, {record}};

    const auto refused = mbm::decodeBitmap(file, forged, 0, mbm::Limits{.maxWidth = 2048, .maxHeight = 2048});
    EXPECT_EQ(refused.failure.error, mbm::Error::LimitExceeded);
    EXPECT_EQ(refused.failure.detail, "60000 x 60000");
    EXPECT_EQ(refused.failure.bitmapIndex, 0);

    const mbm::Bitmap small = patterned(mbm::Mode::Color64K, 64, 64, 5);
    const Bytes sound = mbm::encodeFileStore(std::span(&small, 1), true);
    const auto index = mbm::indexStore(sound);
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(mbm::decodeBitmap(sound, index.value, 0, mbm::Limits{.maxTotalBytes = 64 * 128 - 1}).failure.error,
              mbm::Error::LimitExceeded);
    EXPECT_TRUE(mbm::decodeBitmap(sound, index.value, 0, mbm::Limits{.maxTotalBytes = 64 * 128}).ok());
}

// A bitmap the caller chose is held to the caller's limits at its header, so
// a small file claiming a huge picture is refused by its size; one nobody
// chose is refused for its stream, as the whole decode refuses it.
TEST(SelectBitmaps, ChosenBitmapsAreHeldToTheirOwnLimitsFirst)
{
    std::vector<mbm::Bitmap> bitmaps = {patterned(mbm::Mode::Color64K, 8, 2, 1), patterned(mbm::Mode::Gray2, 40, 3, 2),
                                        patterned(mbm::Mode::Color64K, 8, 2, 3)};
    Bytes file = mbm::encodeFileStore(bitmaps, false);
    const auto sound = mbm::indexStore(file);
    ASSERT_TRUE(sound.ok());
    const std::size_t third = sound.value.records[2].headerOffset;
    put32(file, third + 8, 20000);
    put32(file, third + 12, 20000);
    const mbm::Limits screen{.maxWidth = 2048, .maxHeight = 2048};

    struct Case {
        const char* name;
        std::vector<std::uint32_t> chosen;
        mbm::Limits chosenLimits;
        mbm::Error error;
        int bitmap;
        std::string detail;
    };
    const Case cases[] = {
        {"the huge one chosen", {0, 2}, screen, mbm::Error::LimitExceeded, 2, "20000 x 20000"},
        {"the huge one not chosen", {0, 1}, screen, mbm::Error::DataSizeMismatch, 2, "32 bytes for 800000000"},
        {"nothing chosen", {}, screen, mbm::Error::DataSizeMismatch, 2, "32 bytes for 800000000"},
        {"chosen pixel data past its budget", {0, 1}, mbm::Limits{.maxTotalBytes = 40}, mbm::Error::LimitExceeded, 1,
         "pixel data beyond 40 bytes with this 40 x 3 bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto index = mbm::indexStore(file, {}, {.chosen = c.chosen, .chosenLimits = c.chosenLimits});
        EXPECT_EQ(index.failure.error, c.error);
        EXPECT_EQ(index.failure.bitmapIndex, c.bitmap);
        EXPECT_EQ(index.failure.detail, c.detail);
    }
}

// However the rows are asked for (a row, a few rows, a few bytes that end
// inside a pixel or a run), they are the bytes of the whole decode.
TEST(SelectBitmaps, RowsReadInAnyPiecesAreTheWholeBitmap)
{
    // Long runs between the literals, so every mode's bitmap is stored compressed.
    std::vector<mbm::Bitmap> bitmaps = everyMode();
    for (mbm::Bitmap& bitmap : bitmaps) {
        for (std::size_t i = 0; i < bitmap.data.size(); ++i)
            bitmap.data[i] = static_cast<std::uint8_t>(i % 96 < 72 ? 0x42 : i * 31);
    }
    const Bytes file = mbm::encodeFileStore(bitmaps, true);
    const auto index = mbm::indexStore(file, {}, {.checkStreams = false});
    ASSERT_TRUE(index.ok());
    for (std::uint32_t k = 0; k < bitmaps.size(); ++k) {
        const mbm::RecordHeader& record = index.value.records[k];
        EXPECT_NE(record.info.compression, mbm::Compression::None) << k;
        const std::size_t rowBytes = mbm::stride(record.mode, record.width);
        for (const std::size_t piece : {rowBytes, 2 * rowBytes, std::size_t{1}, std::size_t{5}, std::size_t{7}}) {
            SCOPED_TRACE(testing::Message() << "bitmap " << k << ", pieces of " << piece);
            mbm::RecordRows rows(file, record);
            Bytes data(bitmaps[k].data.size());
            for (std::size_t at = 0; at < data.size(); at += piece)
                ASSERT_TRUE(rows.next({data.data() + at, std::min(piece, data.size() - at)}));
            EXPECT_TRUE(rows.finished());
            EXPECT_EQ(data, mbm::decodeBitmap(file, index.value, k, {}).value.data);
        }
        // Following the rest without writing it ends where reading it would.
        mbm::RecordRows rows(file, record);
        Bytes firstRow(rowBytes);
        ASSERT_TRUE(rows.next(firstRow));
        EXPECT_FALSE(rows.finished());
        EXPECT_TRUE(rows.skipRest());
        EXPECT_FALSE(rows.next(firstRow));  // nothing is left to read
    }
}

// The converter's bound counts 3 bytes a pixel, per bitmap and over the
// table, a record listed twice counting twice; past it the index fails at the
// record's header checks.
TEST(SelectBitmaps, PixelBoundRefusesABitmapOrAFileThatStandsForTooMuch)
{
    const std::vector<mbm::Bitmap> bitmaps = {patterned(mbm::Mode::Color64K, 8, 2, 1),
                                              patterned(mbm::Mode::Gray2, 1024, 400, 2),
                                              patterned(mbm::Mode::Color64K, 8, 2, 3)};
    Bytes file = mbm::encodeFileStore(bitmaps, false);
    const std::uint32_t table = testsupport::u32(file, 16) + 4;
    put32(file, table + 8, testsupport::u32(file, table + 4));  // the third entry lists the second record again
    const std::uint64_t second = 3 * 1024 * 400;               // 1.17 MiB at 3 bytes a pixel

    struct Case {
        const char* name;
        mbm::PixelBound bound;
        int bitmap;  // -1: within the bound
        std::string detail;
    };
    const Case cases[] = {
        {"within", {2 * second + 96, 2 * second + 96}, -1, ""},
        {"one bitmap too large", {second - 1, 64 << 20}, 1,
         "1024 x 400 is 2 MiB of pixels, more than the 2 MiB allowed for one bitmap"},
        {"the repeated entry past the file's bound", {second, 2 * second}, 2,
         "the bitmaps up to this one are more than the 3 MiB of pixels allowed for one file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool streams : {false, true}) {
            const auto index = mbm::indexStore(file, {}, {.checkStreams = streams, .bound = c.bound});
            if (c.bitmap < 0) {
                EXPECT_TRUE(index.ok()) << index.failure.message("case");
                EXPECT_EQ(index.value.records.size(), 3u);
                continue;
            }
            EXPECT_EQ(index.failure.error, mbm::Error::LimitExceeded);
            EXPECT_EQ(index.failure.bitmapIndex, c.bitmap);
            EXPECT_EQ(index.failure.detail, c.detail);
        }
    }
    // Without a bound the same file is sound.
    EXPECT_TRUE(mbm::indexStore(file).ok());
}

TEST(SelectBitmaps, NumbersPastTheFileAndIndexesOfOtherFilesAreRefused)
{
    const std::vector<mbm::Bitmap> bitmaps = everyMode();
    const Bytes file = mbm::encodeFileStore(bitmaps, true);
    const auto index = mbm::indexStore(file);
    ASSERT_TRUE(index.ok());

    const auto past = mbm::decodeBitmap(file, index.value, 11, {});
    EXPECT_EQ(past.failure.error, mbm::Error::NoSuchBitmap);
    EXPECT_EQ(past.failure.message("t.mbm"), "t.mbm: bitmap 12: no such bitmap (the file holds 11 bitmaps)");
    EXPECT_EQ(mbm::decodeBitmap(file, index.value, 0xFFFFFFFF, {}).failure.error, mbm::Error::NoSuchBitmap);

    // An index used with bytes it was not made from is checked again, not trusted.
    const Bytes cut(file.begin(), file.begin() + 100);
    for (std::uint32_t k = 0; k < bitmaps.size(); ++k)
        EXPECT_FALSE(mbm::decodeBitmap(cut, index.value, k, {}).ok()) << k;
}

}  // namespace
