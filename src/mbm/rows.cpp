// SPDX-License-Identifier: GPL-3.0-or-later
// Stored rows straight to BMP rows: one pass, no picture in between.
#include "mbm/rows.h"

#include "mbm/palettes.h"
#include "mbm/pixels.h"

#include <cstring>

namespace mbm {
namespace {

// Writes the low byte first, as BMP wants blue, green, red: 0x00FF8040 becomes 40 80 FF. Bits 24
// to 31 are dropped.
inline void putRgb(std::uint8_t* out, std::uint32_t rgb)
{
    out[0] = static_cast<std::uint8_t>(rgb);
    out[1] = static_cast<std::uint8_t>(rgb >> 8);
    out[2] = static_cast<std::uint8_t>(rgb >> 16);
}

inline void putGrey(std::uint8_t* out, std::uint32_t level)
{
    out[0] = out[1] = out[2] = static_cast<std::uint8_t>(level);
}

// The colours toImage gives, written as bytes where it writes words.
template <Mode M>
void convertRow(const std::uint8_t* row, std::uint32_t width, std::uint8_t* out)
{
    using namespace pixels;
    const std::uint32_t* colour16 = palettes::colour16().data();
    const std::uint32_t* colour256 = palettes::colour256().data();
    for (std::uint32_t x = 0; x < width; ++x, out += 3) {
        if constexpr (M == Mode::Gray2) {
            // The factors here and in the next two cases stretch the top level to exactly 255: 255
            // * 1, 85 * 3 and 17 * 15.
            putGrey(out, 255 * subByte<1>(row, x));
        } else if constexpr (M == Mode::Gray4) {
            putGrey(out, 85 * subByte<2>(row, x));
        } else if constexpr (M == Mode::Gray16) {
            putGrey(out, 17 * subByte<4>(row, x));
        } else if constexpr (M == Mode::Color16) {
            putRgb(out, colour16[subByte<4>(row, x)]);
        } else if constexpr (M == Mode::Gray256) {
            putGrey(out, row[x]);
        } else if constexpr (M == Mode::Color256) {
            putRgb(out, colour256[row[x]]);
        } else if constexpr (M == Mode::Color4K) {
            // Each pixel takes two bytes, with blue in the low nibble of the first, green in its
            // high nibble and red in the low nibble of the second: 4F 08 gives 255, 68, 136.
            const unsigned lo = row[2 * x], hi = row[2 * x + 1];
            out[0] = static_cast<std::uint8_t>(17 * (lo & 15));
            out[1] = static_cast<std::uint8_t>(17 * (lo >> 4));
            out[2] = static_cast<std::uint8_t>(17 * (hi & 15));
        } else if constexpr (M == Mode::Color64K) {
            // Blue is the low five bits, green the next six and red what lies above them.
            const std::uint32_t w = wordAt(row, x);
            out[0] = kExpand5[w & 31];
            out[1] = kExpand6[(w >> 5) & 63];
            out[2] = kExpand5[w >> 11];
        } else if constexpr (M == Mode::Color16M) {
            std::memcpy(out, row + 3 * x, 3);
        } else {
            // The modes left over have four bytes a pixel, and the fourth is skipped.
            std::memcpy(out, row + 4 * x, 3);
        }
    }
}

}  // namespace

void storedRowToBmp24(Mode mode, const std::uint8_t* stored, std::uint32_t width, std::uint8_t* bmpRow)
{
    // Turns the run-time mode into a template argument, so the mode is chosen once a row and not
    // once a pixel.
    pixels::withMode(mode, [&](auto m) { convertRow<decltype(m)::value>(stored, width, bmpRow); });
    // Five pixels fill 15 bytes of a 16-byte row, which leaves one byte to pad; four pixels fill
    // 12 and leave none.
    std::memset(bmpRow + std::size_t{width} * 3, 0xFF, bmp24RowBytes(width) - std::size_t{width} * 3);
}

void storedRowToAlpha8(const std::uint8_t* stored, std::uint32_t width, std::uint8_t* bmpRow)
{
    // Only meaningful for modes with four bytes a pixel, since it steps by four whatever the row
    // holds.
    for (std::uint32_t x = 0; x < width; ++x)
        bmpRow[x] = stored[4 * x + 3];
    std::memset(bmpRow + width, 0, alphaBmp8RowBytes(width) - width);
}

}  // namespace mbm
