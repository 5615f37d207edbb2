// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/gallerymodel.h"

#include <QPainter>

#include <algorithm>

// Answers a view from a vector of entries and a loader that are replaced together, and draws
// thumbnails on demand. A request for a decoration runs from data through thumbnail to picture,
// which calls the loader, and then to makeThumbnail; the result is kept under its row number. The
// row is thus the shared key of entries and cache, and what it stands for holds until the next
// setEntries. Role marks need just an entry's size and colour flag, so no picture is loaded for
// them.
GalleryModel::GalleryModel(QObject* parent) : QAbstractListModel(parent)
{
    // Thumbnails are inserted at cost 1, so this limit counts images, not bytes.
    thumbnails_.setMaxCost(thumbnailCacheSize);
}

void GalleryModel::setEntries(std::vector<GalleryEntry> entries, PictureLoader loader)
{
    // Listeners read the model as soon as endResetModel signals, so entries, loader and an emptied
    // cache must be in place before it. The cache is keyed by row, and a kept row would show the
    // previous theme's bitmap.
    beginResetModel();
    entries_ = std::move(entries);
    loader_ = std::move(loader);
    thumbnails_.clear();
    endResetModel();
}

int GalleryModel::rowOfNumber(const QString& number) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const GalleryEntry& entry) { return entry.number == number; });
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}

QImage GalleryModel::picture(int row) const
{
    // entry() does no range check and calling an empty std::function throws, so both are ruled out
    // first.
    if (row < 0 || row >= rowCount() || !loader_)
        return {};
    return loader_(entry(row).number).value_or(QImage());
}

std::vector<BitmapShape> shapesOf(const std::vector<GalleryEntry>& entries)
{
    std::vector<BitmapShape> result;
    result.reserve(entries.size());
    for (const GalleryEntry& entry : entries)
        result.push_back({entry.size, entry.colour});
    return result;
}

int GalleryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant GalleryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const GalleryEntry& item = entry(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const QString mark = roleMark(item.size);
        QString text = QStringLiteral("%1\n%2×%3").arg(item.number).arg(item.size.width()).arg(item.size.height());
        // A mask gets no mark even when its size fits a role, in step with FitsRole below.
        if (!mark.isEmpty() && item.colour)
            text += QStringLiteral("\n") + mark;
        return text;
    }
    case Qt::DecorationRole: return thumbnail(index.row());
    // Every item as large as the longest text needs: the view sizes all of
    // them from the first, which may be short.
    case Qt::SizeHintRole: return itemSize();
    case Qt::ToolTipRole:
        return QStringLiteral("%1: %2×%3, %4 бит%5")
            .arg(item.number)
            .arg(item.size.width())
            .arg(item.size.height())
            .arg(item.depth)
            .arg(item.colour ? QString() : QStringLiteral(", маска"));
    case NumberRole: return item.number;
    case SizeRole: return item.size;
    case DepthRole: return item.depth;
    case ColourRole: return item.colour;
    case FitsRole: return item.colour && roleFittingSize(item.size).has_value();
    default: return {};
    }
}

QSize GalleryModel::itemSize()
{
    return {thumbnailEdge + 44, thumbnailEdge + 52};
}

QImage GalleryModel::thumbnail(int row) const
{
    if (const QImage* cached = thumbnails_.object(row))
        return *cached;
    const GalleryEntry& item = entry(row);
    const QImage made = makeThumbnail(picture(row), thumbnailEdge, !item.colour);
    // The cache owns this copy, which shares its pixels with the one returned. The blank canvas of
    // an unreadable picture is kept too, so the loader is not asked again while it stays cached.
    thumbnails_.insert(row, new QImage(made), 1);
    return made;
}

QImage makeThumbnail(const QImage& picture, int edge, bool dimmed)
{
    QImage canvas(edge, edge, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return canvas;
    const double fit = std::min(double(edge) / picture.width(), double(edge) / picture.height());
    // With an edge of 64 a 16×16 picture could grow four times but stops at twice its size: 32×32,
    // drawn at (16, 16).
    const double scale = std::min(fit, 2.0);
    // A 176×1 picture scales to a height of 0.36, which int() cuts to 0; the lower bound keeps one
    // pixel.
    const int width = std::max(1, int(picture.width() * scale));
    const int height = std::max(1, int(picture.height() * scale));
    // Nearest-neighbour, so a 1-pixel detail stays a sharp block.
    const QImage scaled = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPainter painter(&canvas);
    if (dimmed)
        painter.setOpacity(0.35);
    painter.drawImage((edge - width) / 2, (edge - height) / 2, scaled);
    return canvas;
}

QString roleMark(QSize size)
{
    const std::optional<RoleKind> kind = roleFittingSize(size);
    if (!kind)
        return {};
    switch (*kind) {
    case RoleKind::TopArea: return QStringLiteral("[верх]");
    case RoleKind::Background: return QStringLiteral("[фон]");
    case RoleKind::BottomBar: return QStringLiteral("[низ]");
    case RoleKind::SmallIcon: return QStringLiteral("[иконка 42×29]");
    case RoleKind::LargeIcon: return QStringLiteral("[иконка 44×44]");
    }
    return {};
}
