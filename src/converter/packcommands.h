// SPDX-License-Identifier: GPL-3.0-or-later
// The four converter runs that pack a skin: three argument lists given on the
// command line and one command file for the menu icons. Every name is
// relative to the program folder, the converter's working folder, and written
// with backslashes and in the case the converter is handed them; the
// converter resolves both.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct PackCommand {
    QString output;         // the multi-bitmap file this run writes
    QStringList arguments;  // exactly as the converter is started with them
};

// "EidPic.mbm": the boot strip, then the top area four times, at 16-bit colour.
PackCommand eidPicCommand();
// "Backgroundimage.mbm": the background at 16-bit colour and the placeholder mask.
PackCommand backgroundImageCommand();
// "Siemens\Temp.mbm": the bottom bar at 16-bit colour and the placeholder mask
// four times; it becomes the skin file.
PackCommand tempSkinCommand();
// "Menu_Folders.mbm" through the command file "PackMnu.txt".
PackCommand menuFoldersCommand();

// The four in the order they are started.
std::vector<PackCommand> packCommands();

// Number of the bitmaps in "Menu_Folders.mbm": per folder the small icon, its
// mask, the large icon, its mask.
inline constexpr int menuBitmapCount = 24;

// "Siemens\Menu\" + n as three digits + ".bmp", n = 1 ... 24.
QString menuBitmapName(int n);

// The 25 lines of "PackMnu.txt" without line ends: "Menu_Folders.mbm", then
// each menu bitmap, icons (odd n) at 16-bit colour and masks (even n) at 1 bit.
QStringList packMenuCommandLines();

// The file's bytes: every line ended by CR LF.
QByteArray packMenuCommandFile();

// Creates or replaces `path` with the command file all at once; false when it
// cannot be written (the old file is then as it was).
bool writePackMenuCommandFile(const QString& path);
