// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/list_command.h"

#include "cli/headless.h"
#include "cli/printable.h"
#include "import/themefile.h"
#include "import/themelisting.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>


namespace {

// Lists the bitmaps of one theme as aligned text or as a JSON array. The arguments are sorted out
// first, then the theme is read into memory and listed in full, and only then is an entry printed,
// so a refused or unreadable theme leaves nothing on the output stream. Errors go to the error
// stream instead, and the exit status tells bad arguments from a theme that could not be read.
QString textLine(const ThemeListing::Entry& entry)
{
    // Width is padded on the left and height on the right, so the sizes line up around the "x";
    // "grey" carries two blanks to be as long as "colour". The role brings its own two blanks, so
    // a missing one adds nothing.
    const QString line = QStringLiteral("%1  %2 x %3  %4 bpp  %5  %6%7")
        .arg(entry.number.leftJustified(4))
        .arg(entry.width, 4)
        .arg(entry.height, -4)
        .arg(entry.depth, 2)
        .arg(entry.colour ? QStringLiteral("colour") : QStringLiteral("grey  "))
        .arg(entry.compression.leftJustified(10))
        .arg(entry.role.isEmpty() ? QString() : QStringLiteral("  ") + entry.role);
    // Without a role, the padded compression column would leave blanks at the end of the line.
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
        --end;
    return line.left(end);
}

QJsonObject jsonEntry(const ThemeListing::Entry& entry)
{
    // A bitmap without a role gets null and not an empty string, so the key is there in every
    // object.
    return {{QStringLiteral("number"), entry.number},
            {QStringLiteral("width"), entry.width},
            {QStringLiteral("height"), entry.height},
            {QStringLiteral("depth"), entry.depth},
            {QStringLiteral("colour"), entry.colour},
            {QStringLiteral("compression"), entry.compression},
            {QStringLiteral("role"), entry.role.isEmpty() ? QJsonValue() : QJsonValue(entry.role)}};
}

// Hands the status back, so a caller can report and return in one statement.
int fail(const HeadlessStreams& streams, const QString& text, int status)
{
    streams.err << QStringLiteral("skinbridge: ") << text << Qt::endl;
    return status;
}

}  // namespace

int runList(const QStringList& arguments, const HeadlessStreams& streams)
{
    QStringList rest = arguments.mid(2);
    // "--" ends the options: a theme may be named "-dark.mbm", even "--json".
    const qsizetype optionsEnd = rest.indexOf(QStringLiteral("--"));
    // Taken before the cut below, which removes them from `rest`: "--json -- -dark.mbm" leaves
    // "--json" in `rest` and "-dark.mbm" here, and the "--" itself in neither.
    const QStringList names = optionsEnd < 0 ? QStringList() : rest.mid(optionsEnd + 1);
    if (optionsEnd >= 0)
        rest.resize(optionsEnd);
    // Looked for before the other checks, so help is given even beside an unknown option.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        streams.out << QStringLiteral("Usage: skinbridge list THEME.mbm [--json]\n"
                                      "Prints every bitmap of the theme, one a line: its picture number, size,\n"
                                      "colour depth, compression and the role its size fits (top area,\n"
                                      "background, bottom bar, small or large icon; --pick size chooses\n"
                                      "among these); with --json the same as a JSON array.\n")
                    << Qt::flush;
        return exitAllConverted;
    }
    // Removes every repeat too, so giving the option twice does no harm.
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    for (const QString& argument : rest) {
        if (argument.startsWith(QLatin1Char('-')))
            return fail(streams, QStringLiteral("list: unknown option \"%1\" (see `skinbridge list --help`)")
                                     .arg(printable(argument)),
                        exitBadArguments);
    }
    // Joined only after the option check, so a name that begins with a dash passes; the count then
    // covers names from both sides of "--".
    rest += names;
    if (rest.size() != 1)
        return fail(streams, QStringLiteral("list needs one theme file: skinbridge list THEME.mbm [--json]"),
                    exitBadArguments);
    const QString theme = rest.first();
    // Refused as an argument, as convert and sis refuse it.
    if (QFileInfo(theme).isDir())
        return fail(streams, QStringLiteral("%1: is a folder, not a theme file").arg(printable(theme)),
                    exitBadArguments);
    const ThemeFile themeFile = readThemeFile(theme);
    if (!themeFile.ok())
        return fail(streams, QStringLiteral("%1: %2").arg(printable(theme), themeFile.error), exitSomeFailed);
    const ThemeListing listing = listTheme(themeFile.bytes);
    if (!listing.error.isEmpty())
        return fail(streams, QStringLiteral("%1: not a readable theme: %2").arg(printable(theme), listing.error),
                    exitSomeFailed);
    // A theme without entries still gives an empty array here, while the text form prints nothing.
    if (json) {
        QJsonArray array;
        for (const ThemeListing::Entry& entry : listing.entries)
            array.append(jsonEntry(entry));
        streams.out << QJsonDocument(array).toJson(QJsonDocument::Indented) << Qt::flush;
    } else {
        for (const ThemeListing::Entry& entry : listing.entries)
            streams.out << textLine(entry) << Qt::endl;
    }
    return exitAllConverted;
}
