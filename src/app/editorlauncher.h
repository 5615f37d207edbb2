// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a picture in the external image editor: the window asks for the
// editor's command once, at load, and starts it with a file path.
#pragma once

#include <QString>
#include <QStringList>

class EditorLauncher {
public:
    virtual ~EditorLauncher() = default;
    // The editor to use on this machine.
    virtual QString editorCommand() const = 0;
    // Starts `editor` with `path` and does not wait; false when it could not
    // be started.
    virtual bool launch(const QString& editor, const QString& path) = 0;
};

// The image editors looked for on the PATH, in order, when the setting
// "painter" is not set.
QStringList knownEditors();

// The desktop's opener ("xdg-open"; "open" on macOS), used when none of the
// known editors is installed.
QString desktopOpener();

// Windows Paint on Windows. Elsewhere the setting "painter" (QSettings, read
// when the window opens), by default the first of knownEditors() on the PATH,
// else desktopOpener().
QString defaultPainter();

// Starts the editor detached, the path as its one argument (no shell, so
// spaces and quotes in the path are harmless).
class DetachedEditorLauncher : public EditorLauncher {
public:
    // An empty command means defaultPainter().
    explicit DetachedEditorLauncher(QString command = {});
    QString editorCommand() const override;
    bool launch(const QString& editor, const QString& path) override;

private:
    QString command_;
};
