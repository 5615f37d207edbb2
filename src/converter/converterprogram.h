// SPDX-License-Identifier: GPL-3.0-or-later
// Where the converter executable lives, apart from the runner that starts it:
// the headless command and the tests need the name without QProcess.
#pragma once

#include <QString>

// The converter beside the program: programDir + "/bmconv" (".exe" on Windows).
QString converterProgram(const QString& programDir);
