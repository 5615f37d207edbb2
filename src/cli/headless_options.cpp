// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/headless_options.h"

#include "cli/headless_conversion.h"
#include "cli/parse_error.h"
#include "cli/printable.h"
#include "cli/workers.h"
#include "converter/unpackcommand.h"
#include "export/packaging.h"
#include "files/qtpath.h"
#include "import/themefile.h"
#include "mbm/mbm.h"
#include "skin/iconslots.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <span>

namespace {

// Compared exactly and with case against the first positional argument: `Convert` is refused.
const QString convertCommand = QStringLiteral("convert");
// parseIconList takes a list only with exactly this many parts. The option texts and error
// messages say "six" in words, so they have to change with it.
constexpr int iconsPerList = 6;

const PictureNumbers& defaults()
{
    return defaultPictureNumbers();
}

QString numberHelp(const QString& role, const QString& number)
{
    return QStringLiteral("Picture number of %1 (default %2).").arg(role, number);
}

// Joined with the same comma parseIconList splits at, so the default text of an icon option parses
// back into the list it was made of.
QString iconList(const QStringList& numbers)
{
    return numbers.join(QLatin1Char(','));
}

// The options are members so that the parsing code asks by member (p.top) and never repeats a
// name. A default number is registered as the option's default value, so value() gives a usable
// text for an option that was left out; only isSet() tells whether the user gave it.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version.")};
    QCommandLineOption skinName{QStringLiteral("skin-name"),
                                QStringLiteral("Name of the skin file NAME.skin (one theme only; default: the "
                                               "theme's file name without extension)."),
                                QStringLiteral("NAME")};
    // The default passes the same check as a typed value, so a missing --width needs no case of
    // its own.
    QCommandLineOption width{QStringLiteral("width"), QStringLiteral("Width of the Siemens background: 176 (default) or 175."),
                             QStringLiteral("176|175"), QStringLiteral("176")};
    QCommandLineOption top{QStringLiteral("top"), numberHelp(QStringLiteral("the top area"), defaults().top),
                           QStringLiteral("N"), defaults().top};
    QCommandLineOption background{QStringLiteral("background"),
                                  numberHelp(QStringLiteral("the background"), defaults().background),
                                  QStringLiteral("N"), defaults().background};
    QCommandLineOption bottom{QStringLiteral("bottom"), numberHelp(QStringLiteral("the bottom bar"), defaults().bottom),
                              QStringLiteral("N"), defaults().bottom};
    QCommandLineOption smallIcons{QStringLiteral("small-icons"),
                                  QStringLiteral("Picture numbers of the six 42x29 menu icons, folder by folder "
                                                 "(default %1).").arg(iconList(defaults().smallIcons)),
                                  QStringLiteral("N,N,N,N,N,N"), iconList(defaults().smallIcons)};
    QCommandLineOption largeIcons{QStringLiteral("large-icons"),
                                  QStringLiteral("Picture numbers of the six 44x44 menu icons (default %1).")
                                      .arg(iconList(defaults().largeIcons)),
                                  QStringLiteral("N,N,N,N,N,N"), iconList(defaults().largeIcons)};
    QCommandLineOption out{QStringLiteral("out"),
                           QStringLiteral("Output folder (default: the current folder); with several themes, one "
                                          "subfolder per theme."),
                           QStringLiteral("DIR")};
    // No default value here: parseJobs asks isSet() and takes the number of cores itself.
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("Themes converted at the same time (default: the number of cores; at most 4 times that)."),
                            QStringLiteral("N")};
    QCommandLineOption preview{QStringLiteral("preview"),
                               QStringLiteral("Also write a 176x220 PNG of the skin as the phone shows it; with "
                                              "several themes FILE-THEME.png for each."),
                               QStringLiteral("FILE.png")};
    QCommandLineOption pick{QStringLiteral("pick"),
                            QStringLiteral("\"size\": choose the pictures by their size (176x44 top area, 176x144 "
                                           "background, 176x20 bottom bar, 42x29 and 44x44 icons) for every role "
                                           "whose number is not given."),
                            QStringLiteral("size")};
    QCommandLineOption verbose{QStringLiteral("verbose"), QStringLiteral("Print the picture numbers each theme was converted with.")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("No progress lines (they are shown on a terminal only); errors are "
                                            "still reported.")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Turns a Nokia Series 60 theme (.mbm) into a Siemens SX1 skin for WildSkin.\n"
                           "Without arguments the window opens. With `convert` the same conversion runs\n"
                           "without a display and writes EidPic.mbm, Backgroundimage.mbm,\n"
                           "Menu_Folders.mbm and NAME.skin. `list THEME.mbm` prints the theme's\n"
                           "bitmaps with their picture numbers (`skinbridge list --help`).\n"
                           "`sis PACKAGE.sis` lists an installation package and its theme\n"
                           "(`skinbridge sis --help`).\n"
                           "Exit status: 0 all themes converted, 1 some failed, 2 bad arguments."));
        // parse() knows only the options registered here; a member left out of the list would be
        // refused as unknown when typed.
        parser.addOptions({help, version, skinName, width, top, background, bottom, smallIcons, largeIcons, out,
                           jobs, preview, pick, verbose, quiet});
        // Qt uses the positional arguments for the help text only. That the command and at least
        // one theme are there is checked by parseHeadlessArguments.
        parser.addPositionalArgument(QStringLiteral("convert"), QStringLiteral("Convert without the window."),
                                     QStringLiteral("convert"));
        parser.addPositionalArgument(QStringLiteral("themes"), QStringLiteral("The Nokia theme files."),
                                     QStringLiteral("THEME.mbm [THEME2.mbm ...]"));
    }
};

// Roles are numbered as givenRoles is filled: 0 top, 1 background, 2 bottom, then the icon slots
// from 3 on. A change of that order must be made in both places.
QString optionOfRole(int role)
{
    switch (role) {
    case 0: return QStringLiteral("--top");
    case 1: return QStringLiteral("--background");
    case 2: return QStringLiteral("--bottom");
    // Role 3 is icon slot 0. Slots below folderCount are small icons and the rest large ones, so
    // role 3 + folderCount is the first to answer --large-icons.
    default: return role - 3 < folderCount ? QStringLiteral("--small-icons") : QStringLiteral("--large-icons");
    }
}

// Indexes count from 0 and names from 001, so the last name belongs to the count less one.
QString lastNumberName()
{
    return pictureNumberName(unpackBitmapCount - 1);
}

// A number must be one of the names the window's unpack writes.
std::optional<QString> checkNumberNames(const PictureNumbers& numbers)
{
    // Goes through the roles in order, so with several bad numbers the first role's is the one
    // reported. Here a number only has to be a possible name; whether a theme has that picture is
    // checked later by numbersProblem.
    for (int role = 0; role < roleCount; ++role) {
        const QString number = numberOfRole(numbers, role);
        // The three texts go into one arg() call, which fills all places at once: a "%1" typed by
        // the user stays text and is not filled in again.
        if (!pictureIndex(number))
            return QStringLiteral("%1: \"%2\" is not a picture number; numbers have three digits at least, "
                                  "001 ... %3")
                .arg(optionOfRole(role), printable(number), lastNumberName());
    }
    return std::nullopt;
}

// How many bitmaps the theme holds, when it can be read as one. A bare
// file tells by its header and the start of its table, a few bytes; the
// theme in a package needs the package read and unpacked. (The conversion
// checks the whole file.)
std::optional<int> bitmapCountOf(const QString& themePath)
{
    // The kind of file is told by its name, not its content. The bare file takes the short way
    // because this runs for each theme before the first conversion starts.
    if (!isPackageFileName(themePath)) {
        const mbm::Result<std::uint32_t> count = mbm::readBitmapCount(files::toPath(themePath));
        if (!count.ok())
            return std::nullopt;
        return static_cast<int>(count.value);
    }
    const ThemeFile theme = readThemeFile(themePath);
    if (!theme.ok())
        return std::nullopt;
    // A view into theme.bytes, not a copy: `theme` has to live as long as `data` is used.
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(theme.bytes.constData()),
                                static_cast<std::size_t>(theme.bytes.size()));
    mbm::IndexOptions headersOnly;
    // The number of records is all that is wanted here, so the streams' check is switched off.
    headersOnly.checkStreams = false;
    const mbm::Result<mbm::StoreIndex> index = mbm::indexStore(data, {}, headersOnly);
    if (!index.ok())
        return std::nullopt;
    return static_cast<int>(index.value.records.size());
}

// Why a skin name cannot be used, in a few words; empty when it can.
QString skinNameProblem(const QString& skinName)
{
    // Used both for --skin-name and for names made from theme files, so both follow the same
    // rules. The text returned is the end of a sentence that the caller starts.
    const SkinNameCheck check = checkSkinName(skinName);
    switch (check.problem) {
    case SkinNameCheck::Problem::None: return {};
    case SkinNameCheck::Problem::TooShort: return QStringLiteral("it needs two characters or more");
    case SkinNameCheck::Problem::ForbiddenCharacter:
        // The character may be a control character, so it is made printable before it goes into
        // the message.
        return QStringLiteral("\"%1\" cannot be in a file name").arg(printable(QString(check.character)));
    case SkinNameCheck::Problem::DoubleDot: return QStringLiteral("\"..\" cannot be in it");
    case SkinNameCheck::Problem::EndsWithDot: return QStringLiteral("it cannot end in a dot");
    case SkinNameCheck::Problem::EndsWithSpace: return QStringLiteral("it cannot end in a space");
    case SkinNameCheck::Problem::ReservedDeviceName:
        return QStringLiteral("%1 is a device name on Windows and the phone").arg(check.deviceName);
    case SkinNameCheck::Problem::TooLong:
        return QStringLiteral("NAME.skin would be %1 bytes, more than the %2 a skin's file name may take, so that "
                              "it can be copied to a phone")
            .arg(check.bytes)
            .arg(maxSkinFileNameBytes);
    }
    // Reached only by a problem without a case above, and an empty text means the name is usable.
    // A new kind of problem therefore needs its own case.
    return {};
}

// Takes the result by value and gives it back marked as failed. The help text already in it stays,
// and so do the options read so far, which mean nothing while ok is false.
ParsedArguments refuse(ParsedArguments parsed, const QString& error)
{
    parsed.ok = false;
    parsed.error = error;
    return parsed;
}

// Checks the form of the list only; whether each part is a picture number is left to
// checkNumberNames. `numbers` is already overwritten when an empty part makes the result false, so
// callers must not use it then.
bool parseIconList(const QString& text, QStringList& numbers)
{
    // Empty parts are kept by split: "001,002,,004,005,006" has six parts, passes the count and
    // fails on the empty third one.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != iconsPerList)
        return false;
    numbers = parts;
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part.isEmpty(); });
}

// Puts a count of at least 1 into `jobs` when it returns true. A number above the limit is lowered
// without an error; zero and anything that is no number are refused.
bool parseJobs(const QCommandLineParser& parser, const QCommandLineOption& option, int& jobs)
{
    if (!parser.isSet(option)) {
        jobs = std::max(1, QThread::idealThreadCount());
        return true;
    }
    // More jobs than themes run as many as there are themes; a count past
    // what an int holds means as many as may run, not a mistake.
    const QString value = parser.value(option).trimmed();
    // `ok` is false both for text that is no number and for a number too large. digitsOnly tells
    // the two apart: thirty nines are digits only and count as the largest value, "abc" stays
    // refused.
    bool ok = false;
    qulonglong asked = value.toULongLong(&ok);
    // all_of is true for an empty range. Without the test for empty, `--jobs ""` would count as
    // digits only and then be taken for a huge number.
    const bool digitsOnly = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!ok && digitsOnly) {  // past what any integer holds
        ok = true;
        asked = std::numeric_limits<qulonglong>::max();
    }
    // More than a few themes a core only share the cores, each holding its
    // theme and its thread's memory: 5,000 at once took 1.5 GB.
    const qulonglong most = qulonglong{4} * static_cast<qulonglong>(std::max(1, QThread::idealThreadCount()));
    // The smaller value is found in 64 bits before the cast, so a huge request cannot overflow the
    // int. With 8 cores the limit is 32: 100 becomes 32, and 5 stays 5.
    jobs = static_cast<int>(std::min<qulonglong>(asked, most));
    // Tests the number asked for, not the lowered one: 0 leaves 0 in `jobs` and returns false.
    return ok && asked >= 1;
}

// Works on the path as typed as well as on the absolute one: the folder
// part is kept as it is.
QString previewPathFor(const QString& previewPath, const QString& theme)
{
    // Without a "/" lastIndexOf gives -1, so the name starts at 0 and the folder part is empty.
    // For "shots/all.PNG" and the theme "blue" the name starts at 6, and the result is
    // "shots/all-blue.PNG".
    const qsizetype nameStart = previewPath.lastIndexOf(QLatin1Char('/')) + 1;
    const QFileInfo info(previewPath.mid(nameStart));
    // A name without a suffix gets "png", so "all" becomes "all-blue.png". One that is there keeps
    // its spelling.
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
    return previewPath.left(nameStart) + info.completeBaseName() + QLatin1Char('-') + theme + QLatin1Char('.') + suffix;
}

// Whether a path of the run is read from the current folder: the output
// folder by default, and any path given relative to it.
bool needsCurrentFolder(const Parser& p, const QStringList& themes)
{
    // Qt calls an empty path relative. It is left out here so that an empty --out or --preview
    // gets its own message and not the one about the current folder.
    const auto relative = [](const QString& path) { return !path.isEmpty() && QDir::isRelativePath(path); };
    return !p.parser.isSet(p.out) || relative(p.parser.value(p.out)) ||
           (p.parser.isSet(p.preview) && relative(p.parser.value(p.preview))) ||
           std::any_of(themes.cbegin(), themes.cend(), relative);
}

}  // namespace

QString themeName(const QString& themePath)
{
    // Cuts at the last dot only: "Blue.v2.mbm" gives "Blue.v2". A file named just ".mbm" gives an
    // empty name, which callers have to expect.
    return QFileInfo(themePath).completeBaseName();
}

// Reads the command line into options without looking into a theme; what needs the files is left
// to planJobs and checkNumbersAgainstThemes. `arguments` starts with the program's name, which
// Qt's parse() skips. The checks stop at the first mistake, so their order decides which message
// the user sees.
ParsedArguments parseHeadlessArguments(const QStringList& arguments)
{
    Parser p;
    ParsedArguments parsed;
    // Taken before anything can fail, so a refused command line carries the help text too.
    parsed.helpText = p.parser.helpText();
    // parse() only reports a mistake, where process() would print it and end the program. The list
    // handed to parseErrorText holds the options that take a value; a new one of that kind belongs
    // there too.
    if (!p.parser.parse(arguments))
        return refuse(parsed, parseErrorText(p.parser, arguments,
                                             {p.skinName, p.width, p.top, p.background, p.bottom, p.smallIcons,
                                              p.largeIcons, p.out, p.jobs, p.preview, p.pick}));

    HeadlessOptions& options = parsed.options;
    // Help and version come before the command is looked for, so `--help` works without `convert`,
    // and also next to a value that would be refused further down.
    if (p.parser.isSet(p.help)) {
        options.action = HeadlessOptions::Action::Help;
        parsed.ok = true;
        return parsed;
    }
    if (p.parser.isSet(p.version)) {
        options.action = HeadlessOptions::Action::Version;
        parsed.ok = true;
        return parsed;
    }

    QStringList positional = p.parser.positionalArguments();
    // The test for empty must stay first, as constFirst() needs an element. `list` and `sis` are
    // named in the message but not accepted by this function.
    if (positional.isEmpty() || positional.constFirst() != convertCommand)
        return refuse(parsed, QStringLiteral("the commands are `convert`, `list` and `sis`"));
    // Once the command word is gone, what is left are the theme paths in the order given, which
    // later decides whose problem is reported first.
    positional.removeFirst();
    if (positional.isEmpty())
        return refuse(parsed, QStringLiteral("no theme file given"));
    options.themes = positional;

    // Compared as text, so "0176" is refused, and toInt() below cannot fail.
    const QString width = p.parser.value(p.width);
    if (width != QLatin1String("176") && width != QLatin1String("175"))
        return refuse(parsed, QStringLiteral("--width must be 176 or 175, not \"%1\"").arg(printable(width)));
    options.choices.picWidth = width.toInt();
    if (p.parser.isSet(p.pick)) {
        if (p.parser.value(p.pick) != QLatin1String("size"))
            return refuse(parsed, QStringLiteral("--pick knows only \"size\", not \"%1\"")
                                      .arg(printable(p.parser.value(p.pick))));
        options.pickBySize = true;
    }
    // Records what was given by hand, which value() cannot tell because it falls back to the
    // default. A number typed equal to the default still counts as given, and pickBySize is told
    // of it.
    options.givenRoles[0] = p.parser.isSet(p.top);
    options.givenRoles[1] = p.parser.isSet(p.background);
    options.givenRoles[2] = p.parser.isSet(p.bottom);
    // One list option stands for all its slots: giving --small-icons marks every small icon as
    // given.
    for (int slot = 0; slot < iconSlotCount; ++slot)
        options.givenRoles[static_cast<size_t>(3 + slot)] = p.parser.isSet(slot < folderCount ? p.smallIcons : p.largeIcons);
    options.choices.numbers.top = p.parser.value(p.top);
    options.choices.numbers.background = p.parser.value(p.background);
    options.choices.numbers.bottom = p.parser.value(p.bottom);
    // Both lists have to be filled before checkNumberNames, which goes through the icon roles as
    // well.
    if (!parseIconList(p.parser.value(p.smallIcons), options.choices.numbers.smallIcons))
        return refuse(parsed, QStringLiteral("--small-icons needs six picture numbers separated by commas"));
    if (!parseIconList(p.parser.value(p.largeIcons), options.choices.numbers.largeIcons))
        return refuse(parsed, QStringLiteral("--large-icons needs six picture numbers separated by commas"));
    if (const auto error = checkNumberNames(options.choices.numbers))
        return refuse(parsed, *error);

    // With several themes options.skinName stays empty, which is how planJobs knows to name each
    // skin after its theme file.
    if (p.parser.isSet(p.skinName)) {
        if (options.themes.size() > 1)
            return refuse(parsed, QStringLiteral("--skin-name works with one theme only"));
        options.skinName = p.parser.value(p.skinName);
        if (const QString problem = skinNameProblem(options.skinName); !problem.isEmpty())
            return refuse(parsed, QStringLiteral("--skin-name \"%1\" is not usable: %2")
                                      .arg(printable(options.skinName), problem));
    }
    // Has to come before the paths are made absolute, since a relative one is completed with the
    // current folder. With every path given in full the run goes on without one.
    if (needsCurrentFolder(p, options.themes) && QDir::currentPath().isEmpty())
        return refuse(parsed, QStringLiteral("the current folder no longer exists (removed while in use?): "
                                             "change to another folder, or give every path in full"));
    const QString out = p.parser.isSet(p.out) ? p.parser.value(p.out) : QDir::currentPath();
    // Only an --out given with an empty value gets here: a missing current folder was refused just
    // above.
    if (out.isEmpty())
        return refuse(parsed, QStringLiteral("--out is empty"));
    options.outDir = QFileInfo(out).absoluteFilePath();
    // The default is kept as ".", for which typedPathIn shows just the name, so messages stay
    // short when no --out was given.
    options.outDirAsTyped = p.parser.isSet(p.out) ? out : QStringLiteral(".");
    if (p.parser.isSet(p.preview)) {
        options.previewAsTyped = p.parser.value(p.preview);
        options.previewPath = QFileInfo(options.previewAsTyped).absoluteFilePath();
        if (p.parser.value(p.preview).isEmpty())
            return refuse(parsed, QStringLiteral("--preview is empty"));
        // Such a path has no file name after the last "/", so there would be nothing to write the
        // picture to.
        if (options.previewAsTyped.endsWith(QLatin1Char('/')))
            return refuse(parsed, QStringLiteral("the preview %1 ends in \"/\": a folder's name, not a file's")
                                      .arg(printable(options.previewAsTyped)));

    }
    if (!parseJobs(p.parser, p.jobs, options.jobs))
        return refuse(parsed, QStringLiteral("--jobs must be a whole number of at least 1"));
    options.quiet = p.parser.isSet(p.quiet);
    options.verbose = p.parser.isSet(p.verbose);
    // Set last: a result is ok only when every check above has passed, or when help or the version
    // was asked for.
    parsed.ok = true;
    return parsed;
}

namespace {

// What a theme must hold for its numbers to be checked: how many bitmaps,
// and, where the numbers are picked by size, the shape of each.
struct ThemeSurvey {
    // Empty when the theme could not be read; its numbers then go unchecked.
    std::optional<int> count;
    // Filled only for a job that picks by size; the count is then the number of shapes.
    std::optional<std::vector<BitmapShape>> shapes;
};

// Every bitmap's header, for which the whole file is read; nullopt when the
// theme cannot be read as one.
std::optional<std::vector<BitmapShape>> shapesOfTheme(const QString& themePath)
{
    const ThemeFile theme = readThemeFile(themePath);
    return theme.ok() ? bitmapShapesOf(theme.bytes) : std::nullopt;
}

// A theme surveyed with no memory to spare is left unchecked: its turn
// then fails, saying so.
ThemeSurvey surveyTheme(const ThemeJob& job)
{
    try {
        // Without picking by size the count is enough, and for a bare theme file that saves
        // reading all of it.
        if (!job.pickBySize)
            return {bitmapCountOf(job.themePath), std::nullopt};
        ThemeSurvey survey{std::nullopt, shapesOfTheme(job.themePath)};
        if (survey.shapes)
            survey.count = static_cast<int>(survey.shapes->size());
        return survey;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// 25 pictures give "it has 25 (001 ... 025)". With none there is no last index to name, so the
// word "none" stands in its place.
QString rangeText(int count)
{
    return QStringLiteral("it has %1 (001 ... %2)")
        .arg(count)
        .arg(count > 0 ? pictureNumberName(count - 1) : QStringLiteral("none"));
}

// What is wrong with the job's picture numbers for its theme, if anything.
std::optional<QString> numbersProblem(const ThemeJob& job)
{
    // Finds the first role whose number the theme cannot serve. The numbers tested are those the
    // skin would be made of, so with picking by size the choice is made first.
    const ThemeSurvey survey = surveyTheme(job);
    // A theme that cannot be read fails on its own, in its turn.
    if (!survey.count)
        return std::nullopt;
    // The count is read from a few bytes: a theme too short for a number
    // may be a damaged one, whose turn then says what is wrong with it.
    const auto unreadable = [&job, &survey] { return !survey.shapes && !shapesOfTheme(job.themePath); };
    // pickBySize gets the numbers and the roles given by hand as well, so the result covers all
    // roles and not just the picked ones.
    const PictureNumbers numbers = survey.shapes
        ? pickBySize(*survey.shapes, job.choices.numbers, job.givenRoles).numbers
        : job.choices.numbers;
    for (int role = 0; role < roleCount; ++role) {
        const QString number = numberOfRole(numbers, role);
        // The index counts from 0, so it must be below the count: "025" is index 24, which fits a
        // theme of 25 pictures and not one of 24.
        const std::optional<int> index = pictureIndex(number);
        if (index && *index < *survey.count)
            continue;
        // Asked only once a number has failed, because it may read the whole file again. With
        // shapes at hand the theme is known to be readable and nothing is read.
        if (unreadable())
            return std::nullopt;
        // Which message fits depends on where the number came from: typed by the user, a default
        // with no picking, or a default left after picking. The order matters, as the last message
        // takes for granted that the first two do not apply.
        if (job.givenRoles[static_cast<size_t>(role)])
            return QStringLiteral("%1: %2 %3 names no picture of this theme; %4")
                .arg(printable(job.themeAsTyped), optionOfRole(role), number, rangeText(*survey.count));
        if (!job.pickBySize)
            return QStringLiteral("%1: the %2's default number %3 (%4) names no picture of this theme; %5")
                .arg(printable(job.themeAsTyped), roleName(roleAt(role)), number, optionOfRole(role),
                     rangeText(*survey.count));
        // Reached only with picking by size on and the role not given, so the size that was looked
        // for is part of the message.
        const QSize wanted = roleSize(roleAt(role).kind);
        return QStringLiteral("%1: no %2 x %3 picture left for the %4, and its default %5 names no picture "
                              "of this theme; %6")
            .arg(printable(job.themeAsTyped))
            .arg(wanted.width())
            .arg(wanted.height())
            .arg(roleName(roleAt(role)), number, rangeText(*survey.count));
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> checkNumbersAgainstThemes(const std::vector<ThemeJob>& jobs, WorkerPool& pool)
{
    // Each theme is checked on the pool's threads, whole; the first problem
    // in the order the themes were given is the one told.
    std::vector<std::optional<QString>> problems(jobs.size());
    // Each call writes only the element of its own index, and the vector is not resized meanwhile,
    // so no lock is needed. The loop below relies on run() having finished all of them.
    pool.run(jobs.size(), [&](size_t index) { problems[index] = numbersProblem(jobs[index]); });
    // Reading in the order given makes the message the same on every run, whichever thread was
    // done first.
    for (std::optional<QString>& problem : problems) {
        if (problem)
            return std::move(problem);
    }
    return std::nullopt;
}

// No suffix is fine, and so is png in any case: "a.PNG" passes, "a.jpg" is refused. With no
// preview asked for the text is empty and passes. One check serves a whole batch, because
// previewPathFor keeps a suffix that is there.
std::optional<QString> previewFormatProblem(const HeadlessOptions& options)
{
    const QString suffix = QFileInfo(options.previewAsTyped).suffix();
    if (suffix.isEmpty() || suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return QStringLiteral("the preview %1 is named .%2, but it is a PNG picture: give a name ending in .png")
        .arg(printable(options.previewAsTyped), printable(suffix));
}

// What most file systems hold in one name (NAME_MAX).
constexpr std::size_t fileNameLimit = 255;

namespace {

// What a theme's path names, looked at on the pool's threads: a batch's
// themes each take a look at the file system, and one after the other
// they took longer than their conversions on all threads.
struct ThemePlace {
    // Links are not followed: a theme and a link to it have two different paths here.
    QString absolutePath;
    bool folder = false;
};

// The result has one place per theme at the same index. It is sized before the pool starts, so
// each call fills its own element without a lock.
std::vector<ThemePlace> placesOfThemes(const QStringList& themes, WorkerPool& pool)
{
    std::vector<ThemePlace> places(static_cast<std::size_t>(themes.size()));
    pool.run(places.size(), [&](std::size_t k) {
        const QFileInfo file(themes.at(static_cast<qsizetype>(k)));
        places[k] = {file.absoluteFilePath(), file.isDir()};
    });
    return places;
}

}  // namespace

// Turns the options into one job per theme, or stops at the first theme that cannot be planned. No
// theme is converted here, so an error in the last one still leaves nothing half done. The jobs
// may be used only when ok is set, as an error can leave earlier ones in the list.
PlannedJobs planJobs(const HeadlessOptions& options, WorkerPool& pool)
{
    PlannedJobs planned;
    // Decides the layout: a single theme writes straight into the output folder, several get a
    // subfolder each.
    const bool several = options.themes.size() > 1;
    QHash<QString, QString> folders;  // each folder name in lower case, and the theme that takes it
    QSet<QString> themes;
    // Only the look at the file system runs on the pool. The loop after it stays on one thread
    // because it compares each theme with those before it.
    const std::vector<ThemePlace> places = placesOfThemes(options.themes, pool);
    for (qsizetype k = 0; k < options.themes.size(); ++k) {
        const QString& theme = options.themes.at(k);
        const ThemePlace& place = places[static_cast<std::size_t>(k)];
        ThemeJob job;
        job.themePath = place.absolutePath;
        job.themeAsTyped = theme;
        // Said before its name is taken for a skin's: a folder has none.
        if (place.folder) {
            planned.error = QStringLiteral("%1: is a folder, not a theme file").arg(printable(theme));
            return planned;
        }
        // A folder that exists was reported above; this is for a path that is none yet ends in
        // "/". Its file name is empty, and the message would otherwise be about a skin name too
        // short.
        if (theme.endsWith(QLatin1Char('/'))) {
            planned.error = QStringLiteral("%1: ends in \"/\", so it names a folder, not a theme file").arg(printable(theme));
            return planned;
        }
        // Compared as absolute paths, so in the folder /work "a.mbm" and "/work/a.mbm" count as
        // the same theme.
        if (themes.contains(job.themePath)) {
            planned.error = QStringLiteral("%1: the theme is given twice").arg(printable(theme));
            return planned;
        }
        themes.insert(job.themePath);
        job.choices = options.choices;
        job.pickBySize = options.pickBySize;
        job.givenRoles = options.givenRoles;
        // The subfolder and the preview's ending use this name; the skin's own name may come from
        // --skin-name instead.
        const QString name = themeName(theme);
        job.skinName = options.skinName.isEmpty() ? name : options.skinName;
        // Checked before any theme is converted, not when its turn comes.
        if (const QString problem = skinNameProblem(job.skinName); !problem.isEmpty()) {
            planned.error = QStringLiteral("%1: the skin name \"%2\" is not usable: %3 (%4)")
                                .arg(printable(theme), printable(job.skinName), problem,
                                     several ? QStringLiteral("rename the theme file")
                                             : QStringLiteral("give --skin-name, or rename the theme file"));
            return planned;
        }
        if (several) {
            // Folder names are compared without regard to case: on some file
            // systems two such folders would be one.
            if (name.isEmpty()) {
                planned.error = QStringLiteral("the theme file name \"%1\" gives no folder name").arg(printable(theme));
                return planned;
            }
            // "a/Blue.mbm" and "b/blue.mbm" both look up "blue", so the second is refused.
            // Otherwise both would write to one folder where case does not count.
            if (const auto other = folders.constFind(name.toLower()); other != folders.cend()) {
                // The key has lost its case, so the other name is made again from the stored path.
                // The note about case is added only when the two spellings differ.
                const bool sameName = themeName(*other) == name;
                planned.error = QStringLiteral("%1 and %2 would share the output folder \"%3\"%4")
                                    .arg(printable(*other), printable(theme), printable(name),
                                         sameName ? QString()
                                                  : QStringLiteral(" (folder names that differ only in case are "
                                                                   "one folder on some file systems)"));
                return planned;
            }
            // The path is stored as typed, since it is only needed to name the first theme in the
            // message.
            folders.insert(name.toLower(), theme);
            job.outputDir = QDir(options.outDir).filePath(name);
            job.outputDirAsTyped = typedPathIn(options.outDirAsTyped, name);
            if (!options.previewPath.isEmpty()) {
                // Both forms get the same ending: the absolute one is written to, the typed one is
                // shown.
                job.previewPath = previewPathFor(options.previewPath, name);
                job.previewAsTyped = previewPathFor(options.previewAsTyped, name);
                // Adding the theme's name can make a name too long that was short enough as typed.
                // The size is that of the native form; where that is UTF-8, a letter outside ASCII
                // counts as two bytes or more.
                if (files::toPath(job.previewPath).filename().native().size() > fileNameLimit) {
                    planned.error = QStringLiteral("%1: its preview's name %2 is longer than a file name can be "
                                                   "(%3 bytes)")
                                        .arg(printable(theme), printable(QFileInfo(job.previewPath).fileName()))
                                        .arg(fileNameLimit);
                    return planned;
                }
            }
        } else {
            job.outputDir = options.outDir;
            job.outputDirAsTyped = options.outDirAsTyped;
            job.previewPath = options.previewPath;
            job.previewAsTyped = options.previewAsTyped;
        }
        // The job is moved into the list, so nothing may read it after this.
        planned.jobs.push_back(std::move(job));
    }
    // Reached only when no theme was refused.
    planned.ok = true;
    return planned;
}
