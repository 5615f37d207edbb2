// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/editorlauncher.h"
#include "app/form1.h"
#include "app/messages.h"
#include "app/messagesink.h"
#include "app/programfolder.h"
#include "app/quitonsignal.h"
#include "app/statussink.h"
#include "app/themeargument.h"
#include "cli/headless.h"
#include "converter/processrunner.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Without a display Qt ends the program with an abort and several lines of
// its own; a mistyped command ("skinbridge Convert ...") lands here too.
// QT_QPA_PLATFORM may name platforms to try in turn ("wayland;xcb"): the X
// and Wayland ones need their display, the others (offscreen, a frame
// buffer) are taken as they are.
bool haveDisplay()
{
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    if (!platforms || !*platforms)
        return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
    const std::string_view list(platforms);
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        const std::string_view platform = list.substr(start, end - start);
        if (platform.starts_with("xcb") ? isSet("DISPLAY")
                                        : platform.starts_with("wayland") ? isSet("WAYLAND_DISPLAY") : !platform.empty())
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (isHeadlessCommand(argc, argv))
        return headlessMain(argc, argv);
    if (!haveDisplay()) {
        std::fprintf(stderr, "skinbridge: no display to open the window on; the commands convert, list and sis run "
                             "without one (see `skinbridge --help`)\n");
        return 2;
    }
    // A file written past `ulimit -f` fails with an error the window shows.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    if (const QString problem = windowArgumentsProblem(QCoreApplication::arguments()); !problem.isEmpty()) {
        std::fprintf(stderr, "skinbridge: %s (see `skinbridge --help`)\n", qPrintable(problem));
        return 2;
    }
    // What Qt draws itself (the open dialog, the buttons of its boxes) in the
    // window's language, where Qt's translations are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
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
    window.show();
    // The desktop entry starts us with the file the user opened; it is opened
    // once the window is up, so that a question about it has the window as parent.
    if (const QString unnamable = nonUtf8ThemeArgument(argc, argv); !unnamable.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &messages, unnamable] {
            messages.warning(&window, errorTitle, themeFileUnreadable.arg(unnamable, themeNameNotUtf8));
        });
    } else if (const QString theme = themeFileArgument(QCoreApplication::arguments()); !theme.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, theme] { window.openThemeFile(theme); });
    }
    return app.exec();
}
