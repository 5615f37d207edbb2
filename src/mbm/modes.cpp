// SPDX-License-Identifier: GPL-3.0-or-later
// Per-mode constants and the row stride rule.
#include "mbm/mbm.h"

namespace mbm {

ModeInfo modeInfo(Mode mode)
{
    switch (mode) {
    case Mode::Gray2: return {1, 0, Compression::Byte, 1};
    case Mode::Gray4: return {2, 0, Compression::Byte, 2};
    case Mode::Gray16: return {4, 0, Compression::Byte, 3};
    case Mode::Gray256: return {8, 0, Compression::Byte, 4};
    case Mode::Color16: return {4, 1, Compression::Byte, 5};
    case Mode::Color256: return {8, 1, Compression::Byte, 6};
    case Mode::Color4K: return {12, 1, Compression::Rle12, 10};
    case Mode::Color64K: return {16, 1, Compression::Rle16, 7};
    case Mode::Color16M: return {24, 1, Compression::Rle24, 8};
    case Mode::Color16MU: return {32, 1, Compression::Rle32, 11};
    case Mode::Color16MA: return {32, 2, Compression::Rle32Alpha, 12};
    }
    return {16, 1, Compression::Rle16, 7};
}

// Computed in 64 bits so that any 32-bit width gives the true value; callers
// that take widths from files bound them by Limits first.
std::uint32_t stride(Mode mode, std::uint32_t width)
{
    const std::uint64_t w = width;
    std::uint64_t bytes = 0;
    switch (modeInfo(mode).bpp) {
    case 1: bytes = 4 * ((w + 31) / 32); break;
    case 2: bytes = 4 * ((w + 15) / 16); break;
    case 4: bytes = 4 * ((w + 7) / 8); break;
    case 8: bytes = 4 * ((w + 3) / 4); break;
    case 12:
    case 16: bytes = 4 * ((w + 1) / 2); break;
    case 24: bytes = 12 * ((w + 3) / 4); break;
    default: bytes = 4 * w; break;
    }
    return static_cast<std::uint32_t>(bytes);
}

}  // namespace mbm
