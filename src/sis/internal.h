// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of the package reader shared between its files (not part of the API).
#pragma once

#include "sis/sis.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sis::detail {

inline std::uint16_t readU16(std::span<const std::uint8_t> in, std::size_t offset)
{
    return static_cast<std::uint16_t>(in[offset] | in[offset + 1] << 8);
}

inline std::uint32_t readU32(std::span<const std::uint8_t> in, std::size_t offset)
{
    return static_cast<std::uint32_t>(in[offset]) | static_cast<std::uint32_t>(in[offset + 1]) << 8
        | static_cast<std::uint32_t>(in[offset + 2]) << 16 | static_cast<std::uint32_t>(in[offset + 3]) << 24;
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes;
// 64-bit sums, so a length near 4 GiB cannot wrap round.
inline bool fits(std::size_t size, std::uint64_t offset, std::uint64_t length)
{
    return offset <= size && length <= size - offset;
}

// UCS-2 little-endian (surrogate pairs joined, lone halves as U+FFFD) and
// Windows-1252 (its five unassigned bytes as the C1 controls) to UTF-8.
std::string utf8FromUcs2(std::span<const std::uint8_t> bytes);
std::string utf8FromWindows1252(std::span<const std::uint8_t> bytes);

// CRC-16 with polynomial 0x1021, initial value `crc`, no reflection: the
// package's UID4 and header checksum are made of it.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);
std::uint32_t uidChecksum(std::span<const std::uint8_t> firstTwelveBytes);

// A zlib header (RFC 1950) with the deflate method and a valid check.
bool looksLikeZlib(std::span<const std::uint8_t> bytes);

// Inflates a zlib stream that must give exactly `expected` bytes.
Result<std::vector<std::uint8_t>> inflateExactly(std::span<const std::uint8_t> stream, std::uint32_t expected);

}  // namespace sis::detail
