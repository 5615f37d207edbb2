// Locating and checking records without decoding them, and decoding one
// record row band by row band. The checks and their errors follow
// decodeStore's, so a file is refused the same way by either path.
#include "mbm/layout.h"

#include "mbm/bytes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace mbm {
namespace {

using bytes::readU32;

constexpr std::uint32_t kDirectFileStoreUid = 0x10000037;
constexpr std::uint32_t kMultiBitmapUid = 0x10000042;
constexpr std::uint32_t kUidChecksum = 0x47396439;
constexpr std::uint32_t kRomImageUid = 0x10000041;
constexpr std::uint32_t kRomBitmapUid = 0x10000040;
constexpr std::size_t kFileStoreHeaderSize = 20;
constexpr std::size_t kRecordHeaderSize = 40;
constexpr std::size_t kRomRecordPrefix = 20;
constexpr std::size_t kRomDataOffset = 68;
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

// The most output bytes one input byte of each scheme can give, rounded up.
std::uint64_t maxExpansion(Compression compression)
{
    switch (compression) {
    case Compression::None: return 1;
    case Compression::Byte: return 64;
    case Compression::Rle12: return 16;
    case Compression::Rle16: return 86;
    case Compression::Rle24: return 96;
    case Compression::Rle32: return 128;
    case Compression::Rle32Alpha: return 103;
    }
    return 1;
}

std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

class LayoutReader {
public:
    LayoutReader(std::span<const std::uint8_t> in, const Limits& limits, const PixelBound& bound)
        : in_(in), limits_(limits), bound_(bound)
    {
    }

    Result<StoreLayout> run()
    {
        Result<StoreLayout> result;
        if (in_.size() >= 4 && readU32(in_, 0) == kRomImageUid)
            result.failure = readRom(result.value);
        else
            result.failure = readFileStore(result.value);
        if (!result.ok())
            result.value = StoreLayout{};
        return result;
    }

private:
    Failure readFileStore(StoreLayout& layout)
    {
        layout.kind = StoreKind::FileStore;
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
        layout.records.reserve(count);
        for (std::uint32_t k = 0; k < count; ++k) {
            const int index = static_cast<int>(k);
            const std::uint32_t offset = readU32(in_, trailer + 4 + 4 * std::size_t{k});
            if (offset < kFileStoreHeaderSize || offset >= in_.size())
                return fail(Error::BadOffset, index, "offset " + std::to_string(offset));
            if (in_.size() - offset < kRecordHeaderSize)
                return fail(Error::Truncated, index, "record header at " + std::to_string(offset));
            if (Failure f = readRecord(index, offset, offset + kRecordHeaderSize, layout); f.error != Error::Ok)
                return f;
        }
        return {};
    }

    Failure readRom(StoreLayout& layout)
    {
        layout.kind = StoreKind::Rom;
        if (in_.size() < 8)
            return fail(Error::Truncated, -1, "file of " + std::to_string(in_.size()) + " bytes");
        const std::uint32_t count = readU32(in_, 4);
        if (Failure f = checkCount(count, 8); f.error != Error::Ok)
            return f;
        const std::size_t tableEnd = 8 + 4 * std::size_t{count};
        layout.records.reserve(count);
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
            if (Failure f = readRecord(index, offset + kRomRecordPrefix, std::size_t{offset} + dataOffset, layout);
                f.error != Error::Ok)
                return f;
        }
        return {};
    }

    Failure checkCount(std::uint32_t count, std::size_t tableStart) const
    {
        if (count > limits_.maxBitmaps)
            return fail(Error::LimitExceeded, -1, std::to_string(count) + " bitmaps");
        if (tableStart > in_.size() || count > (in_.size() - tableStart) / 4)
            return fail(Error::BadTrailer, -1, std::to_string(count) + " bitmaps");
        return {};
    }

    // The pixels the record stands for, against the bound for one bitmap and
    // for the whole table.
    Failure checkBound(int index, std::uint32_t width, std::uint32_t height)
    {
        const std::uint64_t pixels = pixelBytes24(width, height);
        if (pixels > bound_.perBitmap)
            return fail(Error::LimitExceeded, index,
                        std::to_string(width) + " x " + std::to_string(height) + " is " + mebibytes(pixels) +
                            " of pixels, more than the " + mebibytes(bound_.perBitmap) + " allowed for one bitmap");
        if (pixels > bound_.perFile - pixelTotal_)
            return fail(Error::LimitExceeded, index,
                        "the bitmaps up to this one are more than the " + mebibytes(bound_.perFile) +
                            " of pixels allowed for one file");
        pixelTotal_ += pixels;
        return {};
    }

    Failure readRecord(int index, std::size_t header, std::size_t dataStart, StoreLayout& layout)
    {
        const std::uint32_t bitmapSize = readU32(in_, header);
        const std::uint32_t headerSize = readU32(in_, header + 4);
        const std::uint32_t width = readU32(in_, header + 8);
        const std::uint32_t height = readU32(in_, header + 12);
        const std::uint32_t bpp = readU32(in_, header + 24);
        const std::uint32_t colourFlag = readU32(in_, header + 28);
        const std::uint32_t paletteEntries = readU32(in_, header + 32);
        const std::uint32_t compressionField = readU32(in_, header + 36);

        if (headerSize != kRecordHeaderSize)
            return fail(Error::BadHeaderSize, index, "header size " + std::to_string(headerSize));
        if (bitmapSize < kRecordHeaderSize || bitmapSize - kRecordHeaderSize > in_.size() - dataStart)
            return fail(Error::BadBitmapSize, index, "bitmap size " + std::to_string(bitmapSize));
        if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
            return fail(Error::BadDimensions, index,
                        "width " + std::to_string(width) + ", height " + std::to_string(height));
        if (width > limits_.maxWidth || height > limits_.maxHeight || width > kMaxStrideWidth)
            return fail(Error::LimitExceeded, index, std::to_string(width) + " x " + std::to_string(height));
        const std::optional<Mode> mode = modeFor(bpp, colourFlag);
        if (!mode)
            return fail(Error::UnsupportedDepth, index,
                        std::to_string(bpp) + " bpp, colour flag " + std::to_string(colourFlag));
        if (paletteEntries != 0)
            return fail(Error::PaletteNotSupported, index, std::to_string(paletteEntries) + " entries");
        const Compression scheme = modeInfo(*mode).compression;
        if (compressionField != 0 && compressionField != static_cast<std::uint32_t>(scheme))
            return fail(Error::UnknownCompression, index,
                        "compression " + std::to_string(compressionField) + " for " + std::to_string(bpp) + " bpp");
        const Compression compression = compressionField == 0 ? Compression::None : scheme;

        const std::uint64_t rawSize = std::uint64_t{stride(*mode, width)} * height;
        if (rawSize > limits_.maxTotalBytes - rawTotal_)
            return fail(Error::LimitExceeded, index,
                        "pixel data beyond " + std::to_string(limits_.maxTotalBytes) + " bytes");
        const std::uint32_t dataSize = bitmapSize - static_cast<std::uint32_t>(kRecordHeaderSize);
        if (compression == Compression::None && dataSize != rawSize)
            return fail(Error::DataSizeMismatch, index,
                        std::to_string(dataSize) + " bytes for " + std::to_string(rawSize));
        if (rawSize > dataSize * maxExpansion(compression))
            return fail(Error::DecompressionError, index,
                        std::to_string(dataSize) + " bytes cannot fill " + std::to_string(rawSize));
        if (Failure f = checkBound(index, width, height); f.error != Error::Ok)
            return f;
        rawTotal_ += rawSize;

        RecordLayout record;
        record.mode = *mode;
        record.width = width;
        record.height = height;
        record.twipsWidth = static_cast<std::int32_t>(readU32(in_, header + 16));
        record.twipsHeight = static_cast<std::int32_t>(readU32(in_, header + 20));
        record.info = RecordInfo{bitmapSize, compression, paletteEntries};
        record.dataOffset = dataStart;
        record.dataSize = dataSize;
        layout.records.push_back(record);
        return {};
    }

    std::span<const std::uint8_t> in_;
    const Limits& limits_;
    const PixelBound& bound_;
    std::uint64_t rawTotal_ = 0;
    std::uint64_t pixelTotal_ = 0;
};

}  // namespace

Result<StoreLayout> readLayout(std::span<const std::uint8_t> bytes, const Limits& limits, const PixelBound& bound)
{
    return LayoutReader(bytes, limits, bound).run();
}

// ------------------------------------------------------------ decoding ---

RecordRows::RecordRows(std::span<const std::uint8_t> file, const RecordLayout& record)
    : stream_(file.subspan(record.dataOffset, record.dataSize)),
      compression_(record.info.compression),
      rowBytes_(stride(record.mode, record.width))
{
}

// Control-byte blocks as rle::expand reads them, resumable at any unit:
// c < 128 repeats the next unit c + 1 times, c >= 128 copies 256 - c units.
template <std::size_t InSize, std::size_t OutSize>
bool RecordRows::fillBlocks(std::uint8_t* out, std::size_t units)
{
    const std::uint8_t* src = stream_.data();
    const std::size_t size = stream_.size();
    while (units > 0) {
        if (left_ == 0) {
            if (pos_ >= size)
                return false;
            const unsigned control = src[pos_++];
            repeat_ = control < 128;
            left_ = repeat_ ? control + 1 : 256 - control;
            if (repeat_) {
                if (size - pos_ < InSize)
                    return false;
                std::memcpy(pixel_, src + pos_, InSize);
                if constexpr (OutSize > InSize)
                    pixel_[3] = 0xFF;
                pos_ += InSize;
            } else if ((size - pos_) / InSize < left_) {
                return false;
            }
        }
        const std::size_t n = std::min(left_, units);
        if (repeat_) {
            if constexpr (OutSize == 1) {
                std::memset(out, pixel_[0], n);
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    std::memcpy(out + i * OutSize, pixel_, OutSize);
            }
        } else if constexpr (OutSize == InSize) {
            std::memcpy(out, src + pos_, n * InSize);
            pos_ += n * InSize;
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                std::memcpy(out + i * OutSize, src + pos_ + i * InSize, InSize);
                out[i * OutSize + 3] = 0xFF;
            }
            pos_ += n * InSize;
        }
        out += n * OutSize;
        units -= n;
        left_ -= n;
    }
    return true;
}

// 12-bit words: the top nibble is the repeat count - 1, the rest the pixel.
bool RecordRows::fill12(std::uint8_t* out, std::size_t units)
{
    const std::uint8_t* src = stream_.data();
    while (units > 0) {
        if (left_ == 0) {
            if (stream_.size() - pos_ < 2)
                return false;
            const unsigned word = static_cast<unsigned>(src[pos_]) | static_cast<unsigned>(src[pos_ + 1]) << 8;
            pos_ += 2;
            left_ = (word >> 12) + 1;
            pixel_[0] = static_cast<std::uint8_t>(word & 0xFF);
            pixel_[1] = static_cast<std::uint8_t>((word >> 8) & 0x0F);
        }
        const std::size_t n = std::min(left_, units);
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] = pixel_[0];
            out[2 * i + 1] = pixel_[1];
        }
        out += 2 * n;
        units -= n;
        left_ -= n;
    }
    return true;
}

bool RecordRows::next(std::span<std::uint8_t> out)
{
    if (broken_)
        return false;
    bool ok = false;
    switch (compression_) {
    case Compression::None:
        ok = stream_.size() - pos_ >= out.size();
        if (ok) {
            std::memcpy(out.data(), stream_.data() + pos_, out.size());
            pos_ += out.size();
        }
        break;
    case Compression::Byte: ok = fillBlocks<1, 1>(out.data(), out.size()); break;
    case Compression::Rle12: ok = out.size() % 2 == 0 && fill12(out.data(), out.size() / 2); break;
    case Compression::Rle16: ok = out.size() % 2 == 0 && fillBlocks<2, 2>(out.data(), out.size() / 2); break;
    case Compression::Rle24: ok = out.size() % 3 == 0 && fillBlocks<3, 3>(out.data(), out.size() / 3); break;
    case Compression::Rle32: ok = out.size() % 4 == 0 && fillBlocks<3, 4>(out.data(), out.size() / 4); break;
    case Compression::Rle32Alpha: ok = out.size() % 4 == 0 && fillBlocks<4, 4>(out.data(), out.size() / 4); break;
    }
    broken_ = !ok;
    return ok;
}

bool RecordRows::finished() const
{
    // The 12-bit stream is whole words; a trailing odd byte is broken.
    return !broken_ && left_ == 0 && pos_ == stream_.size();
}

Result<Bitmap> decodeRecord(std::span<const std::uint8_t> file, const RecordLayout& record, int index)
{
    Result<Bitmap> result;
    Bitmap& bitmap = result.value;
    bitmap.mode = record.mode;
    bitmap.width = record.width;
    bitmap.height = record.height;
    bitmap.twipsWidth = record.twipsWidth;
    bitmap.twipsHeight = record.twipsHeight;
    bitmap.data.resize(std::size_t{stride(record.mode, record.width)} * record.height);
    RecordRows rows(file, record);
    if (!rows.next(bitmap.data) || !rows.finished()) {
        result.value = Bitmap{};
        result.failure = Failure{Error::DecompressionError, index, {}};
    }
    return result;
}

}  // namespace mbm
