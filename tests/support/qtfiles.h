// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files in and out, for the Qt tests' checks.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Empty when the file cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the file's modification time, so that a rewrite within the file
// system's time resolution is not taken for the same file, or a file just
// written counts as an old one.
inline bool touch(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}
