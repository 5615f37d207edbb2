// SPDX-License-Identifier: GPL-3.0-or-later
// Skin packaging: the menu command file, the converter runs and their order,
// the files saved for them, and the final skin copy.
#include "support/testworkspace.h"
#include "export/masks.h"
#include "converter/programpaths.h"
#include "export/keptoutputs.h"
#include "export/packaging.h"

#include <QRegularExpression>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// One recorded start; holding done here keeps the callback alive after start() returns, so a test
// can end the runs later in whatever order it picks.
struct StartedRun {
    QString program;
    QStringList arguments;
    QString workingDir;
    QStringList siemensFiles;  // what the workspace held when the run started
    ConverterRunner::Done done;
};

// Records every start; the test decides when and how each run ends, or lets
// them end at once.
class FakeRunner : public ConverterRunner {
public:
    // When set, done is called inside start() itself, so a run is over before the code that
    // started it gets control back.
    std::optional<ConverterResult> immediateResult;
    std::vector<StartedRun> runs;
    // Has to be set again after the runner is replaced, because a new FakeRunner begins with an
    // empty path.
    QString siemensDir;

    void start(const QString& program, const QStringList& arguments, const QString& workingDir,
               Done done) override
    {
        // The listing is sorted by name and holds plain files only, so it can be compared with a
        // literal list and leaves out the Menu subfolder.
        const QStringList files = QDir(siemensDir).entryList(QDir::Files, QDir::Name);
        // The run is recorded before its callback fires, so runs already includes it if the
        // callback makes something look there.
        runs.push_back({program, arguments, workingDir, files, done});
        if (immediateResult)
            done(*immediateResult);
    }

    // at() throws for a run that was never started. The record stays in place, so calling this
    // twice for one run would report its end twice.
    void finish(size_t run, const ConverterResult& result) { runs.at(run).done(result); }
};

// The base for exited() and crashed(), which each change only what differs from a clean end.
ConverterResult succeeded()
{
    ConverterResult result;
    result.started = true;
    result.exitCode = 0;
    return result;
}

ConverterResult exited(int code, const QString& errorLine = {})
{
    ConverterResult result = succeeded();
    result.exitCode = code;
    result.errorLine = errorLine;
    return result;
}

// A default-constructed result stands for a program that never ran; the other helpers all set
// started to true.
ConverterResult notStarted()
{
    return {};
}

// The exit code stays 0 and started stays true, so the crashed flag alone marks the failure. Code
// that looked only at the exit code would take this run for a success.
ConverterResult crashed()
{
    ConverterResult result = succeeded();
    result.crashed = true;
    return result;
}

// Red rises and green falls by 10 per slot, so no two slots share a colour: slot 0 gives (0, 255,
// 7) and slot 11 gives (110, 145, 7). Both parts stay within 0 to 255 up to slot 25. The mask
// drops the alpha that qRgb sets, so the value compares equal to a masked pixel.
QRgb slotColour(int slot)
{
    return qRgb(10 * slot, 255 - 10 * slot, 7) & RGB_MASK;
}

// The workspace files a run packs: its arguments after the output, without
// their colour-depth prefix; a command file stands for the names it lists.
QStringList packedInputs(const PackCommand& command)
{
    // Only the menu run has a single argument, the name of its command file. The lines of that
    // file also begin with the output, so dropping the first entry is right in both cases.
    QStringList names = command.arguments;
    if (names.size() == 1)
        names = packMenuCommandLines();
    names.removeFirst();  // the output
    // For example "/c16Siemens\Top.bmp" becomes "Siemens\Top.bmp" and "/1Siemens\back1.bmp"
    // becomes "Siemens\back1.bmp". The pattern is anchored, so only a leading prefix goes.
    for (QString& name : names)
        name.remove(QRegularExpression(QStringLiteral("^/(c16|1)")));
    return names;
}

}  // namespace

// QtTest calls init() before each test function and again before each of its data rows, so no row
// sees files, runs or reports left by another. A slot whose name ends in _data supplies the rows
// for the slot named without that ending.
class PackagingTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> workspace;
    std::unique_ptr<ScreenBoxSet> screens;
    std::unique_ptr<IconBoxSet> icons;
    FakeRunner runner;
    // Written only by the callback that pack() hands over. A count of 0 therefore means that
    // packSkin has reported nothing yet, and failures is still empty at that point.
    int finishedCalls = 0;
    std::vector<PackFailure> failures;

    // Returns the outcome of the saves and starts, not of the runs. Those end when the test calls
    // runner.finish(), unless immediateResult is set; only then do finishedCalls and failures
    // change.
    StepResult pack()
    {
        return packSkin(runner, QStringLiteral("/opt/bmconv"), workspace->programDir(), screens->boxes(),
                        icons->slotPointers(), icons->bd1, [this](const std::vector<PackFailure>& got) {
                            ++finishedCalls;
                            failures = got;
                        });
    }

    void finishAll(const ConverterResult& result)
    {
        for (size_t run = 0; run < runner.runs.size(); ++run)
            runner.finish(run, result);
    }

private slots:
    void init()
    {
        workspace = std::make_unique<TestWorkspace>();
        screens = std::make_unique<ScreenBoxSet>(solid(176, 12, 0xC0C0C0u));
        icons = std::make_unique<IconBoxSet>();
        // Each slot: key-coloured (0, 0), the rest in the slot's own colour.
        for (int slot = 0; slot < iconSlotCount; ++slot) {
            PictureBox& box = icons->slotBoxes[size_t(slot)];
            box.draw(solid(box.width(), box.height(), slotColour(slot)), 0, 0);
            // This has to follow the draw, which would otherwise paint over the pixel. It gives
            // every slot one key-coloured pixel, which must come out white in the mask, while the
            // other probed mask pixels come out as ink.
            box.setPixel(0, 0, PictureBox::defaultFaceColor().rgb() & RGB_MASK);
        }
        // Replacing the runner drops the recorded runs and any immediateResult, but also
        // siemensDir, which is why the path is set afterwards.
        runner = FakeRunner();
        runner.siemensDir = workspace->path("Siemens");
        finishedCalls = 0;
        failures.clear();
    }

    void menuCommandFileLines_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");

        QTest::newRow("1") << 1 << "Menu_Folders.mbm";
        QTest::newRow("2") << 2 << "/c16Siemens\\Menu\\001.bmp";
        QTest::newRow("3") << 3 << "/1Siemens\\Menu\\002.bmp";
        QTest::newRow("12") << 12 << "/c16Siemens\\Menu\\011.bmp";
        QTest::newRow("24") << 24 << "/c16Siemens\\Menu\\023.bmp";
        QTest::newRow("25") << 25 << "/1Siemens\\Menu\\024.bmp";
    }

    void menuCommandFileLines()
    {
        QFETCH(int, line);
        QFETCH(QString, text);

        const QString path = workspace->path("PackMnu.txt");
        QVERIFY(writePackMenuCommandFile(path));
        const QList<QByteArray> lines = workspace->bytes("PackMnu.txt").split('\n');
        // 25 lines, each ended by CR LF: splitting at LF leaves an empty tail.
        QCOMPARE(lines.size(), 26);
        QVERIFY(lines.last().isEmpty());
        // Exactly one CR per line also rules out CR CR LF, which a text-mode write of lines
        // already ending in CR LF can produce.
        for (qsizetype i = 0; i < 25; ++i)
            QVERIFY2(lines[i].endsWith('\r') && lines[i].count('\r') == 1, lines[i].constData());
        QCOMPARE(QString::fromLatin1(lines[line - 1].chopped(1)), text);
    }

    void writingTheCommandFileTruncatesIt()
    {
        // The filler is far longer than the 25 short lines of the command file, so a write that
        // did not truncate would leave a tail of x behind.
        workspace->writeBytes("PackMnu.txt", QByteArray(5000, 'x'));
        QVERIFY(writePackMenuCommandFile(workspace->path("PackMnu.txt")));
        QCOMPARE(workspace->bytes("PackMnu.txt"), packMenuCommandFile());
    }

    void commandLines_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("commandLine");

        const std::vector<PackCommand> commands = packCommands();
        // A failed QCOMPARE returns from this function, so the fixed indexes 0 to 3 below are not
        // reached with a shorter list.
        QCOMPARE(commands.size(), size_t(4));
        QTest::newRow("EidPic") << commands[0].output << commands[0].arguments
            << "EidPic.mbm /c16Siemens\\Top.bmp /c16Siemens\\EidPic.bmp /c16Siemens\\EidPic.bmp "
               "/c16Siemens\\EidPic.bmp /c16Siemens\\EidPic.bmp";
        QTest::newRow("Backgroundimage") << commands[1].output << commands[1].arguments
            << "Backgroundimage.mbm /c16Siemens\\back.bmp /1Siemens\\back1.bmp";
        QTest::newRow("Temp") << commands[2].output << commands[2].arguments
            << "Siemens\\Temp.mbm /c16Siemens\\Skin.bmp /1Siemens\\back1.bmp /1Siemens\\back1.bmp "
               "/1Siemens\\back1.bmp /1Siemens\\back1.bmp";
        // The arguments name just the command file here, so the output cannot be read from them
        // and is given as a literal; the check of the first argument below skips this row for the
        // same reason.
        QTest::newRow("Menu_Folders") << QString("Menu_Folders.mbm") << commands[3].arguments << "PackMnu.txt";
    }

    void commandLines()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, arguments);
        QFETCH(QString, commandLine);

        // Splitting at single blanks is enough because no file name in these command lines
        // contains one.
        QCOMPARE(arguments, commandLine.split(QLatin1Char(' ')));
        if (output != QLatin1String("Menu_Folders.mbm"))
            QCOMPARE(output, arguments.first());
    }

    // The rows also fix which problem is named when several could apply: ".." counts as a double
    // dot, not as a name ending with a dot.
    void skinNames_data()
    {
        using Problem = SkinNameCheck::Problem;
        QTest::addColumn<QString>("name");
        QTest::addColumn<Problem>("problem");
        QTest::addColumn<QString>("detail");  // the character, the device name or the byte count

        QTest::newRow("two letters") << "ab" << Problem::None << "";
        QTest::newRow("Cyrillic with blanks") << "Моя тема 2" << Problem::None << "";
        QTest::newRow("dots inside") << "a.b.c" << Problem::None << "";
        QTest::newRow("a device name inside a word") << "console" << Problem::None << "";
        QTest::newRow("COM0 is no device") << "COM0" << Problem::None << "";
        QTest::newRow("empty") << "" << Problem::TooShort << "";
        QTest::newRow("one letter") << "a" << Problem::TooShort << "";
        QTest::newRow("slash") << "a/b" << Problem::ForbiddenCharacter << "/";
        QTest::newRow("backslash") << "a\\b" << Problem::ForbiddenCharacter << "\\";
        QTest::newRow("drive prefix") << "C:x" << Problem::ForbiddenCharacter << ":";
        for (const char* bad : {"<", ">", ":", "\"", "|", "?", "*"})
            QTest::newRow(qPrintable(QStringLiteral("holds %1").arg(bad)))
                << QStringLiteral("ab%1").arg(bad) << Problem::ForbiddenCharacter << QString::fromLatin1(bad);
        QTest::newRow("tab") << "a\tb" << Problem::ForbiddenCharacter << "\t";
        QTest::newRow("line feed") << "ab\n" << Problem::ForbiddenCharacter << "\n";
        QTest::newRow("delete") << QStringLiteral("ab\x7F") << Problem::ForbiddenCharacter << QStringLiteral("\x7F");
        QTest::newRow("dot dot") << ".." << Problem::DoubleDot << "";
        QTest::newRow("dot dot inside") << "a..b" << Problem::DoubleDot << "";
        QTest::newRow("a dot at the end") << "ab." << Problem::EndsWithDot << "";
        QTest::newRow("a space at the end") << "sp ace " << Problem::EndsWithSpace << "";
        QTest::newRow("a space inside") << "sp ace" << Problem::None << "";
        QTest::newRow("CON") << "CON" << Problem::ReservedDeviceName << "CON";
        QTest::newRow("nul in lower case") << "nul" << Problem::ReservedDeviceName << "nul";
        // The device name is looked for before the first dot and reported as typed, so "Aux.old"
        // yields "Aux". In the next row the blanks before the dot are dropped as well, leaving
        // "lpt9".
        QTest::newRow("device before a dot") << "Aux.old" << Problem::ReservedDeviceName << "Aux";
        QTest::newRow("device before blanks") << "lpt9  .x" << Problem::ReservedDeviceName << "lpt9";
        QTest::newRow("COM1") << "com1" << Problem::ReservedDeviceName << "com1";
        // The count includes the five bytes of ".skin": 195 + 5 = 200 still fits, while 196 + 5 =
        // 201 is refused and 201 is the number reported.
        QTest::newRow("just fits") << QString(195, QLatin1Char('x')) << Problem::None << "";
        QTest::newRow("one byte too long") << QString(196, QLatin1Char('x')) << Problem::TooLong << "201";
        // Cyrillic letters take two bytes each.
        QTest::newRow("long in bytes, not letters") << QString(98, QChar(0x0436)) << Problem::TooLong << "201";
    }

    void skinNames()
    {
        using Problem = SkinNameCheck::Problem;
        QFETCH(QString, name);
        QFETCH(Problem, problem);
        QFETCH(QString, detail);
        const SkinNameCheck check = checkSkinName(name);
        QCOMPARE(check.problem, problem);
        // Both functions are asked about every row, so the short yes-or-no form cannot drift away
        // from the detailed check.
        QCOMPARE(isValidSkinName(name), problem == Problem::None);
        // The character, device name and byte count are compared only for the problem each belongs
        // to; the other rows leave detail empty.
        if (problem == Problem::ForbiddenCharacter)
            QCOMPARE(QString(check.character), detail);
        if (problem == Problem::ReservedDeviceName)
            QCOMPARE(check.deviceName, detail);
        if (problem == Problem::TooLong)
            QCOMPARE(QString::number(check.bytes), detail);
    }

    void finishCopiesTheSkinAndRemovesTheCommandFile()
    {
        // Since 7 is odd, i * 7 runs through all 256 byte values, zero, CR and LF among them, so a
        // text conversion would show. The length of 70000 also goes past 64 KiB, which would
        // reveal a copy that stops after one block of that size.
        QByteArray packed;
        for (int i = 0; i < 70000; ++i)
            packed.append(char(i * 7));
        workspace->writeBytes("Siemens/Temp.mbm", packed);
        // The target exists already, so the copy has to replace it; QFile::copy on its own refuses
        // to overwrite.
        workspace->writeBytes("abc.skin", "an older skin");
        QVERIFY(writePackMenuCommandFile(workspace->path("PackMnu.txt")));

        const StepResult result = finishSkin(workspace->programDir(), "abc");
        QVERIFY2(result.ok(), qPrintable(stepName(result.failed)));
        QCOMPARE(workspace->bytes("abc.skin"), packed);
        QVERIFY(!workspace->exists("PackMnu.txt"));
        // Besides the removal of the command file, this proves that no temporary file of the copy
        // stays in the program folder.
        QCOMPARE(QDir(workspace->programDir()).entryList(QDir::Files), QStringList{"abc.skin"});
    }

    // After a failed save: the last skin's files back as they were, one the
    // save made gone, and a folder of the user's in a skin file's place left
    // as it is (it was deleted when empty, and a full one made the put-back
    // fail).
    void keptOutputsGoBackAndLeaveTheUsersFolders()
    {
        // EidPic.mbm exists when the outputs are kept and Menu_Folders.mbm does not. Restoring
        // must therefore put back the contents of the first and delete the second.
        workspace->writeBytes("EidPic.mbm", "last EidPic");
        QVERIFY(QDir().mkpath(workspace->path("zz.skin")));
        const std::optional<KeptOutputs> kept = keepOutputs(workspace->programDir(), "zz");
        QVERIFY(kept);
        // What the runs write, each a new file renamed over the old one.
        for (const char* name : {"EidPic.mbm", "Menu_Folders.mbm"}) {
            workspace->writeBytes("staged", "new");
            // std::rename is used because QFile::rename fails when the target exists, and
            // EidPic.mbm does.
            QVERIFY(std::rename(QFile::encodeName(workspace->path("staged")).constData(),
                                QFile::encodeName(workspace->path(name)).constData()) == 0);
        }
        QVERIFY(restoreOutputs(workspace->programDir(), *kept));
        QCOMPARE(workspace->bytes("EidPic.mbm"), QByteArray("last EidPic"));
        QVERIFY(!workspace->exists("Menu_Folders.mbm"));
        QVERIFY(QFileInfo(workspace->path("zz.skin")).isDir());
        // A successful restore also clears its own store, so a later start does not find leftovers
        // to put back.
        QVERIFY(!workspace->exists("Siemens/Kept"));
    }

    // What a killed save left is read from files: a name in its list that
    // leads out of the program folder, or a link in the folder's place, is
    // never followed to remove what is there.
    void leftOutputsNeverReachOutsideTheProgramFolder()
    {
        // The path lies next to the program folder, not in it, and carries the process ID so that
        // test processes running side by side do not share files.
        const QString beside = QFileInfo(workspace->programDir()).dir().filePath(QString::number(QCoreApplication::applicationPid()));
        const QString outside = beside + "-outside.txt";
        QFile mine(outside);
        QVERIFY(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
        mine.close();
        QVERIFY(QDir().mkpath(workspace->path("Siemens/Kept")));
        // The three names are a relative way out, an absolute path and a proper output. No kept
        // copy of EidPic.mbm exists, so restoring means removing it, while the two names that lead
        // outside must be passed over.
        workspace->writeBytes("Siemens/Kept/.names",
                              "../" + QFileInfo(outside).fileName().toUtf8() + "\n" + outside.toUtf8() + "\nEidPic.mbm");
        workspace->writeBytes("EidPic.mbm", "made by the killed save");
        // An empty list inside the optional is still a success; the link case below returns no
        // value at all.
        QCOMPARE(restoreLeftOutputs(workspace->programDir()), std::optional<QStringList>(QStringList{}));
        QVERIFY(QFile::exists(outside));
        QVERIFY(!workspace->exists("EidPic.mbm"));

        const QString elsewhere = beside + "-elsewhere";
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::copy(outside, elsewhere + "/EidPic.mbm"));
        // This can only succeed because the restore above removed the real folder: a link is not
        // created over an existing entry.
        QVERIFY(QFile::link(elsewhere, workspace->path("Siemens/Kept")));
        // Both ways into the store must refuse the link, restoring as well as keeping, or the
        // EidPic.mbm behind it could be removed or replaced.
        QVERIFY(!restoreLeftOutputs(workspace->programDir()));
        QVERIFY(!keepOutputs(workspace->programDir(), "zz"));
        QVERIFY(QFile::exists(elsewhere + "/EidPic.mbm"));
        // These lie beside the workspace, so the test removes them itself; the checks also show
        // that both were still there.
        QVERIFY(QFile::remove(outside));
        QVERIFY(QDir(elsewhere).removeRecursively());
    }

    void failedFinishLeavesNoPartialSkin()
    {
        QVERIFY(writePackMenuCommandFile(workspace->path("PackMnu.txt")));
        workspace->writeBytes("old.skin", "an older skin");

        // Siemens/Temp.mbm does not exist yet, so the copy has no source and fails, first for a
        // new name and then for one whose skin exists.
        const StepResult missing = finishSkin(workspace->programDir(), "new");
        QCOMPARE(missing.failed, Step::CopySkin);
        QVERIFY(!missing.reason.isEmpty());  // the system's, for the message
        QVERIFY(!workspace->exists("new.skin"));
        const StepResult overOld = finishSkin(workspace->programDir(), "old");
        QCOMPARE(overOld.failed, Step::CopySkin);
        QCOMPARE(workspace->bytes("old.skin"), QByteArray("an older skin"));
        // A failed copy skips the removal.
        QVERIFY(workspace->exists("PackMnu.txt"));

        // With a source in place the copy could work, so the next failure can come only from the
        // name.
        workspace->writeBytes("Siemens/Temp.mbm", "packed");
        QCOMPARE(finishSkin(workspace->programDir(), "../up").failed, Step::InvalidSkinName);
        // QDir::Name compares case-sensitively, so the capital P sorts before the small o.
        QCOMPARE(QDir(workspace->programDir()).entryList(QDir::Files, QDir::Name), (QStringList{"PackMnu.txt", "old.skin"}));
    }

    // Every picture is written before the first run starts: one that cannot
    // be written then leaves every output of the last skin as it was.
    void packStartsTheRunsInOrderAfterAllTheirFiles()
    {
        QVERIFY(pack().ok());
        QCOMPARE(runner.runs.size(), size_t(4));
        const std::vector<PackCommand> commands = packCommands();
        // In name order '.' comes before '1', which puts Back.bmp ahead of Back1.bmp. Even the
        // first run must see all five files, including those that only later runs read.
        const QStringList written{"Back.bmp", "Back1.bmp", "EidPic.bmp", "Skin.bmp", "Top.bmp"};
        for (size_t run = 0; run < 4; ++run) {
            QCOMPARE(runner.runs[run].program, QStringLiteral("/opt/bmconv"));
            QCOMPARE(runner.runs[run].arguments, commands[run].arguments);
            // The arguments are relative paths such as Siemens\Top.bmp, so the runs depend on
            // starting in the program folder.
            QCOMPARE(runner.runs[run].workingDir, workspace->programDir());
            QCOMPARE(runner.runs[run].siemensFiles, written);
        }
        QCOMPARE(QDir(workspace->path("Siemens/Menu")).entryList(QDir::Files).size(), 24);
        QCOMPARE(workspace->bytes("PackMnu.txt"), packMenuCommandFile());

        // Nothing is reported until the last run has ended, whatever the order.
        for (const size_t run : std::initializer_list<size_t>{2, 0, 3}) {
            runner.finish(run, succeeded());
            QCOMPARE(finishedCalls, 0);
        }
        runner.finish(1, succeeded());
        QCOMPARE(finishedCalls, 1);
        QVERIFY(failures.empty());
        // Packing leaves the command file in place even after success; finishSkin or
        // removePackMenuCommand takes it away.
        QVERIFY(workspace->exists("PackMnu.txt"));
    }

    // Here each run ends before the next one starts. Code that counted only the runs started so
    // far would reach zero after every run and report up to four times instead of once.
    void runsEndingAtOnceReportOnce()
    {
        runner.immediateResult = succeeded();
        QVERIFY(pack().ok());
        QCOMPARE(finishedCalls, 1);
        QVERIFY(failures.empty());
    }

    // Files come in groups of four for k = 0 to 5: 4k+1 is the FdM icon of slot k, 4k+2 its mask,
    // 4k+3 the FdX icon of slot 6+k, 4k+4 its mask. For k = 5 that gives 021 to 024, with slots 5
    // and 11. Most probes avoid (0, 0), the key pixel set in init().
    void savedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<uint>("colour");

        QTest::newRow("placeholder mask") << "Siemens/Back1.bmp" << QSize(1, 1) << QPoint(0, 0) << 0xFFFFFFu;
        QTest::newRow("FdM1 icon") << "Siemens/Menu/001.bmp" << QSize(42, 29) << QPoint(1, 1) << uint(slotColour(0));
        QTest::newRow("FdM1 mask") << "Siemens/Menu/002.bmp" << QSize(42, 29) << QPoint(1, 1) << uint(maskInk);
        QTest::newRow("FdX1 icon") << "Siemens/Menu/003.bmp" << QSize(44, 44) << QPoint(43, 43) << uint(slotColour(6));
        QTest::newRow("FdX1 mask key pixel") << "Siemens/Menu/004.bmp" << QSize(44, 44) << QPoint(0, 0) << 0xFFFFFFu;
        QTest::newRow("FdM2 icon") << "Siemens/Menu/005.bmp" << QSize(42, 29) << QPoint(1, 1) << uint(slotColour(1));
        QTest::newRow("FdM6 icon") << "Siemens/Menu/021.bmp" << QSize(42, 29) << QPoint(1, 1) << uint(slotColour(5));
        QTest::newRow("FdM6 mask") << "Siemens/Menu/022.bmp" << QSize(42, 29) << QPoint(41, 28) << uint(maskInk);
        QTest::newRow("FdX6 icon") << "Siemens/Menu/023.bmp" << QSize(44, 44) << QPoint(1, 1) << uint(slotColour(11));
        QTest::newRow("FdX6 mask") << "Siemens/Menu/024.bmp" << QSize(44, 44) << QPoint(43, 0) << uint(maskInk);
    }

    void savedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(QPoint, probe);
        QFETCH(uint, colour);

        QVERIFY(pack().ok());
        const QImage saved = workspace->image(file);
        QCOMPARE(saved.size(), size);
        // QImage::pixel returns the alpha too, which the expected colours lack, so it is masked
        // off first.
        QCOMPARE(saved.pixel(probe) & RGB_MASK, QRgb(colour));
    }

    void failedRunsAreNamed_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<ConverterResult>("result");
        QTest::addColumn<QString>("output");

        QTest::newRow("error exit") << 1 << exited(4, "Bad source file(s).") << "Backgroundimage.mbm";
        QTest::newRow("mismatch exit is an error here") << 2 << exited(7) << "Siemens\\Temp.mbm";
        QTest::newRow("could not start") << 0 << notStarted() << "EidPic.mbm";
        QTest::newRow("crash") << 3 << crashed() << "Menu_Folders.mbm";
    }

    void failedRunsAreNamed()
    {
        QFETCH(int, run);
        QFETCH(ConverterResult, result);
        QFETCH(QString, output);

        QVERIFY(pack().ok());
        // The other three runs succeed, so the single reported failure must be the chosen run,
        // whatever its place in the order.
        for (size_t other = 0; other < 4; ++other)
            runner.finish(other, int(other) == run ? result : succeeded());
        QCOMPARE(finishedCalls, 1);
        QCOMPARE(failures.size(), size_t(1));
        QCOMPARE(failures.front().output, output);
        const ConverterResult& got = failures.front().result;
        // The result must reach the caller unchanged, since its fields are what tells a failed
        // start, a crash and an error exit apart.
        QCOMPARE(got.started, result.started);
        QCOMPARE(got.crashed, result.crashed);
        QCOMPARE(got.exitCode, result.exitCode);
        QCOMPARE(got.errorLine, result.errorLine);
        // Only the caller knows whether a newer packing owns the command file.
        QVERIFY(workspace->exists("PackMnu.txt"));
        QVERIFY(removePackMenuCommand(workspace->programDir()));
        QVERIFY(!workspace->exists("PackMnu.txt"));
        QVERIFY(removePackMenuCommand(workspace->programDir()));  // already gone is fine
    }

    void eachRunCarriesTheSavesItPacks()
    {
        const std::vector<PackRun> runs = packRuns(screens->boxes(), icons->slotPointers(), icons->bd1,
                                                   workspace->programDir());
        const std::vector<PackCommand> commands = packCommands();
        QCOMPARE(runs.size(), commands.size());
        for (size_t k = 0; k < runs.size(); ++k) {
            QCOMPARE(runs[k].command.output, commands[k].output);
            // The saves are called in run order and add up in one workspace, so a run may rely on
            // a picture that an earlier one wrote, as with back1.bmp.
            QVERIFY2(runs[k].saveInputs().ok(), qPrintable(runs[k].command.output));
            // Everything run k reads exists once its own saves (and those of
            // the runs before it) are done.
            for (const QString& input : packedInputs(runs[k].command)) {
                // The command lines say back.bmp while the saved file is Back.bmp, and they use
                // backslashes, so the file is looked up through programPath rather than by joining
                // the strings.
                const QString file = programPath(workspace->programDir(), QString(QLatin1Char('\\') + input));
                QVERIFY2(QFileInfo(file).isFile(), qPrintable(runs[k].command.output + QStringLiteral(": ") + input));
            }
        }
    }

    void failingSaveStartsNoRun_data()
    {
        QTest::addColumn<QString>("blocked");  // made a folder, so it cannot be saved
        QTest::addColumn<Step>("step");

        QTest::newRow("top area") << "Siemens/EidPic.bmp" << Step::SaveTopArea;
        QTest::newRow("boot strip") << "Siemens/Top.bmp" << Step::SaveBanner;
        QTest::newRow("background") << "Siemens/Back.bmp" << Step::SaveBackground;
        QTest::newRow("placeholder mask") << "Siemens/Back1.bmp" << Step::SavePlaceholderMask;
        QTest::newRow("bottom bar") << "Siemens/Skin.bmp" << Step::SaveBottomBar;
        QTest::newRow("a mask") << "Siemens/Menu/010.bmp" << Step::SaveMask;
        QTest::newRow("an icon") << "Siemens/Menu/023.bmp" << Step::SaveIcon;
        QTest::newRow("menu command file") << "PackMnu.txt" << Step::WriteCommandFile;
    }

    void failingSaveStartsNoRun()
    {
        QFETCH(QString, blocked);
        QFETCH(Step, step);

        // mkpath creates a folder with the file's own name. The folders around it stay usable, so
        // only this one save can fail.
        QVERIFY(QDir().mkpath(workspace->path(blocked)));
        const StepResult result = pack();
        QCOMPARE(result.failed, step);
        QVERIFY2(result.path.endsWith(blocked), qPrintable(result.path));
        // A picture that could not be written says why (here: a folder
        // stands in its place).
        QCOMPARE(result.reason.isEmpty(), step == Step::WriteCommandFile);
        QCOMPARE(runner.runs.size(), size_t(0));
        QCOMPARE(finishedCalls, 0);
    }

    void failuresComeInStartOrder()
    {
        QVERIFY(pack().ok());
        // The runs end in the order 3, 0, 1, 2, yet the report must list run 0 before run 3. The
        // failures are read only after the last run ends, because nothing is reported earlier.
        runner.finish(3, exited(5));
        runner.finish(0, exited(4));
        runner.finish(1, succeeded());
        runner.finish(2, succeeded());
        QCOMPARE(failures.size(), size_t(2));
        QCOMPARE(failures[0].output, QStringLiteral("EidPic.mbm"));
        QCOMPARE(failures[1].output, QStringLiteral("Menu_Folders.mbm"));
    }

    void failedSaveStopsThePackaging()
    {
        // Without the folder, the first write into it fails. The expected path shows the order:
        // the mask of slot 0, 002.bmp, is saved before its icon 001.bmp.
        QVERIFY(QDir(workspace->path("Siemens/Menu")).removeRecursively());
        const StepResult result = pack();
        QCOMPARE(result.failed, Step::SaveMask);
        QCOMPARE(result.slot, 0);
        QVERIFY(result.path.endsWith("Siemens/Menu/002.bmp"));
        // No run started; the packaging reports nothing.
        QCOMPARE(runner.runs.size(), size_t(0));
        QCOMPARE(finishedCalls, 0);
        // The command file is written after the pictures, so a failed picture means it never
        // appears.
        QVERIFY(!workspace->exists("PackMnu.txt"));
    }
};


// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header; without it the class's meta-object code would be missing at link time.
QTEST_MAIN(PackagingTest)
#include "tst_packaging.moc"
