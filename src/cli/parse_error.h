// SPDX-License-Identifier: GPL-3.0-or-later
// Why the command-line parser refused the arguments, in the user's words.
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// For an option the parser does not know, the argument as typed
// ("-x.mbm", where the parser names each of its letters), and for one that
// reads as a file's name, how to give such a file; else the parser's own
// text. Printable either way. `options` are the parser's: the word after
// one that takes a value is that value, whatever it looks like.
QString parseErrorText(const QCommandLineParser& parser, const QStringList& arguments,
                       const QList<QCommandLineOption>& options);
