// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/keptoutputs.h"

#include "converter/programpaths.h"
#include "export/skinfolder.h"
#include "files/qtpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include <unistd.h>

namespace {

// A second name for the file, which takes no room on a disk that may be
// nearly full (the converter replaces its outputs by renaming a new file
// over them, so the second name keeps the old content); else a copy.
bool keepAside(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (::link(files::toPath(from).c_str(), files::toPath(to).c_str()) == 0)
        return true;
    return QFile::copy(from, to);
}

}  // namespace

QString keptOutputsFolder(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\Kept");
}

std::optional<KeptOutputs> keepOutputs(const QString& programDir, const QString& skinName)
{
    const QString folder = keptOutputsFolder(programDir);
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        return std::nullopt;
    KeptOutputs kept;
    kept.names = skinFileNames(skinName);
    for (const QString& name : kept.names) {
        const QString file = QDir(programDir).filePath(name);
        if (!QFileInfo(file).isFile())
            continue;
        if (!keepAside(file, QDir(folder).filePath(name))) {
            QDir(folder).removeRecursively();
            return std::nullopt;
        }
        kept.present << name;
    }
    return kept;
}

bool restoreOutputs(const QString& programDir, const KeptOutputs& kept)
{
    const QString folder = keptOutputsFolder(programDir);
    bool restored = true;
    for (const QString& name : kept.names) {
        const std::filesystem::path target = files::toPath(QDir(programDir).filePath(name));
        const std::filesystem::path copy = files::toPath(QDir(folder).filePath(name));
        std::error_code error;
        if (!kept.present.contains(name))
            std::filesystem::remove(target, error);
        else if (std::filesystem::exists(copy, error))  // not yet put back by an earlier try
            std::filesystem::rename(copy, target, error);
        restored = restored && !error;
    }
    // The copies stay while one of them could not go back.
    if (restored)
        QDir(folder).removeRecursively();
    return restored;
}

void discardOutputs(const QString& programDir)
{
    QDir(keptOutputsFolder(programDir)).removeRecursively();
}
