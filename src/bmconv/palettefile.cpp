// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/palettefile.h"

#include <cstdint>

namespace bmconv {
namespace {

// Turns the text of a palette file into 256 colours by scanning for entry starts and decoding the
// bytes at fixed offsets behind each. The scan relies on the digit readers giving 0 past the end
// of the text, so an entry cut short still yields a colour.
constexpr std::size_t paletteSize = 256;
constexpr std::size_t entryLength = 10;

std::uint32_t hexDigit(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return 0;
    const char c = text[at];
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint32_t>(c - 'A' + 10);
    return 0;
}

std::uint32_t hexByte(std::string_view text, std::size_t at)
{
    return hexDigit(text, at) << 4 | hexDigit(text, at + 1);
}

bool startsEntry(std::string_view text, std::size_t at)
{
    return at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
}

}  // namespace

std::optional<mbm::Palette> parsePaletteText(std::string_view text)
{
    mbm::Palette palette;
    palette.reserve(paletteSize);
    std::size_t at = 0;
    while (at < text.size() && palette.size() < paletteSize) {
        if (!startsEntry(text, at)) {
            ++at;
            continue;
        }
        const std::uint32_t blue = hexByte(text, at + 4);
        const std::uint32_t green = hexByte(text, at + 6);
        const std::uint32_t red = hexByte(text, at + 8);
        // For 0x00112233 blue is 0x11, green 0x22 and red 0x33, stored as 0x00332211.
        palette.push_back(red << 16 | green << 8 | blue);
        // Skipping the whole entry keeps an "0x" inside it from starting another; a step past the
        // end just ends the loop.
        at += entryLength;
    }
    if (palette.size() < paletteSize)
        return std::nullopt;
    return palette;
}

}  // namespace bmconv
