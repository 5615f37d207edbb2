// SPDX-License-Identifier: GPL-3.0-or-later
// Run-length encoding of the bitmap records (internal to the codec); the
// one decoder of the stored streams is RecordRows (mbm/rows.h).
#pragma once

#include "mbm/mbm.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mbm::rle {

// Compresses `data` (stride * height bytes) the way the reference converter
// does. False when that encoder gives up: the caller then stores raw data.
bool compress(Compression compression, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace mbm::rle
