// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace: the folders "\Nokia", "\Siemens" and "\Siemens\Menu" of the
// program folder, which a conversion works in and which go when it is over.
#pragma once

#include <QString>

// Each creates its folder unless it is there already; true when it is there
// afterwards.
bool createSiemensFolder(const QString& programDir);  // "\Siemens"
bool createMenuFolder(const QString& programDir);     // "\Siemens\Menu"
bool createNokiaFolder(const QString& programDir);    // "\Nokia"

// All three in the window's order ("\Siemens", its "\Menu", "\Nokia"),
// stopping at the first that fails.
bool createWorkspace(const QString& programDir);

// Removes "\Nokia", then "\Siemens", each with all it holds. When "\Nokia"
// cannot be removed, or is not there (removed by hand), it stops there and
// "\Siemens" stays. True when both went.
bool removeWorkspace(const QString& programDir);
