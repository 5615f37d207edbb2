// Opening a picture in the external image editor: the window asks for the
// editor's command once, at load, and starts it with a file path.
#pragma once

#include <QString>

class EditorLauncher {
public:
    virtual ~EditorLauncher() = default;
    // The editor to use on this machine.
    virtual QString editorCommand() const = 0;
    // Starts `editor` with `path` and does not wait; failures are ignored.
    virtual void launch(const QString& editor, const QString& path) = 0;
};

// Windows Paint on Windows. Elsewhere the setting "painter" (QSettings),
// by default the first common image editor on the PATH, else the desktop's
// opener.
QString defaultPainter();

// Starts the editor detached, the path as its one argument (no shell, so
// spaces and quotes in the path are harmless).
class DetachedEditorLauncher : public EditorLauncher {
public:
    // An empty command means defaultPainter().
    explicit DetachedEditorLauncher(QString command = {});
    QString editorCommand() const override;
    void launch(const QString& editor, const QString& path) override;

private:
    QString command_;
};
