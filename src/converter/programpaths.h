// SPDX-License-Identifier: GPL-3.0-or-later
// Names inside the program folder, written the Windows way ("\Siemens\Back.bmp")
// and matched without regard to case, as the converter and the theme files
// expect, on whatever file system we run.
#pragma once

#include <QString>
#include <QStringView>

// programDir + literal, with backslashes turned into this platform's
// separators. Each component that already exists under another case ("Temp.mbm"
// for "temp.mbm") resolves to the existing entry, so reading and replacing
// both hit the one file; components that do not exist keep the case given.
QString programPath(const QString& programDir, QStringView literal);

// True when `name` is safe to join into a path inside the program folder:
// no separator, no "..", no drive prefix and no control character.
bool isPlainFileName(QStringView name);
