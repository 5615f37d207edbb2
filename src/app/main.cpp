#include "app/editorlauncher.h"
#include "app/form1.h"
#include "app/messagesink.h"
#include "app/statussink.h"
#include "cli/headless.h"
#include "converter/processrunner.h"

#include <QApplication>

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
    return app.exec();
}
