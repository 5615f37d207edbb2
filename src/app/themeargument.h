// SPDX-License-Identifier: GPL-3.0-or-later
// "skinbridge PATH": the theme file named on the command line opens with the
// window.
#pragma once

#include <QString>
#include <QStringList>

// The first argument after the program's own name that is not an option,
// made absolute against the current folder; empty when there is none.
QString themeFileArgument(const QStringList& arguments);

// The same argument from the program's own bytes when they are not UTF-8,
// escaped for a message; empty otherwise. Qt reads such a name with U+FFFD
// in place of the bad bytes, and that name leads to no file, or to another.
QString nonUtf8ThemeArgument(int argc, char* argv[]);

// What is wrong with the window's arguments once Qt has taken its own
// options from them, for a one-line message; empty when they are at most
// one theme file. An option we do not know, or a second name (a mistyped
// command: "skinbridge conver t.mbm"), would else be dropped unseen.
QString windowArgumentsProblem(const QStringList& arguments);
