// File stores and ROM images: decoding with every size checked before use,
// encoding laid out exactly as the reference converter writes them.
#include "mbm/mbm.h"

#include "mbm/bytes.h"
#include "mbm/rle.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace mbm {
namespace {

using bytes::appendU32;
using bytes::readU32;

constexpr std::uint32_t kDirectFileStoreUid = 0x10000037;
constexpr std::uint32_t kMultiBitmapUid = 0x10000042;
constexpr std::uint32_t kUidChecksum = 0x47396439;
constexpr std::uint32_t kRomImageUid = 0x10000041;
constexpr std::uint32_t kRomBitmapUid = 0x10000040;
constexpr std::size_t kFileStoreHeaderSize = 20;
constexpr std::size_t kRecordHeaderSize = 40;
constexpr std::size_t kRomRecordPrefix = 20;  // UID, mode, heap, pile, stride
constexpr std::size_t kRomDataOffset = 68;
constexpr std::uint32_t kRomUnsetField = 0xFFFFFFFF;
constexpr std::uint32_t kMaxStrideWidth = 0x3FFFFFFF;

Failure fail(Error error, int bitmapIndex = -1, std::string detail = {})
{
    return Failure{error, bitmapIndex, std::move(detail)};
}

std::optional<Mode> modeFor(std::uint32_t bpp, std::uint32_t colourFlag)
{
    constexpr Mode all[] = {Mode::Gray2, Mode::Gray4, Mode::Gray16, Mode::Gray256, Mode::Color16, Mode::Color256,
                            Mode::Color4K, Mode::Color64K, Mode::Color16M, Mode::Color16MU, Mode::Color16MA};
    for (Mode mode : all) {
        const ModeInfo info = modeInfo(mode);
        if (info.bpp == bpp && info.colourFlag == colourFlag)
            return mode;
    }
    return std::nullopt;
}

// The largest number of output bytes one input byte of the scheme can yield,
// rounded up; lets a record claiming a huge picture from a few bytes be
// refused before anything is allocated.
std::uint64_t maxExpansion(Compression compression)
{
    switch (compression) {
    case Compression::None: return 1;
    case Compression::Byte: return 64;      // 2 bytes -> 128
    case Compression::Rle12: return 16;     // 2 bytes -> 32
    case Compression::Rle16: return 86;     // 3 bytes -> 256
    case Compression::Rle24: return 96;     // 4 bytes -> 384
    case Compression::Rle32: return 128;    // 4 bytes -> 512
    case Compression::Rle32Alpha: return 103;  // 5 bytes -> 512
    }
    return 1;
}

// Limits and the pixel data counted against them so far.
struct Budget {
    const Limits& limits;
    std::uint64_t usedBytes = 0;

    bool fits(std::uint32_t width, std::uint32_t height) const
    {
        return width <= limits.maxWidth && height <= limits.maxHeight;
    }
    bool hasRoomFor(std::uint64_t bytes) const { return bytes <= limits.maxTotalBytes - usedBytes; }
};

// Checks one record's header against the file and the limits (the file's,
// and for a bitmap the caller chose also `chosen`): on success `out` says
// where its data lies and the budgets count its pixel data.
Failure parseRecord(std::span<const std::uint8_t> in, Budget& budget, Budget* chosen, int index,
                    std::size_t header, std::size_t dataStart, RecordHeader& out)
{
    const std::uint32_t bitmapSize = readU32(in, header);
    const std::uint32_t headerSize = readU32(in, header + 4);
    const std::uint32_t width = readU32(in, header + 8);
    const std::uint32_t height = readU32(in, header + 12);
    const std::uint32_t bpp = readU32(in, header + 24);
    const std::uint32_t colourFlag = readU32(in, header + 28);
    const std::uint32_t paletteEntries = readU32(in, header + 32);
    const std::uint32_t compressionField = readU32(in, header + 36);

    if (headerSize != kRecordHeaderSize)
        return fail(Error::BadHeaderSize, index, "header size " + std::to_string(headerSize));
    if (bitmapSize < kRecordHeaderSize || bitmapSize - kRecordHeaderSize > in.size() - dataStart)
        return fail(Error::BadBitmapSize, index, "bitmap size " + std::to_string(bitmapSize));
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return fail(Error::BadDimensions, index, "width " + std::to_string(width) + ", height " + std::to_string(height));
    // A quarter of the word range keeps every stride within 32 bits, whatever the limits.
    if (!budget.fits(width, height) || (chosen && !chosen->fits(width, height)) || width > kMaxStrideWidth)
        return fail(Error::LimitExceeded, index, std::to_string(width) + " x " + std::to_string(height));
    const std::optional<Mode> mode = modeFor(bpp, colourFlag);
    if (!mode)
        return fail(Error::UnsupportedDepth, index, std::to_string(bpp) + " bpp, colour flag " + std::to_string(colourFlag));
    if (paletteEntries != 0)
        return fail(Error::PaletteNotSupported, index, std::to_string(paletteEntries) + " entries");
    const Compression scheme = modeInfo(*mode).compression;
    if (compressionField != 0 && compressionField != static_cast<std::uint32_t>(scheme))
        return fail(Error::UnknownCompression, index,
                    "compression " + std::to_string(compressionField) + " for " + std::to_string(bpp) + " bpp");
    const Compression compression = compressionField == 0 ? Compression::None : scheme;

    const std::uint64_t rawSize = std::uint64_t{stride(*mode, width)} * height;
    for (const Budget* b : {&budget, chosen}) {
        if (b && !b->hasRoomFor(rawSize))
            return fail(Error::LimitExceeded, index, "pixel data beyond " + std::to_string(b->limits.maxTotalBytes) + " bytes");
    }
    const std::uint32_t dataSize = bitmapSize - static_cast<std::uint32_t>(kRecordHeaderSize);
    if (compression == Compression::None && dataSize != rawSize)
        return fail(Error::DataSizeMismatch, index, std::to_string(dataSize) + " bytes for " + std::to_string(rawSize));
    if (rawSize > dataSize * maxExpansion(compression))
        return fail(Error::DecompressionError, index, std::to_string(dataSize) + " bytes cannot fill " + std::to_string(rawSize));
    budget.usedBytes += rawSize;
    if (chosen)
        chosen->usedBytes += rawSize;

    out.mode = *mode;
    out.width = width;
    out.height = height;
    out.twipsWidth = static_cast<std::int32_t>(readU32(in, header + 16));
    out.twipsHeight = static_cast<std::int32_t>(readU32(in, header + 20));
    out.info = RecordInfo{bitmapSize, compression, paletteEntries};
    out.headerOffset = header;
    out.dataOffset = dataStart;
    return {};
}

std::span<const std::uint8_t> dataOf(std::span<const std::uint8_t> in, const RecordHeader& record)
{
    return in.subspan(record.dataOffset, record.info.bitmapSize - kRecordHeaderSize);
}

std::uint64_t rawSizeOf(const RecordHeader& record)
{
    return std::uint64_t{stride(record.mode, record.width)} * record.height;
}

// The pixel data of a checked record, expanded.
Failure expandRecord(std::span<const std::uint8_t> in, int index, const RecordHeader& record, Bitmap& bitmap)
{
    bitmap.mode = record.mode;
    bitmap.width = record.width;
    bitmap.height = record.height;
    bitmap.twipsWidth = record.twipsWidth;
    bitmap.twipsHeight = record.twipsHeight;
    bitmap.data.resize(static_cast<std::size_t>(rawSizeOf(record)));
    if (!rle::expand(record.info.compression, dataOf(in, record), bitmap.data))
        return fail(Error::DecompressionError, index);
    return {};
}

// Walks the layout of a file store or ROM image, checking every offset and
// record header in file order and handing each record to `onRecord`, which
// checks (or expands) its data. The first failure ends the walk.
class StoreWalker {
public:
    using OnRecord = std::function<Failure(int index, const RecordHeader& record)>;

    StoreWalker(std::span<const std::uint8_t> in, const Limits& limits, OnRecord onRecord)
        : in_(in), budget_{limits}, onRecord_(std::move(onRecord))
    {
    }

    // The bitmaps the caller means to decode must also stay within `limits`.
    void choose(std::span<const std::uint32_t> chosen, const Limits& limits)
    {
        chosen_.assign(chosen.begin(), chosen.end());
        std::sort(chosen_.begin(), chosen_.end());
        chosenBudget_.emplace(Budget{limits});
    }

    Failure run(StoreKind& kind)
    {
        if (in_.size() >= 4 && readU32(in_, 0) == kRomImageUid) {
            kind = StoreKind::Rom;
            return walkRom();
        }
        kind = StoreKind::FileStore;
        return walkFileStore();
    }

private:
    Failure walkFileStore()
    {
        if (in_.size() < 12)
            return fail(Error::Truncated, -1, "file of " + std::to_string(in_.size()) + " bytes");
        if (readU32(in_, 0) != kDirectFileStoreUid || readU32(in_, 4) != kMultiBitmapUid || readU32(in_, 8) != 0)
            return fail(Error::BadUid);
        if (in_.size() < kFileStoreHeaderSize)
            return fail(Error::Truncated, -1, "file of " + std::to_string(in_.size()) + " bytes");
        if (readU32(in_, 12) != kUidChecksum)
            return fail(Error::BadChecksum);
        const std::uint32_t trailer = readU32(in_, 16);
        if (trailer < kFileStoreHeaderSize || trailer > in_.size() - 4)
            return fail(Error::BadTrailer, -1, "trailer at " + std::to_string(trailer));
        const std::uint32_t count = readU32(in_, trailer);
        if (Failure f = checkCount(count, trailer + 4); f.error != Error::Ok)
            return f;
        for (std::uint32_t k = 0; k < count; ++k) {
            const int index = static_cast<int>(k);
            const std::uint32_t offset = readU32(in_, trailer + 4 + 4 * std::size_t{k});
            if (offset < kFileStoreHeaderSize || offset >= in_.size())
                return fail(Error::BadOffset, index, "offset " + std::to_string(offset));
            if (in_.size() - offset < kRecordHeaderSize)
                return fail(Error::Truncated, index, "record header at " + std::to_string(offset));
            if (Failure f = visit(index, offset, offset + kRecordHeaderSize); f.error != Error::Ok)
                return f;
        }
        return {};
    }

    Failure walkRom()
    {
        if (in_.size() < 8)
            return fail(Error::Truncated, -1, "file of " + std::to_string(in_.size()) + " bytes");
        const std::uint32_t count = readU32(in_, 4);
        if (Failure f = checkCount(count, 8); f.error != Error::Ok)
            return f;
        const std::size_t tableEnd = 8 + 4 * std::size_t{count};
        for (std::uint32_t k = 0; k < count; ++k) {
            const int index = static_cast<int>(k);
            const std::uint32_t offset = readU32(in_, 8 + 4 * std::size_t{k});
            if (offset < tableEnd || offset >= in_.size())
                return fail(Error::BadOffset, index, "offset " + std::to_string(offset));
            if (in_.size() - offset < kRomDataOffset)
                return fail(Error::Truncated, index, "record header at " + std::to_string(offset));
            if (readU32(in_, offset) != kRomBitmapUid)
                return fail(Error::BadUid, index, "record UID");
            const std::uint32_t dataOffset = readU32(in_, offset + 64);
            if (dataOffset < kRomDataOffset || dataOffset > in_.size() - offset)
                return fail(Error::BadOffset, index, "data offset " + std::to_string(dataOffset));
            if (Failure f = visit(index, offset + kRomRecordPrefix, std::size_t{offset} + dataOffset); f.error != Error::Ok)
                return f;
        }
        return {};
    }

    // The offset table of `count` words starting at `tableStart` must fit.
    Failure checkCount(std::uint32_t count, std::size_t tableStart) const
    {
        if (count > budget_.limits.maxBitmaps)
            return fail(Error::LimitExceeded, -1, std::to_string(count) + " bitmaps");
        if (tableStart > in_.size() || count > (in_.size() - tableStart) / 4)
            return fail(Error::BadTrailer, -1, std::to_string(count) + " bitmaps");
        return {};
    }

    Failure visit(int index, std::size_t header, std::size_t dataStart)
    {
        const bool isChosen = std::binary_search(chosen_.begin(), chosen_.end(), static_cast<std::uint32_t>(index));
        Budget* chosen = isChosen && chosenBudget_ ? &*chosenBudget_ : nullptr;
        RecordHeader record;
        if (Failure f = parseRecord(in_, budget_, chosen, index, header, dataStart, record); f.error != Error::Ok)
            return f;
        return onRecord_(index, record);
    }

    std::span<const std::uint8_t> in_;
    Budget budget_;
    OnRecord onRecord_;
    std::vector<std::uint32_t> chosen_;
    std::optional<Budget> chosenBudget_;
};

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

}  // namespace

Result<Store> decodeStore(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    Result<Store> result;
    Store& store = result.value;
    StoreWalker walker(bytes, limits, [&](int index, const RecordHeader& record) {
        Bitmap bitmap;
        if (Failure f = expandRecord(bytes, index, record, bitmap); f.error != Error::Ok)
            return f;
        store.bitmaps.push_back(std::move(bitmap));
        store.records.push_back(record.info);
        return Failure{};
    });
    result.failure = walker.run(store.kind);
    if (!result.ok())
        result.value = Store{};
    return result;
}

Result<StoreIndex> indexStore(std::span<const std::uint8_t> bytes, const Limits& limits,
                              std::span<const std::uint32_t> chosen, const Limits& chosenLimits)
{
    Result<StoreIndex> result;
    StoreIndex& index = result.value;
    StoreWalker walker(bytes, limits, [&](int k, const RecordHeader& record) {
        if (!rle::fills(record.info.compression, dataOf(bytes, record), static_cast<std::size_t>(rawSizeOf(record))))
            return fail(Error::DecompressionError, k);
        index.records.push_back(record);
        return Failure{};
    });
    walker.choose(chosen, chosenLimits);
    result.failure = walker.run(index.kind);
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
    result.failure = parseRecord(bytes, budget, nullptr, position, listed.headerOffset, listed.dataOffset, record);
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
