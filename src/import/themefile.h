// A theme as users have it: a bare multi-bitmap file, or the installation
// package (.sis) it came in, whose theme is taken out in memory. One reading
// for the window and the command line, bounded in what it reads.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Real themes are a few MB; a larger file is no theme, and reading it whole
// would let it decide what we allocate.
inline constexpr qint64 maxThemeFileSize = qint64{64} << 20;

struct ThemeFile {
    QByteArray bytes;      // the multi-bitmap file
    bool fromPackage = false;
    QString packagePath;   // inside the package ("!:\system\skins\x.mbm"), when from one
    QStringList warnings;  // the package's doubts (checksums), one line each
    QString error;         // one line, without the file's name; empty on success

    bool ok() const { return error.isEmpty(); }
};

// True when `path` names an installation package (by its ".sis" extension,
// in any case).
bool isPackageFileName(const QString& path);

// Reads the theme of `path`: the file itself, or the theme of the package.
ThemeFile readThemeFile(const QString& path);
