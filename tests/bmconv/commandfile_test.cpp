// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/commandfile.h"
#include "workspace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>

namespace {

using Tokens = std::vector<std::string>;

// The label serves as the test's name as well as its failure text, so it may hold only letters,
// digits and underscores, and no two rows may share one.
struct TokenCase {
    const char* label;
    std::string text;
    Tokens expected;
};

void PrintTo(const TokenCase& row, std::ostream* os) { *os << row.label; }

class CommandFileTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(CommandFileTokens, SplitAsTheConverterReadsThem)
{
    EXPECT_EQ(bmconv::tokenizeCommandFile(GetParam().text), GetParam().expected);
}

// A comment starts at "//" even in the middle of a token and runs to the line's end: "in//old.bmp"
// leaves "in", and reading goes on with the next line. A single '/' is kept, as options start with
// it. In the Ctrl+Z row the escape ends before the 'x', which is no hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandFileTokens,
    ::testing::Values(
        TokenCase{"crlf_lines", "/u Nokia\\Temp.mbm\r\nNokia\\001.bmp\r\nNokia\\002.bmp\r\n",
                  {"/u", "Nokia\\Temp.mbm", "Nokia\\001.bmp", "Nokia\\002.bmp"}},
        TokenCase{"last_token_without_newline", "a.mbm\n-c16b.bmp", {"a.mbm", "-c16b.bmp"}},
        TokenCase{"tab_separates", "a.mbm\t-c16b.bmp\t\n", {"a.mbm", "-c16b.bmp"}},
        TokenCase{"line_comment", "// made by hand\r\nout.mbm // the output\r\nx.bmp\r\n", {"out.mbm", "x.bmp"}},
        TokenCase{"comment_inside_a_token", "out.mbm in//old.bmp\nx.bmp", {"out.mbm", "in", "x.bmp"}},
        TokenCase{"comment_to_end_of_file", "out.mbm x.bmp // trailing", {"out.mbm", "x.bmp"}},
        TokenCase{"ctrl_z_is_a_blank", "out.mbm\x1ax.bmp\x1a", {"out.mbm", "x.bmp"}},
        TokenCase{"runs_of_blanks", "  \r\n\r\n  out.mbm    x.bmp \n\n", {"out.mbm", "x.bmp"}},
        TokenCase{"empty", "", {}},
        TokenCase{"comments_only", "// nothing\r\n// here", {}},
        TokenCase{"single_slash_is_no_comment", "/1Siemens\\a.bmp /c16b.bmp", {"/1Siemens\\a.bmp", "/c16b.bmp"}}),
    [](const auto& row) { return std::string(row.param.label); });

// Reading the files themselves: what an empty or missing command file gives.
TEST(CommandFileRun, EmptyFileIsAMismatchAndMissingFileIsABadCommandFile)
{
    bmconvtest::Workspace work;
    work.write("empty.txt", "// only a comment\r\n");
    const auto empty = work.run({"empty.txt"});
    // A file with only a comment yields no tokens, so it was read but names no output or sources.
    // That has its own exit code, apart from the 6 for a file that is not there.
    EXPECT_EQ(empty.code, 7);
    EXPECT_NE(empty.err.find("empty.txt"), std::string::npos) << empty.err;

    const auto missing = work.run({"nosuch_command_file"});
    EXPECT_EQ(missing.code, 6);
    EXPECT_EQ(missing.err, "bmconv: nosuch_command_file: command file does not exist\n");
    EXPECT_EQ(missing.out, "\n\nBMCONV version 119.\n");
}

// More names than any file has bitmaps: refused before they become sources,
// and the tokens read stop just past the bound.
TEST(CommandFileRun, MoreArgumentsThanAFileHasBitmapsAreTooMany)
{
    EXPECT_EQ(bmconv::tokenizeCommandFile("a b c d e", 2).size(), 3u);
    bmconvtest::Workspace work;
    std::string names = "out.mbm";
    for (int i = 0; i < 70000; ++i)
        names += " a";
    work.write("many.txt", names + "\n");
    // With the pixel bound in front as well: its tokens were taken off a list
    // already cut at the bound, which then passed and lost the names after it.
    work.write("bound.txt", "--max-pixels-mib 4 " + names + "\n");
    for (const char* file : {"many.txt", "bound.txt"}) {
        SCOPED_TRACE(file);
        const auto many = work.run({file});
        EXPECT_EQ(many.code, 8);
        EXPECT_EQ(many.err.rfind("bmconv: more than ", 0), 0u) << many.err;
        EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 1) << many.err;
        EXPECT_EQ(work.files(), (std::set<std::string>{"many.txt", "bound.txt"}));
    }

    // Within the arguments' bound but one bitmap past what a file holds: a
    // file no reader takes was written, and said to be a success.
    std::string justPast = "out.mbm";
    for (int i = 0; i < 65537; ++i)
        justPast += " a";
    work.write("past.txt", justPast + "\n");
    const auto past = work.run({"past.txt"});
    EXPECT_EQ(past.code, 8);
    EXPECT_NE(past.err.find("65537 bitmap files named; a file holds at most 65536"), std::string::npos) << past.err;
    EXPECT_FALSE(std::filesystem::exists(work.path("out.mbm")));

    // A file larger than any such command line is not read at all.
    work.write("huge.txt", "out.mbm " + std::string(9 << 20, 'a') + "\n");
    const auto huge = work.run({"huge.txt"});
    EXPECT_EQ(huge.code, 6);
    EXPECT_EQ(huge.err.rfind("bmconv: huge.txt: too large (file of ", 0), 0u) << huge.err;
}

}  // namespace

namespace {

// How Windows editors save a command file: UTF-8 with a byte-order mark is
// read without it; UTF-16, or NUL bytes anywhere, is refused as no command
// file (a name cut at its NUL would be another file), and nothing is written.
TEST(CommandFileRun, ByteOrderMarksAndUtf16)
{
    bmconvtest::Workspace work;
    std::vector<mbm::Bitmap> bitmaps{mbm::fromImage(bmconvtest::testImage(6, 3), mbm::Mode::Color64K)};
    work.write("one.mbm", mbm::encodeFileStore(bitmaps, true));
    work.write("bom.txt", "\xEF\xBB\xBF-u one.mbm x.bmp\n");
    const auto bom = work.run({"bom.txt"});
    EXPECT_EQ(bom.code, 0) << bom.err;
    EXPECT_EQ(work.files(), (std::set<std::string>{"bom.txt", "one.mbm", "x.bmp"}));

    const struct {
        const char* file;
        std::string text;
        const char* error;
    } refused[] = {
        {"le.txt", std::string("\xFF\xFEo\0.\0m\0b\0m\0 \0x\0.\0b\0m\0p\0", 24), "command file is UTF-16; save it as UTF-8 or ANSI"},
        {"be.txt", std::string("\xFE\xFF\0o\0.\0m\0b\0m", 12), "command file is UTF-16; save it as UTF-8 or ANSI"},
        {"nul.txt", std::string("out.mbm x.bmp\0evil.bmp\n", 23), "command file is not text (it holds NUL bytes)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file);
        work.write(c.file, c.text);
        const auto before = work.files();
        const auto result = work.run({c.file});
        EXPECT_EQ(result.code, 6);
        EXPECT_EQ(result.err, std::string("bmconv: ") + c.file + ": " + c.error + "\n");
        EXPECT_EQ(work.files(), before);
    }
}

// The pixel bound's option at the front of a command file is taken as on
// the command line, not as the output's name.
TEST(CommandFileRun, ThePixelBoundOptionAtItsFrontIsTaken)
{
    bmconvtest::Workspace work;
    work.write("big.bmp", mbm::writeBmp24(bmconvtest::testImage(700, 600)));  // 420,000 pixels
    work.write("raised.txt", "--max-pixels-mib=64 o.mbm big.bmp\n");
    const auto raised = work.run({"raised.txt"});
    EXPECT_EQ(raised.code, 0) << raised.err;
    EXPECT_EQ(work.files(), (std::set<std::string>{"big.bmp", "o.mbm", "raised.txt"}));
    work.write("lowered.txt", "--max-pixels-mib 1 low.mbm big.bmp\n");  // 1 MiB counts 349,525
    const auto lowered = work.run({"lowered.txt"});
    EXPECT_EQ(lowered.code, 4);
    EXPECT_NE(lowered.err.find("size limit exceeded"), std::string::npos) << lowered.err;
    work.write("bad.txt", "--max-pixels-mib 0 low.mbm big.bmp\n");
    EXPECT_EQ(work.run({"bad.txt"}).code, 2);
    EXPECT_FALSE(std::filesystem::exists(work.path("low.mbm")));
}

// The last name counts even without a final line break, and a TAB after a
// name does not become part of it.
TEST(CommandFileRun, UnpackUsesTheLastNameAndTabsSeparate)
{
    bmconvtest::Workspace work;
    std::vector<mbm::Bitmap> bitmaps;
    // Two bitmaps to match the two names in the command file; the index varies the picture.
    for (std::uint32_t k = 0; k < 2; ++k)
        bitmaps.push_back(mbm::fromImage(bmconvtest::testImage(6, 3, k), mbm::Mode::Color64K));
    work.write("two.mbm", mbm::encodeFileStore(bitmaps, true));
    work.write("un.txt", "/u two.mbm\t\r\nx.bmp\t\r\ny.bmp");

    const auto result = work.run({"un.txt"});
    EXPECT_EQ(result.code, 0) << result.err;
    // The exact set of files shows both points: a kept TAB would change the name x.bmp, and a lost
    // last token would leave y.bmp out.
    EXPECT_EQ(work.files(), (std::set<std::string>{"two.mbm", "un.txt", "x.bmp", "y.bmp"}));
}

}  // namespace
