// SPDX-License-Identifier: GPL-3.0-or-later
// Each saved skin's four files kept together in the program folder's
// "Skins\NAME\": the three multi-bitmap files have fixed names, so the next
// save, of another theme, rewrites them in the program folder; the copies
// keep every earlier skin whole.
#pragma once

#include "skin/stepresult.h"

#include <QString>
#include <QStringList>

// "EidPic.mbm", "Backgroundimage.mbm", "Menu_Folders.mbm", NAME + ".skin":
// the files one save leaves in the program folder.
QStringList skinFileNames(const QString& skinName);

// programDir + "\Skins\" + name.
QString skinFolderPath(const QString& programDir, const QString& skinName);

// Copies the four files from the program folder into skinFolderPath all or
// nothing: they are gathered in a new folder beside the skins, which then
// takes the old folder's place (the old one waits there until the new one is
// in place). A failure leaves the old folder (if any) as it was,
// no partial folder, and names the file or folder it stopped at.
// A folder there is replaced, and the user's other files in it kept; a file
// or a link at skinFolderPath, or something other than a file in a skin
// file's place, is left as it is and the copy fails.
StepResult keepSkinFolder(const QString& programDir, const QString& skinName);

// What a window killed during keepSkinFolder left: the new folder it was
// gathering goes, and an old skin folder it had moved aside goes back, or,
// where the new one took its name, gives it the user's files and goes. For
// the start, when no save runs. False when a folder moved aside could not
// go back; it waits for the next start.
bool settleSkinFolders(const QString& programDir);

// Where the skin folders moved aside wait ("Skins/..skinbridge-copies/old").
QString skinFoldersAsidePath(const QString& programDir);

// Whether skinFolderPath holds a skin folder keepSkinFolder would replace.
bool isReplaceableSkinFolder(const QString& programDir, const QString& skinName);
