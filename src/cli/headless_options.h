// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of `skinbridge convert`: options for everything the window
// lets the user choose, checked before any theme is touched.
#pragma once

#include "cli/headless_conversion.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class WorkerPool;

struct HeadlessOptions {
    enum class Action { Convert, Help, Version };

    Action action = Action::Convert;
    QStringList themes;
    QString skinName;     // empty: each theme's file name without extension
    QString outDir;       // the output folder (absolute)
    QString previewPath;  // empty: no preview
    QString outDirAsTyped;  // the two as given, for messages ("." without --out)
    QString previewAsTyped;
    int jobs = 1;
    bool quiet = false;
    bool verbose = false;
    bool pickBySize = false;
    std::vector<bool> givenRoles = std::vector<bool>(roleCount, false);  // numbers given by hand
    ConversionChoices choices;
};

struct ParsedArguments {
    bool ok = false;
    HeadlessOptions options;
    QString error;     // why the arguments were refused, one line
    QString helpText;  // the usage text, for --help and after an error
};

// `arguments` starts with the program name, as QCoreApplication::arguments().
ParsedArguments parseHeadlessArguments(const QStringList& arguments);

struct PlannedJobs {
    bool ok = false;
    std::vector<ThemeJob> jobs;
    QString error;
};

// One job per theme: with one theme the files go straight into the output
// folder; with several, each theme gets a subfolder named after it (and its
// preview the theme's name appended to the preview's file name). The
// themes' paths are looked at on the pool's threads.
PlannedJobs planJobs(const HeadlessOptions& options, WorkerPool& pool);

// Every picture number the conversion will use as given must name a bitmap of
// every theme (the themes that cannot be read are left to the conversion to
// report). One line naming the theme, the number and the range when not.
// The themes are read on the pool's threads.
std::optional<QString> checkNumbersAgainstThemes(const std::vector<ThemeJob>& jobs, WorkerPool& pool);

// The preview is always a PNG: a name with another extension would name it
// wrongly. Checked after the outputs are checked against the inputs, so a
// preview named as the theme is refused as that.
std::optional<QString> previewFormatProblem(const HeadlessOptions& options);

// The theme's file name without its extension.
QString themeName(const QString& themePath);
