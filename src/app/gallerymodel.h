// SPDX-License-Identifier: GPL-3.0-or-later
// The bitmaps of the last loaded theme as a list model for the gallery:
// number, size, depth and the role the size fits come with the entries;
// thumbnails are made only when a view asks for them, and at most a bounded
// number are kept.
#pragma once

#include "skin/roles.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct GalleryEntry {
    QString number;      // as the window names it: "001" ... "1039"
    QSize size;
    int depth = 0;       // bits per pixel
    bool colour = true;  // grey bitmaps are masks
    QString compression;
};

class GalleryModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The edge of the square a thumbnail is drawn into.
    static constexpr int thumbnailEdge = 64;

    enum DataRole { NumberRole = Qt::UserRole + 1, SizeRole, DepthRole, ColourRole, FitsRole, PictureRole };

    using PictureLoader = std::function<std::optional<QImage>(const QString& number)>;

    explicit GalleryModel(QObject* parent = nullptr);

    // Replaces the entries; `loader` reads a bitmap's picture by its number.
    void setEntries(std::vector<GalleryEntry> entries, PictureLoader loader);

    const GalleryEntry& entry(int row) const { return entries_[static_cast<size_t>(row)]; }
    // The row of a number, -1 when the theme has no such bitmap.
    int rowOfNumber(const QString& number) const;
    // The whole picture of `row`, for the larger view; null when unreadable.
    QImage picture(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The room one thumbnail with its three lines of text takes.
    static QSize itemSize();

    // How many thumbnails are held at most (about 16 KB each).
    static constexpr int thumbnailCacheSize = 2048;

private:
    QImage thumbnail(int row) const;

    std::vector<GalleryEntry> entries_;
    PictureLoader loader_;
    mutable QCache<int, QImage> thumbnails_;
};

// What picking by size needs of each entry.
std::vector<BitmapShape> shapesOf(const std::vector<GalleryEntry>& entries);

// The thumbnail of a picture: scaled down to fit `edge` x `edge`, tiny ones
// up to twice their size, pixels kept sharp; grey ones (masks) dimmed.
QImage makeThumbnail(const QImage& picture, int edge, bool dimmed);

// The short mark of the role a size fits ("верх", "фон", ...), empty for none.
QString roleMark(QSize size);
