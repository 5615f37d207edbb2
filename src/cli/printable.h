// SPDX-License-Identifier: GPL-3.0-or-later
// Names and texts that come from files or the command line, made safe to
// print on a terminal: control characters are shown escaped, never sent.
#pragma once

#include <QString>

// "\x1b" for ESC, "\n" stays visible as "\n", and so on; the rest as it is.
QString printable(const QString& text);
