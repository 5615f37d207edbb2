// SPDX-License-Identifier: GPL-3.0-or-later
// -v: what a multi-bitmap file holds, bitmap by bitmap, from the headers
// alone, read where they lie: no pixel is read or decoded, so describing a
// file costs next to nothing whatever its size or what it claims to hold.
#include "bmconv/session.h"

#include "mbm/mbm.h"

#include <string>

namespace bmconv {
namespace {

std::string_view colourText(mbm::Mode mode)
{
    switch (modeInfo(mode).colourFlag) {
    case 0: return "Monochrome";
    case 2: return "Colour with alpha channel";
    default: return "Colour";
    }
}

std::string_view compressionName(mbm::Compression compression)
{
    switch (compression) {
    case mbm::Compression::None: return "No compression";
    case mbm::Compression::Byte: return "Bytewise RLE compression";
    case mbm::Compression::Rle12: return "12 bit RLE compression";
    case mbm::Compression::Rle16: return "16 bit RLE compression";
    case mbm::Compression::Rle24: return "24 bit RLE compression";
    case mbm::Compression::Rle32: return "32 bit RLE compression";
    case mbm::Compression::Rle32Alpha: return "32 bit RLE compression with alpha channel";
    }
    return "Unknown compression";
}

// "16 bit RLE compression 72%": the stored data as a share of the raw data,
// rounded down.
std::string compressionText(const mbm::RecordHeader& bitmap, const mbm::RecordInfo& record)
{
    std::string text(compressionName(record.compression));
    if (record.compression == mbm::Compression::None)
        return text;
    const std::uint64_t raw = std::uint64_t{mbm::stride(bitmap.mode, bitmap.width)} * bitmap.height;
    const std::uint64_t stored = record.bitmapSize >= 40 ? record.bitmapSize - 40u : 0u;
    const std::uint64_t percent = raw == 0 ? 0 : stored * 100 / raw;
    return text + " " + std::to_string(percent) + "%";
}

void describeBitmap(Session& session, std::size_t index, const mbm::RecordHeader& bitmap, const mbm::RecordInfo& record)
{
    session.line("Bitmap " + std::to_string(index + 1) + " information:");
    session.line("Pixel size " + std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height));
    session.line("Twips size " + std::to_string(bitmap.twipsWidth) + " x " + std::to_string(bitmap.twipsHeight));
    session.line(std::to_string(modeInfo(bitmap.mode).bpp) + " Bpp " + std::string(colourText(bitmap.mode)));
    std::string palette;
    if (record.paletteEntries != 0)
        palette = "Palette entries " + std::to_string(record.paletteEntries);
    session.line(palette + compressionText(bitmap, record));
    session.line("");
}

}  // namespace

Status showInfo(Session& session, std::span<const std::string> args)
{
    if (args.size() < 2)
        return session.fail(Status::SourceTargetMismatch, "no multi-bitmap file named");
    const std::string& input = args[1];
    const auto store = session.readStoreHeaders(input);
    if (!store)
        return session.status();
    const mbm::StoreIndex& index = *store;
    const char* kind = index.kind == mbm::StoreKind::Rom ? "ROM image" : "File store";
    session.line(input + " is a " + kind + " containing " + std::to_string(index.records.size()) + " bitmaps");
    session.line("");
    for (std::size_t i = 0; i < index.records.size(); ++i)
        describeBitmap(session, i, index.records[i], index.records[i].info);
    return session.succeed(false);
}

}  // namespace bmconv
