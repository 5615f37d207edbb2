// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/skinfolder.h"

#include "converter/programpaths.h"
#include "files/qtpath.h"
#include "files/write.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <optional>

namespace {

StepResult failedAt(const QString& path)
{
    return StepResult::failure(Step::KeepSkinFolder, path);
}

// A hidden name beside `target` that nothing uses yet.
QString unusedNameBeside(const QString& target, const QString& tag)
{
    const QFileInfo info(target);
    for (int n = 0;; ++n) {
        const QString candidate = QStringLiteral("%1/.%2.%3-%4").arg(info.path(), info.fileName(), tag).arg(n);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// The first place at `target` that is the user's and not a skin folder's to
// replace: the folder as a file or a symbolic link (replacing it would hide
// the file, or empty the folder it links to), or in the place of one of the
// skin's files something other than a file (a folder of theirs would go
// with the old skin folder).
std::optional<QString> notOurs(const QString& target, const QStringList& skinFiles)
{
    const QFileInfo folder(target);
    if (folder.isSymLink() || (folder.exists() && !folder.isDir()))
        return target;
    if (!folder.exists())
        return std::nullopt;
    for (const QString& name : skinFiles) {
        const QFileInfo file(target + QLatin1Char('/') + name);
        if (file.isSymLink() || (file.exists() && !file.isFile()))
            return file.filePath();
    }
    return std::nullopt;
}

// What the user put into the skin's folder beside its four files goes
// into the new folder; the old one goes only when nothing else is left in
// it, so that a name that cannot be moved is kept there, not lost.
void keepOthersAndRemove(const QString& old, const QString& target, const QStringList& skinFiles)
{
    bool allMoved = true;
    const QDir oldDir(old);
    for (const QString& name :
         oldDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!skinFiles.contains(name) && !QDir().rename(oldDir.filePath(name), target + QLatin1Char('/') + name))
            allMoved = false;
    }
    if (allMoved)
        QDir(old).removeRecursively();
}

}  // namespace

QStringList skinFileNames(const QString& skinName)
{
    return {QStringLiteral("EidPic.mbm"), QStringLiteral("Backgroundimage.mbm"), QStringLiteral("Menu_Folders.mbm"),
            skinName + QStringLiteral(".skin")};
}

QString skinFolderPath(const QString& programDir, const QString& skinName)
{
    return programPath(programDir, QString(QStringLiteral("\\Skins\\") + skinName));
}

bool isReplaceableSkinFolder(const QString& programDir, const QString& skinName)
{
    const QString target = skinFolderPath(programDir, skinName);
    return QFileInfo(target).isDir() && !notOurs(target, skinFileNames(skinName));
}

StepResult keepSkinFolder(const QString& programDir, const QString& skinName)
{
    const QString target = skinFolderPath(programDir, skinName);
    if (const std::optional<QString> taken = notOurs(target, skinFileNames(skinName)))
        return failedAt(*taken);
    const QString skins = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(skins))
        return failedAt(skins);
    // Made as the user's own folders are (a temporary folder would be
    // private), and taken away again unless it becomes the skin's.
    const QString gathered = unusedNameBeside(target, QStringLiteral("new"));
    if (!QDir().mkdir(gathered))
        return failedAt(skins);
    bool placed = false;
    const auto removeUnlessPlaced = qScopeGuard([&] {
        if (!placed)
            QDir(gathered).removeRecursively();
    });
    for (const QString& name : skinFileNames(skinName)) {
        const QString from = programPath(programDir, QString(QLatin1Char('\\') + name));
        if (files::copyFileAtomic(files::toPath(from), files::toPath(gathered + QLatin1Char('/') + name)))
            return failedAt(from);
    }

    QString old;
    if (QFileInfo::exists(target)) {
        old = unusedNameBeside(target, QStringLiteral("old"));
        if (!QDir().rename(target, old))
            return failedAt(target);
    }
    if (!QDir().rename(gathered, target)) {
        if (!old.isEmpty())
            QDir().rename(old, target);
        return failedAt(target);
    }
    placed = true;  // it is the skin's folder now
    if (!old.isEmpty())
        keepOthersAndRemove(old, target, skinFileNames(skinName));
    return StepResult::success();
}
