// SPDX-License-Identifier: GPL-3.0-or-later
// Row by row forms of the codec: a record's rows decoded on demand, BMP rows
// read and packed one at a time, and the unpacker's output written as the
// records are decoded instead of building whole pictures first (byte for
// byte what writeBmp24(toImage(bitmap)) and writeAlphaBmp8 give).
#pragma once

#include "mbm/mbm.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace mbm {

// ------------------------------------------------------------- records ---

// The uncompressed rows of one record that indexStore listed for these same
// bytes (it is not checked again), top row first, decoded on demand. The one decoder of the stored streams: decodeStore and
// decodeBitmap take a record whole through it, the unpacker a band of rows at
// a time, and indexStore only follows the stream. However the rows are
// split, the bytes and the verdict are those of the whole record.
class RecordRows {
public:
    RecordRows(std::span<const std::uint8_t> file, const RecordHeader& record);

    std::uint32_t rowBytes() const { return rowBytes_; }

    // Fills the next out.size() bytes of rows; false when the stream is
    // broken or the record has fewer bytes left (then it stays false).
    bool next(std::span<std::uint8_t> out);

    // Follows the rows not read yet without writing them; true when the
    // stream fills them exactly and ends there (finished()).
    bool skipRest();

    // True when every row has been read and the stream ended exactly there.
    bool finished() const;

private:
    template <bool Write>
    bool take(std::uint8_t* out, std::size_t bytes);
    template <bool Write>
    bool fill(std::uint8_t* out, std::size_t bytes);
    template <std::size_t InSize, std::size_t OutSize, bool Write>
    bool fillBlocks(std::uint8_t* out, std::size_t units);
    template <bool Write>
    bool fill12(std::uint8_t* out, std::size_t units);

    std::span<const std::uint8_t> stream_;
    Compression compression_;
    std::uint32_t rowBytes_;
    std::uint64_t bytesLeft_;    // of the record's rows, not read yet
    std::size_t pos_ = 0;        // in the stream
    std::size_t left_ = 0;       // units left in the current block
    bool repeat_ = false;
    std::uint8_t pixel_[4] = {};
    std::uint8_t carry_[4] = {};  // the unit a call ended inside
    std::size_t carryAt_ = 0;
    std::size_t carryLeft_ = 0;   // its bytes the next call starts with
    bool broken_ = false;
};

// ------------------------------------------------------------- reading ---

// Gets row `y` (0 = top) of `width` 0xAARRGGBB pixels; rows come in the
// order the file stores them, each exactly once.
using BmpRowFunction = std::function<void(std::uint32_t y, const std::uint32_t* argb)>;

// readBmp without the picture: `begin` gets the size and resolution (argb
// empty) once the headers are checked, then the rows go to `row` as they are
// decoded, so memory stays at one row even for a run-length file claiming a
// huge size. On failure some rows may have been handed over already.
Failure readBmpRows(std::span<const std::uint8_t> bytes, const std::function<void(const Image& shape)>& begin,
                    const BmpRowFunction& row, const Limits& limits = {});

// Gets row `y` (0 = top) of a 24-bit uncompressed BMP as the file stores it:
// `width` pixels of 3 bytes, blue, green, red, and one byte more that may be
// read (its value means nothing), so pixels can be loaded four bytes at a time.
using BmpBgrRowFunction = std::function<void(std::uint32_t y, const std::uint8_t* bgr)>;

// readBmpRows, except that the rows of a 24-bit uncompressed file, the
// common case, go to `bgrRow` as stored, with no 32-bit row made of them.
Failure readBmpRows(std::span<const std::uint8_t> bytes, const std::function<void(const Image& shape)>& begin,
                    const BmpRowFunction& row, const BmpBgrRowFunction& bgrRow, const Limits& limits = {});

// Packs a BMP straight into a stored bitmap, one row at a time: the same
// bitmap as fromImage(readBmp(bytes), mode, palette), without the picture.
// Not for Color16MA, whose alpha comes from a second file.
Result<Bitmap> packBmp(std::span<const std::uint8_t> bytes, Mode mode, const Palette* palette = nullptr,
                       const Limits& limits = {});

// ------------------------------------------------------------ encoding ---

// One bitmap to encode whose stored data (stride * height bytes, top row
// first) is made as the encoder reaches it, so a picture larger than memory
// should hold never lies whole anywhere. A bitmap the encoder stores raw
// after compression lost is read a second time from the start.
class BitmapSource {
public:
    virtual ~BitmapSource() = default;
    // Header values; data stays empty.
    virtual const Bitmap& shape() const = 0;
    // The whole stored data when it is in memory already.
    virtual std::optional<std::span<const std::uint8_t>> whole() const { return std::nullopt; }
    // Fills `out` with the stored data from `offset` on. Offsets follow each
    // other within a pass; offset 0 starts a new pass. False when the data
    // cannot be made (a broken stream).
    virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// A bitmap in memory as a source (data cut or padded with 0xFF to its size).
std::unique_ptr<BitmapSource> memorySource(Bitmap bitmap);

// Record `record` of `file` (listed by indexStore for these bytes), decoded
// as read; `file` must outlive it.
std::unique_ptr<BitmapSource> recordSource(std::span<const std::uint8_t> file, const RecordHeader& record);

// Stored data above this size is not held whole by bmpSource.
constexpr std::uint64_t kLargeBitmapBytes = std::uint64_t{48} << 20;

// A BMP packed at `mode` as packBmp packs it. Up to `holdAtMost` bytes of
// stored data (kLargeBitmapBytes at most) it is packed at once; a larger one
// is checked now and packed again band by band each time it is read, which
// costs a decoding of the file per band instead of the whole stored bitmap
// in memory. `bytes` (and the palette) must outlive it. Not for Color16MA.
Result<std::unique_ptr<BitmapSource>> bmpSource(std::span<const std::uint8_t> bytes, Mode mode,
                                                const Palette* palette = nullptr, const Limits& limits = {},
                                                std::uint64_t holdAtMost = kLargeBitmapBytes);

// `colours` (a Color16MU source) as a Color16MA bitmap whose fourth bytes
// come from `alpha`: one byte a pixel, rows from the top, as
// readBmpIndices8 gives a separate alpha plane. Made as it is read, so a
// large picture is held no more than `colours` holds it.
std::unique_ptr<BitmapSource> withAlphaPlane(std::unique_ptr<BitmapSource> colours, std::vector<std::uint8_t> alpha);

// The largest file either format can describe: every size and offset in a
// multi-bitmap file, and a BMP's file and image sizes, are 32-bit words.
inline constexpr std::uint64_t kMaxFormatFileBytes = 0xFFFFFFFFu;

// Where an encoder's bytes go, each write at its own offset in the file.
class ByteOutput {
public:
    virtual ~ByteOutput() = default;
    virtual bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

// How long the caller of a StoreWriter expects the file to be, when it
// knows: the writer then sets aside no more than that for what it keeps back.
struct ExpectedFileBytes {
    std::uint64_t bytes;
};

// encodeFileStore or encodeRom one bitmap at a time, straight to `out`:
// memory stays at a bounded buffer whatever the bitmaps' sizes, and the
// bytes are those the whole-file encoders give.
class StoreWriter {
public:
    // A file store; its offsets go into the trailer finish() writes.
    StoreWriter(ByteOutput& out, bool compress, ExpectedFileBytes expected = ExpectedFileBytes{UINT64_MAX});
    // A ROM image of `count` bitmaps: its offset table comes first.
    StoreWriter(ByteOutput& out, bool compress, std::uint32_t romBitmapCount);
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // False when the source fails, the output refuses a write, the file
    // would pass kMaxFormatFileBytes, or a ROM image gets more bitmaps than
    // it was made for.
    bool add(BitmapSource& bitmap);
    // The record add() wrote last, once more: the bytes it would write for
    // the same bitmap again, without encoding it again. False when there is
    // none, or it already went out.
    bool repeatLast();
    // The trailer or the offset table; false when the output refuses a write,
    // the file would pass kMaxFormatFileBytes, or a ROM image got fewer
    // bitmaps than it was made for.
    bool finish();
    // Whether the writer stopped because the file would pass
    // kMaxFormatFileBytes: its offsets would wrap, so nothing could read it.
    bool tooLarge() const { return tooLarge_; }

private:
    struct Stream {
        bool kept = false;
        std::uint64_t produced = 0;
    };
    Stream compressInto(BitmapSource& bitmap, Compression scheme, std::uint64_t limit);
    bool rewindTo(std::uint64_t offset);
    bool append(std::span<const std::uint8_t> bytes);
    bool patch(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    bool flush();
    bool appendRaw(BitmapSource& bitmap, std::uint64_t size);
    std::uint64_t position() const { return bufferStart_ + buffer_.size(); }
    bool fitsFormat(std::uint64_t end);

    ByteOutput& out_;
    StoreKind kind_;
    bool compress_;
    std::uint32_t romCount_ = 0;
    bool ok_ = true;
    bool tooLarge_ = false;
    std::vector<std::uint8_t> buffer_;   // the file from bufferStart_ on, not written yet
    std::uint64_t bufferStart_ = 0;
    std::vector<std::uint32_t> offsets_;
};

// ------------------------------------------------------------- writing ---

// Everything before the rows: the 54 header bytes, and for the alpha BMP
// its 256-entry grey palette.
std::vector<std::uint8_t> bmp24Header(std::uint32_t width, std::uint32_t height);
std::vector<std::uint8_t> alphaBmp8Header(std::uint32_t width, std::uint32_t height);

inline std::size_t bmp24RowBytes(std::uint32_t width) { return (std::size_t{width} * 3 + 3) & ~std::size_t{3}; }
inline std::size_t alphaBmp8RowBytes(std::uint32_t width) { return (std::size_t{width} + 3) & ~std::size_t{3}; }

// One stored row (stride(mode, width) bytes) as a 24-bit BMP row: B, G, R in
// the colours toImage gives, padded with 0xFF.
void storedRowToBmp24(Mode mode, const std::uint8_t* stored, std::uint32_t width, std::uint8_t* bmpRow);

// The fourth bytes of a Color16MA row as an alpha BMP row, padded with 0.
void storedRowToAlpha8(const std::uint8_t* stored, std::uint32_t width, std::uint8_t* bmpRow);

}  // namespace mbm
