// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding the stored streams, resumable at any byte: a call may end inside
// a block, or inside one pixel of it, and the next goes on from there.
// Decoders accept any valid split into runs and literals.
#include "mbm/rows.h"

#include "mbm/layout.h"

#include <algorithm>
#include <cstring>

namespace mbm {
namespace {

// Bytes of one decoded unit: a call ending inside one keeps the rest back.
std::size_t unitBytes(Compression compression)
{
    switch (compression) {
    case Compression::None:
    case Compression::Byte: return 1;
    case Compression::Rle12:
    case Compression::Rle16: return 2;
    case Compression::Rle24: return 3;
    case Compression::Rle32:
    case Compression::Rle32Alpha: return 4;
    }
    return 1;
}

}  // namespace

RecordRows::RecordRows(std::span<const std::uint8_t> file, const RecordHeader& record)
    : stream_(layout::storedData(file, record)),
      compression_(record.info.compression),
      rowBytes_(stride(record.mode, record.width)),
      bytesLeft_(layout::rawSizeOf(record))
{
}

// Control-byte blocks: c < 128 repeats the next unit c + 1 times, c >= 128
// copies 256 - c units. Units of InSize bytes become OutSize-byte pixels; a
// missing fourth byte is 0xFF.
template <std::size_t InSize, std::size_t OutSize, bool Write>
bool RecordRows::fillBlocks(std::uint8_t* out, std::size_t units)
{
    static_assert(OutSize == InSize || (InSize == 3 && OutSize == 4));
    const std::uint8_t* src = stream_.data();
    const std::size_t size = stream_.size();
    while (units > 0) {
        if (left_ == 0) {
            if (pos_ >= size)
                return false;
            const unsigned control = src[pos_++];
            repeat_ = control < 128;
            left_ = repeat_ ? control + 1 : 256 - control;
            if (repeat_) {
                if (size - pos_ < InSize)
                    return false;
                if constexpr (Write) {
                    std::memcpy(pixel_, src + pos_, InSize);
                    if constexpr (OutSize > InSize)
                        pixel_[3] = 0xFF;
                }
                pos_ += InSize;
            } else if ((size - pos_) / InSize < left_) {
                return false;
            }
        }
        const std::size_t n = std::min(left_, units);
        if constexpr (Write) {
            if (repeat_) {
                if constexpr (OutSize == 1) {
                    std::memset(out, pixel_[0], n);
                } else {
                    for (std::size_t i = 0; i < n; ++i)
                        std::memcpy(out + i * OutSize, pixel_, OutSize);
                }
            } else if constexpr (OutSize == InSize) {
                std::memcpy(out, src + pos_, n * InSize);
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    std::memcpy(out + i * OutSize, src + pos_ + i * InSize, InSize);
                    out[i * OutSize + 3] = 0xFF;
                }
            }
            out += n * OutSize;
        }
        if (!repeat_)
            pos_ += n * InSize;
        units -= n;
        left_ -= n;
    }
    return true;
}

// 16-bit words: the top nibble is the repeat count - 1, the rest the pixel.
template <bool Write>
bool RecordRows::fill12(std::uint8_t* out, std::size_t units)
{
    const std::uint8_t* src = stream_.data();
    while (units > 0) {
        if (left_ == 0) {
            if (stream_.size() - pos_ < 2)
                return false;
            const unsigned word = static_cast<unsigned>(src[pos_]) | static_cast<unsigned>(src[pos_ + 1]) << 8;
            pos_ += 2;
            left_ = (word >> 12) + 1;
            pixel_[0] = static_cast<std::uint8_t>(word & 0xFF);
            pixel_[1] = static_cast<std::uint8_t>((word >> 8) & 0x0F);
        }
        const std::size_t n = std::min(left_, units);
        if constexpr (Write) {
            for (std::size_t i = 0; i < n; ++i) {
                out[2 * i] = pixel_[0];
                out[2 * i + 1] = pixel_[1];
            }
            out += 2 * n;
        }
        units -= n;
        left_ -= n;
    }
    return true;
}

// `bytes` whole units of output.
template <bool Write>
bool RecordRows::fill(std::uint8_t* out, std::size_t bytes)
{
    switch (compression_) {
    case Compression::None:
        if (stream_.size() - pos_ < bytes)
            return false;
        if constexpr (Write) {
            if (bytes > 0)
                std::memcpy(out, stream_.data() + pos_, bytes);
        }
        pos_ += bytes;
        return true;
    case Compression::Byte: return fillBlocks<1, 1, Write>(out, bytes);
    case Compression::Rle12: return fill12<Write>(out, bytes / 2);
    case Compression::Rle16: return fillBlocks<2, 2, Write>(out, bytes / 2);
    case Compression::Rle24: return fillBlocks<3, 3, Write>(out, bytes / 3);
    case Compression::Rle32: return fillBlocks<3, 4, Write>(out, bytes / 4);
    case Compression::Rle32Alpha: return fillBlocks<4, 4, Write>(out, bytes / 4);
    }
    return false;
}

// Any number of bytes: first what the last call kept back, then whole units,
// then the start of one more unit, whose rest is kept back.
template <bool Write>
bool RecordRows::take(std::uint8_t* out, std::size_t bytes)
{
    const std::size_t kept = std::min(carryLeft_, bytes);
    if constexpr (Write) {
        if (kept > 0)
            std::memcpy(out, carry_ + carryAt_, kept);
        out += kept;
    }
    carryAt_ += kept;
    carryLeft_ -= kept;
    bytes -= kept;

    const std::size_t unit = unitBytes(compression_);
    const std::size_t whole = bytes / unit * unit;
    if (!fill<Write>(out, whole))
        return false;
    const std::size_t part = bytes - whole;
    if (part == 0)
        return true;
    if (!fill<true>(carry_, unit))
        return false;
    if constexpr (Write)
        std::memcpy(out + whole, carry_, part);
    carryAt_ = part;
    carryLeft_ = unit - part;
    return true;
}

bool RecordRows::next(std::span<std::uint8_t> out)
{
    if (broken_)
        return false;
    broken_ = out.size() > bytesLeft_ || !take<true>(out.data(), out.size());
    if (!broken_)
        bytesLeft_ -= out.size();
    return !broken_;
}

bool RecordRows::skipRest()
{
    if (!broken_) {
        broken_ = !take<false>(nullptr, static_cast<std::size_t>(bytesLeft_));
        bytesLeft_ = 0;
    }
    return finished();
}

bool RecordRows::finished() const
{
    // A stream is whole units; one that ends inside a block or a unit, or has
    // bytes left over (a trailing odd byte of a 12-bit stream), is broken.
    return !broken_ && bytesLeft_ == 0 && carryLeft_ == 0 && left_ == 0 && pos_ == stream_.size();
}

}  // namespace mbm
