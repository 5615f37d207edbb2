// SPDX-License-Identifier: GPL-3.0-or-later
// "skinbridge PATH": the theme file named on the command line opens with the
// window.
#pragma once

#include <QString>
#include <QStringList>

// The first argument after the program's own name that is not an option,
// made absolute against the current folder; empty when there is none.
QString themeFileArgument(const QStringList& arguments);
