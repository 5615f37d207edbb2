// SPDX-License-Identifier: GPL-3.0-or-later
// Little-endian words over byte buffers (internal to the codec).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mbm::bytes {

// The caller must ensure offset + 4 <= in.size(), since span indexing does no bounds check.
inline std::uint32_t readU32(std::span<const std::uint8_t> in, std::size_t offset)
{
    // Each byte is widened before shifting because it would otherwise promote to signed int, where
    // 0x80 << 24 does not fit. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<std::uint32_t>(in[offset]) | static_cast<std::uint32_t>(in[offset + 1]) << 8
        | static_cast<std::uint32_t>(in[offset + 2]) << 16 | static_cast<std::uint32_t>(in[offset + 3]) << 24;
}

// Growth may reallocate, invalidating spans over out.
inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 24));
}

// Overwrites four existing bytes without growing out, so a word appended earlier can be patched.
inline void writeU32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value)
{
    out[offset] = static_cast<std::uint8_t>(value);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    out[offset + 2] = static_cast<std::uint8_t>(value >> 16);
    out[offset + 3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace mbm::bytes
