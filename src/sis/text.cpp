// SPDX-License-Identifier: GPL-3.0-or-later
// Names as the package stores them, to UTF-8.
#include "sis/internal.h"

namespace sis::detail {

namespace {

// Encodes one code point in one to four bytes, the lead byte carrying the top bits: 0xE9 becomes
// C3 A9, 0x20AC becomes E2 82 AC. Nothing is checked here, so callers must keep out lone
// surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t replacement = 0xFFFD;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

// 0x80..0x9F of Windows-1252; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned
// and stay the C1 controls of the same value.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string utf8FromUcs2(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Rounds down, so a last odd byte is not read.
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = readU16(bytes, 2 * i);
        if (isHighSurrogate(unit) && i + 1 < units) {
            const char32_t next = readU16(bytes, 2 * i + 2);
            if (isLowSurrogate(next)) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the largest pair gives
                // 0x10FFFF.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                // The low half is used up too; without this step it would come round again as a
                // lone surrogate.
                ++i;
                continue;
            }
        }
        // An unpaired surrogate has no valid UTF-8 form, so it becomes U+FFFD. The unit after a
        // lone high one still gets its own turn.
        appendUtf8(out, isHighSurrogate(unit) || isLowSurrogate(unit) ? replacement : unit);
    }
    return out;
}

std::string utf8FromWindows1252(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        // Outside this range the byte value is already the code point.
        if (byte >= 0x80 && byte < 0xA0)
            appendUtf8(out, windows1252High[byte - 0x80]);
        else
            appendUtf8(out, byte);
    }
    return out;
}

}  // namespace sis::detail
