// SPDX-License-Identifier: GPL-3.0-or-later
// The text files the converter reads: one item per line, each ended by CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

QByteArray commandFileBytes(const QStringList& lines);

// Creates or replaces the file all at once; false when it cannot be written.
bool writeCommandFile(const QString& path, const QStringList& lines);
