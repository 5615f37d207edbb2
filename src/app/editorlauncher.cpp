#include "app/editorlauncher.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString firstEditorOnPath()
{
    static const char* const editors[] = {"kolourpaint", "pinta", "gimp", "krita", "mtpaint", "mypaint"};
    for (const char* editor : editors) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(editor));
        if (!found.isEmpty())
            return found;
    }
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

}  // namespace

QString defaultPainter()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Windows\\System32\\mspaint.exe");
#else
    const QSettings settings(QStringLiteral("SkinBridge"), QStringLiteral("SkinBridge"));
    return settings.value(QStringLiteral("painter"), firstEditorOnPath()).toString();
#endif
}

DetachedEditorLauncher::DetachedEditorLauncher(QString command) : command_(std::move(command)) {}

QString DetachedEditorLauncher::editorCommand() const
{
    return command_.isEmpty() ? defaultPainter() : command_;
}

void DetachedEditorLauncher::launch(const QString& editor, const QString& path)
{
    QProcess::startDetached(editor, {QDir::toNativeSeparators(path)});
}
