// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/themeargument.h"

#include "cli/printable.h"

#include <QFileInfo>

QString themeFileArgument(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            return QFileInfo(argument).absoluteFilePath();
    }
    return {};
}

QString nonUtf8ThemeArgument(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (!argument.empty() && !argument.starts_with('-'))
            return isUtf8(argument) ? QString() : printableBytes(argument);
    }
    return {};
}
