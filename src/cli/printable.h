// SPDX-License-Identifier: GPL-3.0-or-later
// Names and texts that come from files or the command line, made safe to
// print on a terminal: control and format characters (line breaks, escapes,
// direction overrides) are shown escaped, never sent.
#pragma once

#include <QString>

// "\x1b" for ESC, "\u{202e}" for a right-to-left override; the rest as it is.
QString printable(const QString& text);
