// SPDX-License-Identifier: GPL-3.0-or-later
// Windows BMP reading and the two BMP layouts the unpacker writes.
//
// Every size read from a file is checked against the bytes actually present
// (by division, so nothing overflows) before anything is allocated or read.

#include "mbm/mbm.h"
#include "mbm/rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace mbm {
namespace {

// Reads BMP files into ARGB pictures, streams of rows or plain 8-bit indices, and writes 24-bit
// and 8-bit alpha BMPs. readHeader runs its checks in a fixed order, and later steps rely on what
// earlier ones have proved. decodePixels then picks a decoder by compression and depth, and the
// decoders write through a PixelSink, which hides whether a row lands in a whole image or in a
// callback. Raw 24-bit rows and 8-bit indices bypass the sink. Errors travel as Failure values,
// and the first one ends the read.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Beyond this (about 25,000 dpi) a resolution is nonsense, and it would feed
// absurd twips into the packed bitmap.
constexpr std::int64_t kMaxPelsPerMetre = 1'000'000;

// Values of the header's compression field. JPEG and PNG are listed so that their refusal can name
// them; they are not decoded.
enum BmpCompression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitfields = 6,
};

// Reads the low byte first, so 0x34 0x12 gives 0x1234. There is no bounds check: the caller must
// have made sure that both bytes are in the span.
std::uint16_t loadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Each byte is widened to unsigned 32 bits before its shift, since a plain byte promotes to int
// and a shift by 24 could reach the sign bit.
std::uint32_t loadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Keeps the bit pattern, so 0xFFFFFFFE reads as -2. Negative heights, which mark top-down rows,
// depend on this.
std::int32_t loadI32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int32_t>(loadU32(bytes, at));
}

void storeU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void storeU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Lowest byte first, matching loadU32.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Failure bmpFailure(Error error, std::string detail) {
    Failure failure;
    failure.error = error;
    failure.detail = std::move(detail);
    return failure;
}

// Wraps a Failure in the Result type the caller has to return. The value is left
// default-constructed and carries no meaning.
template <class T>
Result<T> failed(Failure failure) {
    Result<T> result;
    result.failure = std::move(failure);
    return result;
}

// ------------------------------------------------------------ header ---

struct Masks {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Filled in stages by readHeader. Fields that a short header lacks keep these defaults, so an old
// header counts as uncompressed with no declared palette size. pixelOffset and palette mean
// something only after readPalette.
struct Header {
    std::size_t headerSize = 0;
    bool core = false;       // 12-byte header: 16-bit sizes, 3-byte palette entries
    bool os2Info = false;    // 16/64-byte header: compression numbers 3 and 4 mean other things
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMetre = 0;
    std::int32_t yPelsPerMetre = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t fileSizeField = 0;
    std::uint32_t offBits = 0;
    Masks masks;
    std::size_t pixelOffset = 0;
    std::vector<std::uint32_t> palette;  // 0xFFRRGGBB, at most 1 << bitCount entries
};

bool knownHeaderSize(std::size_t size) {
    switch (size) {
        case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: return true;
        default: return false;
    }
}

// Depths whose pixels are palette indices. Zero would pass too, but checkDepthAndResolution
// refuses it before this is asked.
bool paletteDepth(std::uint16_t bitCount) { return bitCount <= 8; }

bool supportedDepth(std::uint16_t bitCount) {
    switch (bitCount) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
        default: return false;
    }
}

// The signed sizes and the plane count as stored, before they are trusted.
struct RawFields {
    // Wider than the stored 32 bits, so that a height of -2147483648 can be negated without
    // overflow.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
};

// Signature, header size and the fields every header version has in some form.
Failure loadFixedFields(std::span<const std::uint8_t> bytes, Header& header, RawFields& raw) {
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return bmpFailure(Error::NotBmp, "no BM signature");
    // The four extra bytes are the info header's own size field, read at offset 14 below.
    if (bytes.size() < kFileHeaderSize + 4) return bmpFailure(Error::BmpTruncated, "file header cut short");
    header.fileSizeField = loadU32(bytes, 2);
    header.offBits = loadU32(bytes, 10);
    header.headerSize = loadU32(bytes, 14);
    if (!knownHeaderSize(header.headerSize))
        return bmpFailure(Error::BmpBadHeader, "header size " + std::to_string(header.headerSize));
    // At least 18 bytes are known to be present, so the subtraction cannot wrap. Once this passes,
    // the fixed offsets within the declared header can be read without further checks.
    if (bytes.size() - kFileHeaderSize < header.headerSize)
        return bmpFailure(Error::BmpTruncated, "info header cut short");

    constexpr std::size_t h = kFileHeaderSize;
    if (header.headerSize == 12) {  // 16-bit unsigned sizes: always bottom-up
        header.core = true;
        raw = {loadU16(bytes, h + 4), loadU16(bytes, h + 6), loadU16(bytes, h + 8)};
        header.bitCount = loadU16(bytes, h + 10);
        return {};
    }
    header.os2Info = header.headerSize == 16 || header.headerSize == 64;
    raw = {loadI32(bytes, h + 4), loadI32(bytes, h + 8), loadU16(bytes, h + 12)};
    header.bitCount = loadU16(bytes, h + 14);
    // A 16-byte header ends after the bit count, so these fields keep their defaults for it.
    if (header.headerSize >= kInfoHeaderSize) {
        header.compression = loadU32(bytes, h + 16);
        header.sizeImage = loadU32(bytes, h + 20);
        header.xPelsPerMetre = loadI32(bytes, h + 24);
        header.yPelsPerMetre = loadI32(bytes, h + 28);
        header.clrUsed = loadU32(bytes, h + 32);
    }
    return {};
}

// Turns the signed sizes into the unsigned ones the decoders use. Width and height are non-zero
// afterwards, which the divisions by height here and in pixelRows need.
Failure checkDimensions(const RawFields& raw, const Limits& limits, Header& header) {
    if (raw.planes != 1) return bmpFailure(Error::BmpBadHeader, "planes " + std::to_string(raw.planes));
    if (raw.width <= 0) return bmpFailure(Error::BmpBadHeader, "width " + std::to_string(raw.width));
    if (raw.height == 0) return bmpFailure(Error::BmpBadHeader, "height 0");
    header.topDown = raw.height < 0;
    const std::int64_t rows = raw.height < 0 ? -raw.height : raw.height;
    const std::string size = std::to_string(raw.width) + " x " + std::to_string(rows);
    if (raw.width > limits.maxWidth || rows > limits.maxHeight) return bmpFailure(Error::LimitExceeded, size);
    header.width = static_cast<std::uint32_t>(raw.width);
    header.height = static_cast<std::uint32_t>(rows);
    // Counts four bytes per ARGB pixel and divides, so that no product can overflow. With a limit
    // of 4000 bytes and a height of 10, the widest picture accepted is 100 pixels.
    if (limits.maxTotalBytes / 4 / header.height < header.width)
        return bmpFailure(Error::LimitExceeded, size + " pixels");
    return {};
}

Failure checkDepthAndResolution(const Header& header) {
    // Embedded JPEG or PNG data come with a depth of 0. Testing for them before the depth check
    // lets the error name the compression instead of reporting 0 bits per pixel.
    if (header.bitCount == 0 && (header.compression == kJpeg || header.compression == kPng))
        return bmpFailure(Error::BmpUnsupportedCompression,
                          header.compression == kJpeg ? "JPEG data inside" : "PNG data inside");
    // The 12-byte header allows fewer depths: 2, 16 and 32 pass supportedDepth but are refused
    // with it.
    const bool coreDepth = header.bitCount == 1 || header.bitCount == 4 || header.bitCount == 8 || header.bitCount == 24;
    if (!supportedDepth(header.bitCount) || (header.core && !coreDepth))
        return bmpFailure(Error::BmpUnsupportedDepth, std::to_string(header.bitCount) + " bits per pixel");

    // The limit is a 64-bit value, so the comparison is made in 64 bits, and testing both signs
    // avoids negating the stored number.
    const auto absurd = [](std::int32_t ppm) { return ppm > kMaxPelsPerMetre || ppm < -kMaxPelsPerMetre; };
    if (absurd(header.xPelsPerMetre) || absurd(header.yPelsPerMetre))
        return bmpFailure(Error::BmpBadHeader, "resolution " + std::to_string(header.xPelsPerMetre) + " x " +
                                                   std::to_string(header.yPelsPerMetre) + " pixels per metre");
    return {};
}

// Everything that does not depend on compression, masks or palette.
Failure readFixedFields(std::span<const std::uint8_t> bytes, const Limits& limits, Header& header) {
    RawFields raw;
    if (Failure bad = loadFixedFields(bytes, header, raw); bad.error != Error::Ok) return bad;
    if (Failure bad = checkDimensions(raw, limits, header); bad.error != Error::Ok) return bad;
    return checkDepthAndResolution(header);
}

// Settles which pairs of compression and depth go on to the decoders. They rely on it: RleDecoder
// tells RLE4 from RLE8 by the bit count alone, and decodeBitfields takes anything that is not 32
// bits as 16.
Failure checkCompression(const Header& header) {
    const std::string what = "compression " + std::to_string(header.compression) + " with " +
                             std::to_string(header.bitCount) + " bits per pixel";
    switch (header.compression) {
        case kRgb: return {};
        case kRle8:
        case kRle4: {
            const std::uint16_t wanted = header.compression == kRle8 ? 8 : 4;
            if (header.bitCount != wanted) return bmpFailure(Error::BmpUnsupportedCompression, what);
            if (header.topDown) return bmpFailure(Error::BmpBadHeader, "top-down rows cannot be run-length encoded");
            return {};
        }
        case kBitfields:
        case kAlphaBitfields:
            // In the older 16/64-byte headers 3 is Huffman 1D coding, not bit fields.
            if (header.os2Info || (header.bitCount != 16 && header.bitCount != 32))
                return bmpFailure(Error::BmpUnsupportedCompression, what);
            return {};
        default: return bmpFailure(Error::BmpUnsupportedCompression, what);
    }
}

// Moves the mask down to bit 0 and adds one: 0x7E0 becomes 0x3F, and 0x3F & 0x40 is 0, so it is
// solid. A mask with a gap such as 0x5 gives 0x5 & 0x6 = 4. Zero is answered first because its
// trailing-zero count of 32 would be an invalid shift; it counts as contiguous so that an absent
// alpha mask is accepted.
bool contiguous(std::uint32_t mask) {
    if (mask == 0) return true;
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

Failure checkMasks(const Masks& masks, std::uint16_t bitCount) {
    const std::array<std::uint32_t, 4> all{masks.red, masks.green, masks.blue, masks.alpha};
    if (masks.red == 0 || masks.green == 0 || masks.blue == 0)
        return bmpFailure(Error::BmpBadBitfields, "a colour mask is empty");
    // Collects the bits claimed so far: after red 0xF800, a green mask of 0x0FE0 shares bit 0x0800
    // and is refused as an overlap.
    std::uint32_t seen = 0;
    for (const std::uint32_t mask : all) {
        if (!contiguous(mask)) return bmpFailure(Error::BmpBadBitfields, "mask " + std::to_string(mask) + " has gaps");
        if ((seen & mask) != 0) return bmpFailure(Error::BmpBadBitfields, "masks overlap");
        // A 16-bit pixel fills the low half of the 32-bit value the masks are applied to, so
        // higher mask bits would select nothing but zeros.
        if (bitCount == 16 && (mask >> 16) != 0)
            return bmpFailure(Error::BmpBadBitfields, "mask " + std::to_string(mask) + " wider than 16 bits");
        seen |= mask;
    }
    return {};
}

// Masks live inside V2+ headers, or in 12/16 bytes right after an info header.
// Returns where the palette (if any) starts.
Result<std::size_t> readMasks(std::span<const std::uint8_t> bytes, Header& header) {
    // Starts just after the declared header, which is where the palette begins unless separate
    // masks follow.
    std::size_t end = kFileHeaderSize + header.headerSize;
    const bool bitfields = header.compression == kBitfields || header.compression == kAlphaBitfields;
    if (!bitfields) {
        // Plain rows have fixed layouts: five bits per channel at 16 bits, eight at 32. The alpha
        // mask is 0, so the spare bits are ignored and such pictures come out opaque.
        if (header.bitCount == 16) header.masks = {0x7C00, 0x03E0, 0x001F, 0};
        if (header.bitCount == 32) header.masks = {0xFF0000, 0xFF00, 0xFF, 0};
        return {end, {}};
    }
    // Offset 54 serves both layouts: it lies right after a 40-byte header, and in a longer header
    // it is where the mask fields start.
    std::size_t at = kFileHeaderSize + kInfoHeaderSize;
    if (header.headerSize == kInfoHeaderSize) {
        const std::size_t count = header.compression == kAlphaBitfields ? 4 : 3;
        if (bytes.size() - end < count * 4)
            return failed<std::size_t>(bmpFailure(Error::BmpTruncated, "bit fields cut short"));
        end += count * 4;
        header.masks.alpha = count == 4 ? loadU32(bytes, at + 12) : 0;
    } else {
        // A 52-byte header ends after the blue mask; the alpha field is there from 56 bytes on.
        header.masks.alpha = header.headerSize >= 56 ? loadU32(bytes, at + 12) : 0;
    }
    header.masks.red = loadU32(bytes, at);
    header.masks.green = loadU32(bytes, at + 4);
    header.masks.blue = loadU32(bytes, at + 8);
    if (Failure bad = checkMasks(header.masks, header.bitCount); bad.error != Error::Ok) return failed<std::size_t>(bad);
    return {end, {}};
}

// Where the pixels start: at bfOffBits when it lies between the end of the
// declared palette and the end of the file, otherwise right after the palette.
// The palette itself is clipped to the room left before the pixels.
Failure readPalette(std::span<const std::uint8_t> bytes, std::size_t paletteStart, Header& header) {
    const std::size_t entrySize = header.core ? 3 : 4;
    // Cannot wrap, because the header and any masks before paletteStart were found to be inside
    // the file.
    const std::size_t room = bytes.size() - paletteStart;
    if (header.clrUsed > room / entrySize)
        return bmpFailure(Error::BmpBadPalette, std::to_string(header.clrUsed) + " palette entries");
    // With no declared count the palette is taken as full for its depth, 16 entries at 4 bits and
    // 256 at 8. Deeper pixels imply none; if they declare one, it counts towards the pixel offset
    // but is not loaded.
    const std::size_t implied = paletteDepth(header.bitCount) ? std::size_t{1} << header.bitCount : 0;
    const std::size_t declared = header.clrUsed != 0 ? header.clrUsed : implied;

    const std::size_t explicitBytes = std::size_t{header.clrUsed} * entrySize;
    // Only a declared count can rule an offset out. A 4-bit file that declares no count and puts
    // its pixels 8 bytes after paletteStart keeps that offset and gets a palette of 2 entries, not
    // 16.
    const bool offsetPlausible = header.offBits >= paletteStart + explicitBytes && header.offBits <= bytes.size();
    header.pixelOffset = offsetPlausible ? header.offBits : paletteStart + std::min(declared, room / entrySize) * entrySize;

    if (!paletteDepth(header.bitCount)) return {};
    // Entries the depth cannot address are dropped: 300 declared at 8 bits leave at most 256.
    const std::size_t count = std::min({declared, implied, (header.pixelOffset - paletteStart) / entrySize});
    header.palette.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = paletteStart + i * entrySize;
        // Entries are stored blue, green, red. The fourth byte of the longer form is ignored and
        // the colour made opaque.
        header.palette[i] = kOpaque | (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 1]} << 8) | bytes[at];
    }
    return {};
}

// Sizes the file header and info header claim must be there.
Failure checkClaimedSizes(std::span<const std::uint8_t> bytes, const Header& header) {
    if (header.fileSizeField > bytes.size())
        return bmpFailure(Error::BmpTruncated, "file is " + std::to_string(bytes.size()) + " bytes, header says " +
                                                   std::to_string(header.fileSizeField));
    // Both ways of choosing pixelOffset keep it within the file, so this cannot wrap. A field of 0
    // passes, which leaves the size unstated.
    if (header.sizeImage > bytes.size() - header.pixelOffset)
        return bmpFailure(Error::BmpTruncated, "pixel data is " + std::to_string(bytes.size() - header.pixelOffset) +
                                                   " bytes, header says " + std::to_string(header.sizeImage));
    return {};
}

// The order matters: readMasks finds where the palette starts, readPalette where the pixels start,
// and checkClaimedSizes needs that last offset. vetFixedFields lets a caller add its own
// conditions before the compression, mask and palette checks, so that its reason is reported ahead
// of theirs.
Result<Header> readHeader(std::span<const std::uint8_t> bytes, const Limits& limits,
                          Failure (*vetFixedFields)(const Header&) = nullptr) {
    Header header;
    if (Failure bad = readFixedFields(bytes, limits, header); bad.error != Error::Ok) return failed<Header>(bad);
    if (vetFixedFields != nullptr) {
        if (Failure bad = vetFixedFields(header); bad.error != Error::Ok) return failed<Header>(bad);
    }
    if (Failure bad = checkCompression(header); bad.error != Error::Ok) return failed<Header>(bad);
    const Result<std::size_t> paletteStart = readMasks(bytes, header);
    if (!paletteStart) return failed<Header>(paletteStart.failure);
    if (Failure bad = readPalette(bytes, paletteStart.value, header); bad.error != Error::Ok) return failed<Header>(bad);
    if (Failure bad = checkClaimedSizes(bytes, header); bad.error != Error::Ok) return failed<Header>(bad);
    return {std::move(header), {}};
}

// ------------------------------------------------------- uncompressed ---

std::uint64_t rowBytes(std::uint32_t width, std::uint32_t bitCount) {
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
    // words or 16 bytes. The 64-bit arithmetic keeps width times depth from overflowing.
    return (std::uint64_t{width} * bitCount + 31) / 32 * 4;
}

// The bytes of the stored rows, bottom row first unless top-down.
Result<std::span<const std::uint8_t>> pixelRows(std::span<const std::uint8_t> bytes, const Header& header) {
    const std::uint64_t stride = rowBytes(header.width, header.bitCount);
    const std::size_t available = bytes.size() - header.pixelOffset;
    // Dividing keeps the test free of overflow: 100 available bytes for 10 rows allow a stride of
    // 10, so one of 12 is refused. Once it passes, stride times height is no more than the
    // available bytes and the cast below loses nothing.
    if (available / header.height < stride)
        return failed<std::span<const std::uint8_t>>(bmpFailure(
            Error::BmpTruncated, "pixel data is " + std::to_string(available) + " bytes, needs " +
                                     std::to_string(stride * header.height)));
    return {bytes.subspan(header.pixelOffset, static_cast<std::size_t>(stride * header.height)), {}};
}

// One colour channel of a bit-field pixel, scaled to 0..255 by rounding.
class Channel {
public:
    // The mask moved down to bit 0 is the channel's largest value: 0x7E0 gives a shift of 5 and a
    // maximum of 63. Channels of up to 8 bits are scaled once into the table; wider ones are
    // scaled for each pixel.
    explicit Channel(std::uint32_t mask)
        : shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask == 0 ? 0 : mask >> shift_) {
        if (max_ != 0 && max_ < table_.size())
            for (std::uint32_t v = 0; v <= max_; ++v) table_[v] = scale(v);
    }
    // False for an empty mask, whose lookup would give 0. The caller uses this to make pixels
    // opaque when there is no alpha.
    bool present() const { return max_ != 0; }
    std::uint32_t operator()(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel >> shift_) & max_;
        return max_ < table_.size() ? table_[v] : scale(v);
    }

private:
    std::uint8_t scale(std::uint32_t v) const {
        // Adding half the divisor rounds to the nearest value: with 5 bits, 16 gives (4080 + 15) /
        // 31 = 132 and 31 gives 255. A channel may be nearly 32 bits wide, so the product needs 64
        // bits. max_ must not be 0 here.
        return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max_ / 2) / max_);
    }
    // Must stay declared before max_: members are initialised in declaration order, and max_ is
    // computed from shift_.
    int shift_;
    std::uint32_t max_;
    std::array<std::uint8_t, 256> table_{};
};

// Where decoded rows go: straight into a whole picture, or one at a time
// through a buffer to a caller that packs each row as it comes.
class PixelSink {
public:
    // With a callback the image may be null and one row buffer serves the whole picture. The sink
    // keeps a reference and pointers, so the header, image and callback must outlive it.
    PixelSink(const Header& shape, Image* image, const BmpRowFunction* callback)
        : header(shape), image_(image), callback_(callback) {
        if (callback_ != nullptr) buffer_.assign(shape.width, kOpaque);
    }
    // Takes the row's place in the file and returns room for `width` pixels. With a callback this
    // is the same buffer each time and still holds the previous row, so a decoder has to write
    // each pixel before calling done.
    std::uint32_t* row(std::uint32_t storedRow) {
        if (callback_ != nullptr) return buffer_.data();
        return image_->argb.data() + std::size_t{top(storedRow)} * header.width;
    }
    // Has to follow each completed row. For a whole image it does nothing, since the pixels were
    // written in place.
    void done(std::uint32_t storedRow) {
        if (callback_ != nullptr) (*callback_)(top(storedRow), buffer_.data());
    }

    const Header& header;

private:
    std::uint32_t top(std::uint32_t storedRow) const {
        // In a bottom-up picture of 10 rows, stored row 0 is row 9 counted from the top.
        return header.topDown ? storedRow : header.height - 1 - storedRow;
    }
    Image* image_;
    const BmpRowFunction* callback_;
    std::vector<std::uint32_t> buffer_;
};

// Handles 1, 2, 4 and 8 bits per pixel in one loop. The rows are known to be complete, since
// pixelRows has checked them, but the indices in them are not yet checked.
Failure decodeIndexed(std::span<const std::uint8_t> rows, std::size_t stride, PixelSink& sink) {
    const Header& header = sink.header;
    const std::uint32_t bits = header.bitCount;
    const std::uint32_t perByte = 8 / bits;
    const std::uint32_t valueMask = (1u << bits) - 1;
    const std::size_t paletteSize = header.palette.size();
    for (std::uint32_t r = 0; r < header.height; ++r) {
        const std::uint8_t* in = rows.data() + r * stride;
        std::uint32_t* out = sink.row(r);
        for (std::uint32_t x = 0; x < header.width; ++x) {
            // The leftmost pixel sits in the highest bits. At 4 bits, pixel 0 is shifted by 4 and
            // pixel 1 by 0; at 1 bit, pixel 7 is shifted by 0.
            const std::uint32_t shift = 8 - bits * (x % perByte + 1);
            const std::uint32_t index = (in[x / perByte] >> shift) & valueMask;
            // The palette may be shorter than the depth allows, so the index is tested before the
            // lookup. Rows before the bad one have already gone to the sink.
            if (index >= paletteSize)
                return bmpFailure(Error::BmpBadPalette, "index " + std::to_string(index) + " past a palette of " +
                                                            std::to_string(paletteSize));
            out[x] = header.palette[index];
        }
        sink.done(r);
    }
    return {};
}

void decode24(std::span<const std::uint8_t> rows, std::size_t stride, PixelSink& sink) {
    // Locals: the stores through `out` could otherwise alias the header's fields.
    const std::uint32_t width = sink.header.width, height = sink.header.height;
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = rows.data() + r * stride;
        std::uint32_t* out = sink.row(r);
        for (std::uint32_t x = 0; x < width; ++x, in += 3)
            out[x] = kOpaque | (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) | in[0];
        sink.done(r);
    }
}

void decodeBitfields(std::span<const std::uint8_t> rows, std::size_t stride, PixelSink& sink) {
    const Masks& masks = sink.header.masks;
    // Built once per picture, so the tables are not recomputed for each row.
    const Channel red(masks.red), green(masks.green), blue(masks.blue), alpha(masks.alpha);
    const bool wide = sink.header.bitCount == 32;
    for (std::uint32_t r = 0; r < sink.header.height; ++r) {
        const std::uint8_t* in = rows.data() + r * stride;
        std::uint32_t* out = sink.row(r);
        for (std::uint32_t x = 0; x < sink.header.width; ++x) {
            std::uint32_t pixel = in[0] | (std::uint32_t{in[1]} << 8);
            if (wide) pixel |= (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[3]} << 24);
            in += wide ? 4 : 2;
            // A stored alpha is used as it is, even when it is 0, and the colours are not
            // multiplied by it.
            const std::uint32_t a = alpha.present() ? alpha(pixel) : 0xFFu;
            out[x] = (a << 24) | (red(pixel) << 16) | (green(pixel) << 8) | blue(pixel);
        }
        sink.done(r);
    }
}

// --------------------------------------------------------------- RLE ---

// Decodes RLE4/RLE8 one row of palette indices at a time (bottom row first),
// handing each finished row to the sink, so a small stream claiming a huge
// picture costs one row; pixels the stream skips with delta, end-of-line or
// an early end-of-bitmap stay index 0.
class RleDecoder {
public:
    RleDecoder(std::span<const std::uint8_t> stream, const Header& header, PixelSink& sink)
        : in_(stream), width_(header.width), height_(header.height), nibbles_(header.bitCount == 4),
          paletteSize_(header.palette.size()), indices_(header.width, 0), sink_(sink) {
        // Skipped pixels show palette entry 0, the colour most readers give them.
        colours_.fill(kOpaque);
        // At most 256 entries are copied, because readPalette caps the palette by depth. The
        // remaining ones stay opaque black, which also gives skipped pixels a colour when the
        // palette is empty.
        std::copy(header.palette.begin(), header.palette.end(), colours_.begin());
    }

    // Each round takes a pair of bytes. A non-zero first byte repeats the second; after a zero,
    // the second is a command: 0 ends the line, 1 ends the bitmap, 2 is a delta, and 3 or more is
    // the length of a literal run. Success comes only from an end-of-bitmap, and whatever follows
    // it is ignored.
    Failure run() {
        for (;;) {
            // pos_ advances only over bytes already found to be present, so the subtraction cannot
            // wrap.
            if (in_.size() - pos_ < 2) return bad("stream ends before end-of-bitmap");
            const std::uint8_t count = in_[pos_], value = in_[pos_ + 1];
            pos_ += 2;
            if (count != 0) {
                if (Failure f = repeat(count, value); f.error != Error::Ok) return f;
                continue;
            }
            switch (value) {
                case 0:
                    // After the last row's end-of-line y_ equals height_. An end-of-bitmap is
                    // still accepted there, but another end-of-line is not.
                    if (y_ >= height_) return bad("end-of-line past the last row");
                    nextRows(1);
                    x_ = 0;
                    break;
                // Hands over the row in progress and then the untouched rows after it, so the
                // receiver gets the full height. When y_ is already height_ the count is 0 and
                // nothing is sent.
                case 1: nextRows(height_ - y_); return {};
                case 2: if (Failure f = delta(); f.error != Error::Ok) return f; break;
                default: if (Failure f = literal(value); f.error != Error::Ok) return f; break;
            }
        }
    }

private:
    static Failure bad(std::string detail) { return bmpFailure(Error::BmpBadRle, std::move(detail)); }

    // Hands over the current row and the rows skipped after it; `rows` may
    // take y_ to height_, past which nothing is written.
    void nextRows(std::uint32_t rows) {
        for (std::uint32_t i = 0; i < rows && y_ < height_; ++i, ++y_) {
            std::uint32_t* out = sink_.row(y_);
            for (std::uint32_t x = 0; x < width_; ++x) out[x] = colours_[indices_[x]];
            sink_.done(y_);
            // Without this the next row would show this row's indices wherever the stream skips
            // pixels.
            std::fill(indices_.begin(), indices_.end(), std::uint8_t{0});
        }
    }

    // x_ stays within width_, so the subtraction cannot wrap. A run may end exactly at the right
    // edge, but it does not wrap onto the next row.
    Failure room(std::uint32_t count) const {
        if (y_ >= height_ || count > width_ - x_)
            return bad("run of " + std::to_string(count) + " at (" + std::to_string(x_) + ", " + std::to_string(y_) +
                       ") leaves the image");
        return {};
    }

    // Does not check x_, so room must have been called for the whole run first. The index is
    // tested against the file's palette, not against the 256 entries of colours_.
    Failure put(std::uint8_t index) {
        if (index >= paletteSize_)
            return bmpFailure(Error::BmpBadPalette,
                              "index " + std::to_string(index) + " past a palette of " + std::to_string(paletteSize_));
        indices_[x_++] = index;
        return {};
    }

    // In RLE4 the high nibble comes first, and the two alternate: a repeat of 5 with the byte 0x12
    // gives 1, 2, 1, 2, 1.
    std::uint8_t pick(std::uint8_t byte, std::uint32_t i) const {
        if (!nibbles_) return byte;
        return static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    }

    Failure repeat(std::uint8_t count, std::uint8_t value) {
        if (Failure f = room(count); f.error != Error::Ok) return f;
        for (std::uint32_t i = 0; i < count; ++i)
            if (Failure f = put(pick(value, i)); f.error != Error::Ok) return f;
        return {};
    }

    Failure literal(std::uint8_t count) {
        const std::size_t dataBytes = nibbles_ ? (count + 1u) / 2 : count;
        // Literal data are padded to an even number of bytes: 5 nibbles take 3 bytes and occupy 4.
        // The padding must be present too.
        const std::size_t padded = (dataBytes + 1) & ~std::size_t{1};
        if (in_.size() - pos_ < padded) return bad("literal run cut short");
        if (Failure f = room(count); f.error != Error::Ok) return f;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t byte = in_[pos_ + (nibbles_ ? i / 2 : i)];
            if (Failure f = put(pick(byte, i)); f.error != Error::Ok) return f;
        }
        // Skips the padding byte along with the data; otherwise it would be read as the start of
        // the next pair.
        pos_ += padded;
        return {};
    }

    Failure delta() {
        if (in_.size() - pos_ < 2) return bad("delta cut short");
        const std::uint32_t dx = in_[pos_], dy = in_[pos_ + 1];
        pos_ += 2;
        // A delta may reach x_ = width_ or y_ = height_. No further run fits there, but an
        // end-of-bitmap does.
        if (dx > width_ - x_ || dy > height_ - y_) return bad("delta leaves the image");
        // With a dy of 0 nothing is handed over, and the row in progress keeps the pixels it has.
        nextRows(dy);  // the column carries over into the row the delta lands on
        x_ += dx;
        return {};
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::uint32_t width_, height_;
    bool nibbles_;
    std::size_t paletteSize_;
    // The next pixel to write. y_ counts stored rows, which start at the bottom, since
    // checkCompression refuses top-down RLE.
    std::uint32_t x_ = 0, y_ = 0;
    std::vector<std::uint8_t> indices_;
    std::array<std::uint32_t, 256> colours_{};
    PixelSink& sink_;
};

Failure decodeRle(std::span<const std::uint8_t> bytes, const Header& header, PixelSink& sink) {
    std::span<const std::uint8_t> stream = bytes.subspan(header.pixelOffset);
    // A size of 0 leaves the stream running to the end of the file. Any other value was checked
    // against the file by checkClaimedSizes, so taking that many bytes stays in range.
    if (header.sizeImage != 0) stream = stream.first(header.sizeImage);
    return RleDecoder(stream, header, sink).run();
}

// Every row handed over has a byte after its pixels that may be read (the
// receiver loads pixels four bytes at a time): row padding, the next row, or
// bytes after the pixel data; a last row flush with the end of the file goes
// through a copy with one byte more.
void hand24Rows(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> rows, std::size_t stride,
                const Header& header, const BmpBgrRowFunction& bgrRow) {
    const std::size_t pixelBytes = std::size_t{header.width} * 3;
    const std::uint8_t* lastRow = rows.data() + (header.height - 1) * stride;
    // Both conditions are needed: no padding in the row and nothing after it in the file. A width
    // of 4 gives 12 bytes with no padding, while a width of 5 gives 15 bytes in a stride of 16 and
    // so has a spare byte.
    const bool lastRowAtEnd = stride == pixelBytes && lastRow + pixelBytes == bytes.data() + bytes.size();
    std::vector<std::uint8_t> lastCopy;
    if (lastRowAtEnd) {
        lastCopy.assign(lastRow, lastRow + pixelBytes);
        lastCopy.push_back(0);
    }
    for (std::uint32_t r = 0; r < header.height; ++r) {
        // Rows go out in stored order, so for a bottom-up file the row numbers run from height - 1
        // down to 0. The copied last row lives only until this function returns, so the receiver
        // must not keep the pointer.
        const std::uint8_t* row = lastRowAtEnd && r == header.height - 1 ? lastCopy.data() : rows.data() + r * stride;
        bgrRow(header.topDown ? r : header.height - 1 - r, row);
    }
}

// Into `image` (sized here) or, when `callback` is set, row by row to it;
// 24-bit rows go as stored to `bgrRow` when that is set.
Failure decodePixels(std::span<const std::uint8_t> bytes, const Header& header, Image* image,
                     const BmpRowFunction* callback, const BmpBgrRowFunction* bgrRow = nullptr) {
    const bool rle = header.compression == kRle4 || header.compression == kRle8;
    // The rows must be in the file before the picture is allocated: a short
    // file claiming a huge size costs nothing.
    Result<std::span<const std::uint8_t>> rows;
    // Run-length data have no fixed row size to test in advance; their decoder checks the stream
    // as it goes.
    if (!rle) {
        rows = pixelRows(bytes, header);
        if (!rows) return rows.failure;
    }
    const auto stride = static_cast<std::size_t>(rowBytes(header.width, header.bitCount));
    // Other depths go to `callback` even when `bgrRow` is set, so a caller that passes both must
    // be ready for either.
    if (!rle && header.bitCount == 24 && bgrRow != nullptr) {
        hand24Rows(bytes, rows.value, stride, header, *bgrRow);
        return {};
    }
    if (image != nullptr) image->argb.assign(std::size_t{header.width} * header.height, kOpaque);
    PixelSink sink(header, image, callback);
    if (rle) return decodeRle(bytes, header, sink);
    switch (header.bitCount) {
        case 24: decode24(rows.value, stride, sink); return {};
        case 16:
        case 32: decodeBitfields(rows.value, stride, sink); return {};
        // The depths left here are 1, 2, 4 and 8, as the header checks refuse all others.
        default: return decodeIndexed(rows.value, stride, sink);
    }
}

// ------------------------------------------------------------ writing ---

void writeHeaders(std::vector<std::uint8_t>& out, const Image& image, std::uint16_t bitCount,
                  std::uint32_t paletteEntries, std::uint32_t imageBytes, std::uint32_t sizeImageField) {
    // Pixels start at 14 + 40 = 54 without a palette, and at 54 + 1024 = 1078 with 256 entries.
    const std::uint32_t offBits = static_cast<std::uint32_t>(kFileHeaderSize + kInfoHeaderSize) + paletteEntries * 4;
    out.push_back('B');
    out.push_back('M');
    storeU32(out, offBits + imageBytes);
    storeU32(out, 0);
    storeU32(out, offBits);
    storeU32(out, static_cast<std::uint32_t>(kInfoHeaderSize));
    storeU32(out, image.width);
    // A positive height declares bottom-up rows, so the rows that follow have to be stored last
    // row first.
    storeU32(out, image.height);
    storeU16(out, 1);
    storeU16(out, bitCount);
    storeU32(out, kRgb);
    // Separate from imageBytes because the 24-bit layout stores 0 here, while the 8-bit one stores
    // the real size.
    storeU32(out, sizeImageField);
    storeU32(out, 0);  // resolutions: the unpacker never carries them over
    storeU32(out, 0);
    storeU32(out, paletteEntries);
    storeU32(out, 0);
}

}  // namespace

Result<Image> readBmp(std::span<const std::uint8_t> bytes, const Limits& limits) {
    Result<Header> header = readHeader(bytes, limits);
    if (!header) return failed<Image>(header.failure);
    Image image;
    image.width = header.value.width;
    image.height = header.value.height;
    image.xPelsPerMetre = header.value.xPelsPerMetre;
    image.yPelsPerMetre = header.value.yPelsPerMetre;
    // A failure part way drops the pixels decoded so far; the caller gets a complete picture or
    // none.
    if (Failure bad = decodePixels(bytes, header.value, &image, nullptr); bad.error != Error::Ok)
        return failed<Image>(bad);
    return {std::move(image), {}};
}

namespace {

// `begin` runs once the header has passed but before the pixel data are tested, so a failure can
// still follow it, and some rows may have been delivered by then. The shape has sizes and
// resolution but no pixels.
Failure readRows(std::span<const std::uint8_t> bytes, const std::function<void(const Image& shape)>& begin,
                 const BmpRowFunction& row, const BmpBgrRowFunction* bgrRow, const Limits& limits) {
    Result<Header> header = readHeader(bytes, limits);
    if (!header) return header.failure;
    Image shape;
    shape.width = header.value.width;
    shape.height = header.value.height;
    shape.xPelsPerMetre = header.value.xPelsPerMetre;
    shape.yPelsPerMetre = header.value.yPelsPerMetre;
    begin(shape);
    return decodePixels(bytes, header.value, nullptr, &row, bgrRow);
}

}  // namespace

Failure readBmpRows(std::span<const std::uint8_t> bytes, const std::function<void(const Image& shape)>& begin,
                    const BmpRowFunction& row, const Limits& limits) {
    return readRows(bytes, begin, row, nullptr, limits);
}

Failure readBmpRows(std::span<const std::uint8_t> bytes, const std::function<void(const Image& shape)>& begin,
                    const BmpRowFunction& row, const BmpBgrRowFunction& bgrRow, const Limits& limits) {
    return readRows(bytes, begin, row, &bgrRow, limits);
}

// Returns the stored indices, top row first, without looking them up in the palette. `width` and
// `height` are written only on success.
Result<std::vector<std::uint8_t>> readBmpIndices8(std::span<const std::uint8_t> bytes, std::uint32_t& width,
                                                  std::uint32_t& height, const Limits& limits) {
    using Bytes = std::vector<std::uint8_t>;
    // Narrows what readHeader accepts to plain 8-bit rows. Run right after the fixed fields, it
    // refuses a 4-bit RLE file for its depth, before its compression is looked at.
    const auto vetAlphaPlane = [](const Header& h) -> Failure {
        if (h.bitCount != 8)
            return bmpFailure(Error::BmpUnsupportedDepth, std::to_string(h.bitCount) + " bits per pixel, not 8");
        if (h.compression != kRgb)
            return bmpFailure(Error::BmpUnsupportedCompression, "compression " + std::to_string(h.compression));
        if (h.clrUsed != 0 && h.clrUsed != 256)
            return bmpFailure(Error::BmpBadPalette, std::to_string(h.clrUsed) + " palette entries, not 0 or 256");
        return {};
    };
    Result<Header> header = readHeader(bytes, limits, vetAlphaPlane);
    if (!header) return failed<Bytes>(header.failure);
    const Header& h = header.value;
    const Result<std::span<const std::uint8_t>> rows = pixelRows(bytes, h);
    if (!rows) return failed<Bytes>(rows.failure);

    const auto stride = static_cast<std::size_t>(rowBytes(h.width, 8));
    Bytes indices(std::size_t{h.width} * h.height);
    for (std::uint32_t r = 0; r < h.height; ++r) {
        const std::uint32_t y = h.topDown ? r : h.height - 1 - r;
        // Copies the pixels without the padding: a width of 5 is stored in 8 bytes, of which 5 are
        // kept.
        std::memcpy(indices.data() + std::size_t{y} * h.width, rows.value.data() + r * stride, h.width);
    }
    width = h.width;
    height = h.height;
    return {std::move(indices), {}};
}

// Drops the alpha channel and stores blue, green, red. The image must hold width times height
// pixels, as they are read without a check.
std::vector<std::uint8_t> writeBmp24(const Image& image) {
    // Rounds up to a multiple of 4: a width of 5 gives 15 + 3 = 18, masked down to 16.
    const std::size_t stride = (std::size_t{image.width} * 3 + 3) & ~std::size_t{3};
    const std::size_t imageBytes = stride * image.height;
    std::vector<std::uint8_t> out;
    out.reserve(kFileHeaderSize + kInfoHeaderSize + imageBytes);
    writeHeaders(out, image, 24, 0, static_cast<std::uint32_t>(imageBytes), 0);
    const std::size_t headerEnd = out.size();
    out.resize(headerEnd + imageBytes, 0xFF);  // row padding stays 0xFF
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // The top row goes to the end of the file, as the positive height in the header requires.
        std::uint8_t* row = out.data() + headerEnd + std::size_t{image.height - 1 - y} * stride;
        const std::uint32_t* in = image.argb.data() + std::size_t{y} * image.width;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            *row++ = static_cast<std::uint8_t>(in[x]);
            *row++ = static_cast<std::uint8_t>(in[x] >> 8);
            *row++ = static_cast<std::uint8_t>(in[x] >> 16);
        }
    }
    return out;
}

// Stores only the alpha of each pixel. The palette is a grey ramp in which entry i is the grey
// level i, so index and brightness agree, and readBmpIndices8 gives the same alpha values back.
std::vector<std::uint8_t> writeAlphaBmp8(const Image& image) {
    const std::size_t stride = (std::size_t{image.width} + 3) & ~std::size_t{3};
    const std::size_t imageBytes = stride * image.height;
    std::vector<std::uint8_t> out;
    out.reserve(kFileHeaderSize + kInfoHeaderSize + 1024 + imageBytes);
    const auto size32 = static_cast<std::uint32_t>(imageBytes);
    writeHeaders(out, image, 8, 256, size32, size32);
    for (std::uint32_t i = 0; i < 256; ++i) {
        const auto grey = static_cast<std::uint8_t>(i);
        out.insert(out.end(), {grey, grey, grey, 0});
    }
    const std::size_t headerEnd = out.size();
    // The row padding stays 0 here, whereas writeBmp24 leaves 0xFF in it.
    out.resize(headerEnd + imageBytes, 0x00);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::uint8_t* row = out.data() + headerEnd + std::size_t{image.height - 1 - y} * stride;
        const std::uint32_t* in = image.argb.data() + std::size_t{y} * image.width;
        for (std::uint32_t x = 0; x < image.width; ++x) row[x] = static_cast<std::uint8_t>(in[x] >> 24);
    }
    return out;
}

// Gives the headers alone, for a caller that supplies the pixel rows itself. Those rows must
// follow bottom row first and be padded to the row size counted here, or the file size in the
// header will not match.
std::vector<std::uint8_t> bmp24Header(std::uint32_t width, std::uint32_t height) {
    Image shape;
    shape.width = width;
    shape.height = height;
    std::vector<std::uint8_t> out;
    writeHeaders(out, shape, 24, 0, static_cast<std::uint32_t>(bmp24RowBytes(width) * height), 0);
    return out;
}

// Includes the 1024 bytes of grey palette, 1078 bytes in all, so the pixel rows follow directly.
// They too go bottom row first.
std::vector<std::uint8_t> alphaBmp8Header(std::uint32_t width, std::uint32_t height) {
    Image shape;
    shape.width = width;
    shape.height = height;
    std::vector<std::uint8_t> out;
    const auto size32 = static_cast<std::uint32_t>(alphaBmp8RowBytes(width) * height);
    writeHeaders(out, shape, 8, 256, size32, size32);
    for (std::uint32_t i = 0; i < 256; ++i) {
        const auto grey = static_cast<std::uint8_t>(i);
        out.insert(out.end(), {grey, grey, grey, 0});
    }
    return out;
}

}  // namespace mbm
