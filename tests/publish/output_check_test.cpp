// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs that are the run's own inputs, or each other, are refused before
// any work: by the file on disk (links included) or by where a path that
// does not exist yet resolves to.
#include "cli/headless_conversion.h"
#include "cli/headless_options.h"
#include "cli/output_check.h"
#include "cli/workers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

// Builds a real folder tree for each test and runs command lines through the parser, the job
// planner and the clash search, so that a refusal is checked against files that exist on disk.
// SetUp makes the themes and the links to them, clashFor turns one argument string into the clash
// found, if there is one, and the table test compares that with the expected words. The path
// naming test at the end needs no disk: it fills a ThemeJob by hand and checks how its paths are
// written in messages.
class OutputCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable string
        // and is read again below.
        std::string pattern = (fs::temp_directory_path() / "output-check-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Links in the temporary folder's own path are resolved here, leaving the links made below
        // as the only ones a case can meet.
        root_ = fs::canonical(pattern);
        // Separate files with equal contents: a clash has to come from which file a path reaches,
        // not from its bytes.
        for (const char* theme : {"theme.mbm", "EidPic.mbm", "xy.mbm"})
            std::ofstream(root_ / theme) << "theme";
        fs::create_directories(root_ / "xy");
        std::ofstream(root_ / "xy" / "EidPic.mbm") << "theme";
        fs::create_symlink(root_ / "theme.mbm", root_ / "alias.mbm");
        fs::create_hard_link(root_ / "theme.mbm", root_ / "hard.mbm");
        // Points back at root_ itself, so @/outlink/new and @/new are one place even before "new"
        // exists.
        fs::create_directory_symlink(root_, root_ / "outlink");
    }
    // remove_all deletes a symbolic link without following it, so outlink does not lead it round
    // in a circle.
    void TearDown() override { fs::remove_all(root_); }

    // The jobs `skinbridge convert` plans for `arguments`, where @ stands
    // for the test's folder.
    std::optional<QString> clashFor(const std::string& arguments)
    {
        QStringList words{QStringLiteral("skinbridge"), QStringLiteral("convert")};
        // The split comes before @ is replaced, so a space in the temporary folder's path cannot
        // break a word in two.
        for (const QString& word : QString::fromStdString(arguments).split(QLatin1Char(' ')))
            words << QString(word).replace(QLatin1Char('@'), QString::fromStdString(root_.string()));
        const ParsedArguments parsed = parseHeadlessArguments(words);
        // ASSERT_ macros return without a value and cannot be used in a function that returns one,
        // so a failure here is recorded and the function goes on.
        EXPECT_TRUE(parsed.ok) << parsed.error.toStdString();
        WorkerPool pool(4);
        const PlannedJobs planned = planJobs(parsed.options, pool);
        EXPECT_TRUE(planned.ok) << planned.error.toStdString();
        return findOutputClash(planned.jobs, pool);
    }

    fs::path root_;
};

TEST_F(OutputCheckTest, RefusesOutputsThatAreInputsOrEachOther)
{
    struct Case {
        const char* arguments;
        const char* clash;  // words the refusal holds; empty: no refusal
    };
    // With two themes, each skin gets a folder under --out named after its theme: xy.mbm writes to
    // @/xy, where its EidPic.mbm meets the second theme, a clash between two jobs.
    const Case cases[] = {
        {"@/theme.mbm --out @/out", ""},
        {"@/EidPic.mbm --out @/out", ""},
        {"@/theme.mbm --out @/out --preview @/theme.png", ""},
        {"@/theme.mbm --out @/out --preview @/theme.mbm", "the preview @/theme.mbm would overwrite the theme @/theme.mbm"},
        {"@/theme.mbm --out @/out --preview @/alias.mbm", "the preview @/alias.mbm would overwrite the theme"},
        {"@/theme.mbm --out @/out --preview @/hard.mbm", "the preview @/hard.mbm would overwrite the theme"},
        {"@/EidPic.mbm --out @", "the skin file @/EidPic.mbm would overwrite the theme @/EidPic.mbm"},
        {"@/EidPic.mbm --out @/outlink", "the skin file @/outlink/EidPic.mbm would overwrite the theme"},
        {"@/theme.mbm --out @/theme.mbm", "the output folder @/theme.mbm would overwrite the theme"},
        {"@/theme.mbm --out @/new --preview @/new/Menu_Folders.mbm", "the skin file @/new/Menu_Folders.mbm and the preview"},
        {"@/theme.mbm --out @/new --preview @/outlink/new/theme.skin", "and the preview @/outlink/new/theme.skin are the same"},
        {"@/theme.mbm --out @/outlink --preview @/theme.skin", "the skin file @/outlink/theme.skin and the preview"},
        {"@/xy.mbm @/xy/EidPic.mbm --out @", "the skin file @/xy/EidPic.mbm would overwrite the theme @/xy/EidPic.mbm"},
        // One file given twice is named each time as it was typed.
        {"@/theme.mbm --out @/skins --preview @/./skins", "the output folder @/skins and the preview @/./skins are"},
        {"@/theme.mbm --out @/out --preview @/./theme.mbm", "the preview @/./theme.mbm would overwrite the theme @/theme.mbm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::optional<QString> clash = clashFor(c.arguments);
        const std::string expected = QString::fromLatin1(c.clash)
                                         .replace(QLatin1Char('@'), QString::fromStdString(root_.string()))
                                         .toStdString();
        if (expected.empty()) {
            // The streamed text is evaluated only when the expectation fails, so an empty optional
            // is not dereferenced.
            EXPECT_FALSE(clash) << clash->toStdString();
            continue;
        }
        // Must be fatal, as the next line dereferences the optional; it ends the test, skipping
        // the remaining cases.
        ASSERT_TRUE(clash);
        EXPECT_NE(clash->toStdString().find(expected), std::string::npos) << clash->toStdString();
    }
}

// Messages name the output folder and the preview as typed, and only where
// a whole path stands: a preview whose path begins like the folder's does
// not change how the folder's files are named.
TEST(PathsAsTyped, WholePathsOnly)
{
    ThemeJob job;
    job.themePath = QStringLiteral("/w/th.mbm");
    job.themeAsTyped = QStringLiteral("th.mbm");
    job.outputDir = QStringLiteral("/w/skins");
    job.outputDirAsTyped = QStringLiteral("skins");
    // A bare prefix of /w/skins: plain text replacement would turn that folder into
    // nosuch/../skins.
    job.previewPath = QStringLiteral("/w/sk");
    job.previewAsTyped = QStringLiteral("nosuch/../sk");
    EXPECT_EQ(typedPath(job, QStringLiteral("/w/skins/EidPic.mbm")), QStringLiteral("skins/EidPic.mbm"));
    EXPECT_EQ(typedPath(job, QStringLiteral("/w/skins")), QStringLiteral("skins"));
    EXPECT_EQ(typedPath(job, QStringLiteral("/w/sk")), QStringLiteral("nosuch/../sk"));
    EXPECT_EQ(typedPath(job, QStringLiteral("/w/skinsx")), QStringLiteral("/w/skinsx"));
    // Here one path ends at a space and the other at a colon, and both count as whole.
    EXPECT_EQ(withPathsAsTyped(job, QStringLiteral("; cannot remove /w/skins again: Busy; /w/sk: gone")),
              QStringLiteral("; cannot remove skins again: Busy; nosuch/../sk: gone"));
    EXPECT_EQ(withPathsAsTyped(job, QStringLiteral("; cannot put back /w/skins/EidPic.mbm: x")),
              QStringLiteral("; cannot put back skins/EidPic.mbm: x"));
}

}  // namespace
