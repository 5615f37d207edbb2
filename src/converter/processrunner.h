// SPDX-License-Identifier: GPL-3.0-or-later
// The converter run for real: a QProcess per run, started without a shell in
// the given working folder, reported back through the ConverterRunner seam.
#pragma once

#include "converter/converterrunner.h"

#include <QObject>
#include <QProcess>

class ProcessRunner : public QObject, public ConverterRunner {
    Q_OBJECT
public:
    explicit ProcessRunner(QObject* parent = nullptr);
    // Runs still going are killed; their callbacks are not called.
    ~ProcessRunner() override;

    void start(const QString& program, const QStringList& arguments,
               const QString& workingDir, Done done) override;

private:
    void watch(QProcess* process, Done done);
};
