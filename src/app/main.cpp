#include "app/editorlauncher.h"
#include "app/form1.h"
#include "app/messagesink.h"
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
    DetachedEditorLauncher editor;
    Form1 window(QCoreApplication::applicationDirPath(), runner, messages, editor);
    window.show();
    return app.exec();
}
