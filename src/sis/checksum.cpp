// SPDX-License-Identifier: GPL-3.0-or-later
// The CRC the package's UID4 and header checksum are made of.
#include "sis/internal.h"

#include <array>

namespace sis::detail {

namespace {

constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> table = makeTable();

}  // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc)
{
    for (const std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
    return crc;
}

// The low half covers the bytes at even offsets, the high half those at odd ones.
std::uint32_t uidChecksum(std::span<const std::uint8_t> firstTwelveBytes)
{
    std::array<std::uint8_t, 6> even{};
    std::array<std::uint8_t, 6> odd{};
    for (std::size_t i = 0; i < 6; ++i) {
        even[i] = firstTwelveBytes[2 * i];
        odd[i] = firstTwelveBytes[2 * i + 1];
    }
    return static_cast<std::uint32_t>(crc16(odd)) << 16 | crc16(even);
}

}  // namespace sis::detail
