// SPDX-License-Identifier: GPL-3.0-or-later
// Multi-bitmap reader on arbitrary bytes. Whatever decodes must survive being
// written again: uncompressed to the very same data, compressed to the same colours.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "mbm/mbm.h"
#include "mbm/rows.h"

namespace {

// Tighter than the defaults so the fuzzer spends its time on structure, not on
// filling a gigabyte; the limit checks themselves stay in play.
constexpr mbm::Limits kLimits{1024, 1024, 1024, std::uint64_t{1} << 22};

void require(bool condition) {
    if (!condition) std::abort();
}

bool sameHeaders(const mbm::Bitmap& a, const mbm::Bitmap& b) {
    return a.mode == b.mode && a.width == b.width && a.height == b.height && a.twipsWidth == b.twipsWidth &&
           a.twipsHeight == b.twipsHeight;
}

std::vector<std::uint8_t> encode(const mbm::Store& store, bool compress) {
    return store.kind == mbm::StoreKind::Rom ? mbm::encodeRom(store.bitmaps, compress)
                                             : mbm::encodeFileStore(store.bitmaps, compress);
}

void checkRoundTrip(const mbm::Store& store, bool compress) {
    const std::vector<std::uint8_t> bytes = encode(store, compress);
    const mbm::Result<mbm::Store> again = mbm::decodeStore(bytes, kLimits);
    require(again.ok());
    require(again.value.kind == store.kind);
    require(again.value.bitmaps.size() == store.bitmaps.size());
    for (std::size_t i = 0; i < store.bitmaps.size(); ++i) {
        const mbm::Bitmap& before = store.bitmaps[i];
        const mbm::Bitmap& after = again.value.bitmaps[i];
        require(sameHeaders(before, after));
        if (compress) {
            // The 32-bit run-length scheme without alpha does not keep the spare byte.
            require(mbm::toImage(before).argb == mbm::toImage(after).argb);
        } else {
            require(before.data == after.data);
        }
    }
}

// The record's rows read in pieces of `piece` bytes, which may end inside a
// pixel or a run; empty when the stream is refused.
std::vector<std::uint8_t> rowsInPieces(std::span<const std::uint8_t> bytes, const mbm::RecordHeader& record,
                                       std::size_t piece) {
    mbm::RecordRows rows(bytes, record);
    std::vector<std::uint8_t> data(std::size_t{rows.rowBytes()} * record.height);
    for (std::size_t at = 0; at < data.size(); at += piece) {
        if (!rows.next({data.data() + at, std::min(piece, data.size() - at)}))
            return {};
    }
    return rows.finished() ? data : std::vector<std::uint8_t>{};
}

// Indexing is the same check without the pixels, and each bitmap decoded on
// its own, whole or in pieces, is the one the whole decode gives.
void checkIndex(std::span<const std::uint8_t> bytes, const mbm::Result<mbm::Store>& decoded) {
    const mbm::Result<mbm::StoreIndex> index = mbm::indexStore(bytes, kLimits);
    require(index.failure.message("f") == decoded.failure.message("f"));
    if (!index.ok())
        return;
    require(index.value.records.size() == decoded.value.bitmaps.size());
    const std::size_t piece = 1 + bytes.size() % 29;
    for (std::uint32_t k = 0; k < index.value.records.size(); ++k) {
        const mbm::Result<mbm::Bitmap> one = mbm::decodeBitmap(bytes, index.value, k, kLimits);
        require(one.ok() && sameHeaders(one.value, decoded.value.bitmaps[k]) &&
                one.value.data == decoded.value.bitmaps[k].data);
        const std::vector<std::uint8_t> pieces = rowsInPieces(bytes, index.value.records[k], piece);
        require(pieces == decoded.value.bitmaps[k].data);
    }
}

// Without the streams the index refuses a file for its headers as the whole
// decode does, unless the decode met a broken stream first; a file it passes
// that the decode refuses has a broken stream, the one the decode names. A
// pixel bound only ever adds LimitExceeded.
void checkHeadersOnly(std::span<const std::uint8_t> bytes, const mbm::Result<mbm::Store>& decoded) {
    const mbm::Result<mbm::StoreIndex> headers = mbm::indexStore(bytes, kLimits, {.checkStreams = false});
    if (!headers.ok()) {
        const bool streamFirst = decoded.failure.error == mbm::Error::DecompressionError &&
                                 decoded.failure.bitmapIndex < headers.failure.bitmapIndex;
        require(streamFirst || headers.failure.message("f") == decoded.failure.message("f"));
        return;
    }
    const auto& records = headers.value.records;
    const std::size_t whole = decoded.ok() ? records.size() : static_cast<std::size_t>(decoded.failure.bitmapIndex);
    require(decoded.ok() || (decoded.failure.error == mbm::Error::DecompressionError && whole < records.size()));
    for (std::size_t k = 0; k < whole; ++k)
        require(mbm::RecordRows(bytes, records[k]).skipRest());
    if (whole < records.size())
        require(!mbm::RecordRows(bytes, records[whole]).skipRest());

    const mbm::PixelBound bound{std::uint64_t{1} << 16, std::uint64_t{1} << 18};
    const mbm::Result<mbm::StoreIndex> bounded = mbm::indexStore(bytes, kLimits, {.checkStreams = false, .bound = bound});
    require(bounded.ok() ? bounded.value.records.size() == records.size()
                         : bounded.failure.error == mbm::Error::LimitExceeded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const mbm::Result<mbm::Store> decoded = mbm::decodeStore(bytes, kLimits);
    checkIndex(bytes, decoded);
    checkHeadersOnly(bytes, decoded);
    if (!decoded.ok()) {
        require(!decoded.failure.message("fuzz.mbm").empty());
        return 0;
    }
    require(decoded.value.records.size() == decoded.value.bitmaps.size());
    for (const mbm::Bitmap& b : decoded.value.bitmaps) {
        require(b.data.size() == static_cast<std::size_t>(mbm::stride(b.mode, b.width)) * b.height);
    }
    checkRoundTrip(decoded.value, false);
    checkRoundTrip(decoded.value, true);
    return 0;
}
