// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/themeargument.h"

#include <QFileInfo>

// Scans the arguments once and stops at the first file name, without checking that the file
// exists.
QString themeFileArgument(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is skipped too.
        if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            return QFileInfo(argument).absoluteFilePath();
    }
    return {};
}
