// SPDX-License-Identifier: GPL-3.0-or-later
// Symbian multi-bitmap (.mbm) and Windows BMP codec. Standard library only.
//
// Memory API first: decode from bytes, encode to bytes. The file helpers at the
// end are thin wrappers. No exception crosses this header; every fallible call
// returns a Result carrying a Failure with a specific Error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mbm {

// ---------------------------------------------------------------- errors ---

enum class Error : std::uint8_t {
    Ok,
    // multi-bitmap files
    Truncated,            // shorter than a header, record or table says
    BadUid,               // first three words are not a file store / ROM image
    BadChecksum,          // UID checksum word is wrong
    BadTrailer,           // trailer offset or bitmap count out of range
    BadOffset,            // a record offset outside the file
    BadHeaderSize,        // record header size is not 40
    BadBitmapSize,        // record size smaller than its header or past the end
    BadDimensions,        // negative width / height
    UnsupportedDepth,     // (bits per pixel, colour flag) is no known pair
    UnknownCompression,   // compression field unknown or not valid for the depth
    PaletteNotSupported,  // palette entries field is not 0
    DecompressionError,   // stream does not fill its buffer exactly
    DataSizeMismatch,     // uncompressed record with a wrong data length
    LimitExceeded,        // a width, height, count or size beyond Limits
    NoSuchBitmap,         // a bitmap number past the file's count
    // BMP files
    NotBmp,               // no "BM" signature
    BmpTruncated,         // shorter than its headers or pixel data say
    BmpBadHeader,         // header size, planes or dimensions make no sense
    BmpUnsupportedDepth,  // bit count the reader does not handle
    BmpUnsupportedCompression,
    BmpBadPalette,        // palette larger than the depth allows, or index past it
    BmpBadRle,            // RLE stream leaves the image or ends early
    BmpBadBitfields,      // masks empty, overlapping or not contiguous
    // converting
    BadMode,              // display mode not valid for the operation
    AlphaSizeMismatch,    // alpha plane of another size
    // files
    FileNotFound,
    ReadFailed,
    WriteFailed,
};

// A short English phrase for the cause, e.g. "bad UID".
std::string_view describe(Error error);

struct Failure {
    Error error = Error::Ok;
    int bitmapIndex = -1;  // 0-based bitmap the failure concerns, -1 for the file
    std::string detail;    // extra context ("width 4294967295"), may be empty

    // "FILE: bitmap 3: compression 7 unknown for 16 bpp" style, one line.
    std::string message(std::string_view file) const;
};

template <class T>
struct Result {
    T value{};
    Failure failure{};
    bool ok() const { return failure.error == Error::Ok; }
    explicit operator bool() const { return ok(); }
};

struct Limits {
    std::uint32_t maxWidth = 1u << 16;
    std::uint32_t maxHeight = 1u << 16;
    std::uint32_t maxBitmaps = 1u << 16;
    std::uint64_t maxTotalBytes = 1ull << 30;  // all decoded pixel data of one file
};

// --------------------------------------------------------------- bitmaps ---

// The eleven Symbian display modes a multi-bitmap file can hold.
enum class Mode : std::uint8_t {
    Gray2, Gray4, Gray16, Gray256, Color16, Color256, Color4K, Color64K, Color16M, Color16MU, Color16MA,
};

enum class Compression : std::uint32_t {
    None = 0, Byte = 1, Rle12 = 2, Rle16 = 3, Rle24 = 4, Rle32 = 5, Rle32Alpha = 6,
};

struct ModeInfo {
    std::uint32_t bpp;
    std::uint32_t colourFlag;
    Compression compression;   // scheme used when the bitmap is compressed
    std::uint32_t romMode;     // display mode number in ROM records
};
ModeInfo modeInfo(Mode mode);

// Bytes per row of the uncompressed data (a whole number of words; 24 bpp
// rounds 3*w up to 12).
std::uint32_t stride(Mode mode, std::uint32_t width);

// One bitmap as stored: header values plus the uncompressed pixel data,
// stride(mode, width) * height bytes, top row first.
struct Bitmap {
    Mode mode = Mode::Color64K;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t twipsWidth = 0;
    std::int32_t twipsHeight = 0;
    std::vector<std::uint8_t> data;
};

enum class StoreKind : std::uint8_t { FileStore, Rom };

// What a decoded record looked like on disk (for -v style reports).
struct RecordInfo {
    std::uint32_t bitmapSize = 0;       // record length including its 40-byte header
    Compression compression = Compression::None;
    std::uint32_t paletteEntries = 0;
};

struct Store {
    StoreKind kind = StoreKind::FileStore;
    std::vector<Bitmap> bitmaps;
    std::vector<RecordInfo> records;    // parallel to bitmaps
};

// Decodes a whole file store or ROM image. Checks everything (UIDs, checksum,
// trailer, every offset and header, every stream) before returning, so a
// caller that writes output only on success never writes from a corrupt file.
Result<Store> decodeStore(std::span<const std::uint8_t> bytes, const Limits& limits = {});

// Every record of a file as its header describes it, and where its data lies.
struct RecordHeader {
    Mode mode = Mode::Color64K;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t twipsWidth = 0;
    std::int32_t twipsHeight = 0;
    RecordInfo info;
    std::size_t headerOffset = 0;  // the ten header words
    std::size_t dataOffset = 0;    // info.bitmapSize - 40 bytes of stored data
};

struct StoreIndex {
    StoreKind kind = StoreKind::FileStore;
    std::vector<RecordHeader> records;
};

// How much decoded picture one file may stand for, counted at 3 bytes a
// pixel (the 24-bit form the unpacker writes), per bitmap and summed over the
// offset table, so one record listed many times counts each time.
struct PixelBound {
    std::uint64_t perBitmap = std::uint64_t{256} << 20;
    std::uint64_t perFile = std::uint64_t{256} << 20;
};

// What indexStore checks beyond the headers decodeStore checks.
struct IndexOptions {
    // Follow every stream to its end, without writing it anywhere, so the
    // index fails on exactly the files decodeStore fails on, with the same
    // Failure. Off, the streams are left for the caller to follow as it
    // decodes (RecordRows), and a file is refused only for its headers: all
    // of them, so one with a broken stream and a bad header after it is
    // refused for the header.
    bool checkStreams = true;
    // The bitmaps (0-based) the caller means to decode must also stay within
    // `chosenLimits` (their pixel data counted together); checked at their
    // header, before their stream, failing as LimitExceeded with "W x H" as
    // detail for a width or height too large.
    std::span<const std::uint32_t> chosen = {};
    Limits chosenLimits = {};
    // Refuses, after its header checks, a record past the bound (LimitExceeded).
    std::optional<PixelBound> bound = std::nullopt;
};

// The file checked as decodeStore checks it (as far as `options` say), but
// keeping no pixels: a caller that needs a few bitmaps of a large file pays
// memory only for those (decodeBitmap, RecordRows).
Result<StoreIndex> indexStore(std::span<const std::uint8_t> bytes, const Limits& limits = {},
                              const IndexOptions& options = {});

// Decodes bitmap `k` (0-based) of `bytes`, whose index is `index`. Its size
// must stay within `limits` (maxWidth, maxHeight, and maxTotalBytes for its
// own pixel data), else LimitExceeded before anything is allocated; a k past
// the file's bitmaps is NoSuchBitmap. A broken stream fails as decodeStore does.
Result<Bitmap> decodeBitmap(std::span<const std::uint8_t> bytes, const StoreIndex& index, std::uint32_t k,
                            const Limits& limits);

// Encodes exactly as the reference converter: compression is attempted for
// every bitmap when `compress` is set and kept only where its rules say so.
std::vector<std::uint8_t> encodeFileStore(std::span<const Bitmap> bitmaps, bool compress);
std::vector<std::uint8_t> encodeRom(std::span<const Bitmap> bitmaps, bool compress);

// ------------------------------------------------------------ RGB images ---

// A plain picture: 0xAARRGGBB per pixel, top row first. Alpha is 0xFF unless
// the source had an alpha plane.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;
    std::int32_t xPelsPerMetre = 0;   // resolution, 0 when unknown; feeds the twips
    std::int32_t yPelsPerMetre = 0;
};

// A user palette for Color256 packing (-p); 256 entries of 0x00RRGGBB.
using Palette = std::vector<std::uint32_t>;

// Converts a picture to a stored bitmap exactly as the reference converter
// packs it (grey remapping, per-mode conversion, 0xFF padding, twips).
// Color16MA takes alpha from the image's alpha channel.
Bitmap fromImage(const Image& image, Mode mode, const Palette* palette = nullptr);

// The colours the stored codes stand for, as the reference unpacker writes them.
Image toImage(const Bitmap& bitmap);

// --------------------------------------------------------------------- BMP ---

// Reads 1/2/4/8-bit palette (also RLE4/RLE8), 16-bit (555 and bit fields), 24 and
// 32-bit (with and without bit fields) BMPs, bottom-up or top-down, with core,
// info, V2 to V5 or the old 16/64-byte headers. Pixels come from bfOffBits when
// it lies past the palette and inside the file; a bfSize of 0 or below the file
// length is tolerated, one beyond it means a cut file. Pixels an RLE stream
// skips take palette entry 0. Alpha comes only from a declared alpha mask.
Result<Image> readBmp(std::span<const std::uint8_t> bytes, const Limits& limits = {});

// The raw pixel bytes (palette indices, palette ignored) of an uncompressed
// 8-bit BMP, top row first, width * height bytes; width and height are set on
// success. This is how the alpha plane for Color16MA packing is read. Errors a
// caller tells apart: BmpUnsupportedDepth = not 8 bits per pixel; BmpBadPalette
// = biClrUsed neither 0 nor 256; BmpUnsupportedCompression = RLE or bit fields;
// anything else = not a usable BMP.
Result<std::vector<std::uint8_t>> readBmpIndices8(std::span<const std::uint8_t> bytes, std::uint32_t& width,
                                                  std::uint32_t& height, const Limits& limits = {});

// 24-bit bottom-up BMP exactly as the reference unpacker writes it.
std::vector<std::uint8_t> writeBmp24(const Image& image);

// 8-bit grey BMP of the alpha channel, as the unpacker writes NAME-alpha.EXT.
std::vector<std::uint8_t> writeAlphaBmp8(const Image& image);

// ---------------------------------------------------------- file helpers ---

// Which file a path led to: device and inode, zero where the system does
// not say.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const FileIdentity&) const = default;
};

// The whole file; `identity`, when given, receives the file's identity as it
// was read (no second look at the path).
Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path, FileIdentity* identity = nullptr);
// The same, refusing (LimitExceeded) a file of more than `maxBytes` before
// reading any of it.
Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path, FileIdentity* identity,
                                           std::uint64_t maxBytes);

// How many bitmaps the multi-bitmap file (or ROM image) at `path` holds, read
// from its header and the first word of its offset table alone: a few bytes
// however large the file, checked as indexStore checks them. The records are
// not looked at.
Result<std::uint32_t> readBitmapCount(const std::filesystem::path& path, const Limits& limits = {});

// indexStore of the file at `path` from its header, offset table and record
// headers alone, read where they lie: describing a file costs next to
// nothing however large it is. Its streams are not followed, whatever
// `options.checkStreams` says.
Result<StoreIndex> indexStoreFile(const std::filesystem::path& path, const Limits& limits = {},
                                  const IndexOptions& options = {});

// Either the whole new file is there or the old one is untouched: on Linux
// the bytes go to an unnamed file in the same folder that is linked in when
// complete; elsewhere (or without O_TMPFILE) to a temporary name renamed over
// `path`. Not forced to disk.
Failure writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace mbm
