// SPDX-License-Identifier: GPL-3.0-or-later
// Running `skinbridge convert` in-process and looking inside what it wrote,
// with the real converter library and the real sample theme.
#pragma once

#include "bmconv/bmconv.h"
#include "cli/headless.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace headlesstest {

inline QString samplePath()
{
    return QStringLiteral(SKINBRIDGE_SAMPLE_MBM);
}

inline bool haveSample()
{
    return QFileInfo::exists(samplePath());
}

struct Run {
    int code = -1;
    QString out;
    QString err;
};

inline Run convert(const QStringList& arguments, bool terminal = false)
{
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    const HeadlessStreams streams{out, err, terminal};
    run.code = runHeadless(QStringList{QStringLiteral("skinbridge")} + arguments, streams);
    out.flush();
    err.flush();
    return run;
}

inline std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

inline int bmconv(const QStringList& arguments, const QString& workingDir)
{
    std::vector<std::string> args;
    for (const QString& argument : arguments)
        args.push_back(argument.toStdString());
    std::ostringstream out;
    std::ostringstream err;
    return bmconv::run(args, fsPath(workingDir), out, err);
}

// Unpacks `mbmPath` with exactly `count` names; the sizes of the bitmaps, or
// an empty list when the file does not hold exactly `count` bitmaps.
inline QList<QSize> unpackedSizes(const QString& mbmPath, int count, const QString& scratchDir)
{
    QDir(scratchDir).mkpath(QStringLiteral("unpacked"));
    QStringList arguments{QStringLiteral("-u"), mbmPath};
    for (int i = 1; i <= count; ++i)
        arguments << QStringLiteral("unpacked/%1.bmp").arg(i);
    if (bmconv(arguments, scratchDir) != 0)
        return {};
    QList<QSize> sizes;
    for (int i = 1; i <= count; ++i)
        sizes << QImage(QDir(scratchDir).filePath(QStringLiteral("unpacked/%1.bmp").arg(i))).size();
    QDir(QDir(scratchDir).filePath(QStringLiteral("unpacked"))).removeRecursively();
    return sizes;
}

// The pictures of the sample theme as BMP files n.bmp (n = 001 ...).
inline bool unpackSample(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList arguments{QStringLiteral("-u"), samplePath()};
    for (int i = 1; i <= count; ++i)
        arguments << QStringLiteral("%1.bmp").arg(i, 3, 10, QLatin1Char('0'));
    const int code = bmconv(arguments, folder);
    return code == 0 || code == 7;  // 7: the theme holds more bitmaps than were named
}

// A theme made of the first `count` pictures of the sample theme.
inline bool makeShortTheme(const QString& path, int count, const QString& scratchDir)
{
    if (!unpackSample(scratchDir, count))
        return false;
    QStringList arguments{path};
    for (int i = 1; i <= count; ++i)
        arguments << QStringLiteral("/c24%1.bmp").arg(i, 3, 10, QLatin1Char('0'));
    return bmconv(arguments, scratchDir) == 0;
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace headlesstest
