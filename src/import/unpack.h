// The file side of loading a theme: checking the typed name, copying the
// theme into the workspace and writing the unpacking command file. The
// converter run itself goes through the ConverterRunner seam.
#pragma once

#include "converter/converterrunner.h"

#include <QString>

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

// Copies the named theme to the workspace copy, replacing it. False when the
// name is unsafe, the theme is missing or unreadable, or the copy fails; the
// previous workspace copy is then left as it was.
bool copyThemeToWorkspace(const QString& programDir, const QString& name);

// Creates or truncates "Nokia\un.txt" with its 1040 lines.
bool writeUnpackCommand(const QString& programDir);

// Whether the unpacking run did its job. The command file always names more
// bitmaps than a theme holds, so the converter reports the surplus names
// (exit 7) after writing every bitmap: 0 and 7 are both success.
bool isUnpackSuccess(const ConverterResult& result);
