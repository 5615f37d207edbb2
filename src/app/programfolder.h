// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window works. A portable copy (the build folder, or an unpacked
// copy with its sample theme beside the executable) works in the folder of
// its executable, as it always has. An installed copy (its data under
// ../share/skinbridge) cannot write there, so it works in ~/SkinBridge,
// created at first start with the sample theme copied in.
//
// Either way one window owns the folder at a time: the window removes its
// workspace subfolders at exit, so a second window on the same folder would
// pull them from under the first. A lock file in the folder says who owns it.
#pragma once

#include <QString>

#include <memory>

class MessageSink;
class QLockFile;

struct ProgramFolder {
    enum class Kind { Portable, Installed };

    Kind kind = Kind::Portable;
    QString workDir;      // themes, skins and the window's workspace
    QString converter;    // the bmconv to run, with workDir as its working folder
    QString sampleTheme;  // the bundled sample.mbm
};

// Decides from the executable's folder; `homeDir` is where an installed copy
// puts its folder. A copy with neither layout counts as portable.
ProgramFolder chooseProgramFolder(const QString& executableDir, const QString& homeDir);
// The same with the user's home folder ($HOME).
ProgramFolder chooseProgramFolder(const QString& executableDir);

// What the window shows as the folder it works in: the native path, and for
// an installed copy that it is the user's folder.
QString programFolderDescription(const ProgramFolder& folder);

// Copies the sample theme into an installed copy's folder unless a file of
// that name (in any case) is already there: a user's file is never replaced.
// Returns false when the copy failed; a portable copy has nothing to copy.
bool copySampleTheme(const ProgramFolder& folder);

// Readies the folder for one window: creates it, takes its lock (taking over
// a stale one left by a process that died) and copies the sample theme at
// first start. On failure the user is told through `messages` and the result
// is empty; the window must not start then. The lock is held while the result
// lives: keep it longer than the window.
std::unique_ptr<QLockFile> claimProgramFolder(const ProgramFolder& folder, MessageSink& messages);

// The lock file's name inside the folder.
QString programFolderLockName();
