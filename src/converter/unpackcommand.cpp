// SPDX-License-Identifier: GPL-3.0-or-later

#include "converter/unpackcommand.h"

#include "converter/commandfile.h"

QString unpackBitmapName(int n)
{
    // Three digits at least; four-digit numbers stand as they are.
    return QStringLiteral("Nokia\\%1.bmp").arg(n, 3, 10, QLatin1Char('0'));
}

QStringList unpackCommandLines()
{
    QStringList lines;
    // One more than the bitmaps, for the "/u" line: 1039 + 1 = 1040.
    lines.reserve(unpackBitmapCount + 1);
    lines << QStringLiteral("/u Nokia\\Temp.mbm");
    for (int n = 1; n <= unpackBitmapCount; ++n)
        lines << unpackBitmapName(n);
    return lines;
}

QByteArray unpackCommandFile()
{
    return commandFileBytes(unpackCommandLines());
}

bool writeUnpackCommandFile(const QString& path)
{
    return writeCommandFile(path, unpackCommandLines());
}

QStringList unpackArguments()
{
    return {QStringLiteral("Nokia\\un.txt")};
}
