// SPDX-License-Identifier: GPL-3.0-or-later
// The window left idle on the Siemens page after loading the sample theme,
// for bench/idle_cpu.sh to measure. Prints "ready" once the previews are up
// and keeps running until it is killed.
//   idle_window PROGRAM_DIR [--reload-every-tick]
#include "app/editorlauncher.h"
#include "app/form1.h"
#include "app/messagesink.h"
#include "app/statussink.h"
#include "converter/converterprogram.h"
#include "converter/processrunner.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Runs the real main window on a temporary copy of the converter and the sample theme, starts the
// load as a button click would, and polls until another button becomes enabled. It then switches
// to the second tab, announces itself on standard output and stays in the event loop. Messages the
// window would show in a dialog go to standard error instead and ask the loop to end with code 1,
// so no dialog waits for an answer.
class PrintedMessages : public MessageSink {
public:
    void information(QWidget*, const QString& title, const QString& text) override { print(title, text); }
    void warning(QWidget*, const QString& title, const QString& text) override { print(title, text); }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        print(title, text);
        return false;
    }

private:
    static void print(const QString& title, const QString& text)
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        // This asks the event loop to stop and then returns to the caller, which is why question()
        // still has to give an answer.
        QCoreApplication::exit(1);
    }
};

// Succeeds only if both the copy and the permissions do; the converter has to stay executable.
// QFile::copy does not overwrite, so the target name must be free in dir.
bool copyInto(const QString& from, const QString& dir, const QString& name)
{
    const QString target = dir + QLatin1Char('/') + name;
    return QFile::copy(from + QLatin1Char('/') + name, target) &&
           QFile::setPermissions(target, QFile::permissions(from + QLatin1Char('/') + name));
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Read after QApplication is built, which has by then taken out the options Qt handles itself,
    // such as -platform.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: idle_window PROGRAM_DIR [--reload-every-tick]\n");
        return 2;
    }
    QTemporaryDir programDir;
    // converterProgram supplies the converter's path, of which only the file name is kept, since
    // copyInto adds the folder itself.
    if (!programDir.isValid() || !copyInto(args[1], programDir.path(), QFileInfo(converterProgram(args[1])).fileName()) ||
        !copyInto(args[1], programDir.path(), QStringLiteral("sample.mbm"))) {
        std::fprintf(stderr, "idle_window: no bmconv or sample.mbm in %s\n", qPrintable(args[1]));
        return 2;
    }

    ProcessRunner runner;
    PrintedMessages messages;
    StatusBarSink status;
    // Should an editor be launched, the command is "true", which exits at once and leaves nothing
    // running beside the window.
    DetachedEditorLauncher editor(QStringLiteral("true"));
    // The window is declared after the objects handed to it, so it is destroyed before them.
    Form1 window(programDir.path(), runner, messages, status, editor);
    window.setReloadOnlyChanged(!args.contains(QStringLiteral("--reload-every-tick")));
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("sample"));
    window.Command1_Click();

    auto* command3 = window.findChild<QPushButton*>(QStringLiteral("Command3"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!command3->isEnabled())
            return;
        // Stopped first, so that "ready" is printed once and this timer adds no wake-ups to the
        // idle time being measured.
        poll.stop();
        window.findChild<QTabBar*>(QStringLiteral("TabStrip1"))->setCurrentIndex(1);
        std::printf("ready\n");
        // Standard output to a pipe is buffered in blocks, and with no exit to flush it a waiting
        // script would not see the line.
        std::fflush(stdout);
    });
    poll.start(20);
    return app.exec();
}
