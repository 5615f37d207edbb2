// SPDX-License-Identifier: GPL-3.0-or-later

#include "converter/programpaths.h"

#include "files/paths.h"
#include "files/qtpath.h"

// Both functions encode the name with QFile::encodeName and leave the rules to the files helpers,
// so lookup and check see the same form of a name.
QString programPath(const QString& programDir, QStringView literal)
{
    const QByteArray encoded = QFile::encodeName(literal.toString());
    return files::fromPath(files::resolveInFolder(files::toPath(programDir), encoded.toStdString()));
}

bool isPlainFileName(QStringView name)
{
    return files::isPlainFileName(QFile::encodeName(name.toString()).toStdString());
}
