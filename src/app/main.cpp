#include "app/editorlauncher.h"
#include "app/form1.h"
#include "app/messagesink.h"
#include "app/programfolder.h"
#include "app/quitonsignal.h"
#include "app/statussink.h"
#include "cli/headless.h"
#include "converter/processrunner.h"

#include <QApplication>
#include <QLockFile>

int main(int argc, char* argv[])
{
    if (isHeadlessCommand(argc, argv))
        return headlessMain(argc, argv);
    QApplication app(argc, argv);
    quitOnStopSignals(app);
    ProcessRunner runner;
    MessageBoxSink messages;
    StatusBarSink status;
    DetachedEditorLauncher editor;
    const ProgramFolder folder = chooseProgramFolder(QCoreApplication::applicationDirPath());
    // Outlives the window, which removes its workspace when it goes.
    const std::unique_ptr<QLockFile> folderLock = claimProgramFolder(folder, messages);
    if (!folderLock)
        return 1;
    Form1 window(folder.workDir, runner, messages, status, editor);
    window.setConverterProgram(folder.converter);
    // The desktop entry starts us with the file the user opened.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        window.setThemeName(bringThemeIntoFolder(folder, arguments.at(1), messages));
    window.show();
    return app.exec();
}
