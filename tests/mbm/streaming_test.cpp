// SPDX-License-Identifier: GPL-3.0-or-later
// Encoding one bitmap at a time from sources that make their data as it is
// read must give the very bytes of encoding bitmaps held whole, including
// bitmaps larger than the encoder's window and its output buffer, where a
// lost compression is overwritten by the raw data.
#include "bmp/bmptestsupport.h"
#include "mbm/mbm.h"
#include "mbm/rle.h"
#include "mbm/rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Hands out a bitmap's data only through read(), checking the encoder asks
// for it in order.
class ReadOnlySource final : public mbm::BitmapSource {
public:
    explicit ReadOnlySource(const mbm::Bitmap& bitmap) : bitmap_(bitmap)
    {
        shape_ = bitmap;
        shape_.data.clear();
    }
    const mbm::Bitmap& shape() const override { return shape_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        EXPECT_TRUE(offset == 0 || offset == next_) << "read at " << offset << ", expected " << next_;
        EXPECT_LE(offset + out.size(), bitmap_.data.size());
        std::memcpy(out.data(), bitmap_.data.data() + offset, out.size());
        next_ = offset + out.size();
        ++reads;
        return true;
    }
    int reads = 0;

private:
    const mbm::Bitmap& bitmap_;
    mbm::Bitmap shape_;
    std::uint64_t next_ = 0;
};

class BufferOutput final : public mbm::ByteOutput {
public:
    bool write(std::uint64_t offset, std::span<const std::uint8_t> data) override
    {
        if (bytes.size() < offset + data.size())
            bytes.resize(offset + data.size());
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    std::vector<std::uint8_t> bytes;
};

enum class Content { Runs, Noise, RunsThenNoise };

mbm::Bitmap makeBitmap(mbm::Mode mode, std::uint32_t width, std::uint32_t height, Content content)
{
    mbm::Bitmap bitmap;
    bitmap.mode = mode;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.twipsWidth = 15 * static_cast<std::int32_t>(width);
    bitmap.twipsHeight = 15 * static_cast<std::int32_t>(height);
    bitmap.data.resize(std::size_t{mbm::stride(mode, width)} * height);
    std::uint32_t state = 0x9E3779B9u;
    const std::size_t half = bitmap.data.size() / 2;
    for (std::size_t i = 0; i < bitmap.data.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const bool noisy = content == Content::Noise || (content == Content::RunsThenNoise && i >= half);
        bitmap.data[i] = noisy ? static_cast<std::uint8_t>(state) : static_cast<std::uint8_t>(i / 5000);
    }
    return bitmap;
}

// The file store laid out by hand around the run-length encoder of data in
// memory: what encodeFileStore wrote before it streamed.
std::vector<std::uint8_t> reference(const std::vector<mbm::Bitmap>& bitmaps, bool compress)
{
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (const std::uint32_t word : {0x10000037u, 0x10000042u, 0u, 0x47396439u, 0u})
        put(word);
    std::vector<std::uint32_t> offsets;
    for (const mbm::Bitmap& bitmap : bitmaps) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        const mbm::ModeInfo info = mbm::modeInfo(bitmap.mode);
        std::vector<std::uint8_t> packed;
        const bool kept = compress && mbm::rle::compress(info.compression, bitmap.data, packed);
        const std::vector<std::uint8_t>& data = kept ? packed : bitmap.data;
        for (const std::uint32_t word :
             {static_cast<std::uint32_t>(40 + data.size()), 40u, bitmap.width, bitmap.height,
              static_cast<std::uint32_t>(bitmap.twipsWidth), static_cast<std::uint32_t>(bitmap.twipsHeight), info.bpp,
              info.colourFlag, 0u, static_cast<std::uint32_t>(kept ? info.compression : mbm::Compression::None)})
            put(word);
        out.insert(out.end(), data.begin(), data.end());
    }
    const auto trailer = static_cast<std::uint32_t>(out.size());
    put(static_cast<std::uint32_t>(bitmaps.size()));
    for (const std::uint32_t offset : offsets)
        put(offset);
    for (int i = 0; i < 4; ++i)
        out[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(trailer >> (8 * i));
    return out;
}

std::vector<std::uint8_t> streamed(const std::vector<mbm::Bitmap>& bitmaps, bool compress)
{
    BufferOutput out;
    mbm::StoreWriter writer(out, compress);
    for (const mbm::Bitmap& bitmap : bitmaps) {
        ReadOnlySource source(bitmap);
        EXPECT_TRUE(writer.add(source));
    }
    EXPECT_TRUE(writer.finish());
    return out.bytes;
}

struct Case {
    const char* name;
    mbm::Mode mode;
    std::uint32_t width;
    std::uint32_t height;
    Content content;
};

TEST(StreamingEncoder, GivesTheBytesOfWholeBitmaps)
{
    // Small ones of every scheme, then bitmaps past the 16 MiB window and
    // the 4 MiB output buffer: kept, lost (raw written over the partial
    // stream) and lost only half-way.
    const Case cases[] = {
        {"grey256 small runs", mbm::Mode::Gray256, 37, 11, Content::Runs},
        {"grey2 small noise", mbm::Mode::Gray2, 70, 9, Content::Noise},
        {"4K small noise", mbm::Mode::Color4K, 33, 7, Content::Noise},
        {"64K small mixed", mbm::Mode::Color64K, 41, 13, Content::RunsThenNoise},
        {"16M small runs", mbm::Mode::Color16M, 17, 5, Content::Runs},
        {"16MU small noise", mbm::Mode::Color16MU, 9, 9, Content::Noise},
        {"16MA small mixed", mbm::Mode::Color16MA, 23, 8, Content::RunsThenNoise},
        {"16MU large runs", mbm::Mode::Color16MU, 2100, 2100, Content::Runs},
        {"16MU large noise", mbm::Mode::Color16MU, 2100, 2100, Content::Noise},
        {"grey256 large mixed", mbm::Mode::Gray256, 4200, 4200, Content::RunsThenNoise},
        {"64K large noise", mbm::Mode::Color64K, 3000, 3000, Content::Noise},
        {"4K large runs", mbm::Mode::Color4K, 3000, 3000, Content::Runs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<mbm::Bitmap> bitmaps;
        bitmaps.push_back(makeBitmap(c.mode, c.width, c.height, c.content));
        bitmaps.push_back(makeBitmap(mbm::Mode::Color64K, 5, 3, Content::Runs));  // a record after it
        for (const bool compress : {true, false}) {
            const std::vector<std::uint8_t> expected = reference(bitmaps, compress);
            EXPECT_TRUE(streamed(bitmaps, compress) == expected) << compress;
            EXPECT_TRUE(mbm::encodeFileStore(bitmaps, compress) == expected) << compress;
        }
    }
}

// A bitmap stored again right after itself is copied, not encoded again:
// the bytes stay those of encoding every record, also for a twin that
// differs in its header alone and for a record too large to stay in the
// output buffer.
TEST(StreamingEncoder, RepeatedBitmapsGiveTheBytesOfEncodingEachOne)
{
    const mbm::Bitmap top = makeBitmap(mbm::Mode::Color64K, 176, 68, Content::RunsThenNoise);
    mbm::Bitmap twin = top;
    twin.twipsHeight += 15;
    const mbm::Bitmap large = makeBitmap(mbm::Mode::Color4K, 3000, 3000, Content::RunsThenNoise);
    const std::vector<mbm::Bitmap> bitmaps = {top, top, top, top, twin, twin, large, large, top};
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress);
        EXPECT_TRUE(mbm::encodeFileStore(bitmaps, compress) == reference(bitmaps, compress));
    }
}

// An 8-bit RLE BMP, bottom-up, each row one colour of a 4-entry palette
// drawn from its number, written as runs of at most 255.
std::vector<std::uint8_t> rleBmp(std::uint32_t width, std::uint32_t height, bool cutShort)
{
    std::vector<std::uint8_t> stream;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width;) {
            const std::uint32_t run = std::min<std::uint32_t>(255, width - x);
            stream.push_back(static_cast<std::uint8_t>(run));
            stream.push_back(static_cast<std::uint8_t>((y / 7 + x / 255) % 4));
            x += run;
        }
        stream.push_back(0);
        stream.push_back(0);
    }
    stream.push_back(0);
    stream.push_back(1);
    if (cutShort)
        stream.resize(stream.size() / 2);
    bmptest::BmpSpec spec;
    spec.width = static_cast<std::int32_t>(width);
    spec.height = static_cast<std::int32_t>(height);
    spec.bitCount = 8;
    spec.compression = 1;  // RLE8
    spec.sizeImage = static_cast<std::uint32_t>(stream.size());
    spec.clrUsed = 4;
    spec.palette = {0x000000, 0xFF0000, 0x00C040, 0x2040FF};
    spec.pixels = std::move(stream);
    return bmptest::build(spec);
}

TEST(StreamingEncoder, LargeBmpIsPackedBandByBandToTheSameBytes)
{
    // 4000 x 4000 at 32 bits is 64 MB stored: past what bmpSource holds whole.
    const std::vector<std::uint8_t> file = rleBmp(4000, 4000, false);
    for (const mbm::Mode mode : {mbm::Mode::Color16MU, mbm::Mode::Gray256}) {
        auto source = mbm::bmpSource(file, mode);
        ASSERT_TRUE(source.ok());
        EXPECT_EQ(source.value->whole().has_value(), mode == mbm::Mode::Gray256);
        BufferOutput out;
        mbm::StoreWriter writer(out, true);
        ASSERT_TRUE(writer.add(*source.value));
        ASSERT_TRUE(writer.finish());
        std::vector<mbm::Bitmap> whole;
        whole.push_back(mbm::packBmp(file, mode).value);
        EXPECT_TRUE(out.bytes == mbm::encodeFileStore(whole, true));
    }
    // A broken large file fails when the source is made, as packBmp fails.
    const std::vector<std::uint8_t> cut = rleBmp(4000, 4000, true);
    const auto broken = mbm::bmpSource(cut, mbm::Mode::Color16MU);
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(broken.failure.error, mbm::packBmp(cut, mbm::Mode::Color16MU).failure.error);
}

// Past 4 GiB a file's 32-bit sizes and offsets would wrap: the writer stops
// before the record that would take it there, without reading its data.
TEST(StreamingEncoder, StopsBeforeTheFilePassesWhatItsOffsetsAddress)
{
    class ZeroSource final : public mbm::BitmapSource {
    public:
        ZeroSource()
        {
            shape_.mode = mbm::Mode::Color16MU;
            shape_.width = 65536;
            shape_.height = 16384;  // 4 bytes a pixel: exactly 4 GiB of rows
        }
        const mbm::Bitmap& shape() const override { return shape_; }
        bool read(std::uint64_t, std::span<std::uint8_t> out) override
        {
            std::fill(out.begin(), out.end(), std::uint8_t{0});
            ++reads;
            return true;
        }
        int reads = 0;

    private:
        mbm::Bitmap shape_;
    } huge;
    BufferOutput out;
    mbm::StoreWriter writer(out, false);
    EXPECT_FALSE(writer.add(huge));
    EXPECT_TRUE(writer.tooLarge());
    EXPECT_EQ(huge.reads, 0);
    EXPECT_FALSE(writer.finish());
    EXPECT_LE(out.bytes.size(), std::size_t{60});
}

}  // namespace
