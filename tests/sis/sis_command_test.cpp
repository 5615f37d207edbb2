// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge sis` in-process: listing, extracting below a folder and
// nowhere else, refusing unsafe names one by one, never overwriting unasked.
#include "siswriter.h"
#include "cli/headless.h"
#include "cli/sis_command.h"
#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace siswriter;
namespace fs = std::filesystem;

// Runs the command on packages that most tests build themselves, and judges it by exit code,
// captured output and what is on disk afterwards. A test describes a package as a PackagePlan,
// write() turns it into bytes, save() puts them into a QTemporaryDir, and sis() runs the command
// on that path and returns both streams in one CommandRun. After an extraction filesBelow() gives
// the exact set of files and slurp() their contents, so a file too many is caught as well as one
// missing. Tests share no state, but a later run inside one test sees what the earlier one left.
struct CommandRun {
    int code = -1;
    QString out;
    QString err;
};

// Takes just what follows `skinbridge sis`: the program name and the command word are put in front
// here, so the arguments have the shape of a real command line. Both streams are flushed before
// run is returned, so the strings are complete whatever the streams held back.
CommandRun sis(const QStringList& arguments)
{
    CommandRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    const HeadlessStreams streams{out, err, false};
    run.code = runHeadless(QStringList{QStringLiteral("skinbridge"), QStringLiteral("sis")} + arguments, streams);
    out.flush();
    err.flush();
    return run;
}

// Returns the full path, so that a call can stand directly in the argument list of sis().
QString save(const QTemporaryDir& dir, const char* name, const Bytes& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    // The stream is a temporary: it is closed at the end of this statement, so the whole file is
    // on disk before its path is handed out.
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A file that cannot be opened gives empty Bytes, so comparing with content that is not empty also
// proves that the file is there.
Bytes slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Folders are not reported, and a root that does not exist throws. Paths are relative with forward
// slashes, and sorted because directory iteration has no fixed order. The sort goes by bytes, so
// expected lists must put README.TXT before notes, and names starting with a byte above ASCII
// last.
std::vector<std::string> filesBelow(const fs::path& root)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            found.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(found.begin(), found.end());
    return found;
}

// A theme with a text, a file made later, an embedded package, two unsafe
// names and a second spelling of one destination.
PackagePlan mixedPackage()
{
    // The embedded package takes the other header layout and 8-bit names while the outer one keeps
    // the defaults, Epoc6 and UCS-2, so a single run has to read both kinds.
    PackagePlan inner;
    inner.layout = Layout::Epoc5;
    inner.unicode = false;
    inner.name = u"extras";
    inner.records = {file(u"C:\\system\\skins\\101f0001\\extra.txt", text("extra"))};
    // Type 1 is a text, which has no destination: it appears in the listing, but extraction
    // neither writes it nor counts it.
    FilePlan notice = file(u"", text("Hello"));
    notice.fileType = 1;
    // Type 4 carries no data, only the name of a file the application will make.
    FilePlan later = file(u"!:\\system\\data\\later.dat", {});
    later.fileType = 4;
    PackagePlan plan;
    plan.name = u"Blue";
    // Order matters: theme.mbm must come before THEME.MBM, since the first file for a path wins.
    // The two differ in size and seed, 500 bytes against 20, so the content on disk tells which
    // one was written.
    plan.records = {notice,
                    file(u"!:\\system\\skins\\101f0001\\theme.mbm", pattern(500)),
                    file(u"!:\\system\\..\\..\\escape.txt", text("evil")),
                    file(u"!:\\system\\skins\\bad\x1B[31m.txt", text("evil")),
                    file(u"!:\\SYSTEM\\SKINS\\101F0001\\THEME.MBM", pattern(20, 7)),
                    component(inner),
                    later};
    return plan;
}

TEST(SisCommand, ListsFilesAndMarksTheTheme)
{
    // The fixtures macro has to expand to a string literal, because it is joined to the file name
    // at compile time.
    const CommandRun run = sis({QStringLiteral(SKINBRIDGE_SIS_FIXTURES "/Y_Browser_050_0_1StEd.SIS")});
    EXPECT_EQ(run.code, exitAllConverted) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("package \"Y-Browser\" (EPOC R6 layout, UCS-2 names), 6 files")))
        << run.out.toStdString();
    // The match includes the spaces between the columns, so a change of column widths in the
    // listing breaks it.
    EXPECT_TRUE(run.out.contains(QStringLiteral("11472  zlib       3076  !:\\system\\apps\\YuccaBrowser\\icons.mbm  <- theme")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("theme: !:\\system\\apps\\YuccaBrowser\\icons.mbm")));
}

TEST(SisCommand, ListsEmbeddedPackagesAndFilesWithoutDestination)
{
    QTemporaryDir dir;
    const CommandRun run = sis({save(dir, "mixed.sis", write(mixedPackage()).bytes)});
    // Listing succeeds although the package holds refused names; extracting the same package ends
    // with exitSomeFailed.
    EXPECT_EQ(run.code, exitAllConverted);
    EXPECT_TRUE(run.out.contains(QStringLiteral("(text shown during installation)")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("(embedded package \"extras\")")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("   C:\\system\\skins\\101f0001\\extra.txt")));  // one level deeper
    EXPECT_TRUE(run.out.contains(QStringLiteral("!:\\system\\data\\later.dat  (made later by the application)")));
    // A later file for a path taken is marked as the phone leaves it out.
    EXPECT_TRUE(run.out.contains(QStringLiteral("THEME.MBM  (left out: the same path as "
                                                "!:\\system\\skins\\101f0001\\theme.mbm)")))
        << run.out.toStdString();
    // One --extract refuses is marked as refused.
    EXPECT_TRUE(run.out.contains(QStringLiteral("escape.txt  (refused: \"..\" in the name)"))) << run.out.toStdString();
    // Names come out escaped: no terminal control sequence reaches the screen.
    EXPECT_TRUE(run.out.contains(QStringLiteral("bad\\x1b[31m.txt")));
    EXPECT_FALSE(run.out.contains(QChar(0x1B)));
}

TEST(SisCommand, ExtractsBelowTheFolderOnlyAndReportsWhatItSkips)
{
    QTemporaryDir dir;
    const QString package = save(dir, "mixed.sis", write(mixedPackage()).bytes);
    // Neither folder exists yet, so extraction has to make both. The depth also keeps an escape
    // visible: out/deeper/system/../../escape.txt would be out/escape.txt, still inside the
    // temporary folder, where the count of all files below would find it.
    const fs::path target = fs::path(dir.path().toStdString()) / "out" / "deeper";
    const CommandRun run = sis({package, QStringLiteral("--extract"), QString::fromStdString(target.string())});
    EXPECT_EQ(run.code, exitSomeFailed);
    EXPECT_EQ(filesBelow(target), (std::vector<std::string>{"system/skins/101f0001/extra.txt",
                                                             "system/skins/101f0001/theme.mbm"}));
    EXPECT_EQ(slurp(target / "system/skins/101f0001/theme.mbm"), pattern(500));  // the first spelling won
    // The three are mixed.sis itself and the two extracted files.
    EXPECT_EQ(filesBelow(fs::path(dir.path().toStdString())).size(), 3u);      // and nothing beside it
    EXPECT_TRUE(run.err.contains(QStringLiteral("!:\\system\\..\\..\\escape.txt: not extracted: unsafe destination")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("bad\\x1b[31m.txt: not extracted: unsafe destination")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("THEME.MBM: not extracted: the same path as "
                                                "!:\\system\\skins\\101f0001\\theme.mbm, installed before it")));
    EXPECT_FALSE(run.err.contains(QChar(0x1B)));
    // Five of the seven files have something to write: the two theme spellings, the two unsafe
    // names and extra.txt from the embedded package. The text and the later file are not counted.
    EXPECT_TRUE(run.out.contains(QStringLiteral("2 of 5 files written below")));
}

// The phone ignores case, in folders too: what it would put in one folder
// is extracted into one, spelled as the first file spelled it, and a name
// that only names a folder is no file to write.
TEST(SisCommand, ExtractionKeepsOneSpellingOfEachFolder)
{
    QTemporaryDir dir;
    PackagePlan plan;
    // The first record fixes the spelling System/Skins/1 for those after it. The third ends in a
    // backslash and so names no file. The last two differ just in the case of a letter outside
    // ASCII, so they collide only if case folding goes beyond ASCII.
    plan.records = {file(u"!:\\System\\Skins\\1\\a.mbm", pattern(30)),
                    file(u"!:\\system\\skins\\1\\b.txt", text("b")),
                    file(u"!:\\system\\skins\\1\\", text("folder")),
                    file(u"!:\\SYSTEM\\SKINS\\1\\\u00C4.txt", text("first")),
                    file(u"!:\\system\\skins\\1\\\u00E4.txt", text("second"))};
    const fs::path target = fs::path(dir.path().toStdString()) / "out";
    const CommandRun run = sis({save(dir, "cases.sis", write(plan).bytes), QStringLiteral("--extract"),
                                QString::fromStdString(target.string())});
    EXPECT_EQ(run.code, exitSomeFailed);
    // The bytes C3 84 are U+00C4 in UTF-8, the spelling of the first of the two colliding names.
    EXPECT_EQ(filesBelow(target), (std::vector<std::string>{"System/Skins/1/a.mbm", "System/Skins/1/b.txt",
                                                             "System/Skins/1/\xC3\x84.txt"}));
    EXPECT_EQ(slurp(target / "System/Skins/1/\xC3\x84.txt"), text("first"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("1\\: not extracted: unsafe destination (it names a folder)")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("\u00E4.txt: not extracted: the same path as"))) << run.err.toStdString();
}

// A copy of a card's folders spelled in other letters: the phone would put
// the package's files into them, not beside them in a second tree.
TEST(SisCommand, ExtractionGoesIntoFoldersThereInOtherLetters)
{
    QTemporaryDir dir;
    const fs::path target = fs::path(dir.path().toStdString()) / "card";
    fs::create_directories(target / "System" / "Skins" / "nature");
    std::ofstream(target / "System" / "Skins" / "nature" / "README.TXT") << "mine";
    std::ofstream(target / "System" / "Skins" / "nature" / "notes") << "mine too";
    PackagePlan plan;
    // Each record meets the existing tree differently: theme.mbm is new and goes into the folder
    // nature, readme.txt matches README.TXT and is held back without --force, and inner.txt needs
    // a folder where the file notes stands.
    plan.records = {file(u"!:\\system\\skins\\Nature\\theme.mbm", pattern(30)),
                    file(u"!:\\SYSTEM\\SKINS\\NATURE\\readme.txt", text("theirs")),
                    file(u"!:\\system\\skins\\nature\\NOTES\\inner.txt", text("inner"))};
    const CommandRun run = sis({save(dir, "nature.sis", write(plan).bytes), QStringLiteral("--extract"),
                                QString::fromStdString(target.string())});
    EXPECT_EQ(run.code, exitSomeFailed);
    EXPECT_EQ(filesBelow(target), (std::vector<std::string>{"System/Skins/nature/README.TXT",
                                                             "System/Skins/nature/notes",
                                                             "System/Skins/nature/theme.mbm"}));
    EXPECT_EQ(slurp(target / "System/Skins/nature/README.TXT"), text("mine"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("README.TXT exists (--force replaces it)"))) << run.err.toStdString();
    // The file stands where this one's folder goes: the message names it.
    EXPECT_TRUE(run.err.contains(QStringLiteral("nature/notes is a file, where the package puts a folder")))
        << run.err.toStdString();
}

// A full disk: nothing written, and no folders left that were made for it.
TEST(SisCommand, AnExtractionThatWritesNothingLeavesNoFolders)
{
    QTemporaryDir dir;
    PackagePlan plan;
    plan.records = {file(u"!:\\system\\skins\\Big\\big.mbm", pattern(64 * 1024))};
    // Saved before the size limit is set, so that the limit bears on the extraction and not on
    // preparing the package.
    const QString package = save(dir, "big.sis", write(plan).bytes);
    const fs::path target = fs::path(dir.path().toStdString()) / "card";
    // The target is there beforehand and has to stay; what must disappear again are the folders
    // made below it, such as system/skins/Big.
    fs::create_directories(target);
    // Declared outside the block so that the result outlives the limit, which is held for the run
    // alone.
    CommandRun run;
    {
        // 16 KiB against a file of 64 KiB: the write has to fail part of the way through.
        const FileSizeLimit full(16 * 1024);
        // Without a working limit the file would simply be written and the checks below would say
        // nothing about a full disk.
        ASSERT_TRUE(full.active());
        run = sis({package, QStringLiteral("--extract"), QString::fromStdString(target.string())});
    }
    EXPECT_EQ(run.code, exitSomeFailed);
    EXPECT_TRUE(run.out.contains(QStringLiteral("0 of 1 files written"))) << run.out.toStdString();
    EXPECT_TRUE(fs::is_empty(target));
}

TEST(SisCommand, ExistingFilesAreReplacedOnlyWithForce)
{
    QTemporaryDir dir;
    PackagePlan plan;
    plan.records = {file(u"!:\\a.txt", text("new a")), file(u"!:\\b.txt", text("new b"))};
    const QString package = save(dir, "p.sis", write(plan).bytes);
    const fs::path out = fs::path(dir.path().toStdString()) / "out";
    fs::create_directories(out);
    std::ofstream(out / "A.TXT") << "old";  // in other letters: the name as spelled is the one replaced
    // Both spellings have to exist side by side, so this test needs a file system that tells case
    // apart.
    std::ofstream(out / "a.txt") << "old";

    const CommandRun kept = sis({package, QStringLiteral("--extract"), QString::fromStdString(out.string())});
    // One file held back makes the run a partial failure but does not stop it: b.txt, which comes
    // later, is still written.
    EXPECT_EQ(kept.code, exitSomeFailed);
    EXPECT_EQ(slurp(out / "a.txt"), text("old"));
    EXPECT_EQ(slurp(out / "b.txt"), text("new b"));
    EXPECT_TRUE(kept.err.contains(QStringLiteral("exists (--force replaces it)"))) << kept.err.toStdString();

    // By now b.txt exists too, from the run before, so --force has two files to replace.
    const CommandRun forced = sis({package, QStringLiteral("--extract"), QString::fromStdString(out.string()), QStringLiteral("--force")});
    EXPECT_EQ(forced.code, exitAllConverted) << forced.err.toStdString();
    EXPECT_EQ(slurp(out / "a.txt"), text("new a"));
    EXPECT_EQ(slurp(out / "A.TXT"), text("old"));

    // A file whose name an earlier file's folder takes is left out, as the
    // phone leaves it out: no file that --force could replace, nor called one.
    // So is a file where an earlier file stands in place of its folder.
    PackagePlan folderFirst;
    // The first file makes d a folder, so the file d has no place; the third would need d/x.txt to
    // be a folder, but it is already a file.
    folderFirst.records = {file(u"!:\\d\\x.txt", text("x")), file(u"!:\\d", text("d")), file(u"!:\\d\\x.txt\\y", text("y"))};
    const QString second = save(dir, "q.sis", write(folderFirst).bytes);
    // The run without --force must come first: it finds no d/x.txt. In the other order it would
    // meet the one already written and report it as existing.
    for (const bool force : {false, true}) {
        QStringList arguments{second, QStringLiteral("--extract"), QString::fromStdString(out.string())};
        if (force)
            arguments << QStringLiteral("--force");
        const CommandRun run = sis(arguments);
        EXPECT_EQ(run.code, exitAllConverted) << run.err.toStdString();  // left out, as on the phone
        EXPECT_TRUE(run.err.contains(QStringLiteral("!:\\d: not extracted: !:\\d\\x.txt, installed before it, goes "
                                                    "into a folder of its name")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("!:\\d\\x.txt\\y: not extracted: !:\\d\\x.txt, installed before "
                                                    "it, stands where its folder goes")))
            << run.err.toStdString();
        EXPECT_EQ(slurp(out / "d" / "x.txt"), text("x"));
    }
    // The listing must foretell the same outcome without extracting anything.
    const CommandRun listed = sis({second});
    EXPECT_TRUE(listed.out.contains(QStringLiteral("!:\\d  (left out: !:\\d\\x.txt, installed before it, goes into a "
                                                   "folder of its name)")))
        << listed.out.toStdString();
}

TEST(SisCommand, LinkedFolderLeadingOutsideIsNotFollowed)
{
    QTemporaryDir dir;
    PackagePlan plan;
    plan.records = {file(u"!:\\system\\sub\\x.txt", text("x"))};
    const QString package = save(dir, "p.sis", write(plan).bytes);
    const fs::path root(dir.path().toStdString());
    fs::create_directories(root / "out");
    fs::create_directories(root / "elsewhere");
    // The link stands inside the target but leads to its sibling. Following it would make
    // elsewhere/sub, and since is_empty counts folders too, even an extraction that stopped after
    // making that folder would be noticed.
    fs::create_directory_symlink(root / "elsewhere", root / "out" / "system");
    const CommandRun run = sis({package, QStringLiteral("--extract"), QString::fromStdString((root / "out").string())});
    EXPECT_EQ(run.code, exitSomeFailed);
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("system is a symbolic link"))) << run.err.toStdString();
}

TEST(SisCommand, UnreadablePackagesFailWithOneLineAndWriteNothing)
{
    QTemporaryDir dir;
    Bytes bytes = write(mixedPackage()).bytes;
    // Cutting three bytes off the end leaves the header whole, but something it leads to now
    // reaches past the end of the data.
    bytes.resize(bytes.size() - 3);
    const fs::path out = fs::path(dir.path().toStdString()) / "out";
    const struct {
        QString package;
        const char* says;
    } rows[] = {
        {save(dir, "cut.sis", bytes), "pointer outside the package"},
        {save(dir, "nine.sis", Bytes{0x7A, 0x1A, 0x20, 0x10, 0, 0, 0, 0, 1, 2, 3, 4}), "cannot be converted"},
        {dir.filePath(QStringLiteral("missing.sis")), "file does not exist"},
        {QStringLiteral("/dev/null"), "not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        const CommandRun run = sis({row.package, QStringLiteral("--extract"), QString::fromStdString(out.string())});
        EXPECT_EQ(run.code, exitSomeFailed);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(row.says))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1);
        // The folder is never made by the test, so its absence shows that the target is not
        // created for a package that cannot be read.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(SisCommand, BadArgumentsExitTwo)
{
    // None of these may get as far as reading a package: a missing file gives exitSomeFailed, as
    // the test above shows, not this code. The last row puts an escape character into an option
    // name, which the error message must not pass on raw.
    const QStringList rows[] = {
        {},
        {QStringLiteral("a.sis"), QStringLiteral("b.sis")},
        {QStringLiteral("a.sis"), QStringLiteral("--force")},
        {QStringLiteral("a.sis"), QStringLiteral("--extract")},
        {QStringLiteral("a.sis"), QStringLiteral("--width"), QStringLiteral("176")},
        {QDir::tempPath()},
        {QStringLiteral("a.sis/")},
        {QStringLiteral("--a\x1b[2Jb"), QStringLiteral("a.sis")},
    };
    for (const QStringList& arguments : rows) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const CommandRun run = sis(arguments);
        EXPECT_EQ(run.code, exitBadArguments);
        EXPECT_TRUE(run.err.endsWith(QStringLiteral(" (see `skinbridge sis --help`)\n"))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QChar(0x1B))) << run.err.toStdString();
    }
    const CommandRun help = sis({QStringLiteral("--help")});
    EXPECT_EQ(help.code, exitAllConverted);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--extract <DIR>")));
}

TEST(SisCommand, IsTheCommandLineNotTheWindow)
{
    const char* words[] = {"skinbridge", "sis", "x.sis"};
    // The function takes argv as main gets it, hence the cast; the words are string literals and
    // must not be written to.
    EXPECT_TRUE(isHeadlessCommand(3, const_cast<char**>(words)));
    // The command word is still found behind an option such as --help, but after another command,
    // as in the next line, `sis` is merely an argument.
    EXPECT_TRUE(isSisCommand({QStringLiteral("skinbridge"), QStringLiteral("--help"), QStringLiteral("sis")}));
    EXPECT_FALSE(isSisCommand({QStringLiteral("skinbridge"), QStringLiteral("convert"), QStringLiteral("sis")}));
}

}  // namespace
