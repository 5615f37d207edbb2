// SPDX-License-Identifier: GPL-3.0-or-later
// Run-length encoding of the bitmap records (internal to the codec); the
// one decoder of the stored streams is RecordRows (mbm/rows.h).
#pragma once

#include "mbm/mbm.h"
#include "mbm/rows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace mbm::rle {

// A bitmap's stored data seen through a bounded buffer: bytes are read from
// the source as the encoder reaches them and dropped once it has moved on.
// Data already in memory is used where it lies.
class DataWindow {
public:
    explicit DataWindow(BitmapSource& source);

    std::uint64_t size() const { return size_; }

    // Bytes [offset, offset + count), count at most a few kilobytes.
    const std::uint8_t* at(std::uint64_t offset, std::size_t count)
    {
        if (offset + count > end_)
            refill(offset + count);
        return data_ + (offset - begin_);
    }

    // Nothing before `offset` is asked for again.
    void keepFrom(std::uint64_t offset) { keep_ = offset; }

    // All the data, when it was in memory whole.
    std::optional<std::span<const std::uint8_t>> whole() const
    {
        if (buffer_)
            return std::nullopt;
        return std::span<const std::uint8_t>(data_, static_cast<std::size_t>(size_));
    }

    // The source failed; what was read since holds zeros.
    bool failed() const { return failed_; }

private:
    void refill(std::uint64_t upTo);

    BitmapSource& source_;
    std::uint64_t size_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t begin_ = 0;  // offset of data_[0]
    std::uint64_t end_ = 0;
    std::uint64_t keep_ = 0;
    bool failed_ = false;
};

using Emit = std::function<void(std::span<const std::uint8_t>)>;

// Compresses the window's data the way the reference converter does, handing
// the stream to `emit` in pieces. False when that encoder gives up (part of
// the stream may have been handed over): the caller then stores raw data.
bool compress(Compression compression, DataWindow& data, const Emit& emit);

// The same over data in memory, into `out`.
bool compress(Compression compression, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace mbm::rle
