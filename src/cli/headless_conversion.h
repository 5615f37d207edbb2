// SPDX-License-Identifier: GPL-3.0-or-later
// One theme converted without the window: the window's steps run in memory
// by the engine, and the four files published into the output folder only
// when every step succeeded.
#pragma once

#include "engine/engine.h"
#include "skin/picturenumbers.h"
#include "skin/roles.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the user can choose in the window, with the window's defaults.
using ConversionChoices = EngineChoices;

struct ThemeJob {
    QString themePath;    // the Nokia theme file
    QString themeAsTyped; // the same as the user gave it, for messages
    QString skinName;     // NAME of NAME.skin
    QString outputDir;    // receives the four files; created when missing
    QString previewPath;  // a PNG of the skin; empty for none
    QString outputDirAsTyped;  // the two as the user gave them, for messages;
    QString previewAsTyped;    // empty: shown as they are
    ConversionChoices choices;
    // Choose the numbers by size for the roles not given by hand.
    bool pickBySize = false;
    std::vector<bool> givenRoles = std::vector<bool>(roleCount, false);
};

// The size and kind of each bitmap of `theme` (a theme's bytes), from their
// headers alone; nullopt when those cannot be read.
std::optional<std::vector<BitmapShape>> bitmapShapesOf(const QByteArray& theme);

// The four files a conversion leaves in the output folder.
QStringList outputFileNames(const QString& skinName);

// Which of the job's paths a path is meant as, where one file is given for
// two (the preview naming the theme); Any to find it out.
enum class PathKind { Any, Theme, OutputFolder, Preview };

// A path of the job as the user knows it: the theme, the output folder (and
// what is in it) and the preview as they were typed, any other path as it
// is; control characters escaped.
QString shownPath(const ThemeJob& job, const QString& path, PathKind kind = PathKind::Any);
// The same, not escaped.
QString typedPath(const ThemeJob& job, const QString& path, PathKind kind = PathKind::Any);

// `message` with the job's absolute output folder and preview written as
// the user gave them.
QString withPathsAsTyped(const ThemeJob& job, QString message);

// `name` inside `folder` as typed: "name" for the working folder (".").
QString typedPathIn(const QString& folder, const QString& name);

struct ThemeOutcome {
    bool ok = false;
    QString error;         // one line naming the cause; empty on success
    PictureNumbers numbers;  // the numbers the skin was made of
    QStringList warnings;  // pictures used at a size their role does not have
};

// Runs the whole conversion of one theme as planJobs planned it (its skin
// name already checked). Safe to call from several threads at once: each
// call has its own boxes. On failure nothing appears in the output folder or
// at the preview path.
ThemeOutcome convertTheme(const ThemeJob& job);
