// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/keptoutputs.h"

#include "converter/programpaths.h"
#include "export/skinfolder.h"
#include "files/qtpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace {

QString keptFolder(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\Kept");
}

// A copy, not a second name: a converter that rewrote its output in place
// would change a second name with it.
bool keepAside(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

}  // namespace

std::optional<KeptOutputs> keepOutputs(const QString& programDir, const QString& skinName)
{
    const QString folder = keptFolder(programDir);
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
    const QString folder = keptFolder(programDir);
    bool restored = true;
    for (const QString& name : kept.names) {
        const std::filesystem::path target = files::toPath(QDir(programDir).filePath(name));
        std::error_code error;
        if (kept.present.contains(name))
            std::filesystem::rename(files::toPath(QDir(folder).filePath(name)), target, error);
        else
            std::filesystem::remove(target, error);
        restored = restored && !error;
    }
    QDir(folder).removeRecursively();
    return restored;
}

void discardOutputs(const QString& programDir)
{
    QDir(keptFolder(programDir)).removeRecursively();
}
