// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the layout of a file store or ROM image: every size checked before
// it is used, in file order, the first failure ending the walk.
#include "mbm/layout.h"

#include "mbm/bytes.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace mbm::layout {
namespace {

using bytes::readU32;

// At four bytes a pixel this width gives a row of 0xFFFFFFFC bytes, the last multiple of four in
// 32 bits; one pixel more would wrap to 0.
constexpr std::uint32_t kMaxStrideWidth = 0x3FFFFFFF;

// Searches the modes through modeInfo, so depth and colour flag are defined in one place only. A
// mode left out of this list is refused by checkRecord as an unsupported depth.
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
    // Rounding down would refuse full runs: 256 / 3 is 85.3, so Rle16 needs 86, and 512 / 5 is
    // 102.4, so Rle32Alpha needs 103.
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

// Rounds up, so a single byte over 16 MiB reads as 17 MiB in a message and any size but 0 shows as
// at least 1 MiB.
std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// The pixels the records stand for, at 3 bytes a pixel, against the bound
// for one bitmap and for the whole table.
class BoundCounter {
public:
    explicit BoundCounter(const PixelBound& bound) : bound_(bound) {}

    Failure count(int index, const RecordHeader& record)
    {
        // Widened to 64 bits before multiplying. checkRecord has already held the width under 2^30
        // and the height under 2^31, so the product stays below 2^63.
        const std::uint64_t pixels = std::uint64_t{3} * record.width * record.height;
        if (pixels > bound_.perBitmap)
            return fail(Error::LimitExceeded, index,
                        std::to_string(record.width) + " x " + std::to_string(record.height) + " is " +
                            mebibytes(pixels) + " of pixels, more than the " + mebibytes(bound_.perBitmap) +
                            " allowed for one bitmap");
        // Compared with what is left rather than by adding, so the sum cannot wrap. total_ never
        // passes perFile, because a record is added only after this test: with 100 allowed and 90
        // used, 10 still passes and 11 does not.
        if (pixels > bound_.perFile - total_)
            return fail(Error::LimitExceeded, index,
                        "the bitmaps up to this one are more than the " + mebibytes(bound_.perFile) +
                            " of pixels allowed for one file");
        total_ += pixels;
        return {};
    }

private:
    PixelBound bound_;
    std::uint64_t total_ = 0;
};

// The offset table of `count` words starting at `tableStart` must fit.
Failure checkCount(std::uint32_t count, std::size_t tableStart, std::uint64_t fileSize, const Limits& limits)
{
    if (count > limits.maxBitmaps)
        return fail(Error::LimitExceeded, -1, std::to_string(count) + " bitmaps");
    // The first test keeps the subtraction from wrapping, and dividing avoids a 32-bit overflow in
    // 4 * count. In a file of 100 bytes with the table at 92, two entries fit and a third is
    // refused. An empty table may start right at the end of the file.
    if (tableStart > fileSize || count > (fileSize - tableStart) / 4)
        return fail(Error::BadTrailer, -1,
                    std::to_string(count) + " bitmaps, a table past the end of the file's " +
                        std::to_string(fileSize) + " bytes: is it cut short?");
    return {};
}

// Serves a single walk: the budgets and the bound add up as records pass and are not reset. It
// keeps references to the words, the limits and the callback, so all of them must outlive run().
class StoreWalker {
public:
    StoreWalker(const Words& in, const Limits& limits, const IndexOptions& options, const OnRecord& onRecord)
        : in_(in), budget_{limits}, chosenBudget_{options.chosenLimits}, chosen_(options.chosen.begin(), options.chosen.end()),
          onRecord_(onRecord)
    {
        // visit looks indices up by binary search, which needs them sorted. This is a copy, so the
        // caller's list keeps its order; repeated indices do no harm.
        std::sort(chosen_.begin(), chosen_.end());
        if (options.bound)
            bound_.emplace(*options.bound);
    }

    Failure run(StoreKind& kind)
    {
        // Set before the table is read, so the caller learns the kind even when the walk fails. A
        // file under 4 bytes counts as a file store, and readTable then refuses it as truncated.
        kind = in_.size() >= 4 && in_.at(0) == kRomImageUid ? StoreKind::Rom : StoreKind::FileStore;
        Table table;
        if (Failure f = readTable(in_, budget_.limits, table); f.error != Error::Ok)
            return f;
        return kind == StoreKind::Rom ? walkRom(table) : walkFileStore(table);
    }

private:
    Failure walkFileStore(const Table& table)
    {
        // checkCount has shown that the whole table lies in the file, so the entries can be read
        // without further tests. Offsets may repeat or run backwards; each entry is checked and
        // charged to the budget on its own.
        for (std::uint32_t k = 0; k < table.count; ++k) {
            const int index = static_cast<int>(k);
            const std::uint32_t offset = in_.at(table.start + 4 * std::size_t{k});
            if (offset < kFileStoreHeaderSize || offset >= in_.size())
                return fail(Error::BadOffset, index, "offset " + std::to_string(offset));
            // The offset is already known to be below the size, so this cannot wrap. In a file of
            // 100 bytes a header at 60 just fits and one at 61 does not.
            if (in_.size() - offset < kRecordHeaderSize)
                return fail(Error::Truncated, index, "record header at " + std::to_string(offset));
            if (Failure f = visit(index, offset, offset + kRecordHeaderSize); f.error != Error::Ok)
                return f;
        }
        return {};
    }

    Failure walkRom(const Table& table)
    {
        const std::uint32_t count = table.count;
        // The first word and the count take 8 bytes, so three entries end at 20 and no record may
        // start before that.
        const std::size_t tableEnd = 8 + 4 * std::size_t{count};
        for (std::uint32_t k = 0; k < count; ++k) {
            const int index = static_cast<int>(k);
            const std::uint32_t offset = in_.at(8 + 4 * std::size_t{k});
            if (offset < tableEnd || offset >= in_.size())
                return fail(Error::BadOffset, index, "offset " + std::to_string(offset));
            // 68 bytes cover everything read below: the UID, the record header from 20 to 60, and
            // the data offset at 64.
            if (in_.size() - offset < kRomDataOffset)
                return fail(Error::Truncated, index, "record header at " + std::to_string(offset));
            if (in_.at(offset) != kRomBitmapUid)
                return fail(Error::BadUid, index, "record UID");
            // Counted from the start of the record, not of the file: a record at 100 with a data
            // offset of 68 has its pixels at 168. It may point exactly at the end of the file,
            // which leaves room for empty data only.
            const std::uint32_t dataOffset = in_.at(offset + 64);
            if (dataOffset < kRomDataOffset || dataOffset > in_.size() - offset)
                return fail(Error::BadOffset, index, "data offset " + std::to_string(dataOffset));
            if (Failure f = visit(index, offset + kRomRecordPrefix, std::size_t{offset} + dataOffset); f.error != Error::Ok)
                return f;
        }
        return {};
    }

    // The order matters: checkRecord fills in the record and bounds its size, the pixel bound
    // relies on that, and the callback sees only records that passed both. A failure from the
    // callback ends the walk like any other.
    Failure visit(int index, std::size_t header, std::size_t dataStart)
    {
        const bool isChosen = std::binary_search(chosen_.begin(), chosen_.end(), static_cast<std::uint32_t>(index));
        RecordHeader record;
        if (Failure f = checkRecord(in_, budget_, isChosen ? &chosenBudget_ : nullptr, index, header, dataStart, record);
            f.error != Error::Ok)
            return f;
        if (bound_) {
            if (Failure f = bound_->count(index, record); f.error != Error::Ok)
                return f;
        }
        return onRecord_(index, record);
    }

    const Words& in_;
    Budget budget_;
    Budget chosenBudget_;
    std::vector<std::uint32_t> chosen_;
    std::optional<BoundCounter> bound_;
    const OnRecord& onRecord_;
};

}  // namespace

// The caller must have made sure that 40 bytes can be read at `header` and that `dataStart` is not
// past the end of the file. The budgets and `out` change only after the last check, so a refused
// record leaves them as they were.
Failure checkRecord(const Words& in, Budget& budget, Budget* chosen, int index, std::size_t header,
                    std::size_t dataStart, RecordHeader& out)
{
    // Hides bytes::readU32 inside this function, so the reads below go through Words and work for
    // a file on disk as well.
    const auto readU32 = [](const Words& words, std::size_t offset) { return words.at(offset); };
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
    // The stored size includes the 40-byte header, even in a ROM image where the data lies apart
    // from it: 140 means 100 bytes of data. The first test keeps the subtraction from wrapping
    // here and for dataSize below.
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
    // Each mode has one scheme of its own. The field may name that scheme or be 0 for uncompressed
    // data; another mode's scheme is refused.
    if (compressionField != 0 && compressionField != static_cast<std::uint32_t>(scheme))
        return fail(Error::UnknownCompression, index,
                    "compression " + std::to_string(compressionField) + " for " + std::to_string(bpp) + " bpp");
    const Compression compression = compressionField == 0 ? Compression::None : scheme;

    const std::uint64_t rawSize = std::uint64_t{stride(*mode, width)} * height;
    // Both budgets are tested before either is charged. This also keeps usedBytes within
    // maxTotalBytes, which the subtraction in hasRoomFor depends on. `chosen` is null for a record
    // the caller did not pick.
    for (const Budget* b : {&budget, chosen}) {
        if (b && !b->hasRoomFor(rawSize))
            return fail(Error::LimitExceeded, index,
                        "pixel data beyond " + std::to_string(b->limits.maxTotalBytes) + " bytes with this " +
                            std::to_string(width) + " x " + std::to_string(height) + " bitmap");
    }
    const std::uint32_t dataSize = bitmapSize - static_cast<std::uint32_t>(kRecordHeaderSize);
    // Uncompressed data must match exactly, with neither missing nor spare bytes.
    if (compression == Compression::None && dataSize != rawSize)
        return fail(Error::DataSizeMismatch, index, std::to_string(dataSize) + " bytes for " + std::to_string(rawSize));
    // A cheap upper bound, not proof that the data decodes: 10 bytes of the Byte scheme yield at
    // most 640, so a picture needing 641 is refused here.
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
    // In a ROM image this is the place of the 40-byte header, 20 bytes into the record, not the
    // record's own offset.
    out.headerOffset = header;
    out.dataOffset = dataStart;
    return {};
}

// The size is tested in steps, each before the words it covers are read, so a short file with
// wrong UIDs is reported as BadUid rather than Truncated. `table` is filled in before the count is
// checked, so its contents count only on success.
Failure readTable(const Words& in, const Limits& limits, Table& table)
{
    const std::uint64_t fileSize = in.size();
    auto truncated = [fileSize] { return fail(Error::Truncated, -1, "file of " + std::to_string(fileSize) + " bytes"); };
    if (fileSize >= 4 && in.at(0) == kRomImageUid) {
        if (fileSize < 8)
            return truncated();
        table = {StoreKind::Rom, in.at(4), 8};
        return checkCount(table.count, table.start, fileSize, limits);
    }
    if (fileSize < 12)
        return truncated();
    if (in.at(0) != kDirectFileStoreUid || in.at(4) != kMultiBitmapUid || in.at(8) != 0)
        return fail(Error::BadUid);
    if (fileSize < kFileStoreHeaderSize)
        return truncated();
    // The three words before this one have just been matched against fixed values, so a constant
    // is enough and nothing is computed.
    if (in.at(12) != kUidChecksum)
        return fail(Error::BadChecksum);
    const std::uint32_t trailer = in.at(16);
    if (trailer < kFileStoreHeaderSize)
        return fail(Error::BadTrailer, -1, "trailer at " + std::to_string(trailer) + ", inside the header");
    // A file cut short (a download that stopped) points past its end.
    if (trailer > fileSize - 4)
        return fail(Error::BadTrailer, -1,
                    "trailer at " + std::to_string(trailer) + ", past the end of the file's " +
                        std::to_string(fileSize) + " bytes: is it cut short?");
    // The trailer's first word is the count and the offsets follow it: a trailer at 100 puts the
    // table at 104.
    table = {StoreKind::FileStore, in.at(trailer), std::size_t{trailer} + 4};
    return checkCount(table.count, table.start, fileSize, limits);
}

Failure walkStore(const Words& in, const Limits& limits, const IndexOptions& options, StoreKind& kind,
                  const OnRecord& onRecord)
{
    // A new walker for each call, so the budgets start from zero.
    return StoreWalker(in, limits, options, onRecord).run(kind);
}

}  // namespace mbm::layout
