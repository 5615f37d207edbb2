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
        // On a card or a phone "sample.skin" is "SAMPLE.skin": the old
        // skin's file, not one of the user's, when the name changed case.
        if (!skinFiles.contains(name, Qt::CaseInsensitive) &&
            !QDir().rename(oldDir.filePath(name), target + QLatin1Char('/') + name))
            allMoved = false;
    }
    if (allMoved)
        QDir(old).removeRecursively();
}

// ".NAME.TAG-N", the name unusedNameBeside gives; NAME, or empty for
// another name.
QString nameBehind(const QString& entry, const QString& tag)
{
    const QString infix = QLatin1Char('.') + tag + QLatin1Char('-');
    const qsizetype at = entry.lastIndexOf(infix);
    if (!entry.startsWith(QLatin1Char('.')) || at <= 1)
        return {};
    bool number = false;
    entry.mid(at + infix.size()).toUInt(&number);
    return number ? entry.mid(1, at - 1) : QString();
}

}  // namespace

void settleSkinFolders(const QString& programDir)
{
    const QDir skins(programPath(programDir, QStringLiteral("\\Skins")));
    const QStringList entries = skins.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& entry : entries) {
        if (!nameBehind(entry, QStringLiteral("new")).isEmpty())
            QDir(skins.filePath(entry)).removeRecursively();
    }
    for (const QString& entry : entries) {
        const QString name = nameBehind(entry, QStringLiteral("old"));
        if (name.isEmpty())
            continue;
        const QString target = skins.filePath(name);
        const QFileInfo there(target);
        if (!there.exists())
            QDir().rename(skins.filePath(entry), target);
        else if (there.isDir() && !there.isSymLink())
            keepOthersAndRemove(skins.filePath(entry), target, skinFileNames(name));
    }
}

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
    const QString gathered = unusedNameBeside(target, QStringLiteral("new"));
    bool placed = false;
    const auto removeUnlessPlaced = qScopeGuard([&] {
        if (placed)
            return;
        QDir(gathered).removeRecursively();
        if (!skinsWasThere)
            QDir().rmdir(skins);
    });
    errno = 0;
    if (!QDir().mkdir(gathered))
        return failedAt(skins, lastError());
    for (const QString& name : skinFileNames(skinName)) {
        const QString from = programPath(programDir, QString(QLatin1Char('\\') + name));
        if (const std::error_code error =
                files::copyFileAtomic(files::toPath(from), files::toPath(gathered + QLatin1Char('/') + name)))
            return failedAt(from, error);
    }

    QString old;
    if (QFileInfo::exists(target)) {
        old = unusedNameBeside(target, QStringLiteral("old"));
        errno = 0;
        if (!QDir().rename(target, old))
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
