// SPDX-License-Identifier: GPL-3.0-or-later
// A theme as users have it: a bare multi-bitmap file, or the installation
// package (.sis) it came in, whose theme is taken out in memory. One reading
// for the window and the command line, bounded in what it reads.
#pragma once

#include "sis/sis.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <system_error>

// Real themes are a few MB; a larger file is no theme, and reading it whole
// would let it decide what we allocate.
inline constexpr qint64 maxThemeFileSize = qint64{64} << 20;

struct ThemeFile {
    enum class Failure { None, Missing, NotAFile, CannotRead, TooLarge, BadPackage };
    Failure failed = Failure::None;
    QByteArray bytes;      // the multi-bitmap file
    bool fromPackage = false;
    QString packagePath;   // inside the package ("!:\system\skins\x.mbm"), when from one
    QStringList warnings;  // the package's doubts (checksums), one line each
    qint64 size = 0;       // the file's size as found
    QString reason;        // the system's or the package reader's words, for CannotRead and BadPackage
    QString error;         // one line in English, without the file's name; empty on success
    std::error_code systemError;             // for CannotRead, when the system named it
    sis::Error packageError = sis::Error::Ok;  // for BadPackage: what the package reader found
    QStringList packageFiles;                  // for a package without a theme: what it installs

    bool ok() const { return failed == Failure::None; }
};

// True when `path` names an installation package (by its ".sis" extension,
// in any case).
bool isPackageFileName(const QString& path);

// Reads the theme of `path`: the file itself, or the theme of the package.
// A file larger than maxThemeFileSize is refused before it is read.
ThemeFile readThemeFile(const QString& path);
