// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/skinfolder.h"

#include "converter/programpaths.h"
#include "files/qtpath.h"
#include "files/write.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <optional>
#include <system_error>

namespace {

StepResult failedAt(const QString& path, const std::error_code& error = {})
{
    StepResult failed = StepResult::failure(Step::KeepSkinFolder, path);
    if (error)
        failed.reason = reasonText(error);
    return failed;
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// Where a copy is gathered, and where the skin folder it replaces waits,
// until the copy takes its place: beside the skins, on their disk (Skins may
// lead to another one), under a name no skin can take (checkSkinName
// refuses ".."), so that no skin of the user's is taken for them.
QString copiesFolder(const QString& programDir)
{
    return programPath(programDir, QStringLiteral("\\Skins")) + QStringLiteral("/..skinbridge-copies");
}

QString gatheringFolder(const QString& programDir) { return copiesFolder(programDir) + QStringLiteral("/new"); }
QString asideFolder(const QString& programDir) { return copiesFolder(programDir) + QStringLiteral("/old"); }

// The folder goes once nothing waits in it.
void removeCopiesFolderIfEmpty(const QString& programDir)
{
    QDir().rmdir(asideFolder(programDir));
    QDir().rmdir(copiesFolder(programDir));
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

// A folder of the user's in the skin's folder that could not be moved into
// the new one (moving a folder to another parent needs the right to write
// to it): it would stay behind with the old skin.
std::optional<QString> firstThatCannotMove(const QString& folder, const QStringList& skinFiles)
{
    const QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!skinFiles.contains(entry.fileName(), Qt::CaseInsensitive) && entry.isDir() && !entry.isSymLink() &&
            !entry.isWritable())
            return entry.filePath();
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
        // On a card or a phone "sample.skin" is "SAMPLE.skin": the old
        // skin's file, not one of the user's, when the name changed case.
        if (!skinFiles.contains(name, Qt::CaseInsensitive) &&
            !QDir().rename(oldDir.filePath(name), target + QLatin1Char('/') + name))
            allMoved = false;
    }
    if (allMoved)
        QDir(old).removeRecursively();
}

}  // namespace

bool settleSkinFolders(const QString& programDir)
{
    QDir(gatheringFolder(programDir)).removeRecursively();
    const QDir aside(asideFolder(programDir));
    const QDir skins(programPath(programDir, QStringLiteral("\\Skins")));
    for (const QString& name : aside.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString target = skins.filePath(name);
        const QFileInfo there(target);
        if (!there.exists()) {
            if (QDir().mkpath(skins.path()))
                QDir().rename(aside.filePath(name), target);
        } else if (there.isDir() && !there.isSymLink())
            keepOthersAndRemove(aside.filePath(name), target, skinFileNames(name));
    }
    removeCopiesFolderIfEmpty(programDir);
    return !aside.exists();
}

QString skinFoldersAsidePath(const QString& programDir) { return asideFolder(programDir); }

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
    const bool skinsWasThere = QFileInfo::exists(skins);
    errno = 0;
    if (!QDir().mkpath(skins))
        return failedAt(skins, lastError());
    // Made as the user's own folders are (a temporary folder would be
    // private), and taken away again unless it becomes the skin's; so is
    // "Skins" when this copy made it.
    const QString gathered = gatheringFolder(programDir);
    QDir(gathered).removeRecursively();
    bool placed = false;
    const auto removeUnlessPlaced = qScopeGuard([&] {
        if (!placed)
            QDir(gathered).removeRecursively();
        removeCopiesFolderIfEmpty(programDir);
        if (!placed && !skinsWasThere)
            QDir().rmdir(skins);
    });
    errno = 0;
    if (!QDir().mkpath(gathered))
        return failedAt(gathered, lastError());
    for (const QString& name : skinFileNames(skinName)) {
        const QString from = programPath(programDir, QString(QLatin1Char('\\') + name));
        if (const std::error_code error =
                files::copyFileAtomic(files::toPath(from), files::toPath(gathered + QLatin1Char('/') + name)))
            return failedAt(from, error);
    }

    QString old;
    if (QFileInfo::exists(target)) {
        old = asideFolder(programDir) + QLatin1Char('/') + QFileInfo(target).fileName();
        // One that could not go back at the start is the only copy of it.
        if (QFileInfo::exists(old)) {
            StepResult waiting = failedAt(old, std::make_error_code(std::errc::file_exists));
            waiting.reason = QDir::toNativeSeparators(old) + QStringLiteral(": ") + waiting.reason;
            return waiting;
        }
        if (const std::optional<QString> stuck = firstThatCannotMove(target, skinFileNames(skinName)))
            return failedAt(*stuck, std::make_error_code(std::errc::permission_denied));
        errno = 0;
        if (!QDir().mkpath(asideFolder(programDir)) || !QDir().rename(target, old))
            return failedAt(target, lastError());
    }
    errno = 0;
    if (!QDir().rename(gathered, target)) {
        const std::error_code error = lastError();
        if (!old.isEmpty())
            QDir().rename(old, target);
        return failedAt(target, error);
    }
    placed = true;  // it is the skin's folder now
    if (!old.isEmpty())
        keepOthersAndRemove(old, target, skinFileNames(skinName));
    return StepResult::success();
}
