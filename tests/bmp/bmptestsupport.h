// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the BMP tests: file access and a BMP builder for
// synthetic fixtures.
#pragma once

#include "support/testdata.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace bmptest {

inline std::filesystem::path suiteDir() { return testdata::fixtures("bmpsuite"); }

inline std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void putU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Describes a BMP field by field; build() lays it out. Everything a writer
// may get wrong can be set on purpose.
struct BmpSpec {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMetre = 0;
    std::int32_t yPelsPerMetre = 0;
    std::uint32_t clrUsed = 0;
    std::vector<std::uint32_t> masks;     // written in the header (V2+) or after a 40-byte one
    std::vector<std::uint32_t> palette;   // 0x00RRGGBB entries, written B,G,R,0
    std::uint32_t gap = 0;                // bytes between palette and pixels
    std::vector<std::uint8_t> pixels;     // stored rows exactly as given
    bool fileSizeZero = false;
};

inline std::vector<std::uint8_t> build(const BmpSpec& spec) {
    const bool masksInHeader = spec.headerSize >= 52;
    const std::size_t maskBytes = masksInHeader ? 0 : spec.masks.size() * 4;
    const std::size_t paletteStart = 14 + spec.headerSize + maskBytes;
    const std::size_t pixelStart = paletteStart + spec.palette.size() * 4 + spec.gap;
    std::vector<std::uint8_t> out(pixelStart + spec.pixels.size(), 0);
    out[0] = 'B';
    out[1] = 'M';
    putU32(out, 2, spec.fileSizeZero ? 0 : static_cast<std::uint32_t>(out.size()));
    putU32(out, 10, static_cast<std::uint32_t>(pixelStart));
    putU32(out, 14, spec.headerSize);
    putU32(out, 18, static_cast<std::uint32_t>(spec.width));
    putU32(out, 22, static_cast<std::uint32_t>(spec.height));
    putU16(out, 26, 1);
    putU16(out, 28, spec.bitCount);
    putU32(out, 30, spec.compression);
    putU32(out, 34, spec.sizeImage);
    putU32(out, 38, static_cast<std::uint32_t>(spec.xPelsPerMetre));
    putU32(out, 42, static_cast<std::uint32_t>(spec.yPelsPerMetre));
    putU32(out, 46, spec.clrUsed);
    const std::size_t maskStart = 54;
    for (std::size_t i = 0; i < spec.masks.size(); ++i) putU32(out, maskStart + 4 * i, spec.masks[i]);
    for (std::size_t i = 0; i < spec.palette.size(); ++i) putU32(out, paletteStart + 4 * i, spec.palette[i]);
    std::copy(spec.pixels.begin(), spec.pixels.end(), out.begin() + static_cast<std::ptrdiff_t>(pixelStart));
    return out;
}

}  // namespace bmptest
