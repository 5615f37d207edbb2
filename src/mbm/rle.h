// Run-length schemes of the bitmap records (internal to the codec).
#pragma once

#include "mbm/mbm.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mbm::rle {

// Expands a compressed stream into exactly out.size() bytes. False when the
// stream ends early, overruns the buffer or has bytes left over.
bool expand(Compression compression, std::span<const std::uint8_t> stream, std::span<std::uint8_t> out);

// True exactly when expand() would succeed into `size` bytes; writes nothing,
// so a file's unused bitmaps are checked without holding their pixels.
bool fills(Compression compression, std::span<const std::uint8_t> stream, std::size_t size);

// Compresses `data` (stride * height bytes) the way the reference converter
// does. False when that encoder gives up: the caller then stores raw data.
bool compress(Compression compression, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace mbm::rle
