// SPDX-License-Identifier: GPL-3.0-or-later
// Picture <-> stored bitmap conversions, matching the reference converter's
// packing (no dithering) and its unpacker's colours.
#include "mbm/mbm.h"

#include "mbm/palettes.h"
#include "mbm/pixels.h"
#include "mbm/rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mbm {
namespace {

constexpr std::uint32_t red(std::uint32_t argb) { return (argb >> 16) & 0xFF; }
constexpr std::uint32_t green(std::uint32_t argb) { return (argb >> 8) & 0xFF; }
constexpr std::uint32_t blue(std::uint32_t argb) { return argb & 0xFF; }
constexpr std::uint32_t alpha(std::uint32_t argb) { return argb >> 24; }

// Mid grey and light grey are nudged before any conversion, at every depth.
constexpr std::uint32_t remapGreys(std::uint32_t argb)
{
    const std::uint32_t rgb = argb & 0x00FFFFFF;
    // One test passes nearly every pixel: both greys lie 0 or 0x404040 above 0x808080.
    if (((rgb - 0x808080) & ~0x404040u) != 0) [[likely]]
        return argb;
    if (rgb != 0x808080 && rgb != 0xC0C0C0)
        return argb;
    return (argb & 0xFF000000) | (rgb == 0x808080 ? 0x7F7F7F : 0xBBBBBB);
}

constexpr std::uint32_t greyLevel(std::uint32_t argb)
{
    return (2 * red(argb) + 5 * green(argb) + blue(argb)) / 8;
}

std::uint32_t manhattan(std::uint32_t a, std::uint32_t b)
{
    auto diff = [](std::uint32_t x, std::uint32_t y) { return x > y ? x - y : y - x; };
    return diff(red(a), red(b)) + diff(green(a), green(b)) + diff(blue(a), blue(b));
}

// Lowest index wins a tie.
template <class Table>
std::uint8_t nearestIndex(std::uint32_t rgb, const Table& table)
{
    std::size_t best = 0;
    std::uint32_t bestDistance = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint32_t distance = manhattan(rgb, table[i]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

// Colour256 picks from the 4096 points of the 4-bit lattice; one table per palette.
using Lattice4096 = std::array<std::uint8_t, 4096>;

constexpr std::uint32_t latticePoint4096(std::uint32_t i)
{
    return 17 * (i >> 8) << 16 | 17 * ((i >> 4) & 15) << 8 | 17 * (i & 15);
}

#if defined(__SSE2__)
// The nearest-colour search eight palette entries at a time: a table is a
// million distances, which one at a time cost a -c8 run more than all the
// rest of converting a small picture.
class PaletteLanes {
public:
    // Entries past the 256th cannot be stored in a byte, and are not searched.
    explicit PaletteLanes(std::span<const std::uint32_t> palette)
    {
        palette = palette.first(std::min<std::size_t>(palette.size(), 256));
        blocks_ = (palette.size() + 7) / 8;
        // Padding entries lie farther from every colour than any real one.
        red_.fill(1000);
        green_.fill(1000);
        blue_.fill(1000);
        for (std::size_t i = 0; i < palette.size(); ++i) {
            red_[i] = static_cast<std::int16_t>(red(palette[i]));
            green_[i] = static_cast<std::int16_t>(green(palette[i]));
            blue_[i] = static_cast<std::int16_t>(blue(palette[i]));
        }
    }

    // Lowest index wins a tie, as in nearestIndex.
    std::uint8_t nearest(std::uint32_t rgb) const
    {
        const __m128i r = _mm_set1_epi16(static_cast<short>(red(rgb)));
        const __m128i g = _mm_set1_epi16(static_cast<short>(green(rgb)));
        const __m128i b = _mm_set1_epi16(static_cast<short>(blue(rgb)));
        __m128i bestDistance = _mm_set1_epi16(0x7FFF);
        __m128i bestIndex = _mm_setzero_si128();
        __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        for (std::size_t block = 0; block < blocks_; ++block) {
            const __m128i distance = _mm_add_epi16(
                _mm_add_epi16(absoluteDifference(r, load(red_, block)), absoluteDifference(g, load(green_, block))),
                absoluteDifference(b, load(blue_, block)));
            // Strictly nearer only: within a lane the earlier entry keeps a tie.
            const __m128i nearer = _mm_cmplt_epi16(distance, bestDistance);
            bestDistance = _mm_min_epi16(distance, bestDistance);
            bestIndex = _mm_or_si128(_mm_and_si128(nearer, index), _mm_andnot_si128(nearer, bestIndex));
            index = _mm_add_epi16(index, _mm_set1_epi16(8));
        }
        alignas(16) std::int16_t distances[8];
        alignas(16) std::int16_t indices[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(distances), bestDistance);
        _mm_store_si128(reinterpret_cast<__m128i*>(indices), bestIndex);
        int best = 0;
        for (int lane = 1; lane < 8; ++lane) {
            if (distances[lane] < distances[best] || (distances[lane] == distances[best] && indices[lane] < indices[best]))
                best = lane;
        }
        return static_cast<std::uint8_t>(indices[best]);
    }

private:
    using Lanes = std::array<std::int16_t, 256>;
    static __m128i load(const Lanes& lanes, std::size_t block)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.data() + 8 * block));
    }
    static __m128i absoluteDifference(__m128i a, __m128i b)
    {
        return _mm_sub_epi16(_mm_max_epi16(a, b), _mm_min_epi16(a, b));
    }

    std::size_t blocks_ = 0;
    Lanes red_{};
    Lanes green_{};
    Lanes blue_{};
};
#endif

// At most 256 entries: only 256 indices fit a stored byte.
Lattice4096 makeLattice4096(std::span<const std::uint32_t> palette)
{
    Lattice4096 lut{};
#if defined(__SSE2__)
    const PaletteLanes lanes(palette);
    for (std::uint32_t i = 0; i < 4096; ++i)
        lut[i] = lanes.nearest(latticePoint4096(i));
#else
    for (std::uint32_t i = 0; i < 4096; ++i)
        lut[i] = nearestIndex(latticePoint4096(i), palette);
#endif
    return lut;
}

const Lattice4096& defaultLattice4096()
{
    static const Lattice4096 lut = makeLattice4096(palettes::colour256());
    return lut;
}

// Colour16 picks from the 512 points of the 3-bit lattice.
const std::array<std::uint8_t, 512>& lattice512()
{
    static const std::array<std::uint8_t, 512> lut = [] {
        std::array<std::uint8_t, 512> table{};
        auto expand = [](std::uint32_t v) { return v * 255 / 7; };
        for (std::uint32_t i = 0; i < 512; ++i) {
            const std::uint32_t point = expand(i >> 6) << 16 | expand((i >> 3) & 7) << 8 | expand(i & 7);
            table[i] = nearestIndex(point, palettes::colour16());
        }
        return table;
    }();
    return lut;
}

constexpr std::uint32_t index4096(std::uint32_t argb)
{
    return (red(argb) >> 4) << 8 | (green(argb) >> 4) << 4 | (blue(argb) >> 4);
}

constexpr std::uint32_t index512(std::uint32_t argb)
{
    return (red(argb) >> 5) << 6 | (green(argb) >> 5) << 3 | (blue(argb) >> 5);
}

// The converter's formula, 32-bit wrap included: it overflows for more than
// 1491 pixels, and files made from such pictures carry the wrapped value.
std::int32_t twipsFor(std::uint32_t pixels, std::int32_t pelsPerMetre)
{
    if (pelsPerMetre <= 0)
        return 0;
    const auto product = static_cast<std::int32_t>(pixels * 1440000u);
    return (product / 254) / pelsPerMetre;
}

// Where a row's pixels come from: a picture's 0xAARRGGBB words, or a 24-bit
// BMP row's B, G, R bytes read in place (no picture row built first).
struct ArgbPixels {
    const std::uint32_t* row;
    std::uint32_t operator()(std::size_t x) const { return row[x]; }
};

// The row has a readable byte after its last pixel (BmpBgrRowFunction).
struct BgrPixels {
    const std::uint8_t* row;
    std::uint32_t operator()(std::size_t x) const
    {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint32_t word = 0;
            std::memcpy(&word, row + 3 * x, 4);
            return word | 0xFF000000u;
        } else {
            const std::uint8_t* p = row + 3 * x;
            return 0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        }
    }
};

// Packs pixels of under 8 bits, leftmost in the low bits; padding bits stay 1.
template <unsigned Bits, class Pixels, class Code>
void packSubByteRow(Pixels src, std::uint32_t width, std::uint8_t* dst, Code code)
{
    constexpr unsigned perByte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    std::uint32_t x = 0;
    for (; x + perByte <= width; x += perByte) {
        unsigned byte = 0;
        for (unsigned i = 0; i < perByte; ++i)
            byte |= code(remapGreys(src(x + i))) << (i * Bits);
        *dst++ = static_cast<std::uint8_t>(byte);
    }
    if (x < width) {
        unsigned byte = 0xFF;
        for (unsigned i = 0; x + i < width; ++i)
            byte = (byte & ~(mask << (i * Bits))) | code(remapGreys(src(x + i))) << (i * Bits);
        *dst = static_cast<std::uint8_t>(byte);
    }
}

template <class Pixels, class Code>
void packByteRow(Pixels src, std::uint32_t width, std::uint8_t* dst, Code code)
{
    for (std::uint32_t x = 0; x < width; ++x)
        dst[x] = static_cast<std::uint8_t>(code(remapGreys(src(x))));
}

template <class Pixels, class Code>
void packWordRow(Pixels src, std::uint32_t width, std::uint8_t* dst, Code code)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t word = code(remapGreys(src(x)));
        // One two-byte store where the machine's order is the file's.
        if constexpr (std::endian::native == std::endian::little) {
            const auto half = static_cast<std::uint16_t>(word);
            std::memcpy(dst + 2 * x, &half, 2);
        } else {
            dst[2 * x] = static_cast<std::uint8_t>(word);
            dst[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    }
}

template <class Pixels>
void pack24Row(Pixels src, std::uint32_t width, std::uint8_t* dst)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t argb = remapGreys(src(x));
        dst[3 * x] = static_cast<std::uint8_t>(blue(argb));
        dst[3 * x + 1] = static_cast<std::uint8_t>(green(argb));
        dst[3 * x + 2] = static_cast<std::uint8_t>(red(argb));
    }
}

template <class Pixels>
void pack32Row(Pixels src, std::uint32_t width, std::uint8_t* dst, bool keepAlpha)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t argb = remapGreys(src(x));
        dst[4 * x] = static_cast<std::uint8_t>(blue(argb));
        dst[4 * x + 1] = static_cast<std::uint8_t>(green(argb));
        dst[4 * x + 2] = static_cast<std::uint8_t>(red(argb));
        dst[4 * x + 3] = keepAlpha ? static_cast<std::uint8_t>(alpha(argb)) : std::uint8_t{0};
    }
}

template <class Pixels>
void packRow(Mode mode, Pixels src, std::uint32_t width, std::uint8_t* dst, const Lattice4096& lattice256)
{
    switch (mode) {
    case Mode::Gray2: packSubByteRow<1>(src, width, dst, [](std::uint32_t c) { return greyLevel(c) >> 7; }); break;
    case Mode::Gray4: packSubByteRow<2>(src, width, dst, [](std::uint32_t c) { return greyLevel(c) >> 6; }); break;
    case Mode::Gray16: packSubByteRow<4>(src, width, dst, [](std::uint32_t c) { return greyLevel(c) >> 4; }); break;
    case Mode::Color16: {
        const auto& lut = lattice512();
        packSubByteRow<4>(src, width, dst, [&lut](std::uint32_t c) { return std::uint32_t{lut[index512(c)]}; });
        break;
    }
    case Mode::Gray256: packByteRow(src, width, dst, [](std::uint32_t c) { return greyLevel(c); }); break;
    case Mode::Color256:
        packByteRow(src, width, dst, [&lattice256](std::uint32_t c) { return std::uint32_t{lattice256[index4096(c)]}; });
        break;
    case Mode::Color4K: packWordRow(src, width, dst, [](std::uint32_t c) { return index4096(c); }); break;
    case Mode::Color64K:
        packWordRow(src, width, dst, [](std::uint32_t c) {
            return (red(c) >> 3) << 11 | (green(c) >> 2) << 5 | (blue(c) >> 3);
        });
        break;
    case Mode::Color16M: pack24Row(src, width, dst); break;
    case Mode::Color16MU: pack32Row(src, width, dst, false); break;
    case Mode::Color16MA: pack32Row(src, width, dst, true); break;
    }
}

#if defined(__SSE2__)
// Eight pixels of a row at a time, for the modes a theme's pictures mostly
// use. A block holding either nudged grey is left to the one-pixel code, so
// both give the same bytes.

// Pixels x .. x + 3 of a 24-bit BMP row as 0x??RRGGBB (the top byte is not a colour).
class BgrBlocks {
public:
    explicit BgrBlocks(const std::uint8_t* row) : row_(row) {}
    __m128i four(std::size_t x) const
    {
        const std::uint8_t* p = row_ + 3 * x;
        return _mm_set_epi32(word(p + 9), word(p + 6), word(p + 3), word(p));
    }

private:
    static int word(const std::uint8_t* p)
    {
        std::uint32_t w = 0;
        std::memcpy(&w, p, 4);  // the fourth byte may be the row's spare one
        return static_cast<int>(w);
    }
    const std::uint8_t* row_;
};

// Pixels x .. x + 3 of a row of 0xAARRGGBB words.
class ArgbBlocks {
public:
    explicit ArgbBlocks(const std::uint32_t* row) : row_(row) {}
    __m128i four(std::size_t x) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row_ + x)); }

private:
    const std::uint32_t* row_;
};

inline bool hasNudgedGrey(__m128i a, __m128i b)
{
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i grey1 = _mm_set1_epi32(0x808080), grey2 = _mm_set1_epi32(0xC0C0C0);
    const __m128i ma = _mm_and_si128(a, rgb), mb = _mm_and_si128(b, rgb);
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(ma, grey1), _mm_cmpeq_epi32(ma, grey2)),
                                      _mm_or_si128(_mm_cmpeq_epi32(mb, grey1), _mm_cmpeq_epi32(mb, grey2)));
    return _mm_movemask_epi8(hits) != 0;
}

inline __m128i field(__m128i v, int shift, int mask)
{
    return _mm_and_si128(_mm_srli_epi32(v, shift), _mm_set1_epi32(mask));
}

inline __m128i colour64K(__m128i v)
{
    return _mm_or_si128(_mm_or_si128(field(v, 8, 0xF800), field(v, 5, 0x07E0)), field(v, 3, 0x001F));
}

inline __m128i colour4K(__m128i v)
{
    return _mm_or_si128(_mm_or_si128(field(v, 12, 0xF00), field(v, 8, 0x0F0)), field(v, 4, 0x00F));
}

// Eight 16-bit words from two vectors of values below 0x10000 (signed
// packing saturates, so the values are moved into its range and back).
inline __m128i words(__m128i a, __m128i b)
{
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
    return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
}

// The Gray2 bit: (2r + 5g + b) / 8 >> 7, that is 2r + 5g + b >= 1024.
inline int gray2Bits(__m128i v)
{
    const __m128i r = field(v, 16, 0xFF), g = field(v, 8, 0xFF), b = field(v, 0, 0xFF);
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(r, r), _mm_add_epi32(_mm_slli_epi32(g, 2), g)), b);
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sum, _mm_set1_epi32(1023))));
}

// Packs whole blocks of eight from the row's start; returns the pixels done.
template <class Blocks>
std::uint32_t packBlocks(Mode mode, const Blocks& blocks, std::uint32_t width, std::uint8_t* dst,
                         const Lattice4096& lattice256)
{
    if (mode != Mode::Gray2 && mode != Mode::Color256 && mode != Mode::Color4K && mode != Mode::Color64K)
        return 0;
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i a = blocks.four(x), b = blocks.four(x + 4);
        if (hasNudgedGrey(a, b))
            break;
        switch (mode) {
        case Mode::Gray2: dst[x / 8] = static_cast<std::uint8_t>(gray2Bits(a) | gray2Bits(b) << 4); break;
        case Mode::Color64K: _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), words(colour64K(a), colour64K(b))); break;
        case Mode::Color4K: _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), words(colour4K(a), colour4K(b))); break;
        default: {
            alignas(16) std::uint16_t index[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(index), words(colour4K(a), colour4K(b)));
            for (int i = 0; i < 8; ++i)
                dst[x + static_cast<std::uint32_t>(i)] = lattice256[index[i]];
            break;
        }
        }
    }
    return x;
}
#endif

// Blocks are whole bytes in every mode they are made for.
std::size_t bytesOfBlocks(Mode mode, std::uint32_t pixels)
{
    return mode == Mode::Gray2 ? pixels / 8 : mode == Mode::Color256 ? pixels : 2 * std::size_t{pixels};
}

// A 24-bit BMP row into a stored row.
void packBgrRow(Mode mode, const std::uint8_t* bgr, std::uint32_t width, std::uint8_t* dst, const Lattice4096& lattice256)
{
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint32_t done = packBlocks(mode, BgrBlocks(bgr), width, dst, lattice256);
        packRow(mode, BgrPixels{bgr + 3 * std::size_t{done}}, width - done, dst + bytesOfBlocks(mode, done), lattice256);
        return;
    }
#endif
    packRow(mode, BgrPixels{bgr}, width, dst, lattice256);
}

// A row of 0xAARRGGBB words into a stored row.
void packArgbRow(Mode mode, const std::uint32_t* argb, std::uint32_t width, std::uint8_t* dst,
                 const Lattice4096& lattice256)
{
#if defined(__SSE2__)
    const std::uint32_t done = packBlocks(mode, ArgbBlocks(argb), width, dst, lattice256);
    packRow(mode, ArgbPixels{argb + done}, width - done, dst + bytesOfBlocks(mode, done), lattice256);
#else
    packRow(mode, ArgbPixels{argb}, width, dst, lattice256);
#endif
}

// ------------------------------------------------------------ unpacking ---

// The mode is a template argument so the pixel loop carries no branch on it.
template <Mode M>
void unpackRows(const Bitmap& bitmap, std::size_t rows, std::size_t rowBytes, std::uint32_t* out)
{
    using namespace pixels;
    const std::uint32_t* colour16 = palettes::colour16().data();
    const std::uint32_t* colour256 = palettes::colour256().data();
    const std::uint32_t width = bitmap.width;  // a local: stores through `out` could alias the field
    const std::uint8_t* data = bitmap.data.data();
    for (std::size_t y = 0; y < rows; ++y, out += width) {
        const std::uint8_t* row = data + y * rowBytes;
        for (std::uint32_t x = 0; x < width; ++x) {
            if constexpr (M == Mode::Gray2) {
                out[x] = grey(255 * subByte<1>(row, x));
            } else if constexpr (M == Mode::Gray4) {
                out[x] = grey(85 * subByte<2>(row, x));
            } else if constexpr (M == Mode::Gray16) {
                out[x] = grey(17 * subByte<4>(row, x));
            } else if constexpr (M == Mode::Color16) {
                out[x] = 0xFF000000u | colour16[subByte<4>(row, x)];
            } else if constexpr (M == Mode::Gray256) {
                out[x] = grey(row[x]);
            } else if constexpr (M == Mode::Color256) {
                out[x] = 0xFF000000u | colour256[row[x]];
            } else if constexpr (M == Mode::Color4K) {
                const std::uint32_t w = wordAt(row, x);
                out[x] = opaque(17 * ((w >> 8) & 15), 17 * ((w >> 4) & 15), 17 * (w & 15));
            } else if constexpr (M == Mode::Color64K) {
                const std::uint32_t w = wordAt(row, x);
                out[x] = opaque(kExpand5[w >> 11], kExpand6[(w >> 5) & 63], kExpand5[w & 31]);
            } else if constexpr (M == Mode::Color16M) {
                out[x] = opaque(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            } else if constexpr (M == Mode::Color16MU) {
                out[x] = opaque(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
            } else {
                out[x] = static_cast<std::uint32_t>(row[4 * x + 3]) << 24 | std::uint32_t{row[4 * x + 2]} << 16
                    | std::uint32_t{row[4 * x + 1]} << 8 | row[4 * x];
            }
        }
    }
}

// A bitmap of the picture's size and twips, every byte padding (0xFF).
Bitmap emptyBitmapFor(const Image& shape, Mode mode)
{
    Bitmap bitmap;
    bitmap.mode = mode;
    bitmap.width = shape.width;
    bitmap.height = shape.height;
    bitmap.twipsWidth = twipsFor(shape.width, shape.xPelsPerMetre);
    bitmap.twipsHeight = twipsFor(shape.height, shape.yPelsPerMetre);
    bitmap.data.assign(std::size_t{stride(mode, shape.width)} * shape.height, 0xFF);
    return bitmap;
}

// Only 256-colour packing searches a palette; the other modes never build one.
class LatticeChoice {
public:
    LatticeChoice(Mode mode, const Palette* palette)
    {
        if (mode != Mode::Color256)
            return;
        if (palette != nullptr && !palette->empty()) {
            // Only 256 indices fit a stored byte.
            user_ = makeLattice4096(std::span<const std::uint32_t>(palette->data(), std::min<std::size_t>(palette->size(), 256)));
            chosen_ = &user_;
        } else {
            chosen_ = &defaultLattice4096();
        }
    }
    LatticeChoice(const LatticeChoice&) = delete;
    LatticeChoice& operator=(const LatticeChoice&) = delete;
    const Lattice4096& get() const { return *chosen_; }

private:
    Lattice4096 user_{};
    const Lattice4096* chosen_ = &user_;
};

}  // namespace

Bitmap fromImage(const Image& image, Mode mode, const Palette* palette)
{
    Bitmap bitmap = emptyBitmapFor(image, mode);
    const std::size_t rowBytes = stride(mode, image.width);
    const LatticeChoice lattice(mode, palette);
    // A picture with fewer pixels than its size claims keeps padding rows.
    const std::size_t width = image.width;
    const std::size_t rows = width == 0 ? 0 : std::min<std::size_t>(image.height, image.argb.size() / width);
    for (std::size_t y = 0; y < rows; ++y)
        packArgbRow(mode, image.argb.data() + y * width, image.width, bitmap.data.data() + y * rowBytes, lattice.get());
    return bitmap;
}

Result<Bitmap> packBmp(std::span<const std::uint8_t> bytes, Mode mode, const Palette* palette, const Limits& limits)
{
    Result<Bitmap> result;
    const LatticeChoice lattice(mode, palette);
    std::size_t rowBytes = 0;
    Bitmap& bitmap = result.value;
    result.failure = readBmpRows(
        bytes,
        [&](const Image& shape) {
            bitmap = emptyBitmapFor(shape, mode);
            rowBytes = stride(mode, shape.width);
        },
        [&](std::uint32_t y, const std::uint32_t* argb) {
            packRow(mode, ArgbPixels{argb}, bitmap.width, bitmap.data.data() + y * rowBytes, lattice.get());
        },
        [&](std::uint32_t y, const std::uint8_t* bgr) {
            packBgrRow(mode, bgr, bitmap.width, bitmap.data.data() + y * rowBytes, lattice.get());
        },
        limits);
    if (!result.ok())
        result.value = Bitmap{};
    return result;
}

namespace {

// A BMP too large to hold packed: a band of rows is packed at a time, each
// from a decoding of the whole file.
class BandedBmp final : public BitmapSource {
public:
    BandedBmp(std::span<const std::uint8_t> bytes, Bitmap shape, const Palette* palette, const Limits& limits)
        : bytes_(bytes), shape_(std::move(shape)), lattice_(shape_.mode, palette), limits_(limits),
          rowBytes_(stride(shape_.mode, shape_.width))
    {
    }
    const Bitmap& shape() const override { return shape_; }

    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        while (!out.empty()) {
            if (offset < bandStart_ || offset >= bandStart_ + band_.size()) {
                if (!packBand(offset / rowBytes_))
                    return false;
            }
            const auto at = static_cast<std::size_t>(offset - bandStart_);
            const std::size_t piece = std::min(out.size(), band_.size() - at);
            std::copy_n(band_.begin() + static_cast<std::ptrdiff_t>(at), piece, out.begin());
            out = out.subspan(piece);
            offset += piece;
        }
        // A pass that reached the end is over: the band goes, so bitmaps
        // encoded one after another do not each keep one.
        if (offset == std::uint64_t{rowBytes_} * shape_.height) {
            std::vector<std::uint8_t>().swap(band_);
            bandStart_ = 0;
        }
        return true;
    }

private:
    // Packs the rows from `first` on, as many as kLargeBitmapBytes holds;
    // the rows outside them are decoded and passed over.
    bool packBand(std::uint64_t first)
    {
        const std::uint64_t rows = std::min<std::uint64_t>(std::max<std::uint64_t>(kLargeBitmapBytes / rowBytes_, 1),
                                                           shape_.height - first);
        band_.assign(static_cast<std::size_t>(rows * rowBytes_), 0xFF);  // the padding bits packRow leaves
        bandStart_ = first * rowBytes_;
        const std::uint64_t end = first + rows;
        auto rowAt = [&](std::uint32_t y) { return band_.data() + (y - first) * rowBytes_; };
        const Failure failure = readBmpRows(
            bytes_, [](const Image&) {},
            [&](std::uint32_t y, const std::uint32_t* argb) {
                if (y >= first && y < end)
                    packRow(shape_.mode, ArgbPixels{argb}, shape_.width, rowAt(y), lattice_.get());
            },
            [&](std::uint32_t y, const std::uint8_t* bgr) {
                if (y >= first && y < end)
                    packBgrRow(shape_.mode, bgr, shape_.width, rowAt(y), lattice_.get());
            },
            limits_);
        return failure.error == Error::Ok;
    }

private:
    std::span<const std::uint8_t> bytes_;
    Bitmap shape_;
    LatticeChoice lattice_;
    Limits limits_;
    std::size_t rowBytes_;
    std::vector<std::uint8_t> band_;
    std::uint64_t bandStart_ = 0;
};

}  // namespace

namespace {

class AlphaPlaneSource final : public BitmapSource {
public:
    AlphaPlaneSource(std::unique_ptr<BitmapSource> colours, std::vector<std::uint8_t> alpha)
        : colours_(std::move(colours)), alpha_(std::move(alpha)), shape_(colours_->shape())
    {
        shape_.mode = Mode::Color16MA;
        if (const auto whole = colours_->whole()) {
            whole_.assign(whole->begin(), whole->end());
            putAlpha(0, whole_);
        }
    }
    const Bitmap& shape() const override { return shape_; }
    std::optional<std::span<const std::uint8_t>> whole() const override
    {
        if (colours_->whole())
            return std::span<const std::uint8_t>(whole_);
        return std::nullopt;
    }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        if (!colours_->read(offset, out))
            return false;
        putAlpha(offset, out);
        return true;
    }

private:
    // Every fourth byte from `offset` on is a pixel's alpha (32-bit rows
    // carry no padding).
    void putAlpha(std::uint64_t offset, std::span<std::uint8_t> data) const
    {
        for (std::uint64_t at = offset + (3 - offset % 4); at < offset + data.size(); at += 4) {
            const std::uint64_t pixel = at / 4;
            data[static_cast<std::size_t>(at - offset)] = pixel < alpha_.size() ? alpha_[pixel] : std::uint8_t{0};
        }
    }

    std::unique_ptr<BitmapSource> colours_;
    std::vector<std::uint8_t> alpha_;
    Bitmap shape_;
    std::vector<std::uint8_t> whole_;
};

}  // namespace

std::unique_ptr<BitmapSource> withAlphaPlane(std::unique_ptr<BitmapSource> colours, std::vector<std::uint8_t> alpha)
{
    return std::make_unique<AlphaPlaneSource>(std::move(colours), std::move(alpha));
}

Result<std::unique_ptr<BitmapSource>> bmpSource(std::span<const std::uint8_t> bytes, Mode mode,
                                                const Palette* palette, const Limits& limits, std::uint64_t holdAtMost)
{
    holdAtMost = std::min(holdAtMost, kLargeBitmapBytes);
    Result<std::unique_ptr<BitmapSource>> result;
    const LatticeChoice lattice(mode, palette);
    std::size_t rowBytes = 0;
    Bitmap bitmap;
    bool large = false;
    // One pass: small bitmaps are packed as it goes, large ones only checked.
    result.failure = readBmpRows(
        bytes,
        [&](const Image& shape) {
            rowBytes = stride(mode, shape.width);
            large = std::uint64_t{rowBytes} * shape.height > holdAtMost;
            Image sizeOnly = shape;
            if (large)
                sizeOnly.height = 0;
            bitmap = emptyBitmapFor(sizeOnly, mode);
            bitmap.height = shape.height;
            bitmap.twipsHeight = twipsFor(shape.height, shape.yPelsPerMetre);
        },
        [&](std::uint32_t y, const std::uint32_t* argb) {
            if (!large)
                packRow(mode, ArgbPixels{argb}, bitmap.width, bitmap.data.data() + y * rowBytes, lattice.get());
        },
        [&](std::uint32_t y, const std::uint8_t* bgr) {
            if (!large)
                packBgrRow(mode, bgr, bitmap.width, bitmap.data.data() + y * rowBytes, lattice.get());
        },
        limits);
    if (!result.ok())
        return result;
    if (large)
        result.value = std::make_unique<BandedBmp>(bytes, std::move(bitmap), palette, limits);
    else
        result.value = memorySource(std::move(bitmap));
    return result;
}

Image toImage(const Bitmap& bitmap)
{
    Image image;
    image.width = bitmap.width;
    image.height = bitmap.height;
    const std::size_t rowBytes = stride(bitmap.mode, bitmap.width);
    const std::size_t pixelCount = std::size_t{bitmap.width} * bitmap.height;
    const std::size_t rows = rowBytes == 0 ? 0 : std::min<std::size_t>(bitmap.height, bitmap.data.size() / rowBytes);
    image.argb.resize(pixelCount);
    std::fill(image.argb.begin() + static_cast<std::ptrdiff_t>(rows * bitmap.width), image.argb.end(), 0xFF000000u);
    pixels::withMode(bitmap.mode, [&](auto mode) {
        unpackRows<decltype(mode)::value>(bitmap, rows, rowBytes, image.argb.data());
    });
    return image;
}

}  // namespace mbm
