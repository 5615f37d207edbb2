#include "unpackcommand.h"

#include <QSaveFile>

QString unpackBitmapName(int n)
{
    // Three digits at least; four-digit numbers stand as they are.
    return QStringLiteral("Nokia\\%1.bmp").arg(n, 3, 10, QLatin1Char('0'));
}

QStringList unpackCommandLines()
{
    QStringList lines;
    lines.reserve(unpackBitmapCount + 1);
    lines << QStringLiteral("/u Nokia\\Temp.mbm");
    for (int n = 1; n <= unpackBitmapCount; ++n)
        lines << unpackBitmapName(n);
    return lines;
}

QByteArray unpackCommandFile()
{
    QByteArray bytes;
    for (const QString& line : unpackCommandLines()) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    return bytes;
}

bool writeUnpackCommandFile(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = unpackCommandFile();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

QStringList unpackArguments()
{
    return {QStringLiteral("Nokia\\un.txt")};
}
