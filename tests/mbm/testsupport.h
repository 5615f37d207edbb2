// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the codec tests: a tiny reader for
// the plain BMPs among the vectors (1, 8 and 24-bit, bottom-up, uncompressed).
#pragma once

#include "mbm/mbm.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Loads files as byte vectors, decodes a narrow kind of BMP into an mbm::Image and turns bytes
// into hex text and back. The path overload of readPlainBmp passes what slurp returns to the byte
// overload, which picks header fields out with u32. Failure comes back as an empty optional rather
// than a test failure, so callers check it themselves. A file that can't be opened slurps to an
// empty vector, which the BMP size check then turns into nullopt.
inline std::vector<std::uint8_t> slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, so 36 00 00 00 reads as 54. There is no bounds check: the caller must know that
// at + 3 is inside b.
inline std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16
        | std::uint32_t{b[at + 3]} << 24;
}

// Enough of BMP for the test inputs; nullopt for anything else.
inline std::optional<mbm::Image> readPlainBmp(const std::vector<std::uint8_t>& b)
{
    // The size test comes first so that the header reads after it stay inside the buffer.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || u32(b, 30) != 0)
        return std::nullopt;
    const std::uint32_t offBits = u32(b, 10);
    const std::uint32_t headerSize = u32(b, 14);
    const auto width = static_cast<std::int32_t>(u32(b, 18));
    const auto height = static_cast<std::int32_t>(u32(b, 22));
    const unsigned bitCount = unsigned{b[28]} | unsigned{b[29]} << 8;
    // A negative height marks a top-down BMP, which the bottom-up row arithmetic below can't read.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Zero stands for a full palette, 256 entries at 8 bits. At 24 bits it stays zero and no
    // palette is required.
    std::uint32_t colours = u32(b, 46);
    if (colours == 0 && bitCount <= 8)
        colours = 1u << bitCount;
    const std::size_t paletteAt = 14 + headerSize;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, rounded up to 4 words or 16
    // bytes.
    const std::size_t rowBytes = (std::size_t(width) * bitCount + 31) / 32 * 4;
    if (b.size() < offBits + rowBytes * std::size_t(height) || b.size() < paletteAt + 4 * colours)
        return std::nullopt;
    mbm::Image image;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.xPelsPerMetre = static_cast<std::int32_t>(u32(b, 38));
    image.yPelsPerMetre = static_cast<std::int32_t>(u32(b, 42));
    image.argb.resize(image.width * image.height);
    auto paletteColour = [&](unsigned index) {
        // Entries are stored blue, green, red and a fourth byte, which is ignored; alpha is set to
        // opaque.
        const std::size_t at = paletteAt + 4 * index;
        return 0xFF000000u | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 1]) << 8 | b[at];
    };
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = b.data() + offBits + (image.height - 1 - y) * rowBytes;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint32_t& px = image.argb[y * image.width + x];
            switch (bitCount) {
            // The leftmost pixel is the highest bit of its byte, so x = 0 shifts by 7.
            case 1: px = paletteColour((row[x / 8] >> (7 - x % 8)) & 1); break;
            case 8: px = paletteColour(row[x]); break;
            case 24: px = 0xFF000000u | std::uint32_t(row[3 * x + 2]) << 16 | std::uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
            default: return std::nullopt;
            }
        }
    }
    return image;
}

inline std::optional<mbm::Image> readPlainBmp(const std::filesystem::path& path) { return readPlainBmp(slurp(path)); }

inline std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Other characters are skipped, so the spaces written by hex() do no harm. An unpaired last digit
// is dropped: "0A F" gives the single byte 0A.
inline std::vector<std::uint8_t> fromHex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    unsigned value = 0;
    int nibbles = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0)
            continue;
        value = value << 4 | unsigned(digit);
        if (++nibbles == 2) {
            bytes.push_back(std::uint8_t(value));
            value = 0;
            nibbles = 0;
        }
    }
    return bytes;
}

}  // namespace testsupport
