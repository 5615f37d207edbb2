// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/sis_command.h"

#include "cli/parse_error.h"
#include "cli/printable.h"
#include "files/paths.h"
#include "files/qtpath.h"
#include "files/write.h"
#include "sis/sis.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Handles the `sis` command: it lists what an installation package holds and, when asked, writes
// its files below a folder. runSisCommand turns the arguments into a SisOptions, and readAndReport
// reads the package, prints the warnings, the listing and the theme, and hands the package to an
// Extraction only when a folder was given. Extraction takes the files in package order, because
// the first file to claim a path keeps it. Listings and totals go to the `out` stream, errors and
// skipped files to `err`, and the number of failures decides the exit status.
const QString sisCommand = QStringLiteral("sis");
const QString programName = QStringLiteral("skinbridge");

// Names, destinations and failure details that come with the package pass through here on their
// way to the terminal: the bytes are decoded as UTF-8, then go through printable().
QString fromUtf8(const std::string& text)
{
    return printable(QString::fromStdString(text));
}

struct SisOptions {
    QString package;
    QString extractDir;  // empty: list only
    bool force = false;
    bool help = false;
};

// The options are members so that runSisCommand can ask isSet() and value() with the same objects
// that were registered. Their initializers run before the constructor body, which is why it can
// already add them.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption extract{QStringLiteral("extract"),
                               QStringLiteral("Write the files the package would install below DIR, those of "
                                              "embedded packages included. Texts shown during installation and the "
                                              "embedded packages themselves are listed, not written."),
                               QStringLiteral("DIR")};
    QCommandLineOption force{QStringLiteral("force"), QStringLiteral("Replace files that already exist below DIR.")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("Lists the files of a Series 60 installation package (.sis, before Symbian 9): where\n"
                           "each goes, its size, whether it is compressed, and which one is the theme.\n"
                           "Exit status: 0 all well, 1 the package is unreadable or some file it would install\n"
                           "was not extracted, 2 bad arguments. A later file for a path installed before it is\n"
                           "left out and reported, as the phone leaves it out."));
        parser.addOptions({help, extract, force});
        // These two entries only feed the help text. QCommandLineParser does not enforce
        // positional arguments, so runSisCommand counts them itself.
        parser.addPositionalArgument(sisCommand, QStringLiteral("Read an installation package."), sisCommand);
        parser.addPositionalArgument(QStringLiteral("package"), QStringLiteral("The package."),
                                     QStringLiteral("PACKAGE.sis"));
    }
};

// Returns the exit code so that a caller can report and leave in one statement.
int badArguments(const HeadlessStreams& streams, const QString& error)
{
    streams.err << programName << QStringLiteral(" sis: ") << error
                << QStringLiteral(" (see `%1 sis --help`)").arg(programName) << Qt::endl;
    return exitBadArguments;
}

QString layoutText(const sis::Package& package)
{
    const QString layout = package.layout == sis::Layout::Epoc6 ? QStringLiteral("EPOC R6") : QStringLiteral("EPOC R5");
    const QString names = package.unicode ? QStringLiteral("UCS-2 names") : QStringLiteral("8-bit names");
    return layout + QStringLiteral(" layout, ") + names;
}

// The kind is looked at before the destination, so texts and embedded packages get a label in
// brackets whatever their destination holds. A Null file without a destination reads "(no
// destination)", not "made later".
QString fileLabel(const sis::File& file)
{
    switch (file.kind) {
    case sis::FileKind::Text: return QStringLiteral("(text shown during installation)");
    case sis::FileKind::Component:
        return QStringLiteral("(embedded package \"%1\")").arg(fromUtf8(file.componentName));
    default: break;
    }
    if (file.destination.empty())
        return QStringLiteral("(no destination)");
    const QString destination = fromUtf8(file.destination);
    if (file.kind == sis::FileKind::Null)
        return destination + QStringLiteral("  (made later by the application)");
    return destination;
}

// Why a file is left out, naming the earlier one in its way.
QString clashText(const sis::InstalledPaths::Taken& path)
{
    const QString earlier = fromUtf8(path.earlier);
    switch (path.clash) {
    case sis::InstalledPaths::Clash::SamePath: return QStringLiteral("the same path as %1").arg(earlier);
    case sis::InstalledPaths::Clash::FileInTheWay:
        return QStringLiteral("%1, installed before it, stands where its folder goes").arg(earlier);
    case sis::InstalledPaths::Clash::FolderInTheWay:
        return QStringLiteral("%1, installed before it, goes into a folder of its name").arg(earlier);
    case sis::InstalledPaths::Clash::None: break;
    }
    return {};
}

void listFiles(const sis::Package& package, std::size_t theme, const HeadlessStreams& streams)
{
    streams.out << QStringLiteral("%1  %2  %3").arg(QStringLiteral("size"), 10).arg(QStringLiteral("stored"), 15)
                       .arg(QStringLiteral("destination"))
                << Qt::endl;
    // The first file installed to a path keeps it; the phone leaves out a
    // later one, and so does --extract.
    sis::InstalledPaths taken;
    for (std::size_t i = 0; i < package.files.size(); ++i) {
        const sis::File& file = package.files[i];
        QString mark = i == theme ? QStringLiteral("  <- theme") : QString();
        if (sis::isInstalled(file)) {
            const sis::Result<fs::path> safe = sis::safeDestination(file.destination);
            if (const sis::InstalledPaths::Taken path = taken.take(file.destination); !path.ok())
                mark = QStringLiteral("  (left out: %1)").arg(clashText(path));
            else if (!safe)
                mark = QStringLiteral("  (refused: %1)").arg(fromUtf8(safe.failure.detail));
        }
        const QString storage = file.compressed ? QStringLiteral("zlib") : QStringLiteral("raw");
        streams.out << QStringLiteral("%1  %2 %3  %4%5%6")
                           .arg(file.size, 10)
                           .arg(storage, 4)
                           .arg(file.storedSize, 10)
                           .arg(QString(2 * static_cast<int>(file.depth), QLatin1Char(' ')), fileLabel(file), mark)
                    << Qt::endl;
    }
}

// Where `relative` lands below `root`, its folders made on the way. Empty
// when a folder on the way is a symbolic link: it could lead anywhere, and
// nothing, not even a folder, may be made outside `root`.
// `failedAt`: the folder on the way that could not be made or used.
fs::path targetBelow(const fs::path& root, const fs::path& relative, std::error_code& error,
                     std::set<fs::path>& created, fs::path& failedAt)
{
    fs::path& folder = failedAt;
    folder = root;
    for (const fs::path& component : relative.parent_path()) {
        folder /= component;
        const fs::file_status status = fs::symlink_status(folder, error);
        if (fs::is_symlink(status))
            return {};
        if (!fs::exists(status)) {
            if (fs::create_directory(folder, error))
                created.insert(folder);
            else if (!error)
                error = std::make_error_code(std::errc::file_exists);
        } else if (!fs::is_directory(status)) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        if (error)
            return {};
    }
    return root / relative;
}

class Extraction {
public:
    Extraction(const SisOptions& options, const HeadlessStreams& streams)
        : options_(options), streams_(streams), root_(files::toPath(options.extractDir))
    {
    }

    // Returns how many files were not written for a reason the user must see.
    int run(const sis::Package& package)
    {
        std::error_code error;
        fs::create_directories(root_, error);
        if (error) {
            report(QStringLiteral("cannot create %1: %2")
                       .arg(printable(options_.extractDir), QString::fromStdString(error.message())));
            return 1;
        }
        for (const sis::File& file : package.files) {
            if (sis::isInstalled(file))
                extract(file);
        }
        removeEmptyFoldersMade();
        streams_.out << QStringLiteral("%1 of %2 files written below %3")
                            .arg(written_)
                            .arg(written_ + failures_ + duplicates_)
                            .arg(QDir::toNativeSeparators(options_.extractDir))
                     << Qt::endl;
        return failures_;
    }

private:
    void report(const QString& text)
    {
        streams_.err << programName << QStringLiteral(": ") << QDir::toNativeSeparators(options_.package)
                     << QStringLiteral(": ") << text << Qt::endl;
    }

    // Only reports. The caller raises the counter, since a skipped file may be a failure or a
    // duplicate.
    void skip(const sis::File& file, const QString& why)
    {
        report(fromUtf8(file.destination) + QStringLiteral(": not extracted: ") + why);
    }

    void extract(const sis::File& file)
    {
        const sis::Result<fs::path> relative = sis::safeDestination(file.destination);
        if (!relative) {
            ++failures_;
            skip(file, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sis::describe(relative.failure.error)),
                                                     fromUtf8(relative.failure.detail)));
            return;
        }
        // The phone's file system ignores case: two names that differ only
        // in case are one file there, and the first to be installed keeps it
        // (a file and a folder of one name cannot both be there either).
        if (const sis::InstalledPaths::Taken path = claimed_.take(file.destination); !path.ok()) {
            ++duplicates_;
            skip(file, path.clash == sis::InstalledPaths::Clash::SamePath
                           ? QStringLiteral("the same path as %1, installed before it").arg(fromUtf8(path.earlier))
                           : clashText(path));
            return;
        }
        std::error_code error;
        fs::path failedAt;
        const fs::path target = targetBelow(root_, spelledAsBefore(relative.value), error, createdFolders_, failedAt);
        if (target.empty()) {
            ++failures_;
            const QString folder = printable(files::fromPath(failedAt));
            skip(file, error == std::errc::not_a_directory
                           ? QStringLiteral("%1 is a file, where the package puts a folder").arg(folder)
                       : error ? QStringLiteral("%1: %2").arg(folder, QString::fromStdString(error.message()))
                               : QStringLiteral("%1 is a symbolic link").arg(folder));
            return;
        }
        const fs::file_status status = fs::symlink_status(target, error);
        // --force replaces files, never a folder (one made for an earlier file).
        if (fs::is_directory(status)) {
            ++failures_;
            skip(file, QStringLiteral("%1 is a folder").arg(printable(files::fromPath(target))));
            return;
        }
        if (fs::exists(status) && !options_.force) {
            ++failures_;
            skip(file, QStringLiteral("%1 exists (--force replaces it)").arg(printable(files::fromPath(target))));
            return;
        }
        if (const std::error_code failed = files::writeFileAtomic(target, file.data)) {
            ++failures_;
            skip(file, QString::fromStdString(failed.message()));
            return;
        }
        ++written_;
    }

    // `relative` with each folder spelled as the first file that went into
    // it spelled it: the phone ignores case, so "\System\Apps\x" and
    // "\system\apps\y" share a folder there, and here too. A folder or
    // file already below the target in other letters is the one the phone
    // would write to (a copy of a card's "System\Skins\nature" takes a
    // theme for "system\skins\Nature"), so its spelling is kept.
    fs::path spelledAsBefore(const fs::path& relative)
    {
        fs::path spelled;
        std::string typed;
        for (const fs::path& component : relative.parent_path()) {
            if (!typed.empty())
                typed += '/';
            typed += component.string();
            const auto [folder, isNew] = folders_.emplace(sis::installedPathKey(typed), fs::path());
            if (isNew)
                folder->second = spelled / spelledOnDisk(spelled, component);
            spelled = folder->second;
        }
        return spelled / spelledOnDisk(spelled, relative.filename());
    }

    // The folders made for files that could not be written (a full disk)
    // would stay empty: the deepest go first (a folder sorts before those
    // inside it), and one that holds anything stays.
    void removeEmptyFoldersMade()
    {
        for (auto folder = createdFolders_.rbegin(); folder != createdFolders_.rend(); ++folder)
            ::rmdir(folder->c_str());
    }

    // A folder this run made holds only the package's files, whose case the
    // package's own paths settle: it is not read again for each new file.
    fs::path spelledOnDisk(const fs::path& folder, const fs::path& name) const
    {
        const fs::path there = root_ / folder;
        if (createdFolders_.contains(there))
            return name;
        const std::optional<std::string> found = files::findEntry(there, name.string());
        return found ? fs::path(*found) : name;
    }

    const SisOptions& options_;
    const HeadlessStreams& streams_;
    std::map<std::string, fs::path> folders_;  // folded folder path -> its first spelling
    std::set<fs::path> createdFolders_;
    fs::path root_;
    sis::InstalledPaths claimed_;
    int written_ = 0;
    int failures_ = 0;
    int duplicates_ = 0;
};

// The listing is printed before any extraction. A package without a theme is reported but does not
// change the exit status; an unreadable one or a failed extraction does.
int readAndReport(const SisOptions& options, const HeadlessStreams& streams)
{
    const QString shown = QDir::toNativeSeparators(options.package);
    const sis::Result<sis::Package> read = sis::readPackageFile(files::toPath(options.package));
    if (!read) {
        streams.err << programName << QStringLiteral(": ") << fromUtf8(read.failure.message(shown.toStdString()))
                    << Qt::endl;
        return exitSomeFailed;
    }
    const sis::Package& package = read.value;
    for (const std::string& warning : package.warnings)
        streams.err << programName << QStringLiteral(": ") << shown << QStringLiteral(": warning: ") << fromUtf8(warning)
                    << Qt::endl;
    const sis::Result<std::size_t> theme = sis::findTheme(package);
    streams.out << shown << QStringLiteral(": package \"%1\" (%2), %3 files")
                                .arg(fromUtf8(package.name), layoutText(package))
                                .arg(package.files.size())
                << Qt::endl;
    // Without a theme, the number of files is passed, an index that no row reaches.
    listFiles(package, theme ? theme.value : package.files.size(), streams);
    if (theme)
        streams.out << QStringLiteral("theme: ") << fromUtf8(package.files[theme.value].destination) << Qt::endl;
    else
        streams.out << QStringLiteral("theme: none (") << fromUtf8(theme.failure.detail) << QStringLiteral(")") << Qt::endl;
    if (options.extractDir.isEmpty())
        return exitAllConverted;
    return Extraction(options, streams).run(package) == 0 ? exitAllConverted : exitSomeFailed;
}

}  // namespace

// The first argument that does not start with a dash decides, counting from 1 to pass over the
// program's name: `skinbridge --force sis a.sis` is this command, `skinbridge a.sis sis` is not.
bool isSisCommand(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-')))
            return arguments[i] == sisCommand;
    }
    return false;
}

int runSisCommand(const QStringList& arguments, const HeadlessStreams& streams)
{
    Parser p;
    if (!p.parser.parse(arguments))
        return badArguments(streams, parseErrorText(p.parser, arguments, {p.extract}));
    if (p.parser.isSet(p.help)) {
        streams.out << p.parser.helpText() << Qt::flush;
        return exitAllConverted;
    }
    QStringList positional = p.parser.positionalArguments();
    positional.removeFirst();  // the command word
    if (positional.isEmpty())
        return badArguments(streams, QStringLiteral("no package given"));
    if (positional.size() > 1)
        return badArguments(streams, QStringLiteral("one package at a time"));
    SisOptions options;
    options.package = positional.constFirst();
    if (QFileInfo(options.package).isDir())
        return badArguments(streams, QStringLiteral("%1 is a folder, not a package").arg(printable(options.package)));
    if (options.package.endsWith(QLatin1Char('/')))
        return badArguments(streams, QStringLiteral("%1 ends in \"/\", so it names a folder, not a package")
                                         .arg(printable(options.package)));
    options.force = p.parser.isSet(p.force);
    if (p.parser.isSet(p.extract)) {
        options.extractDir = p.parser.value(p.extract);
        if (options.extractDir.isEmpty())
            return badArguments(streams, QStringLiteral("--extract is empty"));
        // The files are the work: a reader of the listing that goes away
        // (`| head`) makes a write of it fail, not the extraction end.
        std::signal(SIGPIPE, SIG_IGN);
    } else if (options.force) {
        return badArguments(streams, QStringLiteral("--force works with --extract only"));
    }
    return readAndReport(options, streams);
}
