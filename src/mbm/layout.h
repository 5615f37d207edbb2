// SPDX-License-Identifier: GPL-3.0-or-later
// Where things lie in a file store or ROM image, and the one walk that checks
// them (internal to the codec). decodeStore, indexStore and decodeBitmap all
// read headers through here, so a file is refused the same way by each.
#pragma once

#include "mbm/mbm.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace mbm::layout {

constexpr std::uint32_t kDirectFileStoreUid = 0x10000037;
constexpr std::uint32_t kMultiBitmapUid = 0x10000042;
constexpr std::uint32_t kUidChecksum = 0x47396439;
constexpr std::uint32_t kRomImageUid = 0x10000041;
constexpr std::uint32_t kRomBitmapUid = 0x10000040;
constexpr std::size_t kFileStoreHeaderSize = 20;
constexpr std::size_t kRecordHeaderSize = 40;
constexpr std::size_t kRomRecordPrefix = 20;  // UID, mode, heap, pile, stride
constexpr std::size_t kRomDataOffset = 68;
constexpr std::uint32_t kRomUnsetField = 0xFFFFFFFF;

inline Failure fail(Error error, int bitmapIndex = -1, std::string detail = {})
{
    return Failure{error, bitmapIndex, std::move(detail)};
}

// The stored (possibly compressed) bytes of a checked record.
inline std::span<const std::uint8_t> storedData(std::span<const std::uint8_t> file, const RecordHeader& record)
{
    return file.subspan(record.dataOffset, record.info.bitmapSize - kRecordHeaderSize);
}

// The uncompressed size of a record's pixel data.
inline std::uint64_t rawSizeOf(const RecordHeader& record)
{
    return std::uint64_t{stride(record.mode, record.width)} * record.height;
}

// A file as the walk reads it: its size and the words at its offsets. A
// file in memory is read in place; a file on disk may be read at the few
// places the walk looks at (the header, the offset table, record headers).
class Words {
public:
    virtual ~Words() = default;
    virtual std::size_t size() const = 0;
    // The little-endian word at `offset`; the caller keeps offset + 4 within size().
    virtual std::uint32_t at(std::size_t offset) const = 0;
};

class SpanWords final : public Words {
public:
    explicit SpanWords(std::span<const std::uint8_t> in) : in_(in) {}
    std::size_t size() const override { return in_.size(); }
    std::uint32_t at(std::size_t offset) const override
    {
        return std::uint32_t{in_[offset]} | std::uint32_t{in_[offset + 1]} << 8 | std::uint32_t{in_[offset + 2]} << 16 |
               std::uint32_t{in_[offset + 3]} << 24;
    }

private:
    std::span<const std::uint8_t> in_;
};

// Limits and the pixel data counted against them so far.
struct Budget {
    const Limits& limits;
    std::uint64_t usedBytes = 0;

    bool fits(std::uint32_t width, std::uint32_t height) const
    {
        return width <= limits.maxWidth && height <= limits.maxHeight;
    }
    bool hasRoomFor(std::uint64_t bytes) const { return bytes <= limits.maxTotalBytes - usedBytes; }
};

// Checks the record header at `header`, whose data starts at `dataStart`,
// against the file and the budgets (the file's, and `chosen` when the caller
// means to decode it): on success `out` says where its data lies and the
// budgets count its pixel data.
Failure checkRecord(const Words& in, Budget& budget, Budget* chosen, int index, std::size_t header,
                    std::size_t dataStart, RecordHeader& out);

// Where the offset table lies: `count` words from `start`.
struct Table {
    StoreKind kind = StoreKind::FileStore;
    std::uint32_t count = 0;
    std::size_t start = 0;
};

// Reads the kind of file and its offset table's place from the file's
// header and the word the header points at, checking the count against the
// file's size and the limits. The table's entries themselves are not read.
Failure readTable(const Words& in, const Limits& limits, Table& table);

using OnRecord = std::function<Failure(int index, const RecordHeader& record)>;

// Checks every offset and record header in file order, with the options'
// chosen limits and pixel bound (not its streams), and hands each record to
// `onRecord`, which checks or expands its data. The first failure ends the
// walk; `kind` is set as soon as the file's first word is read.
Failure walkStore(const Words& in, const Limits& limits, const IndexOptions& options, StoreKind& kind,
                  const OnRecord& onRecord);

}  // namespace mbm::layout
