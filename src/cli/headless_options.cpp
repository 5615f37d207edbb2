#include "cli/headless_options.h"

#include "export/packaging.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace {

const QString convertCommand = QStringLiteral("convert");
constexpr int iconsPerList = 6;

const PictureNumbers& defaults()
{
    return defaultPictureNumbers();
}

QString numberHelp(const QString& role, const QString& number)
{
    return QStringLiteral("Picture number of %1 (default %2).").arg(role, number);
}

QString iconList(const QStringList& numbers)
{
    return numbers.join(QLatin1Char(','));
}

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version.")};
    QCommandLineOption skinName{QStringLiteral("skin-name"),
                                QStringLiteral("Name of the skin file NAME.skin (one theme only; default: the "
                                               "theme's file name without extension)."),
                                QStringLiteral("NAME")};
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
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("Themes converted at the same time (default: the number of cores)."),
                            QStringLiteral("N")};
    QCommandLineOption preview{QStringLiteral("preview"),
                               QStringLiteral("Also write a 176x220 PNG of the skin as the phone shows it; with "
                                              "several themes FILE-THEME.png for each."),
                               QStringLiteral("FILE.png")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("No progress lines; errors are still reported.")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Turns a Nokia Series 60 theme (.mbm) into a Siemens SX1 skin for WildSkin.\n"
                           "Without arguments the window opens. With `convert` the same conversion runs\n"
                           "without a display and writes EidPic.mbm, Backgroundimage.mbm,\n"
                           "Menu_Folders.mbm and NAME.skin. `sis PACKAGE.sis` lists an installation\n"
                           "package and its theme (`skinbridge sis --help`).\n"
                           "Exit status: 0 all themes converted, 1 some failed, 2 bad arguments."));
        parser.addOptions({help, version, skinName, width, top, background, bottom, smallIcons, largeIcons, out,
                           jobs, preview, quiet});
        parser.addPositionalArgument(QStringLiteral("convert"), QStringLiteral("Convert without the window."),
                                     QStringLiteral("convert"));
        parser.addPositionalArgument(QStringLiteral("themes"), QStringLiteral("The Nokia theme files."),
                                     QStringLiteral("THEME.mbm [THEME2.mbm ...]"));
    }
};

ParsedArguments refuse(ParsedArguments parsed, const QString& error)
{
    parsed.ok = false;
    parsed.error = error;
    return parsed;
}

bool parseIconList(const QString& text, QStringList& numbers)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != iconsPerList)
        return false;
    numbers = parts;
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part.isEmpty(); });
}

bool parseJobs(const QCommandLineParser& parser, const QCommandLineOption& option, int& jobs)
{
    if (!parser.isSet(option)) {
        jobs = std::max(1, QThread::idealThreadCount());
        return true;
    }
    bool ok = false;
    jobs = parser.value(option).toInt(&ok);
    return ok && jobs >= 1;
}

QString previewPathFor(const QString& previewPath, const QString& theme)
{
    const QFileInfo info(previewPath);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('-') + theme + QLatin1Char('.') + suffix);
}

}  // namespace

QString themeName(const QString& themePath)
{
    return QFileInfo(themePath).completeBaseName();
}

ParsedArguments parseHeadlessArguments(const QStringList& arguments)
{
    Parser p;
    ParsedArguments parsed;
    parsed.helpText = p.parser.helpText();
    if (!p.parser.parse(arguments))
        return refuse(parsed, p.parser.errorText());

    HeadlessOptions& options = parsed.options;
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
    if (positional.isEmpty() || positional.constFirst() != convertCommand)
        return refuse(parsed, QStringLiteral("the commands are `convert` and `sis`"));
    positional.removeFirst();
    if (positional.isEmpty())
        return refuse(parsed, QStringLiteral("no theme file given"));
    options.themes = positional;

    const QString width = p.parser.value(p.width);
    if (width != QLatin1String("176") && width != QLatin1String("175"))
        return refuse(parsed, QStringLiteral("--width must be 176 or 175, not \"%1\"").arg(width));
    options.choices.picWidth = width.toInt();
    options.choices.numbers.top = p.parser.value(p.top);
    options.choices.numbers.background = p.parser.value(p.background);
    options.choices.numbers.bottom = p.parser.value(p.bottom);
    if (!parseIconList(p.parser.value(p.smallIcons), options.choices.numbers.smallIcons))
        return refuse(parsed, QStringLiteral("--small-icons needs six picture numbers separated by commas"));
    if (!parseIconList(p.parser.value(p.largeIcons), options.choices.numbers.largeIcons))
        return refuse(parsed, QStringLiteral("--large-icons needs six picture numbers separated by commas"));

    if (p.parser.isSet(p.skinName)) {
        if (options.themes.size() > 1)
            return refuse(parsed, QStringLiteral("--skin-name works with one theme only"));
        options.skinName = p.parser.value(p.skinName);
        if (!isValidSkinName(options.skinName))
            return refuse(parsed, QStringLiteral("--skin-name needs two characters or more and a plain file name, "
                                                 "not \"%1\"")
                                      .arg(options.skinName));
    }
    const QString out = p.parser.isSet(p.out) ? p.parser.value(p.out) : QDir::currentPath();
    if (out.isEmpty())
        return refuse(parsed, QStringLiteral("--out is empty"));
    options.outDir = QFileInfo(out).absoluteFilePath();
    if (p.parser.isSet(p.preview)) {
        options.previewPath = QFileInfo(p.parser.value(p.preview)).absoluteFilePath();
        if (p.parser.value(p.preview).isEmpty())
            return refuse(parsed, QStringLiteral("--preview is empty"));
    }
    if (!parseJobs(p.parser, p.jobs, options.jobs))
        return refuse(parsed, QStringLiteral("--jobs must be a whole number of at least 1"));
    options.quiet = p.parser.isSet(p.quiet);
    parsed.ok = true;
    return parsed;
}

PlannedJobs planJobs(const HeadlessOptions& options)
{
    PlannedJobs planned;
    const bool several = options.themes.size() > 1;
    QSet<QString> folders;
    for (const QString& theme : options.themes) {
        ThemeJob job;
        job.themePath = QFileInfo(theme).absoluteFilePath();
        job.choices = options.choices;
        const QString name = themeName(theme);
        job.skinName = options.skinName.isEmpty() ? name : options.skinName;
        if (several) {
            // Folder names are compared without regard to case: on some file
            // systems two such folders would be one.
            if (name.isEmpty()) {
                planned.error = QStringLiteral("the theme file name \"%1\" gives no folder name").arg(theme);
                return planned;
            }
            if (folders.contains(name.toLower())) {
                planned.error = QStringLiteral("two themes would share the output folder \"%1\"").arg(name);
                return planned;
            }
            folders.insert(name.toLower());
            job.outputDir = QDir(options.outDir).filePath(name);
            if (!options.previewPath.isEmpty())
                job.previewPath = previewPathFor(options.previewPath, name);
        } else {
            job.outputDir = options.outDir;
            job.previewPath = options.previewPath;
        }
        planned.jobs.push_back(job);
    }
    planned.ok = true;
    return planned;
}
