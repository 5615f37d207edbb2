// SPDX-License-Identifier: GPL-3.0-or-later
// The program folder's skin files as they were before a save, kept aside in
// the workspace while the save runs: its four converter runs each replace a
// file of their own, so a save that fails part-way would leave a mix of two
// skins there. A failed save puts the kept files back.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct KeptOutputs {
    QStringList names;    // the skin's files in the program folder
    QStringList present;  // those of them there were, kept aside
};

// Where the files are kept: "Siemens\Kept" in the workspace.
QString keptOutputsFolder(const QString& programDir);

// Keeps the files of a skin named `skinName` as they are now (second names
// or copies in the workspace); nullopt when they cannot be kept, or copies
// that were not put back are still there.
std::optional<KeptOutputs> keepOutputs(const QString& programDir, const QString& skinName);

// Puts each kept file back, and removes the skin's files that were not
// there before; false when one could not be put back (the copies then stay,
// and a later call puts back the rest).
bool restoreOutputs(const QString& programDir, const KeptOutputs& kept);

// Puts back what a window that was killed during a save (or could not put
// them back at its close) left kept: the names of the files put back
// (none, when nothing was left); nullopt when one could not go back.
std::optional<QStringList> restoreLeftOutputs(const QString& programDir);

// Lets go of the kept files: the save succeeded.
void discardOutputs(const QString& programDir);
