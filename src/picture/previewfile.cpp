// SPDX-License-Identifier: GPL-3.0-or-later

#include "picture/previewfile.h"

#include "picture/picturebox.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

// Empty when the file cannot be read: no content to compare.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

}  // namespace

// Compares size and modification time of one path to decide whether to decode it again and whether
// it changed since our own write.
PreviewFile::PreviewFile(QString path) : path_(std::move(path)) {}

PreviewFile::Stamp PreviewFile::stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

void PreviewFile::rememberAsOurs()
{
    ours_ = digestOf(path_);
}

bool PreviewFile::changedSinceOurs() const
{
    if (!ours_ || !QFileInfo(path_).isFile())
        return false;
    const QByteArray now = digestOf(path_);
    return now.isEmpty() || ours_->isEmpty() || now != *ours_;
}

PreviewFile::Reload PreviewFile::reload()
{
    const QFileInfo info(path_);
    const Stamp stamp{info.size(), info.lastModified()};
    if (reloadOnlyChanged_ && info.isFile() && loaded_ == stamp && !racy(stamp))
        return {};
    const QDateTime readAt = QDateTime::currentDateTimeUtc();
    std::optional<QImage> picture = PictureBox::loadPicture(path_);
    if (!picture)
        return {Reload::State::Unreadable, {}};
    loaded_ = stamp;
    loadedAt_ = readAt;
    return {Reload::State::Loaded, std::move(*picture)};
}

// The file system keeps times in ticks of a few milliseconds, and the same
// tick may cover our read and a rewrite of the same size after it: a file
// whose time is that close to our read is read again until it is older.
bool PreviewFile::racy(const Stamp& stamp) const
{
    constexpr qint64 clockTickMargin = 1000;  // ms, well above any tick
    return stamp.modified.msecsTo(loadedAt_) < clockTickMargin;
}
