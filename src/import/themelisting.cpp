// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/themelisting.h"

#include "mbm/mbm.h"
#include "skin/roles.h"

#include <QSize>

#include <span>

namespace {

// Lists the bitmaps of a theme from their record headers. mbm::indexStore checks the bytes, then
// each record becomes one entry in store order, with compressionName and roleOfSize supplying the
// texts. A store that fails the check gives an error and no entries.
QString compressionName(mbm::Compression compression)
{
    switch (compression) {
    case mbm::Compression::None: return QStringLiteral("none");
    case mbm::Compression::Byte: return QStringLiteral("byte RLE");
    case mbm::Compression::Rle12: return QStringLiteral("12-bit RLE");
    case mbm::Compression::Rle16: return QStringLiteral("16-bit RLE");
    case mbm::Compression::Rle24: return QStringLiteral("24-bit RLE");
    case mbm::Compression::Rle32: return QStringLiteral("32-bit RLE");
    case mbm::Compression::Rle32Alpha: return QStringLiteral("32-bit RLE with alpha");
    }
    // Reached by a value with no case above; without a default, compilers can warn when an
    // enumerator is not handled here.
    return {};
}

QString roleOfSize(QSize size, bool colour)
{
    // A grey bitmap gets no role, even when its size would fit one.
    if (!colour)
        return {};
    const std::optional<RoleKind> kind = roleFittingSize(size);
    return kind ? roleKindName(*kind) : QString();
}

}  // namespace

ThemeListing listTheme(const QByteArray& bytes)
{
    ThemeListing listing;
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size()));
    // The whole file is checked, but no pixels are kept.
    const mbm::Result<mbm::StoreIndex> store = mbm::indexStore(data);
    if (!store.ok()) {
        // The first two characters, which would separate a file name from the message, are cut
        // because no name is passed.
        listing.error = QString::fromStdString(store.failure.message("")).remove(0, 2);
        return listing;
    }
    for (std::size_t k = 0; k < store.value.records.size(); ++k) {
        const mbm::RecordHeader& bitmap = store.value.records[k];
        const mbm::ModeInfo info = mbm::modeInfo(bitmap.mode);
        ThemeListing::Entry entry;
        // The number comes from the position in the store, so records must not be skipped or
        // reordered.
        entry.number = pictureNumberName(static_cast<int>(k));
        entry.width = static_cast<int>(bitmap.width);
        entry.height = static_cast<int>(bitmap.height);
        entry.depth = static_cast<int>(info.bpp);
        entry.colour = info.colourFlag != 0;
        entry.compression = compressionName(bitmap.info.compression);
        entry.role = roleOfSize(QSize(entry.width, entry.height), entry.colour);
        listing.entries.push_back(entry);
    }
    return listing;
}
