// SPDX-License-Identifier: GPL-3.0-or-later

#include "converter/processrunner.h"

#if defined(__linux__)
#include <csignal>

#include <sys/prctl.h>
#endif

#include <memory>

namespace {

// Only the end of stderr matters (its last line), so a chatty converter
// cannot make us hold all of its output.
constexpr qsizetype stderrTailLimit = 4096;

// Splits the raw bytes and decodes only the line it picks, so a character cut in half at the front
// of the tail does not matter unless that first line is the one returned.
QString lastLine(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        if (!line.isEmpty())
            return QString::fromLocal8Bit(line);
    }
    return {};
}

// Shared by the signal handlers of one run, which hold it through a shared_ptr because watch()
// returns long before they are called.
struct RunState {
    QByteArray stderrTail;
    bool reported = false;
};

}  // namespace

ProcessRunner::ProcessRunner(QObject* parent) : QObject(parent) {}

ProcessRunner::~ProcessRunner()
{
    const auto processes = findChildren<QProcess*>();
    for (QProcess* process : processes) {
        // Must come before kill(): waiting can emit finished(), which would call `done` while the
        // runner is being destroyed.
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Waits at most a second for each process, so closing is not held up for long.
            process->waitForFinished(1000);
        }
    }
}

void ProcessRunner::start(const QString& program, const QStringList& arguments,
                          const QString& workingDir, Done done)
{
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDir);
    // Nobody reads stdout; a full pipe would stall the converter.
    process->setStandardOutputFile(QProcess::nullDevice());
#if defined(__linux__)
    // A run outliving a killed window would write its output after the
    // window's last word on the folder: it ends with the window.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    watch(process, std::move(done));
    process->start();
}

void ProcessRunner::watch(QProcess* process, Done done)
{
    auto state = std::make_shared<RunState>();
    auto report = [process, state, done](ConverterResult result) {
        if (state->reported)
            return;
        // Set before `done` is called, so the callback runs at most once per run whichever signals
        // follow.
        state->reported = true;
        // A reason set by the caller is kept; stderr only fills an empty one.
        if (result.errorLine.isEmpty())
            result.errorLine = lastLine(state->stderrTail);
        // Deletion is deferred because this runs inside a signal of the process itself.
        process->deleteLater();
        if (done)
            done(result);
    };

    connect(process, &QProcess::readyReadStandardError, process, [process, state] {
        state->stderrTail += process->readAllStandardError();
        // Cut after every read: 4000 bytes kept plus 500 new ones make 4500, and the oldest 404
        // go.
        if (state->stderrTail.size() > stderrTailLimit)
            state->stderrTail = state->stderrTail.right(stderrTailLimit);
    });
    connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;  // crashes end in finished(), which reports them
        // `started` keeps its default false, and the system's message becomes the error line.
        ConverterResult result;
        result.errorLine = process->errorString();
        report(result);
    });
    connect(process, &QProcess::finished, process,
            [process, state, report](int exitCode, QProcess::ExitStatus status) {
                // Takes what is still buffered, so the last line is not lost if it came just
                // before the exit.
                state->stderrTail += process->readAllStandardError();
                ConverterResult result;
                result.started = true;
                result.crashed = status == QProcess::CrashExit;
                result.exitCode = result.crashed ? -1 : exitCode;
                // Qt's error text stands in only when a crashed converter left no line of its own.
                if (result.crashed && lastLine(state->stderrTail).isEmpty())
                    result.errorLine = process->errorString();
                report(result);
            });
}
