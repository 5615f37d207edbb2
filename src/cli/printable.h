// SPDX-License-Identifier: GPL-3.0-or-later
// Names and texts that come from files or the command line, made safe to
// print on a terminal: control and format characters (line breaks, escapes,
// direction overrides) are shown escaped, never sent.
#pragma once

#include <QString>

#include <string_view>

// "\x1b" for ESC, "\u{202e}" for a right-to-left override; the rest as it is.
QString printable(const QString& text);

// Whether `bytes` is UTF-8 text, as Qt reads names from the command line
// and the file system: other bytes become U+FFFD there, and the name then
// leads to no file, or to another one.
bool isUtf8(std::string_view bytes);

// `bytes` as printable() shows text, each byte that is not ASCII as "\xe9".
QString printableBytes(std::string_view bytes);
