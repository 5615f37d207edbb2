// SPDX-License-Identifier: GPL-3.0-or-later
// File stores and ROM images: decoding with every size checked before use,
// encoding laid out exactly as the reference converter writes them.
#include "mbm/mbm.h"

#include "mbm/bytes.h"
#include "mbm/layout.h"
#include "mbm/rle.h"
#include "mbm/rows.h"

#include <algorithm>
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
    const std::size_t expected = std::size_t{stride(bitmap.mode, bitmap.width)} * bitmap.height;
    if (bitmap.data.size() == expected)
        return bitmap.data;
    scratch.assign(bitmap.data.begin(), bitmap.data.begin() + static_cast<std::ptrdiff_t>(std::min(expected, bitmap.data.size())));
    scratch.resize(expected, 0xFF);
    return scratch;
}

void appendRecordHeader(std::vector<std::uint8_t>& out, const Bitmap& bitmap, Compression compression, std::size_t dataSize)
{
    const ModeInfo info = modeInfo(bitmap.mode);
    appendU32(out, static_cast<std::uint32_t>(kRecordHeaderSize + dataSize));
    appendU32(out, static_cast<std::uint32_t>(kRecordHeaderSize));
    appendU32(out, bitmap.width);
    appendU32(out, bitmap.height);
    appendU32(out, static_cast<std::uint32_t>(bitmap.twipsWidth));
    appendU32(out, static_cast<std::uint32_t>(bitmap.twipsHeight));
    appendU32(out, info.bpp);
    appendU32(out, info.colourFlag);
    appendU32(out, 0);
    appendU32(out, static_cast<std::uint32_t>(compression));
}

// The bytes a record stores after its header, compressed where it pays.
class RecordPayload {
public:
    RecordPayload(const Bitmap& bitmap, bool compress)
    {
        raw_ = normalisedData(bitmap, scratch_);
        const Compression scheme = modeInfo(bitmap.mode).compression;
        if (compress && rle::compress(scheme, raw_, packed_))
            compression_ = scheme;
    }
    RecordPayload(const RecordPayload&) = delete;
    RecordPayload& operator=(const RecordPayload&) = delete;

    Compression compression() const { return compression_; }
    std::span<const std::uint8_t> bytes() const
    {
        return compression_ == Compression::None ? raw_ : std::span<const std::uint8_t>(packed_);
    }

private:
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> packed_;
    std::span<const std::uint8_t> raw_;
    Compression compression_ = Compression::None;
};

void appendBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data)
{
    out.insert(out.end(), data.begin(), data.end());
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
    bitmap.data.resize(static_cast<std::size_t>(rawSizeOf(record)));
    RecordRows rows(in, record);
    if (!rows.next(bitmap.data) || !rows.finished())
        return fail(Error::DecompressionError, index);
    return {};
}

}  // namespace

Result<Store> decodeStore(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    Result<Store> result;
    Store& store = result.value;
    result.failure = walkStore(bytes, limits, IndexOptions{}, store.kind, [&](int index, const RecordHeader& record) {
        Bitmap bitmap;
        if (Failure f = expandRecord(bytes, index, record, bitmap); f.error != Error::Ok)
            return f;
        store.bitmaps.push_back(std::move(bitmap));
        store.records.push_back(record.info);
        return Failure{};
    });
    if (!result.ok())
        result.value = Store{};
    return result;
}

Result<StoreIndex> indexStore(std::span<const std::uint8_t> bytes, const Limits& limits, const IndexOptions& options)
{
    Result<StoreIndex> result;
    StoreIndex& index = result.value;
    result.failure = walkStore(bytes, limits, options, index.kind, [&](int k, const RecordHeader& record) {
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
    const int position = k > 0x7FFFFFFF ? -1 : static_cast<int>(k);
    if (k >= index.records.size()) {
        result.failure = fail(Error::NoSuchBitmap, position,
                              "the file holds " + std::to_string(index.records.size()) + " bitmaps");
        return result;
    }
    // The index may come from other bytes: every offset is checked again.
    const RecordHeader& listed = index.records[k];
    if (listed.headerOffset > bytes.size() || bytes.size() - listed.headerOffset < kRecordHeaderSize ||
        listed.dataOffset > bytes.size()) {
        result.failure = fail(Error::BadOffset, position, "record at " + std::to_string(listed.headerOffset));
        return result;
    }
    Budget budget{limits};
    RecordHeader record;
    result.failure = checkRecord(bytes, budget, nullptr, position, listed.headerOffset, listed.dataOffset, record);
    if (result.ok())
        result.failure = expandRecord(bytes, position, record, result.value);
    if (!result.ok())
        result.value = Bitmap{};
    return result;
}

std::vector<std::uint8_t> encodeFileStore(std::span<const Bitmap> bitmaps, bool compress)
{
    std::vector<std::uint8_t> out;
    appendU32(out, kDirectFileStoreUid);
    appendU32(out, kMultiBitmapUid);
    appendU32(out, 0);
    appendU32(out, kUidChecksum);
    appendU32(out, 0);  // trailer offset, known at the end
    std::vector<std::uint32_t> offsets;
    offsets.reserve(bitmaps.size());
    for (const Bitmap& bitmap : bitmaps) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        const RecordPayload payload(bitmap, compress);
        appendRecordHeader(out, bitmap, payload.compression(), payload.bytes().size());
        appendBytes(out, payload.bytes());
    }
    bytes::writeU32(out, 16, static_cast<std::uint32_t>(out.size()));
    appendU32(out, static_cast<std::uint32_t>(bitmaps.size()));
    for (std::uint32_t offset : offsets)
        appendU32(out, offset);
    return out;
}

std::vector<std::uint8_t> encodeRom(std::span<const Bitmap> bitmaps, bool compress)
{
    std::vector<std::uint8_t> out;
    appendU32(out, kRomImageUid);
    appendU32(out, static_cast<std::uint32_t>(bitmaps.size()));
    const std::size_t table = out.size();
    out.resize(table + 4 * bitmaps.size(), 0);
    for (std::size_t k = 0; k < bitmaps.size(); ++k) {
        const Bitmap& bitmap = bitmaps[k];
        bytes::writeU32(out, table + 4 * k, static_cast<std::uint32_t>(out.size()));
        appendU32(out, kRomBitmapUid);
        appendU32(out, modeInfo(bitmap.mode).romMode);
        appendU32(out, 0);  // heap pointer
        appendU32(out, 0);  // pile pointer
        appendU32(out, stride(bitmap.mode, bitmap.width));
        const RecordPayload payload(bitmap, compress);
        appendRecordHeader(out, bitmap, payload.compression(), payload.bytes().size());
        appendU32(out, kRomUnsetField);
        appendU32(out, static_cast<std::uint32_t>(kRomDataOffset));
        appendBytes(out, payload.bytes());
        out.resize((out.size() + 3) / 4 * 4, 0xFF);
    }
    return out;
}

}  // namespace mbm
