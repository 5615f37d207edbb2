// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/programfolder.h"

#include "app/messagesink.h"
#include "converter/converterprogram.h"
#include "converter/programpaths.h"
#include "files/qtpath.h"
#include "files/write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

const QString sampleName = QStringLiteral("sample.mbm");
const QString userFolderName = QStringLiteral("SkinBridge");
const QString errorTitle = QStringLiteral("Ошибка");

QString installedDataDir(const QString& executableDir)
{
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/skinbridge"));
}

bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace

ProgramFolder chooseProgramFolder(const QString& executableDir, const QString& homeDir)
{
    const QString beside = QDir(executableDir).filePath(sampleName);
    const QString installed = QDir(installedDataDir(executableDir)).filePath(sampleName);
    // The sample beside the executable marks a portable copy, even one that
    // happens to sit next to a share/ folder.
    if (!isFile(beside) && isFile(installed)) {
        return {ProgramFolder::Kind::Installed, QDir(homeDir).filePath(userFolderName),
                converterProgram(executableDir), installed};
    }
    return {ProgramFolder::Kind::Portable, executableDir, converterProgram(executableDir), beside};
}

ProgramFolder chooseProgramFolder(const QString& executableDir)
{
    return chooseProgramFolder(executableDir, QDir::homePath());
}

QString programFolderDescription(const ProgramFolder& folder)
{
    const QString path = nativePath(folder.workDir);
    if (folder.kind == ProgramFolder::Kind::Installed)
        return QStringLiteral("Рабочая папка (ваша): %1").arg(path);
    return QStringLiteral("Рабочая папка (папка программы): %1").arg(path);
}

bool copySampleTheme(const ProgramFolder& folder)
{
    if (folder.kind != ProgramFolder::Kind::Installed)
        return true;
    // Looked up regardless of case, as the window looks up themes: a user's
    // "Sample.mbm" is the file the window would load, so it stays.
    const QString target = programPath(folder.workDir, QStringLiteral("\\") + sampleName);
    if (QFileInfo::exists(target))
        return true;
    return !files::copyFileAtomic(files::toPath(folder.sampleTheme), files::toPath(target));
}

namespace {

}  // namespace

QString programFolderLockName()
{
    return QStringLiteral(".skinbridge.lock");
}

std::unique_ptr<QLockFile> claimProgramFolder(const ProgramFolder& folder, MessageSink& messages)
{
    const QString where = nativePath(folder.workDir);
    if (!QDir().mkpath(folder.workDir)) {
        messages.warning(nullptr, errorTitle, QStringLiteral("Не удалось создать рабочую папку %1").arg(where));
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(QDir(folder.workDir).filePath(programFolderLockName()));
    // Only a dead owner makes a lock stale: a window may stay open for days.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            messages.warning(nullptr, errorTitle,
                             QStringLiteral("Папка %1 уже используется другим окном программы. "
                                            "Закройте его или запустите копию программы из другой папки.")
                                 .arg(where));
        } else {
            // Most often a folder we may not write to (another user's, or
            // on a read-only disk): say so, and what to do.
            const QString why = lock->error() == QLockFile::PermissionError
                                    ? QStringLiteral("в неё нельзя писать")
                                    : QStringLiteral("в ней не удалось создать файл");
            messages.warning(nullptr, errorTitle,
                             QStringLiteral("Не удалось занять рабочую папку %1: %2. Разрешите запись в эту папку "
                                            "(и проверьте, что на диске есть место) или запустите копию программы "
                                            "из папки, куда можно писать.")
                                 .arg(where, why));
        }
        return nullptr;
    }
    // Taken under the lock, so two first starts do not copy at once.
    if (!copySampleTheme(folder)) {
        messages.warning(nullptr, errorTitle,
                         QStringLiteral("Не удалось скопировать пример темы %1 в папку %2")
                             .arg(nativePath(folder.sampleTheme), where));
    }
    return lock;
}
