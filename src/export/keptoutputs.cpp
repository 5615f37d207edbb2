// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/keptoutputs.h"

#include "converter/programpaths.h"
#include "export/packaging.h"
#include "export/skinfolder.h"
#include "files/qtpath.h"
#include "files/write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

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

// Moved back where it can be, else copied back (the copies may lie on
// another file system than the program folder).
bool putBack(const fs::path& copy, const fs::path& target)
{
    std::error_code error;
    fs::rename(copy, target, error);
    if (!error)
        return true;
    if (files::copyFileAtomic(copy, target))
        return false;
    fs::remove(copy, error);
    return true;
}

bool isEmptyOrMissing(const QString& folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A link in the folder's place is not ours to read from or empty: removing
// "its" files would remove the files it leads to.
bool isLinkInItsPlace(const QString& folder)
{
    return QFileInfo(folder).isSymLink();
}

// The skin's file names, beside the copies: after a killed save the next
// start knows which files the save may have made anew.
const QString namesFile = QStringLiteral(".names");

// What a save writes into the program folder, and nothing else: the list
// is read from a file, and a name of it must not reach outside the folder.
bool isSkinFileName(const QString& name)
{
    if (name.endsWith(QStringLiteral(".skin")))
        return isValidSkinName(name.chopped(5));
    return skinFileNames(QString()).contains(name);
}

}  // namespace

QString keptOutputsFolder(const QString& programDir)
{
    return programPath(programDir, u"\\Siemens\\Kept");
}

std::optional<KeptOutputs> keepOutputs(const QString& programDir, const QString& skinName)
{
    const QString folder = keptOutputsFolder(programDir);
    // Copies not yet put back are the last skin's only ones.
    if (isLinkInItsPlace(folder) || !isEmptyOrMissing(folder) || !QDir().mkpath(folder))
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
    // The list last: a window killed before it is written has kept some
    // files and changed none, and the next start then removes nothing.
    QFile names(QDir(folder).filePath(namesFile));
    if (!names.open(QIODevice::WriteOnly) || names.write(kept.names.join(QLatin1Char('\n')).toUtf8()) < 0) {
        QDir(folder).removeRecursively();
        return std::nullopt;
    }
    return kept;
}

bool restoreOutputs(const QString& programDir, const KeptOutputs& kept)
{
    const QString folder = keptOutputsFolder(programDir);
    bool restored = true;
    for (const QString& name : kept.names) {
        const fs::path target = files::toPath(QDir(programDir).filePath(name));
        const fs::path copy = files::toPath(QDir(folder).filePath(name));
        std::error_code error;
        if (kept.present.contains(name)) {
            if (fs::exists(copy, error))  // not yet put back by an earlier try
                restored = putBack(copy, target) && restored;
        } else if (fs::is_regular_file(fs::symlink_status(target, error))) {
            // Made by the save; anything else in its place is the user's.
            restored = fs::remove(target, error) && restored;
        }
    }
    // The copies stay while one of them could not go back.
    if (restored)
        QDir(folder).removeRecursively();
    return restored;
}

std::optional<QStringList> restoreLeftOutputs(const QString& programDir)
{
    const QString folder = keptOutputsFolder(programDir);
    if (isLinkInItsPlace(folder))
        return std::nullopt;
    if (isEmptyOrMissing(folder))
        return QStringList{};
    KeptOutputs kept;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (isSkinFileName(name))
            kept.present << name;
    }
    QFile names(QDir(folder).filePath(namesFile));
    if (names.open(QIODevice::ReadOnly) && names.size() < 4096) {
        for (const QString& name : QString::fromUtf8(names.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (isSkinFileName(name))
                kept.names << name;
        }
    }
    for (const QString& name : kept.present) {
        if (!kept.names.contains(name))
            kept.names << name;
    }
    if (!restoreOutputs(programDir, kept))
        return std::nullopt;
    return kept.present;
}

void discardOutputs(const QString& programDir)
{
    if (!isLinkInItsPlace(keptOutputsFolder(programDir)))
        QDir(keptOutputsFolder(programDir)).removeRecursively();
}
