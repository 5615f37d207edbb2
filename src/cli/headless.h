// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge convert`: the window's conversion from the command line, for
// one theme or many, with no display at all.
#pragma once

#include <QStringList>

class QTextStream;

inline constexpr int exitAllConverted = 0;
inline constexpr int exitSomeFailed = 1;
inline constexpr int exitBadArguments = 2;

// True when any of the program's arguments asks for the command line
// (`convert`, `sis`, --help, -h, --version, -v) instead of the window.
bool isHeadlessCommand(int argc, char* argv[]);

// The entry point from main: a core application only, so it runs without an
// X server and without QT_QPA_PLATFORM.
int headlessMain(int argc, char* argv[]);

struct HeadlessStreams {
    QTextStream& out;  // help, version and the progress lines
    QTextStream& err;  // one line per error
    bool terminal;     // progress lines are written only to a terminal
};

// Parses `arguments` (program name first), converts every theme and returns
// the exit status: 0 all converted, 1 some failed, 2 bad arguments.
int runHeadless(const QStringList& arguments, const HeadlessStreams& streams);
