// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/themeargument.h"

#include "cli/printable.h"

#include <QFileInfo>

// Options (Qt's own, say) begin with '-'; after "--" nothing is one, so
// a theme named "-dark.mbm" can be given.
QString themeFileArgument(const QStringList& arguments)
{
    bool options = true;
    // Index 0 is the program's own name, so the search starts at 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (options && argument == QLatin1String("--")) {
            // Only the first "--" is a separator: in "-- --" the second one is taken as the file's
            // name.
            options = false;
            continue;
        }
        if (!argument.isEmpty() && (!options || !argument.startsWith(QLatin1Char('-'))))
            return QFileInfo(argument).absoluteFilePath();
    }
    return {};
}

QString windowArgumentsProblem(const QStringList& arguments)
{
    bool options = true;
    QStringList names;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        // The first unknown option ends the check, ahead of any complaint about the number of
        // names.
        if (options && argument.size() > 1 && argument.startsWith(QLatin1Char('-')))
            return QStringLiteral("unknown option \"%1\"").arg(printable(argument));
        names << QStringLiteral("\"%1\"").arg(printable(argument));
    }
    // The count waits for the whole list: "conver t.mbm" leaves two names and is refused, while
    // none or one passes.
    if (names.size() <= 1)
        return {};
    // The names go in last, so a "%1" inside one is not taken for a placeholder.
    return QStringLiteral("the window takes one theme file, not %1 (%2); the commands are convert, list and sis")
        .arg(names.size())
        .arg(names.join(QStringLiteral(", ")));
}

// Follows the same skipping rules as themeFileArgument, so that both settle on the same argument;
// change them together.
QString nonUtf8ThemeArgument(int argc, char* argv[])
{
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        // A string_view must not be built from a null pointer, so a null entry is read as empty
        // and skipped.
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (options && argument == "--") {
            options = false;
            continue;
        }
        // The first candidate decides, and later arguments are not looked at.
        if (!argument.empty() && (!options || !argument.starts_with('-')))
            return isUtf8(argument) ? QString() : printableBytes(argument);
    }
    return {};
}
