#include "editorlauncher.h"
#include "form1.h"
#include "headless.h"
#include "messagesink.h"
#include "processrunner.h"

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
