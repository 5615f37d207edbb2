// A multi-bitmap file read without its pixels: every header checked, every
// record located, nothing decoded. The converter describes files from this
// (-v) and decodes one record at a time from it, row by row, so what it
// holds in memory is bounded by one row band, not by what the file claims.
#pragma once

#include "mbm/mbm.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mbm {

// How much decoded picture one input may stand for, counted as 3 bytes a
// pixel (the 24-bit form the unpacker writes), per bitmap and summed over
// the offset table, so one record listed many times counts each time.
struct PixelBound {
    std::uint64_t perBitmap = std::uint64_t{256} << 20;
    std::uint64_t perFile = std::uint64_t{256} << 20;
};

// 3 bytes a pixel, the measure PixelBound counts in.
inline std::uint64_t pixelBytes24(std::uint32_t width, std::uint32_t height)
{
    return std::uint64_t{3} * width * height;
}

struct RecordLayout {
    Mode mode = Mode::Color64K;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t twipsWidth = 0;
    std::int32_t twipsHeight = 0;
    RecordInfo info;
    std::size_t dataOffset = 0;  // the stored (possibly compressed) data
    std::size_t dataSize = 0;
};

struct StoreLayout {
    StoreKind kind = StoreKind::FileStore;
    std::vector<RecordLayout> records;
};

// Checks what decodeStore checks except the pixel streams themselves (UIDs,
// checksum, trailer, offsets, headers, modes, compression fields, raw sizes),
// with the same errors, and the bound.
Result<StoreLayout> readLayout(std::span<const std::uint8_t> bytes, const Limits& limits = {},
                               const PixelBound& bound = {});

// The uncompressed rows of one record, top row first, decoded on demand.
class RecordRows {
public:
    RecordRows(std::span<const std::uint8_t> file, const RecordLayout& record);

    std::uint32_t rowBytes() const { return rowBytes_; }

    // Fills the next `rows` rows (rows * rowBytes() bytes); false when the
    // stream is broken (then it stays false).
    bool next(std::span<std::uint8_t> out);

    // After the last row: true when the stream ended exactly there.
    bool finished() const;

private:
    template <std::size_t InSize, std::size_t OutSize>
    bool fillBlocks(std::uint8_t* out, std::size_t units);
    bool fill12(std::uint8_t* out, std::size_t units);

    std::span<const std::uint8_t> stream_;
    Compression compression_;
    std::uint32_t rowBytes_;
    std::size_t pos_ = 0;
    std::size_t left_ = 0;       // units left in the current block
    bool repeat_ = false;
    std::uint8_t pixel_[4] = {};
    bool broken_ = false;
};

// One record decoded whole, with the error decodeStore gives; `index` is the
// record's place in the table, for the message.
Result<Bitmap> decodeRecord(std::span<const std::uint8_t> file, const RecordLayout& record, int index);

}  // namespace mbm
