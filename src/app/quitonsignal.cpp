// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/quitonsignal.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write to a descriptor; the event loop reads the other end.
int signalPipe[2] = {-1, -1};
bool stopping = false;

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

void quitOnStopSignals(QCoreApplication& app)
{
    // One pipe and one reader however often this is called: installing the
    // handlers again re-arms them after a signal.
    if (signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
            return;
        auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
            char bytes[16];
            while (::read(signalPipe[1], bytes, sizeof bytes) > 0) {
            }
            stopping = true;
            app.quit();
            // Before the event loop runs, quitting does nothing: a box shown
            // at start-up (the program folder in use) would swallow the
            // signal. It is closed instead, and start-up goes no further.
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool stopSignalReceived()
{
    return stopping;
}
