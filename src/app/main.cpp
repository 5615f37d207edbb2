#include "app/editorlauncher.h"
#include "app/form1.h"
#include "app/messagesink.h"
#include "app/statussink.h"
#include "app/themeargument.h"
#include "cli/headless.h"
#include "converter/processrunner.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    if (isHeadlessCommand(argc, argv))
        return headlessMain(argc, argv);
    QApplication app(argc, argv);
    ProcessRunner runner;
    MessageBoxSink messages;
    StatusBarSink status;
    DetachedEditorLauncher editor;
    Form1 window(QCoreApplication::applicationDirPath(), runner, messages, status, editor);
    window.show();
    // Once the window is up, so that a question about the theme has it as parent.
    if (const QString theme = themeFileArgument(QCoreApplication::arguments()); !theme.isEmpty())
        QTimer::singleShot(0, &window, [&window, theme] { window.openThemeFile(theme); });
    return app.exec();
}
