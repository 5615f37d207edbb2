// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge convert` end to end, in-process, with the real converter
// library and the sample theme; no display and no application of the GUI kind.
#include "cli/headless_preview.h"
#include "cli/printable.h"
#include "headlesstestsupport.h"
#include "support/qtfiles.h"
#include "support/childprocess.h"
#include "support/filesizelimit.h"
#include "support/largetheme.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace headlesstest;

namespace {

// Just the last name depends on `skin`; the three pictures keep fixed names. Callers rely on that
// order: mid(0, 3) drops the .skin file and leaves names that are the same for any theme. The list
// is not in sorted order for every skin name, so it goes through sorted() before it is compared
// with a folder's entries.
QStringList fourFiles(const QString& skin)
{
    return {QStringLiteral("Backgroundimage.mbm"), QStringLiteral("EidPic.mbm"), QStringLiteral("Menu_Folders.mbm"),
            skin + QStringLiteral(".skin")};
}

// Taken by value, so a caller may pass a list it has just extended, such as fourFiles("sample") <<
// "notes.txt". The comparison is case-sensitive, capitals first: "sample.skin" comes after all
// three pictures, and "My Skin.skin" after "Menu_Folders.mbm", as "y" follows "e".
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The peak resident size of the program run with `arguments`, in KiB; -1
// when it did not exit with `expectedCode`.
long peakOfRun(const std::vector<std::string>& arguments, int expectedCode)
{
    // The program runs as a process of its own, since a peak can only be read for a whole process
    // and this one's would include the tests.
    const pid_t child = ::fork();
    if (child == 0) {
        // Both streams are dropped, so the program's messages do not mix with the test's own
        // output. What went wrong shows only in the exit code.
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        // The child must not get past this call: the code below is the parent's, and a second copy
        // of the test run would go on from here.
        execProgram(SKINBRIDGE_EXECUTABLE, arguments);
    }
    int status = 0;
    rusage usage{};
    // wait4() gives the usage of this one child. getrusage(RUSAGE_CHILDREN) would give the largest
    // of all children waited for so far, so an earlier, bigger run would hide this one. A child
    // ended by a signal also gives -1, so a caller has to check that the result is above 0 before
    // comparing it with a bound.
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != expectedCode)
        return -1;
    return usage.ru_maxrss;
}

// Appends whole copies in order: four icon sizes repeated 6 times give the 24 sizes expected of
// Menu_Folders.mbm. With `times` at 0 the result is empty.
QList<QSize> repeated(QList<QSize> part, int times)
{
    QList<QSize> all;
    for (int i = 0; i < times; ++i)
        all += part;
    return all;
}

// Reads four bytes as a little-endian number: 37 00 00 10 gives 0x10000037. Nothing here checks
// the range, so `at` + 3 has to lie inside `bytes`.
std::uint32_t wordAt(const QByteArray& bytes, qsizetype at)
{
    // The step through uint8_t matters where char is signed: a byte of 0xFF would otherwise widen
    // to 0xFFFFFFFF and set all the higher bits of the word.
    const auto byte = [&](qsizetype i) { return std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])}; };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// The reverse of wordAt(): what is appended here at position p is read back by wordAt(bytes, p).
void appendWord(QByteArray& bytes, std::uint32_t word)
{
    // Shifts of 0, 8, 16 and 24 write the lowest byte first, whatever the byte order of the
    // machine.
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(word >> shift & 0xFF);
}

// A record: its header (size, header size, width, height, twips, depth,
// colour, palette size, compression) and its data.
QByteArray record(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t colour,
                  std::uint32_t compression, const QByteArray& data)
{
    // The header is ten words, 40 bytes, with the twips taking two of them. The first word counts
    // header and data together: 40 for a record without data, 42 for one with two bytes. Neither
    // the data nor its length is checked against the width, height and depth, which is what lets a
    // test build a damaged bitmap.
    QByteArray bytes;
    for (const std::uint32_t word : {std::uint32_t(40 + data.size()), 40u, width, height, 0u, 0u, depth, colour, 0u,
                                     compression})
        appendWord(bytes, word);
    return bytes + data;
}

// The sample theme with bitmap `index` (from 0) replaced by `replacement`.
QByteArray sampleWithRecord(int index, const QByteArray& replacement)
{
    // The file is built anew instead of patched in place, because a replacement of another length
    // moves the records after it and with them their offsets. An `index` outside the table
    // replaces nothing.
    const QByteArray sample = readFile(samplePath());
    // Byte 16 holds the position of the table at the file's end: first the number of bitmaps, then
    // one offset for each, which is why entry k is at table + 4 + 4 * k.
    const std::uint32_t table = wordAt(sample, 16);
    const std::uint32_t count = wordAt(sample, table);
    QByteArray body;
    QList<std::uint32_t> offsets;
    for (std::uint32_t k = 0; k < count; ++k) {
        // Noted before the record is added, so it is where the record starts: 20 bytes of file
        // header plus the records so far. The first offset is therefore 20.
        offsets << std::uint32_t(20 + body.size());
        const std::uint32_t at = wordAt(sample, table + 4 + 4 * k);
        // A record's length is its own first word, so it can be copied without knowing where the
        // next one begins. The records end up back to back.
        body += int(k) == index ? replacement : sample.mid(at, wordAt(sample, at));
    }
    QByteArray file;
    // Five words make the 20 bytes that the offsets above count on. The last is the table's
    // position, right after the records, so it can only be written once `body` is complete.
    for (const std::uint32_t word : {0x10000037u, 0x10000042u, 0u, 0x47396439u, std::uint32_t(20 + body.size())})
        appendWord(file, word);
    file += body;
    // The table comes last, in the layout read above: the count, then the new offsets in the order
    // of the bitmaps.
    appendWord(file, count);
    for (const std::uint32_t offset : offsets)
        appendWord(file, offset);
    return file;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot named without it. Many tests call convert() inside this process.
// Those about exit by signal, closed output, size limits, memory or the environment start the
// built program, as these belong to a whole process. Tests share no fields, and each makes its own
// temporary folder.
class TestHeadless : public QObject {
    Q_OBJECT
private slots:
    // Called by Qt Test ahead of the tests, wherever it is declared.
    void initTestCase();
    // First: a child's peak counts what it was before it started the
    // program, a copy of this process, which later tests make large.
    void aBatchOfLargeThemesStaysUnder256MB();
    void convertsTheSampleTheme_data();
    void convertsTheSampleTheme();
    void severalThemesGoToSubfoldersInParallel();
    void missingPictureRefusesTheRunAndABadThemeFailsAlone();
    void badArgumentsExitTwoAndWriteNothing_data();
    void badArgumentsExitTwoAndWriteNothing();
    void aRemovedCurrentFolderIsSaid();
    void anOutputFolderLinkedToNothingIsSaid();
    void previewShowsTheSkinLayout();
    void progressLinesOnlyOnATerminal();
    void replacesEarlierOutputs();
    void programRunsWithoutADisplay();
    void fileSizeLimitFailsTheWriteAndLeavesNothing();
    void namesThatAreNotUtf8AreRefusedNotMangled();
    void interruptedRunLeavesOnlyWholeSkins();
    void foreignFilesAsThemesFailOneByOne();
    void skinFilesThatAreNoFilesAreRefusedFirst();
    void damagedPicturesAreNamedAsTheyAre_data();
    void damagedPicturesAreNamedAsTheyAre();
    void onlyCommandsRunWithoutTheWindow_data();
    void onlyCommandsRunWithoutTheWindow();
    void outputThatIsNotWrittenFailsTheRun_data();
    void outputThatIsNotWrittenFailsTheRun();
};

// When this fails Qt Test runs none of the tests, so a missing sample gives one clear message
// instead of a failure in each test that reads it.
void TestHeadless::initTestCase()
{
    QVERIFY2(haveSample(), qPrintable(QStringLiteral("sample theme not built: ") + samplePath()));
}

// `headless` is the answer expected of isHeadlessCommand(). An argument has to be a command's word
// as a whole: "themes/convert.mbm" merely contains one and still means the window. The position
// does not matter, so "--quiet convert" counts as a command.
void TestHeadless::onlyCommandsRunWithoutTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("headless");
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("a theme path") << QStringList{QStringLiteral("/home/me/Nature.mbm")} << false;
    QTest::newRow("a path with a command's word in it")
        << QStringList{QStringLiteral("themes/convert.mbm")} << false;
    QTest::newRow("convert") << QStringList{QStringLiteral("convert"), QStringLiteral("a.mbm")} << true;
    QTest::newRow("options first") << QStringList{QStringLiteral("--quiet"), QStringLiteral("convert")} << true;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << true;
}

void TestHeadless::onlyCommandsRunWithoutTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, headless);
    // Owns the bytes that argv points to, with the program's name in front as main() gets it. It
    // has to outlive argv and stay unchanged while argv is in use.
    std::vector<QByteArray> storage{QByteArrayLiteral("skinbridge")};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    // Filled in a second loop, when `storage` no longer grows. data() on a non-const array also
    // detaches it from a literal's read-only bytes, so the pointers lead to writable memory, like
    // those main() is given.
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    // argv ends in a null pointer as in main(), and the count passed below leaves it out: one
    // argument gives a count of 2 and three pointers.
    argv.push_back(nullptr);
    QCOMPARE(isHeadlessCommand(static_cast<int>(storage.size()), argv.data()), headless);
}

// Two ways for a write to fail: /dev/full accepts the open and refuses the data, and >&- starts
// the program with descriptor 1 closed. `reason` is the system's text for the error, compared word
// for word.
void TestHeadless::outputThatIsNotWrittenFailsTheRun_data()
{
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a listing, disk full") << QStringLiteral(">/dev/full") << QStringLiteral("list")
                                          << QStringLiteral("No space left on device");
    QTest::newRow("a listing, closed") << QStringLiteral(">&-") << QStringLiteral("list")
                                       << QStringLiteral("Bad file descriptor");
    QTest::newRow("the help, disk full") << QStringLiteral(">/dev/full") << QStringLiteral("--help")
                                         << QStringLiteral("No space left on device");
    // With its output closed, the skin files must not take its number.
    QTest::newRow("a conversion's numbers, closed") << QStringLiteral(">&-") << QStringLiteral("convert --verbose")
                                                    << QStringLiteral("Bad file descriptor");
}

void TestHeadless::outputThatIsNotWrittenFailsTheRun()
{
    QFETCH(QString, redirection);
    QFETCH(QString, command);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QProcess shell;
    // The conversion row names no --out, so its files land in the current folder, which has to be
    // the temporary one.
    shell.setWorkingDirectory(dir.path());
    // The program and theme go in as $0 and $1, so blanks or quotes in their paths do no harm.
    // Command and redirection are pasted into the text unquoted, so that "convert --verbose"
    // splits into two words. The first row runs: exec "$0" list "$1" >/dev/full. With exec the
    // shell is replaced, and the exit code and messages read below are the program's own.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" %1 \"$1\" %2").arg(command, redirection),
                 QStringLiteral(SKINBRIDGE_EXECUTABLE), samplePath()});
    QVERIFY(shell.waitForFinished(60000));
    const QString errors = QString::fromUtf8(shell.readAllStandardError());
    QCOMPARE(shell.exitCode(), exitSomeFailed);
    // Compared whole, so a second line or a warning beside the message fails the test too.
    QCOMPARE(errors, QStringLiteral("skinbridge: cannot write to standard output: %1\n").arg(reason));
    // Losing the numbers does not stop the conversion: the exit code tells of the failed output,
    // yet the four files are there. A new file takes the lowest free descriptor, which would be 1
    // here, so a skin file could otherwise receive the printed text. The size check rules out
    // files left empty or nearly so.
    if (command.startsWith(QStringLiteral("convert"))) {
        for (const QString& file : fourFiles(QStringLiteral("sample")))
            QVERIFY2(QFileInfo(dir.filePath(file)).size() > 100, qPrintable(file));
    }
}

// The second row changes two things that show in different places: --width alters the background's
// width alone, and --skin-name alters the .skin file's name, here one with a blank in it.
void TestHeadless::convertsTheSampleTheme_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("skin");
    QTest::addColumn<int>("backgroundWidth");
    QTest::newRow("defaults") << QStringList() << QStringLiteral("sample") << 176;
    QTest::newRow("175 wide, named") << QStringList{QStringLiteral("--width"), QStringLiteral("175"),
                                                    QStringLiteral("--skin-name"), QStringLiteral("My Skin")}
                                     << QStringLiteral("My Skin") << 175;
}

void TestHeadless::convertsTheSampleTheme()
{
    QFETCH(QStringList, options);
    QFETCH(QString, skin);
    QFETCH(int, backgroundWidth);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));

    const Run run = convert(QStringList{QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), out} + options);
    QCOMPARE(run.code, exitAllConverted);
    QCOMPARE(run.err, QString());
    // The whole folder is compared, so a staging file left behind would fail the test as surely as
    // a missing picture.
    QCOMPARE(entries(out), sorted(fourFiles(skin)));

    // The sizes on the phone's 176-pixel screen: the top area, the boot strip, the bottom bar, and
    // the 1 x 1 pictures that fill the remaining places.
    const QSize top(176, 68), boot(176, 12), bar(176, 20), dot(1, 1);
    QCOMPARE(unpackedSizes(QDir(out).filePath(QStringLiteral("EidPic.mbm")), 5, dir.path()),
             (QList<QSize>{boot, top, top, top, top}));
    // The background is the one picture that follows --width; the strips above and below it stay
    // 176 wide in both rows.
    QCOMPARE(unpackedSizes(QDir(out).filePath(QStringLiteral("Backgroundimage.mbm")), 2, dir.path()),
             (QList<QSize>{QSize(backgroundWidth, 132), dot}));
    // Two small and two large pictures for each of six folders, in that order, make 24.
    QCOMPARE(unpackedSizes(QDir(out).filePath(QStringLiteral("Menu_Folders.mbm")), 24, dir.path()),
             repeated({QSize(42, 29), QSize(42, 29), QSize(44, 44), QSize(44, 44)}, 6));
    QCOMPARE(unpackedSizes(QDir(out).filePath(skin + QStringLiteral(".skin")), 5, dir.path()),
             (QList<QSize>{bar, dot, dot, dot, dot}));
}

// Several themes in one run get a subfolder each, named after the theme's file, where a single
// theme writes straight into --out.
void TestHeadless::severalThemesGoToSubfoldersInParallel()
{
    QTemporaryDir dir;
    QStringList themes;
    for (const char* name : {"alpha", "beta", "gamma"}) {
        const QString theme = dir.filePath(QLatin1String(name) + QStringLiteral(".mbm"));
        // Copies under different names are needed: the same path given twice is refused, and so
        // are two themes whose names would share an output folder.
        QVERIFY(QFile::copy(samplePath(), theme));
        themes << theme;
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    const Run run = convert(QStringList{QStringLiteral("convert"), QStringLiteral("--jobs"), QStringLiteral("2"),
                                        QStringLiteral("--out"), out, QStringLiteral("--preview"),
                                        dir.filePath(QStringLiteral("look.png"))} +
                            themes);
    QCOMPARE(run.code, exitAllConverted);
    QCOMPARE(entries(out), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    for (const char* name : {"alpha", "beta", "gamma"}) {
        const QString folder = QDir(out).filePath(QLatin1String(name));
        QCOMPARE(entries(folder), sorted(fourFiles(QLatin1String(name))));
        // With several themes the preview's name is extended by the theme's: look.png becomes
        // look-alpha.png, look-beta.png and look-gamma.png.
        QCOMPARE(QImage(dir.filePath(QStringLiteral("look-%1.png").arg(QLatin1String(name)))).size(), QSize(176, 220));
    }
    // The same theme gives the same bytes on whichever thread it ran.
    for (const QString& file : fourFiles(QStringLiteral("x")).mid(0, 3)) {
        // The .skin file is left out, as each theme has one under its own name. The first and last
        // themes are compared, with three themes on two jobs.
        QFile a(QDir(out).filePath(QStringLiteral("alpha/") + file));
        QFile g(QDir(out).filePath(QStringLiteral("gamma/") + file));
        QVERIFY(a.open(QIODevice::ReadOnly) && g.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), g.readAll());
    }
}

// Separates the two kinds of failure. What can be told before converting, such as a missing
// picture number, refuses the whole run with exitBadArguments and writes nothing. A theme that
// cannot be read costs only itself: the others are converted and the run ends with exitSomeFailed.
void TestHeadless::missingPictureRefusesTheRunAndABadThemeFailsAlone()
{
    QTemporaryDir dir;
    // 100 pictures: the default small icon of the fifth folder, 123, is missing.
    const QString shortTheme = dir.filePath(QStringLiteral("short.mbm"));
    QVERIFY(makeShortTheme(shortTheme, 100, dir.filePath(QStringLiteral("pictures"))));
    const QString out = dir.filePath(QStringLiteral("out"));
    // A preview from an earlier run stays as it was.
    QFile earlierPreview(dir.filePath(QStringLiteral("look-short.png")));
    // Named as this run would name the preview of short.mbm, so it would be overwritten or removed
    // if a refused or failed theme touched its preview.
    QVERIFY(earlierPreview.open(QIODevice::WriteOnly));
    earlierPreview.write("earlier");
    earlierPreview.close();

    // Checked before any theme is converted: nothing is written, not even for the sample.
    const Run refused = convert({QStringLiteral("convert"), shortTheme, samplePath(), QStringLiteral("--out"), out,
                                 QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--preview"),
                                 dir.filePath(QStringLiteral("look.png"))});
    QCOMPARE(refused.code, exitBadArguments);
    // value(0) gives an empty string when nothing was printed, so the checks below fail with a
    // message instead of reading past the end of the list.
    const QString line = refused.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    for (const char* says : {"short.mbm", "default number 123 (--small-icons)", "001 ... 100"})
        QVERIFY2(line.contains(QLatin1String(says)), qPrintable(line));
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(earlierPreview.open(QIODevice::ReadOnly));
    QCOMPARE(earlierPreview.readAll(), QByteArray("earlier"));
    earlierPreview.close();

    // A theme that is no theme fails alone; the others are converted.
    QFile notATheme(dir.filePath(QStringLiteral("short.mbm")));
    // The same path as `shortTheme`: its contents are cut to a line of text, and the arguments of
    // the second run can stay as they were.
    QVERIFY(notATheme.open(QIODevice::WriteOnly | QIODevice::Truncate));
    notATheme.write("not a theme");
    notATheme.close();
    const Run run = convert({QStringLiteral("convert"), shortTheme, samplePath(), QStringLiteral("--out"), out,
                             QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--preview"),
                             dir.filePath(QStringLiteral("look.png"))});
    QCOMPARE(run.code, exitSomeFailed);
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the failed theme and none for the converted one.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral("short.mbm: not a readable theme")), qPrintable(lines[0]));
    // Nothing under the failed theme's name, not even a staging folder.
    QCOMPARE(entries(out), QStringList{QStringLiteral("sample")});
    QCOMPARE(entries(QDir(out).filePath(QStringLiteral("sample"))), sorted(fourFiles(QStringLiteral("sample"))));
    QVERIFY(earlierPreview.open(QIODevice::ReadOnly));
    QCOMPARE(earlierPreview.readAll(), QByteArray("earlier"));
    QCOMPARE(QImage(dir.filePath(QStringLiteral("look-sample.png"))).size(), QSize(176, 220));

    // `out` now holds the earlier run's sample folder. The remaining runs give a single theme
    // each, whose files would go straight into `out`, so the last check of this test would show
    // them beside that folder.
    const Run missing = convert({QStringLiteral("convert"), dir.filePath(QStringLiteral("absent.mbm")),
                                 QStringLiteral("--out"), out});
    QCOMPARE(missing.code, exitSomeFailed);
    QVERIFY2(missing.err.contains(QStringLiteral("absent.mbm")) && missing.err.contains(QStringLiteral("does not exist")),
             qPrintable(missing.err));
    // A name that leads somewhere it cannot be read is not called missing:
    // the system's reason is given.
    const QString loop = dir.filePath(QStringLiteral("loop.mbm"));
    // A symbolic link to itself. It cannot be followed, so a plain test for existence says no
    // although the name is there; the message has to come from the error of reading it.
    QVERIFY(QFile::link(loop, loop));
    const Run looped = convert({QStringLiteral("convert"), loop, QStringLiteral("--out"), out});
    QCOMPARE(looped.code, exitSomeFailed);
    QVERIFY2(looped.err.contains(QStringLiteral("loop.mbm: cannot read the theme file: "))
                 && !looped.err.contains(QStringLiteral("does not exist")),
             qPrintable(looped.err));

    // A theme whose name is too short for a skin name says how to give one,
    // before anything is converted.
    const QString oneLetter = dir.filePath(QStringLiteral("x.mbm"));
    // The skin takes its name from the theme's file, and "x" is a single letter, a length that
    // --skin-name refuses as well.
    QVERIFY(QFile::copy(samplePath(), oneLetter));
    const Run unnamed = convert({QStringLiteral("convert"), oneLetter, QStringLiteral("--out"), out});
    QCOMPARE(unnamed.code, exitBadArguments);
    QVERIFY2(unnamed.err.contains(QStringLiteral("--skin-name")), qPrintable(unnamed.err));
    QCOMPARE(entries(out), QStringList{QStringLiteral("sample")});
}

// `cause` is a piece of the message that has to appear. Each row is one way to be refused before
// any theme is converted. The rows use a theme that does convert, except where the theme's own
// path is the point, so that nothing but the argument under test can be the reason.
void TestHeadless::badArgumentsExitTwoAndWriteNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("cause");
    const QString theme = samplePath();
    // Hides the function convert() within this function, where just the word is needed.
    const QString convert = QStringLiteral("convert");
    QTest::newRow("no command") << QStringList{theme} << QStringLiteral("convert");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate"), theme}
                                     << QStringLiteral("`convert`, `list` and `sis`");
    QTest::newRow("no theme") << QStringList{convert} << QStringLiteral("no theme");
    QTest::newRow("unknown option") << QStringList{convert, QStringLiteral("--colour"), theme}
                                    << QStringLiteral("colour");
    // One above 176, the width the defaults give.
    QTest::newRow("width 177") << QStringList{convert, QStringLiteral("--width"), QStringLiteral("177"), theme}
                               << QStringLiteral("--width");
    // An icon list needs six numbers, one for each folder. This one is a number short; the next
    // row has six places with the third left empty.
    QTest::newRow("five small icons")
        << QStringList{convert, QStringLiteral("--small-icons"), QStringLiteral("1,2,3,4,5"), theme}
        << QStringLiteral("--small-icons");
    QTest::newRow("empty large icon")
        << QStringList{convert, QStringLiteral("--large-icons"), QStringLiteral("1,2,,4,5,6"), theme}
        << QStringLiteral("--large-icons");
    QTest::newRow("jobs 0") << QStringList{convert, QStringLiteral("--jobs"), QStringLiteral("0"), theme}
                            << QStringLiteral("--jobs");
    QTest::newRow("jobs word") << QStringList{convert, QStringLiteral("--jobs"), QStringLiteral("many"), theme}
                               << QStringLiteral("--jobs");
    // One name cannot serve two skins, so this is refused for the number of themes; the name "ab"
    // itself is long enough.
    QTest::newRow("skin name, two themes")
        << QStringList{convert, QStringLiteral("--skin-name"), QStringLiteral("ab"), theme, theme}
        << QStringLiteral("--skin-name");
    QTest::newRow("skin name of one letter")
        << QStringList{convert, QStringLiteral("--skin-name"), QStringLiteral("a"), theme} << QStringLiteral("--skin-name");
    QTest::newRow("skin name with a folder")
        << QStringList{convert, QStringLiteral("--skin-name"), QStringLiteral("../up"), theme}
        << QStringLiteral("--skin-name");
    QTest::newRow("skin name ending in a dot")
        << QStringList{convert, QStringLiteral("--skin-name"), QStringLiteral("ab."), theme}
        << QStringLiteral("cannot end in a dot");
    // The built program stands in for any existing plain file, as it is sure to be there when the
    // tests run.
    QTest::newRow("output folder that is a file")
        << QStringList{convert, QStringLiteral("--out"), QStringLiteral(SKINBRIDGE_EXECUTABLE), theme}
        << QStringLiteral("is a file, not a folder");
    QTest::newRow("preview inside a file")
        << QStringList{convert, QStringLiteral("--preview"), QStringLiteral(SKINBRIDGE_EXECUTABLE "/p.png"), theme}
        << QStringLiteral("skinbridge is a file, not a folder");
    QTest::newRow("preview that is a folder")
        << QStringList{convert, QStringLiteral("--preview"), QStringLiteral("/"), theme}
        << QStringLiteral("not a file");
    QTest::newRow("preview ending in a slash")
        << QStringList{convert, QStringLiteral("--preview"), QStringLiteral("pv/"), theme} << QStringLiteral("not a file's");
    // The temporary folder exists, so this path is refused for what it is. The next row's path is
    // a real file with a slash added, refused for how it is written.
    QTest::newRow("a folder for the theme") << QStringList{convert, QDir::tempPath() + QLatin1Char('/')}
                                            << QStringLiteral("is a folder, not a theme file");
    QTest::newRow("a file's name with a slash") << QStringList{convert, theme + QLatin1Char('/')}
                                                << QStringLiteral("ends in \"/\", so it names a folder, not a theme file");
    // The message shows the escape character as the four characters \x1b, so a terminal prints the
    // value instead of acting on it.
    QTest::newRow("control characters in a value")
        << QStringList{convert, QStringLiteral("--width"), QStringLiteral("17\x1b"), theme} << QStringLiteral("\"17\\x1b\"");
    QTest::newRow("preview named as a staging file")
        << QStringList{convert, QStringLiteral("--preview"), QDir::tempPath() + QStringLiteral("/.skinbridge-stage-x.png"),
                       theme}
        << QStringLiteral("has a name kept for staging files");
    QTest::newRow("the same theme twice") << QStringList{convert, theme, theme} << QStringLiteral("given twice");
    // --top stands last, with nothing after it to be its value.
    QTest::newRow("missing value") << QStringList{convert, theme, QStringLiteral("--top")} << QStringLiteral("top");
    QTest::newRow("a theme named like an option")
        << QStringList{convert, QStringLiteral("-x.mbm")}
        << QStringLiteral("unknown option \"-x.mbm\"; a file of that name: give it as ./-x.mbm, or after --");
    QTest::newRow("a preview named for another format")
        << QStringList{convert, QStringLiteral("--preview"), QStringLiteral("p.jpg"), theme}
        << QStringLiteral("is named .jpg, but it is a PNG picture");
    // "-My" is taken as the value of --skin-name although it starts with a dash, so the first
    // thing to complain about is "-y".
    QTest::newRow("an option's value that looks like an option")
        << QStringList{convert, QStringLiteral("--skin-name"), QStringLiteral("-My"), QStringLiteral("-y"), theme}
        << QStringLiteral("unknown option \"-y\"");
    // A single dash does not introduce a long option, and "-out" is not taken for --out with "foo"
    // as its value.
    QTest::newRow("a long option with one dash")
        << QStringList{convert, QStringLiteral("-out"), QStringLiteral("foo"), theme}
        << QStringLiteral("unknown option \"-out\"");
    // The second path need not exist: the clash is found from the names alone, before either theme
    // is read. A missing theme would have been reported as a failed theme, with another exit code.
    QTest::newRow("two themes of one name")
        << QStringList{convert, theme, QStringLiteral("/elsewhere/sample.mbm")}
        << QStringLiteral(" and /elsewhere/sample.mbm would share the output folder \"sample\" (see");
    // Names that differ only in case count as one folder too, since some file systems do not tell
    // them apart.
    QTest::newRow("two themes for one folder, in other case")
        << QStringList{convert, theme, QStringLiteral("/elsewhere/SAMPLE.mbm")}
        << theme + QStringLiteral(" and /elsewhere/SAMPLE.mbm would share the output folder \"SAMPLE\"");
}

void TestHeadless::badArgumentsExitTwoAndWriteNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    // --out comes before the command, so each row also passes an option ahead of it. The row with
    // an --out of its own puts it after this one, and its message is about that later value.
    const Run run = convert(QStringList{QStringLiteral("--out"), out} + arguments);
    QCOMPARE(run.code, exitBadArguments);
    QVERIFY2(run.err.contains(cause), qPrintable(run.err));
    // Exactly one line: the reason, without a usage text or a second complaint after it.
    QVERIFY2(run.err.count(QLatin1Char('\n')) == 1, qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(out));
}

// Run from a folder removed while in use, the default output folder and
// relative names stand on nothing: that is said before any work, where it
// read as an empty --out the user never gave. Full paths need no current
// folder.
void TestHeadless::aRemovedCurrentFolderIsSaid()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("gone")));
    // The current folder belongs to the whole process, and convert() runs inside it, so it has to
    // be put back for the tests that follow.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("gone"))));
    // Linux lets a folder be removed while it is a process's current one; from here on the process
    // stands in a folder without a path.
    QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("gone")));
    // All three runs are made before any result is checked. A failing QCOMPARE returns from the
    // function at once, and the later tests would then start in the removed folder.
    const Run defaulted = convert({QStringLiteral("convert"), samplePath()});
    const Run relative = convert({QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), QStringLiteral("o")});
    const Run full = convert({QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), dir.filePath(QStringLiteral("o"))});
    QVERIFY(QDir::setCurrent(before));
    for (const Run& run : {defaulted, relative}) {
        QCOMPARE(run.code, exitBadArguments);
        QVERIFY2(run.err.contains(QStringLiteral("the current folder no longer exists")), qPrintable(run.err));
    }
    QCOMPARE(full.code, exitAllConverted);
    QCOMPARE(entries(dir.filePath(QStringLiteral("o"))), sorted(fourFiles(QStringLiteral("sample"))));
}

// A symbolic link to a folder that is not there, as --out or above it:
// said before any work, where making the folder failed with "File exists".
void TestHeadless::anOutputFolderLinkedToNothingIsSaid()
{
    QTemporaryDir dir;
    // The target is relative, so it is looked up beside the link, in the temporary folder, where
    // no "nowhere" exists.
    QVERIFY(QFile::link(QStringLiteral("nowhere"), dir.filePath(QStringLiteral("dl"))));
    const QString out = dir.filePath(QStringLiteral("out"));
    // The link as the output folder itself, as a folder above it, and as the folder of the
    // preview. In the last row --out is good, so the run must be refused for the preview alone.
    const QStringList rows[] = {
        {QStringLiteral("--out"), dir.filePath(QStringLiteral("dl"))},
        {QStringLiteral("--out"), dir.filePath(QStringLiteral("dl/sub"))},
        {QStringLiteral("--out"), out, QStringLiteral("--preview"), dir.filePath(QStringLiteral("dl/p.png"))},
    };
    for (const QStringList& row : rows) {
        const Run run = convert(QStringList{QStringLiteral("convert"), samplePath()} + row);
        QCOMPARE(run.code, exitBadArguments);
        QVERIFY2(run.err.contains(QStringLiteral("dl is a symbolic link that leads to nothing (to nowhere)")),
                 qPrintable(run.err));
    }
    QVERIFY(entries(dir.path()).isEmpty());  // the link alone, which Qt lists with no entries
    // Nothing was made through the link either: creating its target would have turned the dangling
    // link into a working one.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
}

// Checks the preview pixel by pixel against the sample's own pictures. Its 220 rows are the top
// area's 68, the background's 132 and the bottom bar's 20. The Nokia background is drawn from row
// 56 on, so preview row y shows its row y - 56.
void TestHeadless::previewShowsTheSkinLayout()
{
    QTemporaryDir dir;
    // Inside the output folder, which does not exist yet.
    const QString png = dir.filePath(QStringLiteral("out/preview.png"));
    const Run run = convert({QStringLiteral("convert"), samplePath(), QStringLiteral("--out"),
                             dir.filePath(QStringLiteral("out")), QStringLiteral("--preview"), png});
    QCOMPARE(run.code, exitAllConverted);
    // The preview is one more entry beside the four skin files; making the folder for it and
    // publishing the skin there do not get in each other's way.
    QCOMPARE(entries(dir.filePath(QStringLiteral("out"))),
             sorted(fourFiles(QStringLiteral("sample")) << QStringLiteral("preview.png")));
    const QImage preview(png);
    QCOMPARE(preview.size(), QSize(176, 220));

    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    // The first five pictures are enough: number 004 is the background and 005 the bottom bar.
    QVERIFY(unpackSample(pictures, 5));
    const QImage nokiaBackground(QDir(pictures).filePath(QStringLiteral("004.bmp")));
    const QImage nokiaBar(QDir(pictures).filePath(QStringLiteral("005.bmp")));
    // The bottom bar in the last 20 rows; the Siemens background (Nokia rows
    // 12 ...) from row 68, seen in the left margin where no icon lies.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 176; ++x)
            QCOMPARE(preview.pixel(x, 200 + y), nokiaBar.pixel(x, y));
    }
    // The comparison below reads column 0. This makes sure that the first icon starts to the right
    // of it; with an icon there the test would compare the wrong thing.
    QVERIFY(previewIconPosition(0).x() > 0);
    // Row 68 of the preview is row 12 of the Nokia background, and row 199 is row 143, its last
    // one.
    for (int y = 68; y < 200; ++y)
        QCOMPARE(preview.pixel(0, y), nokiaBackground.pixel(0, y - 56));
    // Rows 56 ... 67 of the top area are the Nokia background's first rows.
    for (int x = 0; x < 176; ++x)
        QCOMPARE(preview.pixel(x, 60), nokiaBackground.pixel(x, 4));
    // An icon's key-coloured corner lets the background through; the icon's
    // own pixels cover it somewhere in its cell.
    for (int k = 0; k < 6; ++k) {
        // The top left corner of icon k's 44 x 44 cell, in the preview's coordinates. Subtracting
        // 56 from y gives the matching background row here as well.
        const QPoint corner = previewIconPosition(k);
        QCOMPARE(preview.pixel(corner), nokiaBackground.pixel(corner.x(), corner.y() - 56));
        bool covered = false;
        // Looks for one pixel that differs from the background and stops there; both loops test
        // `covered`, since leaving the inner one alone would not end the search. An icon that was
        // never drawn leaves the whole cell equal to the background.
        for (int y = 0; y < 44 && !covered; ++y) {
            for (int x = 0; x < 44 && !covered; ++x) {
                const QPoint p = corner + QPoint(x, y);
                covered = preview.pixel(p) != nokiaBackground.pixel(p.x(), p.y() - 56);
            }
        }
        QVERIFY2(covered, qPrintable(QStringLiteral("icon %1 not drawn").arg(k + 1)));
    }
}

void TestHeadless::progressLinesOnlyOnATerminal()
{
    QTemporaryDir dir;
    const QStringList arguments{QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), dir.path()};
    // The last argument tells convert() whether to treat its output as a terminal. The test needs
    // no real one.
    const Run terminal = convert(arguments, true);
    QCOMPARE(terminal.code, exitAllConverted);
    const QStringList lines = terminal.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QStringLiteral("[1/1] ")) && lines[0].contains(QStringLiteral("sample.skin")),
             qPrintable(lines[0]));
    // The second and third runs convert into the same folder again, which is allowed, so the
    // arguments differ in nothing but what should silence the progress line.
    QCOMPARE(convert(arguments, false).out, QString());
    QCOMPARE(convert(arguments + QStringList{QStringLiteral("--quiet")}, true).out, QString());
}

// The folder starts with a file of the user's and an old file under the name of an output. Just
// the second may change.
void TestHeadless::replacesEarlierOutputs()
{
    QTemporaryDir dir;
    const QString keep = dir.filePath(QStringLiteral("notes.txt"));
    QFile notes(keep);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("mine");
    notes.close();
    QFile stale(dir.filePath(QStringLiteral("EidPic.mbm")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();

    QCOMPARE(convert({QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), dir.path()}).code,
             exitAllConverted);
    QCOMPARE(entries(dir.path()), sorted(fourFiles(QStringLiteral("sample")) << QStringLiteral("notes.txt")));
    // "old" is 3 bytes long, so anything larger is the new picture.
    QVERIFY(QFileInfo(stale.fileName()).size() > 3);
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("mine"));

    // A skin of another name is left, and said to go with the new pictures.
    const Run renamed = convert({QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), dir.path(),
                                 QStringLiteral("--skin-name"), QStringLiteral("other")});
    QCOMPARE(renamed.code, exitAllConverted);
    QVERIFY2(renamed.err.count(QLatin1Char('\n')) == 1 && renamed.err.contains(QStringLiteral("sample.skin")) &&
                 renamed.err.contains(QStringLiteral("skin of another name")),
             qPrintable(renamed.err));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("sample.skin"))));
}

void TestHeadless::programRunsWithoutADisplay()
{
    QTemporaryDir dir;
    // A copy of this process's environment without the variables that lead to a display. The tests
    // may well run in a desktop session, where the program would find one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    // Its workspaces go here, so the test can see that none is left behind.
    QTemporaryDir temporaries;
    environment.insert(QStringLiteral("TMPDIR"), temporaries.path());
    // Captures `environment` by reference, so the changes made to it further down reach the
    // programs started after them.
    auto start = [&](const QStringList& arguments) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(SKINBRIDGE_EXECUTABLE), arguments);
        const bool finished = program.waitForFinished(60000);
        // A crash or a timeout gives -1, which no expected exit code equals. Standard output comes
        // first in the text, then the errors, not in the order they were printed.
        return std::make_pair(finished && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                              QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError()));
    };

    const auto [code, output] = start({QStringLiteral("convert"), samplePath()});
    QCOMPARE(code, exitAllConverted);
    // Without --out the files go into the current folder, set to `dir` for each start.
    QCOMPARE(entries(dir.path()), sorted(fourFiles(QStringLiteral("sample"))));
    QCOMPARE(entries(temporaries.path()), QStringList());
    // Options before the command, as the usage line writes them, still
    // convert: this must not open the window (which would fail here).
    const auto [optionsFirstCode, optionsFirstOutput] =
        start({QStringLiteral("--width"), QStringLiteral("175"), QStringLiteral("convert"), samplePath()});
    QVERIFY2(optionsFirstCode == exitAllConverted, qPrintable(optionsFirstOutput));
    QCOMPARE(entries(dir.path()), sorted(fourFiles(QStringLiteral("sample"))));

    for (const char* option : {"--help", "-h"}) {
        const auto [helpCode, help] = start({QLatin1String(option)});
        QCOMPARE(helpCode, exitAllConverted);
        QVERIFY2(help.contains(QStringLiteral("convert")) && help.contains(QStringLiteral("--large-icons")),
                 qPrintable(help));
    }
    for (const char* option : {"--version", "-v"}) {
        const auto [versionCode, version] = start({QLatin1String(option)});
        QCOMPARE(versionCode, exitAllConverted);
        QVERIFY2(version.startsWith(QStringLiteral("skinbridge ")), qPrintable(version));
    }
    // A command without a theme is still a command: it is refused for its arguments and does not
    // try the window.
    QCOMPARE(start({QStringLiteral("convert")}).first, exitBadArguments);
    // What is no command opens the window, which has nowhere to go here.
    // So does a session's QT_QPA_PLATFORM naming X, which needs its display.
    for (const char* platform : {"", "xcb", "wayland;xcb"}) {
        // The first round leaves the variable unset, as it was removed above; the others set it,
        // each replacing the last value. This stands at the end of the test because the change
        // stays in `environment`.
        if (*platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(platform));
        // Commands are matched with their case, so "Convert" is none and the program goes for the
        // window.
        const auto [typoCode, typo] = start({QStringLiteral("Convert"), samplePath()});
        QCOMPARE(typoCode, exitBadArguments);
        QVERIFY2(typo.startsWith(QStringLiteral("skinbridge: no display")) && typo.count(QLatin1Char('\n')) == 1,
                 qPrintable(typo));
    }
}

void TestHeadless::fileSizeLimitFailsTheWriteAndLeavesNothing()
{
    QTemporaryDir dir;
    // 20 * 1024 is 20,480 bytes for any one file, less than some file of the skin needs. The
    // output folder "o" is relative to the run's working folder, which is `dir`.
    const LimitedRun run = runWithFileSizeLimit(SKINBRIDGE_EXECUTABLE, dir.path().toStdString(),
                                                {"convert", samplePath().toStdString(), "--out", "o"}, 20 * 1024);
    const QString errors = QString::fromStdString(run.errors);
    // Going over the limit raises SIGXFSZ, which by default ends a process. The program has to
    // come to its own exit and report the failed write instead.
    QVERIFY2(run.exited, qPrintable(errors));
    QCOMPARE(run.exitCode, exitSomeFailed);
    QVERIFY2(errors.count(QLatin1Char('\n')) == 1 && errors.contains(QStringLiteral(": File too large")),
             qPrintable(errors));
    // Neither a cut-off file nor a staging folder remains, nor the folder "o" that the run would
    // have made.
    QCOMPARE(entries(dir.path()), QStringList());

    // A batch whose every theme fails leaves no --out it made either.
    QVERIFY(QFile::copy(samplePath(), dir.filePath(QStringLiteral("other.mbm"))));
    const LimitedRun batch = runWithFileSizeLimit(SKINBRIDGE_EXECUTABLE, dir.path().toStdString(),
                                                  {"convert", samplePath().toStdString(), "other.mbm", "--out", "o"},
                                                  20 * 1024);
    QCOMPARE(batch.exitCode, exitSomeFailed);
    // The theme copied in above is all that is left.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("other.mbm")});
}

void TestHeadless::aBatchOfLargeThemesStaysUnder256MB()
{
    // Each converts within the engine's bounds, taking about 100 MB; fifteen
    // at once took over a gigabyte from under 7 MB of files.
    QTemporaryDir dir;
    const QByteArray theme = largetheme::themeWithLargestPictures({3, 4, 5});
    // Guards the premise: the files are small, so the memory measured below comes from unpacking
    // the pictures.
    QVERIFY(theme.size() < 500 * 1024);
    std::vector<std::string> arguments{"convert", "--jobs", "15", "--quiet", "--out",
                                       dir.filePath(QStringLiteral("out")).toStdString()};
    for (int i = 0; i < 15; ++i) {
        QFile file(dir.filePath(QStringLiteral("large%1.mbm").arg(i)));
        // `file` is closed at the end of each pass, which puts its last bytes on disk before the
        // program starts. Checking write() alone would not show that, as it may only have filled a
        // buffer.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(theme) == theme.size());
        arguments.push_back(file.fileName().toStdString());
    }
    // Fifteen jobs are asked for and fifteen themes given, so a program that simply obeyed --jobs
    // would hold all of them at once.
    const long peakKiB = peakOfRun(arguments, exitAllConverted);
    QVERIFY2(peakKiB > 0, "the batch did not convert");
    // The bound is decimal megabytes turned into the KiB of the peak: 256,000,000 / 1024 =
    // 250,000.
    QVERIFY2(peakKiB < 256'000'000L / 1024, qPrintable(QStringLiteral("peak %1 KiB").arg(peakKiB)));
    // Staying small must not come from skipping themes: each of the fifteen has its folder.
    QCOMPARE(entries(dir.filePath(QStringLiteral("out"))).size(), 15);
}

// Qt reads such a name with U+FFFD in it: the theme was "missing", and an
// --out folder became another, new one.
void TestHeadless::namesThatAreNotUtf8AreRefusedNotMangled()
{
    // 0xE9 is a letter in Latin-1, but in UTF-8 it opens a sequence of three bytes that does not
    // follow here. C0 AF is an overlong form of "/", which UTF-8 forbids although its bit pattern
    // could be decoded.
    QVERIFY(isUtf8("Тема.mbm") && isUtf8("plain") && !isUtf8("caf\xe9") && !isUtf8("\xc0\xaf"));
    QCOMPARE(printableBytes("caf\xe9\x1b"), QStringLiteral("caf\\xe9\\x1b"));
    // Text that is not seen, whole code points: a direction override, a
    // line separator, a tag outside the first plane; letters stay.
    QCOMPARE(printable(QString::fromUtf8("\xe2\x80\xae" "a\xe2\x80\xa8" "b\xf3\xa0\x81\xa9" "\xd1\x84")),
             QString::fromUtf8("\\u{202e}a\\u{2028}b\\u{e0069}\xd1\x84"));

    QTemporaryDir dir;
    // A std::string keeps the byte as it is, where a QString could not hold it. The dot after \xe9
    // ends the escape; a letter from a to f there would be read as part of it, which is why the
    // literals above are split.
    const std::string latin1Name = "caf\xe9.mbm";
    const std::filesystem::path folder = fsPath(dir.path());
    QVERIFY(std::filesystem::copy_file(fsPath(samplePath()), folder / "theme.mbm"));
    // std::filesystem hands the bytes of a path to the system unchanged on POSIX, so the file
    // really gets the name that is not UTF-8.
    QVERIFY(std::filesystem::copy_file(folder / "theme.mbm", folder / latin1Name));
    // The bad name is once the theme and once the output folder. In the second run the theme
    // itself is good, so the refusal can only be about --out.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"convert", latin1Name}, {"convert", "theme.mbm", "--out", "d\xe9"}}) {
        // No limit is wanted here. The helper is used because it takes its arguments as
        // std::string, so the bytes reach the program without passing through Qt.
        const LimitedRun run = runWithFileSizeLimit(SKINBRIDGE_EXECUTABLE, dir.path().toStdString(), arguments, RLIM_INFINITY);
        const QString errors = QString::fromStdString(run.errors);
        QCOMPARE(run.exitCode, exitBadArguments);
        QVERIFY2(errors.count(QLatin1Char('\n')) == 1 && errors.contains(QStringLiteral("\\xe9")), qPrintable(errors));
    }
    // Nothing written, not even the folder of the second spelling.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
    // Qt cannot name the file to remove it with the folder.
    std::filesystem::remove(folder / latin1Name);
}

void TestHeadless::interruptedRunLeavesOnlyWholeSkins()
{
    QTemporaryDir dir;
    QTemporaryDir temporaries;
    QStringList arguments{QStringLiteral("convert"), QStringLiteral("--jobs"), QStringLiteral("2"),
                          QStringLiteral("--out"), dir.filePath(QStringLiteral("out"))};
    // Far more themes than convert before the signal, however fast the
    // machine: links to one copy cost nothing to make.
    constexpr int themeCount = 3000;
    const QString sample = dir.filePath(QStringLiteral("sample.theme"));
    QVERIFY(QFile::copy(samplePath(), sample));
    // Every tenth theme is empty and fails: not converted either.
    const QString empty = dir.filePath(QStringLiteral("empty.theme"));
    // An empty file exists and can be opened, so it gets past a check for missing themes and fails
    // when it is converted.
    QVERIFY(writeFile(empty, QByteArray()));
    for (int i = 0; i < themeCount; ++i) {
        const QString theme = dir.filePath(QStringLiteral("t%1.mbm").arg(i));
        // Numbers 9, 19 and so on up to 2999 lead to the empty file, 300 of the 3,000. The rest
        // share one copy of the sample.
        QVERIFY(QFile::link(i % 10 == 9 ? empty : sample, theme));
        arguments << theme;
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporaries.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SKINBRIDGE_EXECUTABLE), arguments);
    QVERIFY(program.waitForStarted());
    // Waits for two finished folders before the signal, so that the program is in the middle of
    // its work and not still starting. The folder may not exist at first; the check is simply
    // repeated.
    QTRY_VERIFY_WITH_TIMEOUT(entries(dir.filePath(QStringLiteral("out"))).size() >= 2, 30000);
    // Sends SIGTERM, the stop a program can catch and tidy up after. kill() would give it no
    // chance to.
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    // Ended by its own exit and not by the signal, which shows that the stop was handled.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitSomeFailed);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("interrupted")), qPrintable(said));

    // Every theme folder that appeared is whole; no staging folder and no
    // workspace is left anywhere.
    const QStringList folders = entries(dir.filePath(QStringLiteral("out")));
    // The count said is of what the folder lacks.
    QVERIFY2(said.contains(QStringLiteral("; %1 of %2 themes not converted").arg(themeCount - folders.size()).arg(themeCount)),
             qPrintable(said));
    QVERIFY(folders.size() < themeCount);
    for (const QString& folder : folders) {
        QVERIFY2(folder.startsWith(QLatin1Char('t')), qPrintable(folder));
        QCOMPARE(entries(dir.filePath(QStringLiteral("out/") + folder)), sorted(fourFiles(folder)));
    }
    // TMPDIR pointed here, so a workspace the stopped run had not removed would show.
    QCOMPARE(entries(temporaries.path()), QStringList());
}

// Multi-bitmap files nobody made for a phone (odd depths, a 0 x 0 bitmap, an
// 8232 x 12 strip, ROM images, corrupt headers) with every picture number
// pointing at their first bitmap: each either becomes a whole skin or fails
// with one line naming it; nothing in between.
// A pipe or a folder in a skin file's place in an existing output folder is
// found before any theme is converted, like a preview that is no file.
void TestHeadless::skinFilesThatAreNoFilesAreRefusedFirst()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    // mkpath() makes `out` and, inside it, a folder with the name the skin file needs.
    QVERIFY(QDir().mkpath(out + QStringLiteral("/sample.skin")));
    // A pipe must be recognised by its type and not by trying it: opening one for writing waits
    // until somebody reads it, and the run would hang.
    QVERIFY(::mkfifo(QFile::encodeName(out + QStringLiteral("/EidPic.mbm")).constData(), 0600) == 0);
    const QStringList before = entries(out);
    const Run run = convert({QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), out});
    QCOMPARE(run.code, exitBadArguments);
    QVERIFY2(run.err.count(QLatin1Char('\n')) == 1, qPrintable(run.err));
    // Both obstacles are there, but only the first is said. The folder's turn comes in the second
    // run, once the pipe is gone.
    QVERIFY2(run.err.contains(QStringLiteral("EidPic.mbm is not a plain file")), qPrintable(run.err));
    QCOMPARE(entries(out), before);

    QVERIFY(QFile::remove(out + QStringLiteral("/EidPic.mbm")));
    const Run again = convert({QStringLiteral("convert"), samplePath(), QStringLiteral("--out"), out});
    QCOMPARE(again.code, exitBadArguments);
    QVERIFY2(again.err.contains(QStringLiteral("sample.skin is a folder, not a file")), qPrintable(again.err));
}

void TestHeadless::damagedPicturesAreNamedAsTheyAre_data()
{
    // Records are counted from 0 here and from 1 in the messages: index 2 is picture 003 and index
    // 130 is bitmap 131. The empty picture is a bare header of 40 bytes. The broken bitmap
    // announces 176 x 44 pixels at 8 bits, 7,744 bytes, but carries two bytes marked as
    // compressed.
    QTest::addColumn<QByteArray>("theme");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("says");
    QTest::newRow("an empty picture in use")
        << sampleWithRecord(2, record(0, 0, 16, 1, 0, {})) << QStringList{}
        << QStringLiteral("theme.mbm: picture 003 for the top area (--top) is empty (0 x 0)");
    // Picked by size, a theme broken in a bitmap it does not use: the one
    // reason, no warning about every role first.
    QTest::newRow("a broken bitmap, picked by size")
        << sampleWithRecord(130, record(176, 44, 8, 0, 1, QByteArray("\x7f\x01", 2)))
        << QStringList{QStringLiteral("--pick"), QStringLiteral("size")}
        << QStringLiteral("theme.mbm: not a readable theme: bitmap 131: decompression error");
}

void TestHeadless::damagedPicturesAreNamedAsTheyAre()
{
    QFETCH(QByteArray, theme);
    QFETCH(QStringList, options);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString themePath = dir.filePath(QStringLiteral("theme.mbm"));
    QVERIFY(writeFile(themePath, theme));
    const Run run = convert(QStringList{QStringLiteral("convert"), themePath, QStringLiteral("--out"),
                                        dir.filePath(QStringLiteral("out"))} +
                            options);
    // The arguments are fine and the fault lies in the theme, so this is a failed theme and not a
    // refused run.
    QCOMPARE(run.code, exitSomeFailed);
    const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(says), qPrintable(lines[0]));
    // The only theme failed, so the output folder must not be left behind, empty or otherwise.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out"))));
}

void TestHeadless::foreignFilesAsThemesFailOneByOne()
{
    const QDir fixtures(QDir::cleanPath(QStringLiteral(SKINBRIDGE_TEST_DATA "/fixtures/mbm")));
    const QStringList files = fixtures.entryList({QStringLiteral("*.mbm")}, QDir::Files, QDir::Name);
    // An empty or wrong folder would leave the loops below with nothing to check, so the number of
    // files is tested first.
    QVERIFY2(files.size() >= 30, qPrintable(QStringLiteral("multi-bitmap fixtures missing in ") + fixtures.path()));
    QTemporaryDir dir;
    QStringList themes;
    for (const QString& file : files)
        themes << fixtures.filePath(file);
    // Both icon lists need six numbers. Number 001 is used for each role because a file may hold
    // just one bitmap.
    const QString first = QStringLiteral("001,001,001,001,001,001");
    const Run run = convert(QStringList{QStringLiteral("convert"), QStringLiteral("--jobs"), QStringLiteral("4"),
                                        QStringLiteral("--out"), dir.filePath(QStringLiteral("out")),
                                        QStringLiteral("--preview"), dir.filePath(QStringLiteral("p.png")),
                                        QStringLiteral("--top"), QStringLiteral("001"), QStringLiteral("--background"),
                                        QStringLiteral("001"), QStringLiteral("--bottom"), QStringLiteral("001"),
                                        QStringLiteral("--small-icons"), first, QStringLiteral("--large-icons"), first} +
                            themes);
    // Which files convert is left open; the test holds each file to the outcome the run reported
    // for it.
    QVERIFY(run.code == exitAllConverted || run.code == exitSomeFailed);
    // Pictures of sizes their roles do not have still convert, each with a warning.
    QStringList errors = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Without the warnings, each line left should be the failure of one theme, which the counts
    // below depend on.
    errors.removeIf([](const QString& line) { return line.contains(QStringLiteral(": warning: ")); });
    int converted = 0;
    for (const QString& file : files) {
        // Cuts only the last ending, so "a.b.mbm" gives "a.b", the name its folder, skin and
        // preview are looked up by.
        const QString name = QFileInfo(file).completeBaseName();
        const QString folder = dir.filePath(QStringLiteral("out/") + name);
        // The full path with a colon after it, as the messages begin, so that a file is not
        // matched by a line about another whose name merely starts alike.
        const qsizetype lines = std::count_if(errors.cbegin(), errors.cend(),
                                              [&](const QString& line) { return line.contains(fixtures.filePath(file) + QLatin1Char(':')); });
        if (lines == 0) {
            ++converted;
            QCOMPARE(entries(folder), sorted(fourFiles(name)));
            QCOMPARE(QImage(dir.filePath(QStringLiteral("p-%1.png").arg(name))).size(), QSize(176, 220));
        } else {
            QCOMPARE(lines, 1);
            // A failed theme leaves no folder, not even an incomplete one.
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(name));
        }
    }
    // Catches lines that belong to no file: with 30 files of which 12 converted, exactly 18 error
    // lines must remain.
    QCOMPARE(converted + errors.size(), files.size());
    // Without this the test would also pass if every fixture failed with a neat line.
    QVERIFY(converted > 0);
}

// Makes a QCoreApplication and no GUI application, so the tests in this process run without a
// display too.
QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
