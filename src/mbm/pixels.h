// SPDX-License-Identifier: GPL-3.0-or-later
// Reading stored pixels (internal to the codec): the pieces shared by whole
// pictures (toImage, 0xAARRGGBB words) and the BMP rows the unpacker writes
// as records are decoded (B, G, R bytes). Each keeps its own pixel loop: one
// loop handing both the same packed colour measured 30-80 % slower on the
// rows, which the unpacker spends most of its time writing.
#pragma once

#include "mbm/mbm.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace mbm::pixels {

// 5- and 6-bit fields to 8 bits by truncating division, looked up: the
// divisions were most of the time spent unpacking 16-bit bitmaps.
template <unsigned Bits>
constexpr std::array<std::uint8_t, 1u << Bits> expansionTable()
{
    std::array<std::uint8_t, 1u << Bits> table{};
    for (unsigned v = 0; v < table.size(); ++v)
        table[v] = static_cast<std::uint8_t>(v * 255 / (table.size() - 1));
    return table;
}
inline constexpr auto kExpand5 = expansionTable<5>();
inline constexpr auto kExpand6 = expansionTable<6>();

constexpr std::uint32_t opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return 0xFF000000u | r << 16 | g << 8 | b;
}

constexpr std::uint32_t grey(std::uint32_t level) { return opaque(level, level, level); }

// Pixels of under 8 bits, leftmost in the low bits.
template <unsigned Bits>
inline std::uint32_t subByte(const std::uint8_t* row, std::uint32_t x)
{
    constexpr unsigned perByte = 8 / Bits;
    return (row[x / perByte] >> ((x % perByte) * Bits)) & ((1u << Bits) - 1);
}

inline std::uint32_t wordAt(const std::uint8_t* row, std::uint32_t x)
{
    return static_cast<std::uint32_t>(row[2 * x]) | static_cast<std::uint32_t>(row[2 * x + 1]) << 8;
}

// Calls `f(std::integral_constant<Mode, M>{})` for the mode M = `mode`, so a
// loop over pixels is compiled once per mode.
template <class F>
inline void withMode(Mode mode, F&& f)
{
    switch (mode) {
    case Mode::Gray2: f(std::integral_constant<Mode, Mode::Gray2>{}); break;
    case Mode::Gray4: f(std::integral_constant<Mode, Mode::Gray4>{}); break;
    case Mode::Gray16: f(std::integral_constant<Mode, Mode::Gray16>{}); break;
    case Mode::Gray256: f(std::integral_constant<Mode, Mode::Gray256>{}); break;
    case Mode::Color16: f(std::integral_constant<Mode, Mode::Color16>{}); break;
    case Mode::Color256: f(std::integral_constant<Mode, Mode::Color256>{}); break;
    case Mode::Color4K: f(std::integral_constant<Mode, Mode::Color4K>{}); break;
    case Mode::Color64K: f(std::integral_constant<Mode, Mode::Color64K>{}); break;
    case Mode::Color16M: f(std::integral_constant<Mode, Mode::Color16M>{}); break;
    case Mode::Color16MU: f(std::integral_constant<Mode, Mode::Color16MU>{}); break;
    case Mode::Color16MA: f(std::integral_constant<Mode, Mode::Color16MA>{}); break;
    }
}

}  // namespace mbm::pixels
