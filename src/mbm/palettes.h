// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed colour tables of the 4 and 8-bit colour modes (internal).
#pragma once

#include <array>
#include <cstdint>

namespace mbm::palettes {

// 0x00RRGGBB entries.
const std::array<std::uint32_t, 16>& colour16();
const std::array<std::uint32_t, 256>& colour256();

}  // namespace mbm::palettes
