// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a theme: checking the typed name, then the one unpacking sequence
// the window and the headless command share (the theme copied into the
// workspace, the unpacking command file written, the converter run through
// the ConverterRunner seam and its exit judged).
#pragma once

#include "converter/converterrunner.h"

#include <QString>

#include <functional>

// The shortest theme name the load accepts.
inline constexpr qsizetype minimumThemeNameLength = 2;

bool isThemeNameLongEnough(const QString& name);

// The name can be joined into a path inside the program folder without
// reaching outside it (see isPlainFileName).
bool isThemeNameSafe(const QString& name);

// programDir + "\" + name + ".mbm", matched without regard to case.
QString themeSourcePath(const QString& programDir, const QString& name);

// programDir + "\Nokia\temp.mbm".
QString themeWorkspacePath(const QString& programDir);

// programDir + "\Nokia\un.txt".
QString unpackCommandPath(const QString& programDir);

// Whether the unpacking run did its job. The command file always names more
// bitmaps than a theme holds, so the converter reports the surplus names
// (exit 7) after writing every bitmap: 0 and 7 are both success.
bool isUnpackSuccess(const ConverterResult& result);

// The step an unpacking stopped at.
enum class UnpackStep {
    None,
    FindTheme,         // the theme file is not there
    ThemeNotAFile,     // the name is a folder or the like
    CopyTheme,         // to "Nokia\temp.mbm"
    WriteCommandFile,  // "Nokia\un.txt"
    RunConverter,      // it could not start, crashed, or did not unpack
};

struct UnpackResult {
    UnpackStep failed = UnpackStep::None;
    ConverterResult converter;  // how the run ended, once it was started

    bool ok() const { return failed == UnpackStep::None; }
};

using UnpackDone = std::function<void(const UnpackResult&)>;

// The unpacking, in order: `themeSource` copied to the workspace copy all at
// once (a failed copy leaves the previous copy as it was), `themeCopied`
// called (when given), the command file replaced, `converter` started on it
// in the program folder.
//
// A failing file step is returned, and `done` is never called. Otherwise the
// converter has been started and `done` is called once, when it has ended
// (possibly before unpackTheme returns), with RunConverter unless
// isUnpackSuccess.
UnpackResult unpackTheme(ConverterRunner& runner, const QString& converter, const QString& programDir,
                         const QString& themeSource, UnpackDone done, const std::function<void()>& themeCopied = {});
