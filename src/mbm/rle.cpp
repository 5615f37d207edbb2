// SPDX-License-Identifier: GPL-3.0-or-later
// Decoders accept any valid split into runs and literals; encoders reproduce
// the reference converter's choices and give-up thresholds byte for byte.
#include "mbm/rle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mbm::rle {
namespace {

// ------------------------------------------------------------ encoding ---

// Writes runs and literals of Unit-byte items, emitting the first Write bytes
// of each (32-bit pixels without alpha drop their fourth byte).
template <std::size_t Unit, std::size_t Write>
class BlockWriter {
public:
    explicit BlockWriter(const Emit& emit) : emit_(emit) {}

    // Runs and literals go through a small block, handed on when full:
    // short runs are most of a picture, and passing on a few bytes at a
    // time cost more than finding them.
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

    std::uint64_t size() const { return emitted_ + used_; }

    // Everything written so far handed on.
    void finish()
    {
        if (used_ > 0)
            emit_({block_.data(), used_});
        emitted_ += used_;
        used_ = 0;
    }

private:
    // At least one literal block: a count byte and 128 items.
    static constexpr std::size_t kBlock = 4096;
    static_assert(1 + 128 * Write <= kBlock);

    std::uint8_t* room(std::size_t bytes)
    {
        if (kBlock - used_ < bytes)
            finish();
        return block_.data() + used_;
    }

    std::array<std::uint8_t, kBlock> block_;
    std::size_t used_ = 0;
    std::uint64_t emitted_ = 0;
    const Emit& emit_;
};

// A literal is written as blocks of 128 items counted from its start, so a
// long one can be handed over a full block at a time while it is still being
// scanned: the window then never holds more than a block of it.
constexpr std::size_t kLiteralBlock = 128;

// Data already in memory whole: the encoders' reads need no window checks.
class WholeData {
public:
    explicit WholeData(std::span<const std::uint8_t> data) : data_(data.data()), size_(data.size()) {}
    std::uint64_t size() const { return size_; }
    const std::uint8_t* at(std::uint64_t offset, std::size_t) const { return data_ + offset; }
    void keepFrom(std::uint64_t) const {}

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
};

// 16-bit pixels held whole are scanned eight at a time: a literal runs to
// the first pixel equal to the next one, a run to the first pixel unlike it.
template <std::size_t Unit, std::size_t Compare, class Data>
constexpr bool kScansWords = std::is_same_v<Data, WholeData> && Unit == 2 && Compare == 2;

std::uint16_t wordAt(const std::uint8_t* pixel)
{
    std::uint16_t word = 0;
    std::memcpy(&word, pixel, 2);
    return word;
}

// The first i in [from, last) whose pixel equals pixel i + 1, else last;
// pixel `last` exists.
std::uint64_t firstRepeatedWord(const std::uint8_t* base, std::uint64_t from, std::uint64_t last)
{
    std::uint64_t i = from;
#if defined(__SSE2__)
    for (; i + 8 <= last; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 2 * i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 2 * i + 2));
        const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(here, next)));
        if (equal != 0)
            return i + static_cast<unsigned>(std::countr_zero(equal)) / 2;
    }
#endif
    for (; i < last; ++i) {
        if (wordAt(base + 2 * i) == wordAt(base + 2 * i + 2))
            return i;
    }
    return last;
}

// The first i in [from, end) whose pixel is not `word`, else end.
std::uint64_t firstOtherWord(const std::uint8_t* base, std::uint64_t from, std::uint64_t end, std::uint16_t word)
{
    std::uint64_t i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(word));
    for (; i + 8 <= end; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 2 * i));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(here, wanted)));
        if (same != 0xFFFF)
            return i + static_cast<unsigned>(std::countr_zero(~same & 0xFFFFu)) / 2;
    }
#endif
    for (; i < end; ++i) {
        if (wordAt(base + 2 * i) != word)
            return i;
    }
    return end;
}

// Byte RLE: runs need three equal bytes, no run reaches into the last
// max(N/64, 4) bytes, the tail is one literal, and more than 75 % gives up.
template <class Data>
bool compressBytes(Data& s, const Emit& emit)
{
    const std::uint64_t n = s.size();
    if (n == 0)
        return true;
    const std::uint64_t margin = std::max<std::uint64_t>(n / 64, 4);
    const std::uint64_t limit = n > margin ? n - margin : 0;
    const std::uint64_t cutoff = n / 2 + n / 4;
    BlockWriter<1, 1> writer(emit);
    auto tripleAt = [&](std::uint64_t i) {
        const std::uint8_t* b = s.at(i, 3);
        return b[1] == b[0] && b[2] == b[0];
    };
    std::uint64_t p = 0;
    while (p < limit) {
        s.keepFrom(p);
        std::uint64_t q = 0;
        if (tripleAt(p)) {
            const std::uint8_t value = *s.at(p, 1);
            q = p + 3;
            while (q < limit) {
                s.keepFrom(q);
                if (*s.at(q, 1) != value)
                    break;
                ++q;
            }
            writer.run(&value, static_cast<std::size_t>(q - p));
        } else {
            q = p + 1;
            while (q < limit && !tripleAt(q)) {
                if (++q - p == kLiteralBlock) {
                    writer.literal(s.at(p, kLiteralBlock), kLiteralBlock);
                    p = q;
                    s.keepFrom(p);
                }
            }
            if (q > p)
                writer.literal(s.at(p, static_cast<std::size_t>(q - p)), static_cast<std::size_t>(q - p));
        }
        p = q;
        if (writer.size() > cutoff)
            return false;
    }
    if (p < n) {
        if (writer.size() + (n - p) > cutoff)
            return false;
        s.keepFrom(p);
        // In pieces of whole blocks, as one literal gives them.
        while (p < n) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(n - p, 32 * kLiteralBlock));
            writer.literal(s.at(p, piece), piece);
            p += piece;
            s.keepFrom(p);
        }
    }
    writer.finish();
    return true;
}

// 16, 24 and 32-bit RLE: runs start at two equal pixels, more than 7/8 of
// the raw size gives up. The 16-bit literal never takes the last pixel; the
// wider ones may run to the end.
template <std::size_t Unit, std::size_t Compare, std::size_t Write, bool LiteralSparesLast, class Data>
bool compressPixels(Data& data, const Emit& emit)
{
    const std::uint64_t k = data.size() / Unit;
    const std::uint64_t cutoff = (7 * data.size()) / 8;
    auto nextIsSame = [&](std::uint64_t i) {
        const std::uint8_t* pair = data.at(i * Unit, 2 * Unit);
        return std::memcmp(pair + Unit, pair, Compare) == 0;
    };
    BlockWriter<Unit, Write> writer(emit);
    std::uint64_t p = 0;
    while (p + 1 < k) {
        data.keepFrom(p * Unit);
        std::uint64_t q = 0;
        if (nextIsSame(p)) {
            std::array<std::uint8_t, Unit> item{};
            std::memcpy(item.data(), data.at(p * Unit, Unit), Unit);
            q = p + 2;
            if constexpr (kScansWords<Unit, Compare, Data>) {
                q = firstOtherWord(data.at(0, 0), q, k, wordAt(item.data()));
            } else {
                while (q < k) {
                    data.keepFrom(q * Unit);
                    if (std::memcmp(data.at(q * Unit, Unit), item.data(), Compare) != 0)
                        break;
                    ++q;
                }
            }
            writer.run(item.data(), static_cast<std::size_t>(q - p));
        } else {
            q = p + 1;
            if constexpr (kScansWords<Unit, Compare, Data>) {
                q = firstRepeatedWord(data.at(0, 0), q, k - 1);
                for (; q - p >= kLiteralBlock; p += kLiteralBlock)
                    writer.literal(data.at(p * Unit, kLiteralBlock * Unit), kLiteralBlock);
            } else {
                while (q + 1 < k && !nextIsSame(q)) {
                    if (++q - p == kLiteralBlock) {
                        writer.literal(data.at(p * Unit, kLiteralBlock * Unit), kLiteralBlock);
                        p = q;
                        data.keepFrom(p * Unit);
                    }
                }
            }
            if constexpr (!LiteralSparesLast) {
                if (q + 1 >= k)
                    q = k;
            }
            if (q > p) {
                const auto count = static_cast<std::size_t>(q - p);
                writer.literal(data.at(p * Unit, count * Unit), count);
            }
        }
        p = q;
        if (writer.size() > cutoff)
            return false;
    }
    if (p < k) {
        writer.literal(data.at(p * Unit, static_cast<std::size_t>(k - p) * Unit), static_cast<std::size_t>(k - p));
        if (writer.size() > cutoff)
            return false;
    }
    writer.finish();
    return true;
}

// 12-bit RLE: maximal runs of equal 16-bit words, at most 16 per word. Never
// gives up, even when nothing is saved.
template <class Data>
void compress12(Data& data, const Emit& emit)
{
    const std::uint64_t k = data.size() / 2;
    auto wordAt = [&](std::uint64_t i) {
        const std::uint8_t* b = data.at(2 * i, 2);
        return static_cast<unsigned>(b[0]) | static_cast<unsigned>(b[1]) << 8;
    };
    std::array<std::uint8_t, 4096> block{};
    std::size_t used = 0;
    auto put = [&](unsigned word) {
        if (used == block.size()) {
            emit({block.data(), used});
            used = 0;
        }
        block[used++] = static_cast<std::uint8_t>(word & 0xFF);
        block[used++] = static_cast<std::uint8_t>(word >> 8);
    };
    std::uint64_t p = 0;
    while (p < k) {
        const unsigned value = wordAt(p);
        std::uint64_t q = p + 1;
        while (q < k) {
            data.keepFrom(2 * q);
            if (wordAt(q) != value)
                break;
            ++q;
        }
        std::uint64_t count = q - p;
        const unsigned pixel = value & 0x0FFF;
        while (count > 16) {
            put(pixel | 0xF000);
            count -= 16;
        }
        put(pixel | static_cast<unsigned>(count - 1) << 12);
        p = q;
    }
    if (used > 0)
        emit({block.data(), used});
}

template <class Data>
bool compressWith(Compression compression, Data& data, const Emit& emit)
{
    switch (compression) {
    case Compression::None: return false;
    case Compression::Byte: return compressBytes(data, emit);
    case Compression::Rle12: compress12(data, emit); return true;
    case Compression::Rle16: return compressPixels<2, 2, 2, true>(data, emit);
    case Compression::Rle24: return compressPixels<3, 3, 3, false>(data, emit);
    case Compression::Rle32: return compressPixels<4, 3, 3, false>(data, emit);
    case Compression::Rle32Alpha: return compressPixels<4, 4, 4, false>(data, emit);
    }
    return false;
}

// Reads from a span already in memory.
class SpanSource final : public BitmapSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> data) : data_(data) {}
    const Bitmap& shape() const override { return shape_; }
    std::optional<std::span<const std::uint8_t>> whole() const override { return data_; }
    bool read(std::uint64_t, std::span<std::uint8_t>) override { return false; }

private:
    std::span<const std::uint8_t> data_;
    Bitmap shape_;
};

// Enough for a band of rows of any bitmap while keeping memory bounded; the
// encoders never look back more than a literal block.
constexpr std::size_t kWindowBytes = std::size_t{16} << 20;

}  // namespace

DataWindow::DataWindow(BitmapSource& source) : source_(source)
{
    if (const auto whole = source.whole()) {
        size_ = whole->size();
        data_ = whole->data();
        end_ = size_;
        return;
    }
    const Bitmap& shape = source.shape();
    size_ = std::uint64_t{stride(shape.mode, shape.width)} * shape.height;
    capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kWindowBytes));
    // Not zero-filled: every byte is read before it is looked at.
    buffer_.reset(new std::uint8_t[std::max<std::size_t>(capacity_, 1)]);
    data_ = buffer_.get();
}

void DataWindow::refill(std::uint64_t upTo)
{
    // Callers never ask past the data, nor for more than the window holds.
    const std::uint64_t keep = std::clamp(keep_, begin_, end_);
    const auto kept = static_cast<std::size_t>(end_ - keep);
    std::memmove(buffer_.get(), buffer_.get() + (keep - begin_), kept);
    begin_ = keep;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - kept, size_ - end_));
    const std::span<std::uint8_t> room(buffer_.get() + kept, want);
    if (failed_ || !source_.read(end_, room)) {
        failed_ = true;
        std::fill(room.begin(), room.end(), std::uint8_t{0});
    }
    end_ += want;
    if (upTo > end_) {
        // Only a caller past the data gets here; it reads zeros.
        failed_ = true;
    }
}

bool compress(Compression compression, DataWindow& data, const Emit& emit)
{
    if (const auto whole = data.whole()) {
        WholeData all(*whole);
        return compressWith(compression, all, emit);
    }
    return compressWith(compression, data, emit);
}

bool compress(Compression compression, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(data.size());
    SpanSource source(data);
    DataWindow window(source);
    return compress(compression, window, [&](std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    });
}

}  // namespace mbm::rle
