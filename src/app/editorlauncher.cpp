// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/editorlauncher.h"

#include "app/settings.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Tries the names in the order knownEditors() gives them, so with both pinta and gimp installed
// pinta is taken. findExecutable() returns an empty string for a miss; when every name misses, the
// desktop's opener is returned without looking for it on the PATH.
QString firstEditorOnPath()
{
    for (const QString& editor : knownEditors()) {
        const QString found = QStandardPaths::findExecutable(editor);
        if (!found.isEmpty())
            return found;
    }
    return desktopOpener();
}

}  // namespace

QStringList knownEditors()
{
    return {QStringLiteral("kolourpaint"), QStringLiteral("pinta"), QStringLiteral("gimp"),
            QStringLiteral("krita"),       QStringLiteral("mtpaint"), QStringLiteral("mypaint")};
}

QString desktopOpener()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

QString defaultPainter()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Windows\\System32\\mspaint.exe");
#else
    // The PATH is searched before the setting is read, because the fallback is an ordinary
    // argument; its result is dropped when the setting holds a value.
    return readSetting(painterSetting, firstEditorOnPath()).toString();
#endif
}

DetachedEditorLauncher::DetachedEditorLauncher(QString command) : command_(std::move(command)) {}

QString DetachedEditorLauncher::editorCommand() const
{
    return command_.isEmpty() ? defaultPainter() : command_;
}

bool DetachedEditorLauncher::launch(const QString& editor, const QString& path)
{
    return QProcess::startDetached(editor, {QDir::toNativeSeparators(path)});
}
