// SPDX-License-Identifier: GPL-3.0-or-later

#include "converter/commandfile.h"

#include "files/qtpath.h"

QByteArray commandFileBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    return bytes;
}

bool writeCommandFile(const QString& path, const QStringList& lines)
{
    // Scratch files read once by the converter: replaced atomically, not forced to disk.
    return !files::writeFileAtomic(path, commandFileBytes(lines));
}
