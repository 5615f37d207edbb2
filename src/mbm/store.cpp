// SPDX-License-Identifier: GPL-3.0-or-later
// File stores and ROM images: decoding with every size checked before use,
// encoding laid out exactly as the reference converter writes them.
#include "mbm/mbm.h"

#include "mbm/bytes.h"
#include "mbm/layout.h"
#include "mbm/rle.h"
#include "mbm/rows.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace mbm {
namespace {

using bytes::appendU32;
using namespace layout;

// ------------------------------------------------------------ encoding ---

// The pixel data as the header promises it: callers normally pass exactly
// stride * height bytes; anything else is cut or padded with 0xFF so the
// file stays readable.
std::span<const std::uint8_t> normalisedData(const Bitmap& bitmap, std::vector<std::uint8_t>& scratch)
{
    // Widened before multiplying, so that the product is not formed in 32 bits.
    const std::size_t expected = std::size_t{stride(bitmap.mode, bitmap.width)} * bitmap.height;
    if (bitmap.data.size() == expected)
        return bitmap.data;
    // Only data of the wrong size is copied. The result then points into `scratch`, which has to
    // live as long as the span does; otherwise it points into the bitmap itself.
    scratch.assign(bitmap.data.begin(), bitmap.data.begin() + static_cast<std::ptrdiff_t>(std::min(expected, bitmap.data.size())));
    scratch.resize(expected, 0xFF);
    return scratch;
}

// A bitmap in memory, seen as a source without copying it.
class BitmapView final : public BitmapSource {
public:
    // data_ points either into the caller's bitmap or into scratch_, so the bitmap must outlive
    // the view and stay unchanged while the view is in use.
    explicit BitmapView(const Bitmap& bitmap) : bitmap_(bitmap) { data_ = normalisedData(bitmap, scratch_); }
    const Bitmap& shape() const override { return bitmap_; }
    std::optional<std::span<const std::uint8_t>> whole() const override { return data_; }
    // whole() always has the data here, so users such as appendRaw that ask for it first do not
    // come to read().
    bool read(std::uint64_t, std::span<std::uint8_t>) override { return false; }

private:
    const Bitmap& bitmap_;
    std::vector<std::uint8_t> scratch_;
    std::span<const std::uint8_t> data_;
};

// Keeps the bitmap alive for a view that refers to it. bitmap_ has to be declared before view_,
// because the view's constructor reads it, and the object must stay where it was built;
// memorySource therefore makes it on the heap.
class OwnedBitmap final : public BitmapSource {
public:
    explicit OwnedBitmap(Bitmap bitmap) : bitmap_(std::move(bitmap)), view_(bitmap_) {}
    const Bitmap& shape() const override { return bitmap_; }
    std::optional<std::span<const std::uint8_t>> whole() const override { return view_.whole(); }
    bool read(std::uint64_t, std::span<std::uint8_t>) override { return false; }

private:
    Bitmap bitmap_;
    BitmapView view_;
};

// Decodes a record piece by piece as it is read. RecordRows only moves forward, so next_ tracks
// how far this pass has come, and going back means starting again from the first row.
class RecordSource final : public BitmapSource {
public:
    RecordSource(std::span<const std::uint8_t> file, const RecordHeader& record)
        : file_(file), record_(record), rows_(file, record)
    {
        // Only the header values are filled in; data stays empty, as shape() promises.
        shape_.mode = record.mode;
        shape_.width = record.width;
        shape_.height = record.height;
        shape_.twipsWidth = record.twipsWidth;
        shape_.twipsHeight = record.twipsHeight;
    }
    const Bitmap& shape() const override { return shape_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        // A second pass, as when raw data is stored after compression lost, needs a fresh decoder.
        // On the very first read next_ is still 0 and the decoder made by the constructor is used.
        if (offset == 0 && next_ != 0) {
            rows_ = RecordRows(file_, record_);
            next_ = 0;
        }
        // A jump in either direction is refused, since the decoder would hand out rows from the
        // wrong place.
        if (offset != next_)
            return false;
        // Moves on even when the decoder then fails; a broken RecordRows stays false, so later
        // reads of the same pass fail too.
        next_ += out.size();
        return rows_.next(out);
    }

private:
    std::span<const std::uint8_t> file_;
    RecordHeader record_;
    RecordRows rows_;
    Bitmap shape_;
    std::uint64_t next_ = 0;
};

// Collects the file in memory. Writes may land on bytes already there, which is how StoreWriter's
// patches and rewinds take effect.
class VectorOutput final : public ByteOutput {
public:
    bool write(std::uint64_t offset, std::span<const std::uint8_t> data) override
    {
        const auto at = static_cast<std::size_t>(offset);
        // Grows only when the write reaches past the end, so patching an early offset leaves the
        // later bytes alone.
        if (bytes.size() < at + data.size())
            bytes.resize(at + data.size());
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }
    std::vector<std::uint8_t> bytes;
};

// What StoreWriter keeps before writing: records up to this size are
// laid out, compressed or not, before anything of them is written.
constexpr std::size_t kWriterBuffer = std::size_t{4} << 20;

// Least significant byte first: 0x12345678 becomes 78 56 34 12.
std::array<std::uint8_t, 4> wordBytes(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// appendRecordHeader's ten words, without a vector to grow.
std::array<std::uint8_t, kRecordHeaderSize> recordHeader(const Bitmap& bitmap, Compression compression,
                                                         std::uint64_t dataSize)
{
    const ModeInfo info = modeInfo(bitmap.mode);
    // The first word counts the header and the data together, the second the header alone.
    // StoreWriter::add calls this twice, first with a size of 0 to hold the place and then with
    // the real size, so both results must have the same length.
    const std::uint32_t words[] = {static_cast<std::uint32_t>(kRecordHeaderSize + dataSize),
                                   static_cast<std::uint32_t>(kRecordHeaderSize),
                                   bitmap.width,
                                   bitmap.height,
                                   static_cast<std::uint32_t>(bitmap.twipsWidth),
                                   static_cast<std::uint32_t>(bitmap.twipsHeight),
                                   info.bpp,
                                   info.colourFlag,
                                   0,
                                   static_cast<std::uint32_t>(compression)};
    std::array<std::uint8_t, kRecordHeaderSize> header{};
    // Word i lands at byte 4 * i, so the compression, word 9, takes bytes 36 to 39.
    for (std::size_t i = 0; i < 10; ++i) {
        const auto bytes = wordBytes(words[i]);
        std::copy(bytes.begin(), bytes.end(), header.begin() + static_cast<std::ptrdiff_t>(4 * i));
    }
    return header;
}

// ------------------------------------------------------------ decoding ---

// The pixel data of a checked record, expanded.
Failure expandRecord(std::span<const std::uint8_t> in, int index, const RecordHeader& record, Bitmap& bitmap)
{
    bitmap.mode = record.mode;
    bitmap.width = record.width;
    bitmap.height = record.height;
    bitmap.twipsWidth = record.twipsWidth;
    bitmap.twipsHeight = record.twipsHeight;
    // Room for all rows at once; the size comes from the file's own header, so the record must
    // have been checked before this call.
    bitmap.data.resize(static_cast<std::size_t>(rawSizeOf(record)));
    RecordRows rows(in, record);
    // next() catches a stream that breaks or runs out early, finished() one that goes on after the
    // last row. Both are needed for the stream to match the record exactly.
    if (!rows.next(bitmap.data) || !rows.finished())
        return fail(Error::DecompressionError, index);
    return {};
}

}  // namespace

// walkStore goes through the records and calls back for each; the callback expands the pixels and
// keeps bitmaps and records in step, so that entry k of one belongs to entry k of the other.
Result<Store> decodeStore(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    Result<Store> result;
    Store& store = result.value;
    result.failure = walkStore(SpanWords(bytes), limits, IndexOptions{}, store.kind, [&](int index, const RecordHeader& record) {
        Bitmap bitmap;
        if (Failure f = expandRecord(bytes, index, record, bitmap); f.error != Error::Ok)
            return f;
        store.bitmaps.push_back(std::move(bitmap));
        store.records.push_back(record.info);
        return Failure{};
    });
    // Bitmaps decoded before the failure are dropped: a failed result holds an empty store, not
    // half of one.
    if (!result.ok())
        result.value = Store{};
    return result;
}

// The same walk as decodeStore, but it keeps the headers and expands no pixels.
Result<StoreIndex> indexStore(std::span<const std::uint8_t> bytes, const Limits& limits, const IndexOptions& options)
{
    Result<StoreIndex> result;
    StoreIndex& index = result.value;
    result.failure = walkStore(SpanWords(bytes), limits, options, index.kind, [&](int k, const RecordHeader& record) {
        // Follows the whole stream without writing rows, so a broken one is found here without
        // memory for its pixels. Without checkStreams it goes unnoticed until the record is
        // decoded.
        if (options.checkStreams && !RecordRows(bytes, record).skipRest())
            return fail(Error::DecompressionError, k);
        index.records.push_back(record);
        return Failure{};
    });
    if (!result.ok())
        result.value = StoreIndex{};
    return result;
}

Result<Bitmap> decodeBitmap(std::span<const std::uint8_t> bytes, const StoreIndex& index, std::uint32_t k,
                            const Limits& limits)
{
    Result<Bitmap> result;
    // Failures carry an int, so an index such as 0x80000000 that does not fit is reported as -1.
    const int position = k > 0x7FFFFFFF ? -1 : static_cast<int>(k);
    if (k >= index.records.size()) {
        result.failure = fail(Error::NoSuchBitmap, position,
                              "the file holds " + std::to_string(index.records.size()) + " bitmaps");
        return result;
    }
    // The index may come from other bytes: every offset is checked again.
    const RecordHeader& listed = index.records[k];
    // The order matters: the subtraction is reached only when headerOffset is within the file, so
    // it cannot wrap. With 100 bytes and a header at 101 the first test already stops it. Adding
    // the header size to the offset instead could overflow.
    if (listed.headerOffset > bytes.size() || bytes.size() - listed.headerOffset < kRecordHeaderSize ||
        listed.dataOffset > bytes.size()) {
        result.failure = fail(Error::BadOffset, position, "record at " + std::to_string(listed.headerOffset));
        return result;
    }
    Budget budget{limits};
    RecordHeader record;
    // Only the two offsets are taken from the index; `record` is filled from these bytes, and it
    // is what gets expanded.
    result.failure =
        checkRecord(SpanWords(bytes), budget, nullptr, position, listed.headerOffset, listed.dataOffset, record);
    if (result.ok())
        result.failure = expandRecord(bytes, position, record, result.value);
    // expandRecord may have set the size and some rows before it failed.
    if (!result.ok())
        result.value = Bitmap{};
    return result;
}

namespace {

bool sameBitmap(const Bitmap& a, const Bitmap& b)
{
    return a.mode == b.mode && a.width == b.width && a.height == b.height && a.twipsWidth == b.twipsWidth &&
           a.twipsHeight == b.twipsHeight && a.data == b.data;
}

}  // namespace

std::vector<std::uint8_t> encodeFileStore(std::span<const Bitmap> bitmaps, bool compress)
{
    VectorOutput out;
    std::size_t rawTotal = 0;
    for (const Bitmap& bitmap : bitmaps)
        rawTotal += bitmap.data.size() + kRecordHeaderSize + 4;
    // Compressed records are rarely larger than raw ones: one allocation.
    const std::size_t expected = kFileStoreHeaderSize + 4 + rawTotal;
    out.bytes.reserve(expected);
    StoreWriter writer(out, compress, ExpectedFileBytes{expected});
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        // A bitmap stored again right after itself (a skin packs its top
        // area four times) encodes to the same record.
        if (i > 0 && sameBitmap(bitmaps[i], bitmaps[i - 1]) && writer.repeatLast())
            continue;
        BitmapView view(bitmaps[i]);
        writer.add(view);
    }
    writer.finish();
    return std::move(out.bytes);
}

// The count goes to the writer up front, because the offset table lies before the bitmaps and its
// size has to be known when the first one is placed.
std::vector<std::uint8_t> encodeRom(std::span<const Bitmap> bitmaps, bool compress)
{
    VectorOutput out;
    StoreWriter writer(out, compress, static_cast<std::uint32_t>(bitmaps.size()));
    for (const Bitmap& bitmap : bitmaps) {
        BitmapView view(bitmap);
        writer.add(view);
    }
    writer.finish();
    return std::move(out.bytes);
}

std::unique_ptr<BitmapSource> memorySource(Bitmap bitmap)
{
    return std::make_unique<OwnedBitmap>(std::move(bitmap));
}

std::unique_ptr<BitmapSource> recordSource(std::span<const std::uint8_t> file, const RecordHeader& record)
{
    return std::make_unique<RecordSource>(file, record);
}

StoreWriter::StoreWriter(ByteOutput& out, bool compress, ExpectedFileBytes expected)
    : out_(out), kind_(StoreKind::FileStore), compress_(compress)
{
    // Growing by doubling copies the file again and again. A block larger
    // than the file is not free either: on a batch's threads each such
    // block grows and then shrinks the thread's heap, and every shrink
    // makes all the other threads flush their address translations.
    buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kWriterBuffer, expected.bytes)));
    appendU32(buffer_, kDirectFileStoreUid);
    appendU32(buffer_, kMultiBitmapUid);
    appendU32(buffer_, 0);
    appendU32(buffer_, kUidChecksum);
    appendU32(buffer_, 0);  // trailer offset, known at the end
}

StoreWriter::StoreWriter(ByteOutput& out, bool compress, std::uint32_t romBitmapCount)
    : out_(out), kind_(StoreKind::Rom), compress_(compress), romCount_(romBitmapCount)
{
    buffer_.reserve(kWriterBuffer);
    appendU32(buffer_, kRomImageUid);
    appendU32(buffer_, romBitmapCount);
    // append and not appendU32, since a table of more than about a million entries outgrows the
    // buffer and has to be flushed on the way.
    for (std::uint32_t k = 0; k < romBitmapCount; ++k)
        append(wordBytes(0));  // the offsets, known at the end
}

// Once a write has failed ok_ stays false and nothing more is written here. bufferStart_ still
// moves on, so position() keeps counting as if the bytes had gone out.
bool StoreWriter::flush()
{
    if (ok_ && !buffer_.empty())
        ok_ = out_.write(bufferStart_, buffer_);
    bufferStart_ += buffer_.size();
    buffer_.clear();
    return ok_;
}

bool StoreWriter::append(std::span<const std::uint8_t> bytes)
{
    // Empties the buffer before the new bytes would take it past kWriterBuffer, so the space
    // reserved by the constructor is enough and the vector does not grow.
    if (buffer_.size() + bytes.size() > kWriterBuffer && !flush())
        return false;
    // A piece this large goes out directly without being copied. The buffer is empty at this
    // point, because anything in it would have pushed the sum over the limit and been flushed
    // above, so the order of the bytes holds.
    if (bytes.size() >= kWriterBuffer) {
        ok_ = ok_ && out_.write(bufferStart_, bytes);
        bufferStart_ += bytes.size();
        return ok_;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
}

// Overwrites bytes appended earlier, without moving the position. The range must already have been
// appended, as the copy into the buffer does not make it longer.
bool StoreWriter::patch(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (offset >= bufferStart_) {
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset - bufferStart_));
        return true;
    }
    // The start has already gone out, but the end may still be in the buffer. Flushing first puts
    // the whole range in the output, so one write covers it and no later flush undoes it.
    if (!flush())
        return false;
    ok_ = out_.write(offset, bytes);
    return ok_;
}

// What was appended from `offset` on is dropped (what already went out is
// written over by what follows).
bool StoreWriter::rewindTo(std::uint64_t offset)
{
    // Still in the buffer, so cutting it is enough: with bufferStart_ at 100 and 50 bytes held,
    // going back to 120 keeps 20.
    if (offset >= bufferStart_) {
        buffer_.resize(static_cast<std::size_t>(offset - bufferStart_));
        return true;
    }
    // The flush leaves the buffer empty, so that setting bufferStart_ back makes position() equal
    // `offset`. The output has to accept writes at places it has already been given.
    if (!flush())
        return false;
    bufferStart_ = offset;
    return true;
}

bool StoreWriter::appendRaw(BitmapSource& bitmap, std::uint64_t size)
{
    if (const auto whole = bitmap.whole())
        return append(*whole);
    // Without the data in memory it is copied through a band of at most kWriterBuffer bytes. The
    // first read is at offset 0, which makes the source start over if the compressor has already
    // been through it.
    std::vector<std::uint8_t> band(static_cast<std::size_t>(std::min<std::uint64_t>(size, kWriterBuffer)));
    for (std::uint64_t done = 0; done < size;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, band.size()));
        // The pieces follow each other without gaps, as sources require; a failed read or write
        // ends the copy part way.
        if (!bitmap.read(done, {band.data(), piece}) || !append({band.data(), piece}))
            return false;
        done += piece;
    }
    return true;
}

// Appends the stream as long as it stays within `limit` bytes; what it
// would have been is counted all the same.
StoreWriter::Stream StoreWriter::compressInto(BitmapSource& bitmap, Compression scheme, std::uint64_t limit)
{
    rle::DataWindow window(bitmap);
    Stream stream;
    stream.kept = rle::compress(scheme, window, [&](std::span<const std::uint8_t> bytes) {
        // A piece that does not fit is still counted, so no later one fits either and what was
        // appended is an unbroken start of the stream. With a limit of 100 and 90 produced, a
        // piece of 15 is skipped and the count becomes 105.
        if (stream.produced + bytes.size() <= limit)
            append(bytes);
        stream.produced += bytes.size();
    });
    // The window gives zeros after a failure, so the stream may look complete and yet hold wrong
    // pixels. Clearing ok_ makes add() give up.
    if (window.failed())
        ok_ = false;
    return stream;
}

// Whether a file ending at `end` can still be described; past that its
// offsets would wrap and nothing could read it, so the writer stops.
bool StoreWriter::fitsFormat(std::uint64_t end)
{
    if (end <= kMaxFormatFileBytes)
        return true;
    tooLarge_ = true;
    ok_ = false;
    return false;
}

bool StoreWriter::add(BitmapSource& bitmap)
{
    const Bitmap& shape = bitmap.shape();
    const bool rom = kind_ == StoreKind::Rom;
    if (!ok_ || (rom && offsets_.size() >= romCount_))
        return false;
    if (!fitsFormat(position() + kRecordHeaderSize))
        return false;
    offsets_.push_back(static_cast<std::uint32_t>(position()));
    if (rom) {
        for (std::uint32_t word : {kRomBitmapUid, modeInfo(shape.mode).romMode, 0u, 0u, stride(shape.mode, shape.width)})
            append(wordBytes(word));
    }
    const std::uint64_t headerAt = position();
    if (!append(recordHeader(shape, Compression::None, 0)))  // its sizes are known at the end
        return false;
    if (rom) {
        append(wordBytes(kRomUnsetField));
        append(wordBytes(static_cast<std::uint32_t>(kRomDataOffset)));
    }
    const std::uint64_t dataAt = position();
    const std::uint64_t rawSize = std::uint64_t{stride(shape.mode, shape.width)} * shape.height;
    const Compression scheme = modeInfo(shape.mode).compression;
    Compression used = Compression::None;
    std::uint64_t size = rawSize;
    if (compress_ && scheme != Compression::None) {
        // A kept stream is never longer than the raw data in a file store,
        // so one that grows past it has lost, and what was written of it
        // lies where the raw data then goes. A ROM image keeps any stream
        // its encoder keeps: one longer than the raw data is made again,
        // whole.
        Stream stream = compressInto(bitmap, scheme, rawSize);
        if (rom && stream.kept && stream.produced > rawSize && ok_ && rewindTo(dataAt))
            stream = compressInto(bitmap, scheme, stream.produced);
        if (!ok_)
            return false;
        if (stream.kept && (rom || stream.produced <= rawSize)) {
            if (!fitsFormat(dataAt + stream.produced))
                return false;
            used = scheme;
            size = stream.produced;
        } else if (!rewindTo(dataAt)) {
            return false;
        }
    }
    if (used == Compression::None && (!fitsFormat(dataAt + rawSize) || !appendRaw(bitmap, rawSize)))
        return false;
    if (!patch(headerAt, recordHeader(shape, used, size)))
        return false;
    if (rom) {
        static constexpr std::uint8_t padding[3] = {0xFF, 0xFF, 0xFF};
        append(std::span(padding).first(static_cast<std::size_t>((4 - position() % 4) % 4)));
    }
    return ok_;
}

bool StoreWriter::repeatLast()
{
    if (!ok_ || offsets_.empty() || offsets_.back() < bufferStart_ ||
        (kind_ == StoreKind::Rom && offsets_.size() >= romCount_))
        return false;
    const auto start = static_cast<std::size_t>(offsets_.back() - bufferStart_);
    if (!fitsFormat(position() + (buffer_.size() - start)))
        return false;
    offsets_.push_back(static_cast<std::uint32_t>(position()));
    // Copied out first: appending may move the buffer.
    const std::vector<std::uint8_t> record(buffer_.begin() + static_cast<std::ptrdiff_t>(start), buffer_.end());
    return append(record);
}

bool StoreWriter::finish()
{
    if (kind_ == StoreKind::Rom) {
        if (offsets_.size() != romCount_)
            return false;
        std::vector<std::uint8_t> table;
        table.reserve(4 * offsets_.size());
        for (std::uint32_t offset : offsets_)
            appendU32(table, offset);
        patch(8, table);
        return flush();
    }
    if (!fitsFormat(position() + 4 * (1 + std::uint64_t{offsets_.size()})))
        return false;
    const auto trailer = static_cast<std::uint32_t>(position());
    append(wordBytes(static_cast<std::uint32_t>(offsets_.size())));
    for (std::uint32_t offset : offsets_)
        append(wordBytes(offset));
    patch(16, wordBytes(trailer));
    return flush();
}

}  // namespace mbm
