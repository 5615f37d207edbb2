// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the converter: the one seam between the window (or the headless
// command) and the bmconv process, so tests can put a fake in its place.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct ConverterResult {
    bool started = false;     // false: the program could not be started at all
    bool crashed = false;     // it started but did not exit normally
    int exitCode = -1;        // valid when started && !crashed
    QString errorLine;        // last line the converter wrote to stderr, if any
};

class ConverterRunner {
public:
    using Done = std::function<void(const ConverterResult&)>;

    virtual ~ConverterRunner() = default;

    // Starts `program` with `arguments` (no shell) in `workingDir` and returns
    // at once; `done` is called on the caller's thread when the run has ended.
    virtual void start(const QString& program, const QStringList& arguments,
                       const QString& workingDir, Done done) = 0;
};

// The words converterFailureReason puts a reason together with, in the
// language of whoever shows it.
struct ConverterFailurePhrases {
    QString couldNotStart;
    QString crashed;
    QString exitedWithCode;  // %1 is the exit code
};

// Why a run failed, for the user: the converter's own error line, or (when it
// wrote none) that it could not start, crashed or exited with its code.
QString converterFailureReason(const ConverterResult& result, const ConverterFailurePhrases& phrases);
