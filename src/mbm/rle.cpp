// SPDX-License-Identifier: GPL-3.0-or-later
// Decoders accept any valid split into runs and literals; encoders reproduce
// the reference converter's choices and give-up thresholds byte for byte.
#include "mbm/rle.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace mbm::rle {
namespace {

// ------------------------------------------------------------ encoding ---

// Writes runs and literals of Unit-byte items, emitting the first Write bytes
// of each (32-bit pixels without alpha drop their fourth byte).
template <std::size_t Unit, std::size_t Write>
class BlockWriter {
public:
    explicit BlockWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Runs and literals go through a small block, copied to the output when
    // full: short runs are most of a picture, and growing the output a few
    // bytes at a time cost more than finding them.
    void run(const std::uint8_t* item, std::size_t count)
    {
        for (;;) {
            const std::size_t block = std::min<std::size_t>(count, 128);
            std::uint8_t* dst = room(1 + Write);
            dst[0] = static_cast<std::uint8_t>(block - 1);
            std::memcpy(dst + 1, item, Write);
            used_ += 1 + Write;
            count -= block;
            if (count == 0)
                return;
        }
    }

    void literal(const std::uint8_t* items, std::size_t count)
    {
        while (count > 0) {
            const std::size_t block = std::min<std::size_t>(count, 128);
            std::uint8_t* dst = room(1 + block * Write);
            *dst++ = static_cast<std::uint8_t>(256 - block);
            if constexpr (Unit == Write) {
                std::memcpy(dst, items, block * Unit);
            } else {
                for (std::size_t i = 0; i < block; ++i)
                    std::memcpy(dst + i * Write, items + i * Unit, Write);
            }
            used_ += 1 + block * Write;
            items += block * Unit;
            count -= block;
        }
    }

    std::size_t size() const { return out_.size() + used_; }

    // Everything written so far into the output.
    void finish()
    {
        out_.insert(out_.end(), block_.data(), block_.data() + used_);
        used_ = 0;
    }

private:
    // At most one literal block: a count byte and 128 items.
    static constexpr std::size_t kBlock = 1024;
    static_assert(1 + 128 * Write <= kBlock);

    std::uint8_t* room(std::size_t bytes)
    {
        if (kBlock - used_ < bytes)
            finish();
        return block_.data() + used_;
    }

    std::array<std::uint8_t, kBlock> block_;
    std::size_t used_ = 0;
    std::vector<std::uint8_t>& out_;
};

// Byte RLE: runs need three equal bytes, no run reaches into the last
// max(N/64, 4) bytes, the tail is one literal, and more than 75 % gives up.
bool compressBytes(std::span<const std::uint8_t> s, std::vector<std::uint8_t>& out)
{
    const std::size_t n = s.size();
    if (n == 0)
        return true;
    const std::size_t margin = std::max<std::size_t>(n / 64, 4);
    const std::size_t limit = n > margin ? n - margin : 0;
    const std::size_t cutoff = n / 2 + n / 4;
    BlockWriter<1, 1> writer(out);
    auto tripleAt = [&](std::size_t i) { return s[i + 1] == s[i] && s[i + 2] == s[i]; };
    std::size_t p = 0;
    while (p < limit) {
        std::size_t q = 0;
        if (tripleAt(p)) {
            q = p + 3;
            while (q < limit && s[q] == s[p])
                ++q;
            writer.run(&s[p], q - p);
        } else {
            q = p + 1;
            while (q < limit && !tripleAt(q))
                ++q;
            writer.literal(&s[p], q - p);
        }
        p = q;
        if (writer.size() > cutoff)
            return false;
    }
    if (p < n) {
        if (writer.size() + (n - p) > cutoff)
            return false;
        writer.literal(&s[p], n - p);
    }
    writer.finish();
    return true;
}

// 16, 24 and 32-bit RLE: runs start at two equal pixels, more than 7/8 of
// the raw size gives up. The 16-bit literal never takes the last pixel; the
// wider ones may run to the end.
template <std::size_t Unit, std::size_t Compare, std::size_t Write, bool LiteralSparesLast>
bool compressPixels(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    const std::size_t k = data.size() / Unit;
    const std::size_t cutoff = (7 * data.size()) / 8;
    const std::uint8_t* base = data.data();
    auto at = [&](std::size_t i) { return base + i * Unit; };
    auto same = [&](std::size_t a, std::size_t b) { return std::memcmp(at(a), at(b), Compare) == 0; };
    BlockWriter<Unit, Write> writer(out);
    std::size_t p = 0;
    while (p + 1 < k) {
        std::size_t q = 0;
        if (same(p + 1, p)) {
            q = p + 2;
            while (q < k && same(q, p))
                ++q;
            writer.run(at(p), q - p);
        } else {
            q = p + 1;
            if constexpr (LiteralSparesLast) {
                while (q + 1 < k && !same(q + 1, q))
                    ++q;
            } else {
                while (q + 1 < k && !same(q + 1, q))
                    ++q;
                if (q + 1 >= k)
                    q = k;
            }
            writer.literal(at(p), q - p);
        }
        p = q;
        if (writer.size() > cutoff)
            return false;
    }
    if (p < k) {
        writer.literal(at(p), k - p);
        if (writer.size() > cutoff)
            return false;
    }
    writer.finish();
    return true;
}

// 12-bit RLE: maximal runs of equal 16-bit words, at most 16 per word. Never
// gives up, even when nothing is saved.
void compress12(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    const std::size_t k = data.size() / 2;
    auto wordAt = [&](std::size_t i) {
        return static_cast<unsigned>(data[2 * i]) | static_cast<unsigned>(data[2 * i + 1]) << 8;
    };
    auto put = [&](unsigned word) {
        out.push_back(static_cast<std::uint8_t>(word & 0xFF));
        out.push_back(static_cast<std::uint8_t>(word >> 8));
    };
    std::size_t p = 0;
    while (p < k) {
        const unsigned value = wordAt(p);
        std::size_t q = p + 1;
        while (q < k && wordAt(q) == value)
            ++q;
        std::size_t count = q - p;
        const unsigned pixel = value & 0x0FFF;
        while (count > 16) {
            put(pixel | 0xF000);
            count -= 16;
        }
        put(pixel | static_cast<unsigned>(count - 1) << 12);
        p = q;
    }
}

}  // namespace

bool compress(Compression compression, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(data.size());
    switch (compression) {
    case Compression::None: return false;
    case Compression::Byte: return compressBytes(data, out);
    case Compression::Rle12: compress12(data, out); return true;
    case Compression::Rle16: return compressPixels<2, 2, 2, true>(data, out);
    case Compression::Rle24: return compressPixels<3, 3, 3, false>(data, out);
    case Compression::Rle32: return compressPixels<4, 3, 3, false>(data, out);
    case Compression::Rle32Alpha: return compressPixels<4, 4, 4, false>(data, out);
    }
    return false;
}

}  // namespace mbm::rle
