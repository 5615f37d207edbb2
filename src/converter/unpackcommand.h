// SPDX-License-Identifier: GPL-3.0-or-later
// The command file that has the converter unpack a whole theme: "/u", the
// theme's workspace copy, then one numbered bitmap name per stored bitmap.
// Names use backslashes on every platform; the converter resolves them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Highest bitmap number the unpacking command names.
inline constexpr int unpackBitmapCount = 1039;

// The bitmap name for number n: "Nokia\001.bmp" ... "Nokia\099.bmp",
// "Nokia\100.bmp" ... "Nokia\1039.bmp".
QString unpackBitmapName(int n);

// All 1040 lines, without line ends.
QStringList unpackCommandLines();

// The file's bytes: every line ended by CR LF.
QByteArray unpackCommandFile();

// Creates or replaces `path` with the command file all at once; false when it
// cannot be written (the old file is then as it was).
bool writeUnpackCommandFile(const QString& path);

// The converter's arguments for an unpack run from the program folder.
QStringList unpackArguments();
