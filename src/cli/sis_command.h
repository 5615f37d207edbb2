// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge sis PACKAGE.sis`: what a Series 60 installation package holds
// and which file is its theme; with --extract DIR, the files it would
// install, written below DIR.
#pragma once

#include "cli/headless.h"

#include <QString>
#include <QStringList>

// True when the first word that is no option is `sis` (program name first).
bool isSisCommand(const QStringList& arguments);

// Runs the command; exit status 0 all well, 1 the package could not be read
// or some file was not extracted, 2 bad arguments.
int runSisCommand(const QStringList& arguments, const HeadlessStreams& streams);
