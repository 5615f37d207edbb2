// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge convert` and `sis --extract` and the signals a caller sends or
// sets up: a stop signal ignored when the program starts (`nohup`) stays
// ignored, and a reader of the messages that went away (`| head`) does not
// end the work.
#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Exit = ChildExit;

class SignalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("skinbridge-signals-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const char* name : {"one.mbm", "two.mbm"})
            fs::copy_file(SKINBRIDGE_SAMPLE_MBM, root_ / name);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::vector<std::string> convertArguments(std::vector<std::string> themes, std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args{"convert"};
        for (const std::string& theme : themes)
            args.push_back((root_ / theme).string());
        args.insert(args.end(), {"--out", (root_ / "out").string(), "--jobs", "1"});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    bool converted(const std::string& theme) const { return fs::exists(root_ / "out" / theme / (theme + ".skin")); }

    fs::path root_;
};

// Two themes, one job: the program stops itself once each theme is staged,
// and at the first stop gets SIGHUP and SIGINT.
TEST_F(SignalsTest, AStopSignalIgnoredAtStartStaysIgnored)
{
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "ignored at start" : "not ignored");
        fs::remove_all(root_ / "out");
        const fs::path errFile = root_ / "err";
        const std::vector<std::string> args = convertArguments({"one.mbm", "two.mbm"});
        const pid_t child = ::fork();
        if (child == 0) {
            keepOnlyErrorsIn(errFile.c_str());
            if (ignored) {
                std::signal(SIGHUP, SIG_IGN);
                std::signal(SIGINT, SIG_IGN);
            }
            ::setenv("SKINBRIDGE_TEST_PUBLISH_PAUSE", "staged", 1);
            execProgram(SKINBRIDGE_EXECUTABLE, args);
        }
        int status = 0;
        for (int stops = 0; ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status); ++stops) {
            if (stops == 0) {
                ::kill(child, SIGHUP);
                ::kill(child, SIGINT);
            }
            ::kill(child, SIGCONT);
        }
        const Exit run = exitOf(status, errFile);
        ASSERT_TRUE(run.normal) << "ended by signal " << run.code;
        EXPECT_TRUE(converted("one"));
        if (ignored) {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_TRUE(converted("two"));
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.code, 1) << run.err;
            EXPECT_FALSE(converted("two"));
            EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
        }
    }
}

// `timeout` sends its SIGTERM to the program, then to its group: the same
// stop twice, here once the first theme is staged and again once its first
// file is in place. The run stops as after one, with the theme's skin whole;
// the second used to end it at once, half replaced. The same signal after
// more than a second is a second stop and ends it.
TEST_F(SignalsTest, OneStopSentTwiceStopsOnce)
{
    ASSERT_EQ(::system(("\"" SKINBRIDGE_EXECUTABLE "\" convert " + (root_ / "one.mbm").string() + " " +
                        (root_ / "two.mbm").string() + " --out " + (root_ / "out").string() + " --quiet")
                           .c_str()),
              0);
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "the second a second later" : "the same stop twice");
        const fs::path errFile = root_ / "err";
        const std::vector<std::string> args = convertArguments({"one.mbm", "two.mbm"}, {"--width", "175"});
        const pid_t child = ::fork();
        if (child == 0) {
            keepOnlyErrorsIn(errFile.c_str());
            ::setenv("SKINBRIDGE_TEST_PUBLISH_PAUSE", "staged,replaced-0", 1);
            execProgram(SKINBRIDGE_EXECUTABLE, args);
        }
        int status = 0;
        for (int stops = 0; ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status); ++stops) {
            if (stops == 1 && later)
                ::sleep(1);
            if (stops < 2)
                ::kill(child, SIGTERM);
            ::kill(child, SIGCONT);
        }
        const Exit run = exitOf(status, errFile);
        if (later) {
            EXPECT_FALSE(run.normal);
            EXPECT_EQ(run.code, SIGTERM);
            continue;
        }
        ASSERT_TRUE(run.normal) << "ended by signal " << run.code;
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root_ / "out" / "one"))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left.size(), 4u);
    }
}

// The first theme fails (its message goes to a pipe nobody reads), or every
// line of --verbose does: the batch still converts what it can, and says by
// its exit code that not all went well.
TEST_F(SignalsTest, AReaderThatWentAwayDoesNotEndTheBatch)
{
    std::ofstream(root_ / "empty.mbm").flush();
    struct Case {
        const char* name;
        int closedStream;
        std::vector<std::string> themes;
        std::vector<std::string> more;
        int code;
    };
    const std::vector<Case> cases{
        {"errors to a closed pipe", STDERR_FILENO, {"empty.mbm", "one.mbm", "two.mbm"}, {}, 1},
        {"--verbose to a closed pipe", STDOUT_FILENO, {"one.mbm", "two.mbm"}, {"--verbose"}, 1},
        // A refusal keeps its own exit code.
        {"a refusal to a closed pipe", STDERR_FILENO, {"one.mbm", "two.mbm"}, {"--top", "999"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "out");
        const std::vector<std::string> args = convertArguments(c.themes, c.more);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        const pid_t child = ::fork();
        if (child == 0) {
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, c.closedStream == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO);
            ::dup2(ends[1], c.closedStream);
            std::signal(SIGPIPE, SIG_DFL);
            execProgram(SKINBRIDGE_EXECUTABLE, args);
        }
        ::close(ends[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        if (c.code == 2) {
            EXPECT_FALSE(fs::exists(root_ / "out"));
            continue;
        }
        EXPECT_TRUE(converted("one"));
        EXPECT_TRUE(converted("two"));
        for (const auto& entry : fs::directory_iterator(root_ / "out"))
            EXPECT_TRUE(entry.path().filename() == "one" || entry.path().filename() == "two") << entry.path();
    }
}

// The files are what `sis --extract` is for: a reader of its listing that
// went away makes the run end with 1, the files written all the same.
TEST_F(SignalsTest, AnExtractionGoesOnWhenItsListingIsNotRead)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const fs::path into = root_ / "extracted";
    const pid_t child = ::fork();
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDERR_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        std::signal(SIGPIPE, SIG_DFL);
        execProgram(SKINBRIDGE_EXECUTABLE, {"sis", SKINBRIDGE_SIS_PACKAGE, "--extract", into.string()});
    }
    ::close(ends[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(into))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 6);
}

}  // namespace
