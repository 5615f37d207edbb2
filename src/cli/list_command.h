// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge list THEME.mbm`: one line per bitmap of a theme, as the window
// numbers them, with its size, depth, colour or grey, compression and the
// role its size fits; `--json` gives the same to scripts.
#pragma once

#include <QStringList>

struct HeadlessStreams;

// `arguments` starts with the program name, then "list". Returns 0 when the
// theme was listed, 1 when it could not be read, 2 for bad arguments.
int runList(const QStringList& arguments, const HeadlessStreams& streams);

