// SPDX-License-Identifier: GPL-3.0-or-later

#include "picture/previewfile.h"

#include "picture/picturebox.h"

#include <QFileInfo>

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
    ours_ = stampOf(path_);
}

bool PreviewFile::changedSinceOurs() const
{
    return ours_ && QFileInfo(path_).isFile() && stampOf(path_) != *ours_;
}

PreviewFile::Reload PreviewFile::reload()
{
    const QFileInfo info(path_);
    // Taken before decoding: a write that lands during the load leaves the older stamp in loaded_,
    // so the next reload reads the file again.
    const Stamp stamp{info.size(), info.lastModified()};
    if (reloadOnlyChanged_ && info.isFile() && loaded_ == stamp)
        return {};
    std::optional<QImage> picture = PictureBox::loadPicture(path_);
    if (!picture)
        return {Reload::State::Unreadable, {}};
    loaded_ = stamp;
    return {Reload::State::Loaded, std::move(*picture)};
}
