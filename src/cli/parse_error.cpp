// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/parse_error.h"

#include "cli/printable.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

// Whether `argument` holds an option the parser named as unknown: a long
// one by its name, a short one ("-xv" is -x and -v) by any of its letters.
bool holdsUnknownOption(const QString& argument, const QStringList& unknown)
{
    if (argument.startsWith(QLatin1String("--")))
        return unknown.contains(argument.mid(2).section(QLatin1Char('='), 0, 0));
    const QString letters = argument.mid(1);
    return std::any_of(letters.cbegin(), letters.cend(), [&unknown](QChar letter) { return unknown.contains(letter); });
}

// Whether `argument` is an option that takes its value from the next word
// ("--out DIR", not "--out=DIR").
bool takesNextWord(const QString& argument, const QStringList& valueNames)
{
    if (argument.contains(QLatin1Char('=')))
        return false;
    // "-out" is not --out: the parser reads it as the letters -o -u -t.
    const bool isLong = argument.startsWith(QLatin1String("--"));
    const QString name = argument.mid(isLong ? 2 : 1);
    return (isLong || name.size() == 1) && valueNames.contains(name);
}

}  // namespace

QString parseErrorText(const QCommandLineParser& parser, const QStringList& arguments,
                       const QList<QCommandLineOption>& options)
{
    const QStringList unknown = parser.unknownOptionNames();
    QStringList valueNames;
    for (const QCommandLineOption& option : options) {
        if (!option.valueName().isEmpty())
            valueNames << option.names();
    }
    for (qsizetype i = 1; !unknown.isEmpty() && i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            continue;
        if (takesNextWord(argument, valueNames)) {
            ++i;
            continue;
        }
        if (!holdsUnknownOption(argument, unknown))
            continue;
        QString text = QStringLiteral("unknown option \"%1\"").arg(printable(argument));
        if (argument.contains(QLatin1Char('.')) || argument.contains(QLatin1Char('/')))
            text += QStringLiteral("; a file of that name: give it as ./%1, or after --").arg(printable(argument));
        return text;
    }
    return printable(parser.errorText());
}
