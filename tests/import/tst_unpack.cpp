// SPDX-License-Identifier: GPL-3.0-or-later
// The unpacking sequence the window and the headless command share: where it
// stops, what it leaves behind, and how the converter's end is judged.
#include "support/testworkspace.h"

#include "converter/converterprogram.h"
#include "converter/unpackcommand.h"
#include "import/unpack.h"

#include <QtTest>

#include <optional>

namespace {

// Records each start; ends it at once with `result` when one is set.
class FakeRunner : public ConverterRunner {
public:
    // While this is empty, start() only records the call and `done` is not called, as with a run
    // that has not ended.
    std::optional<ConverterResult> result;
    int starts = 0;
    QString program;
    QStringList arguments;
    QString workingDir;

    void start(const QString& programToStart, const QStringList& argumentList, const QString& folder,
               Done done) override
    {
        ++starts;
        program = programToStart;
        arguments = argumentList;
        workingDir = folder;
        // Calls `done` from inside start(), so the whole sequence is over when unpackTheme returns
        // and the test needs no event loop.
        if (result)
            done(*result);
    }
};

ConverterResult ended(bool started, bool crashed, int exitCode)
{
    ConverterResult result;
    result.started = started;
    result.crashed = crashed;
    result.exitCode = exitCode;
    return result;
}

// What the workspace looks like before the run. Each value but Theme blocks one step ahead of the
// converter.
enum class Setup { Theme, NoTheme, ThemeIsAFolder, NoNokiaFolder, CommandFileBlocked };

}  // namespace

// Each data row makes one step fail, or none, and states how far the sequence got: whether the
// theme was copied and whether the converter was started. The order under test is find the theme,
// copy it, write the command file, run the converter.
class UnpackTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<ConverterResult>("converter");
        QTest::addColumn<UnpackStep>("failed");
        QTest::addColumn<bool>("copied");   // the new theme is the workspace copy
        QTest::addColumn<bool>("started");  // the converter was started

        const ConverterResult exit0 = ended(true, false, 0);
        // Rows that stop early still carry a successful converter result; it must go unused, as
        // the count of starts proves.
        QTest::newRow("no theme") << Setup::NoTheme << exit0 << UnpackStep::FindTheme << false << false;
        QTest::newRow("theme is a folder") << Setup::ThemeIsAFolder << exit0 << UnpackStep::ThemeNotAFile << false
                                           << false;
        QTest::newRow("copy fails") << Setup::NoNokiaFolder << exit0 << UnpackStep::CopyTheme << false << false;
        // The copy comes before the command file, so the new theme is already in place when this
        // step fails.
        QTest::newRow("command file fails") << Setup::CommandFileBlocked << exit0 << UnpackStep::WriteCommandFile
                                            << true << false;
        // The "started" column means that the runner was asked to start, which holds even when the
        // process itself did not come up.
        QTest::newRow("converter cannot start") << Setup::Theme << ended(false, false, -1)
                                                << UnpackStep::RunConverter << true << true;
        QTest::newRow("converter crashes") << Setup::Theme << ended(true, true, -1) << UnpackStep::RunConverter
                                           << true << true;
        QTest::newRow("converter error exit") << Setup::Theme << ended(true, false, 3) << UnpackStep::RunConverter
                                              << true << true;
        QTest::newRow("every name used") << Setup::Theme << exit0 << UnpackStep::None << true << true;
        // A nonzero exit is not a failure in itself: 7 counts as success here, while 3 above
        // fails.
        QTest::newRow("surplus names") << Setup::Theme << ended(true, false, 7) << UnpackStep::None << true << true;
    }

    void steps()
    {
        QFETCH(Setup, setup);
        QFETCH(ConverterResult, converter);
        QFETCH(UnpackStep, failed);
        QFETCH(bool, copied);
        QFETCH(bool, started);

        const TestWorkspace workspace;
        const QString theme = workspace.path("Theme.mbm");
        if (setup == Setup::ThemeIsAFolder)
            QVERIFY(QDir().mkpath(theme));
        else if (setup != Setup::NoTheme)
            workspace.writeBytes("Theme.mbm", "the new theme");
        // An older copy lets the test tell a theme left untouched from one replaced.
        workspace.writeBytes("Nokia/temp.mbm", "the previous theme");
        // Has to follow the write above, which puts a file in this folder; removing it leaves the
        // copy without a destination.
        if (setup == Setup::NoNokiaFolder)
            QVERIFY(QDir(workspace.path("Nokia")).removeRecursively());
        // A folder at the command file's path keeps a file from being written there.
        if (setup == Setup::CommandFileBlocked)
            QVERIFY(QDir().mkpath(workspace.path("Nokia/un.txt")));

        FakeRunner runner;
        runner.result = converter;
        int doneCalls = 0;
        int copiedCalls = 0;
        UnpackResult reported;
        const UnpackResult returned = unpackTheme(
            runner, converterProgram(workspace.programDir()), workspace.programDir(), theme,
            [&](const UnpackResult& result) {
                ++doneCalls;
                reported = result;
            },
            [&] { ++copiedCalls; });

        QCOMPARE(runner.starts, started ? 1 : 0);
        QCOMPARE(copiedCalls, copied ? 1 : 0);
        // Without the Nokia folder there is no earlier copy left to compare.
        if (setup != Setup::NoNokiaFolder)
            QCOMPARE(workspace.bytes("Nokia/temp.mbm"), copied ? QByteArray("the new theme") : "the previous theme");
        if (started) {
            // A started run reports through `done` only, once.
            QVERIFY(returned.ok());
            QCOMPARE(doneCalls, 1);
            QCOMPARE(reported.failed, failed);
            // The exit code is handed on unchanged, for failed runs as well as good ones.
            QCOMPARE(reported.converter.exitCode, converter.exitCode);
            QCOMPARE(workspace.bytes("Nokia/un.txt"), unpackCommandFile());
            QCOMPARE(runner.program, converterProgram(workspace.programDir()));
            QCOMPARE(runner.arguments, unpackArguments());
            QCOMPARE(runner.workingDir, workspace.programDir());
        } else {
            // A failure before the start comes back only as the return value, so a caller has to
            // handle both routes.
            QCOMPARE(returned.failed, failed);
            QCOMPARE(doneCalls, 0);
        }
    }
};

QTEST_MAIN(UnpackTest)
#include "tst_unpack.moc"
