// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/arguments.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using bmconv::GlobalOptionKind;
using bmconv::Operation;
using mbm::Mode;

// A file system with the folders /home/me and /tmp: a path exists or may be
// created when its folder is one of them.
bool fakeProbe(std::string_view path)
{
    // Cuts at the last '/': "/tmp/c16.bmp" gives "/tmp" and is accepted, "/c16in/banner.bmp" gives
    // "/c16in" and is not. The real disk is never asked, so the answers are the same on any
    // machine.
    const std::string_view folder = path.substr(0, path.rfind('/'));
    return folder == "/home/me" || folder == "/tmp";
}

// One token and the reading expected of it. The name is expected even when the mode is invalid, so
// the parser must split the token in both cases.
struct SourceCase {
    const char* token;
    std::optional<Mode> mode;  // empty: invalid mode (exit 12)
    const char* name;
};

// GoogleTest finds this overload by argument type and prints the token in a failure, in place of
// the raw bytes of the struct.
void PrintTo(const SourceCase& row, std::ostream* os) { *os << row.token; }

class SourceTokens : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceTokens, ModeAndNameAreSplitAsTheOriginalDoes)
{
    // The probe decides only between readings of a '/' token, which may be an absolute path or an
    // option. Tokens starting with '-' have no path reading here, so a bad mode stays invalid:
    // "-c2in/x.bmp" has no mode, while "/c2in/x.bmp" becomes a Gray4 path.
    const auto parsed = bmconv::parseSourceToken(GetParam().token, fakeProbe);
    EXPECT_EQ(parsed.mode, GetParam().mode);
    EXPECT_EQ(parsed.name, GetParam().name);
}

// The digits after the option character are taken as far as they go before the mode is judged.
// "-14x.bmp" is therefore mode 14, which is invalid, with the name "x.bmp", not mode 1 with
// "4x.bmp". A following 'a' is taken too, so "-c32abc.bmp" leaves "bc.bmp"; putting "./" before
// the name keeps it whole. The letter c counts only in lower case: "-C16x.bmp" has no mode and
// keeps "C16x.bmp" as its name.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceTokens,
    ::testing::Values(
        // the eleven modes and the default
        SourceCase{"-1x.bmp", Mode::Gray2, "x.bmp"}, SourceCase{"-2x.bmp", Mode::Gray4, "x.bmp"},
        SourceCase{"-4x.bmp", Mode::Gray16, "x.bmp"}, SourceCase{"-1a.bmp", std::nullopt, ".bmp"},
        SourceCase{"-8x.bmp", Mode::Gray256, "x.bmp"}, SourceCase{"-c4x.bmp", Mode::Color16, "x.bmp"},
        SourceCase{"-c8x.bmp", Mode::Color256, "x.bmp"}, SourceCase{"-c12x.bmp", Mode::Color4K, "x.bmp"},
        SourceCase{"-c16in/x.bmp", Mode::Color64K, "in/x.bmp"}, SourceCase{"-c24x.bmp", Mode::Color16M, "x.bmp"},
        SourceCase{"-c32x.bmp", Mode::Color16MU, "x.bmp"}, SourceCase{"-c32ax.bmp", Mode::Color16MA, "x.bmp"},
        SourceCase{"plain.bmp", Mode::Gray4, "plain.bmp"},
        // the same with the Windows option character
        SourceCase{"/c16Siemens\\Top.bmp", Mode::Color64K, "Siemens\\Top.bmp"},
        SourceCase{"/1Siemens\\back1.bmp", Mode::Gray2, "Siemens\\back1.bmp"},
        SourceCase{"/c32a.\\x.bmp", Mode::Color16MA, ".\\x.bmp"},
        // invalid modes
        SourceCase{"-c2in/x.bmp", std::nullopt, "in/x.bmp"}, SourceCase{"-c1x.bmp", std::nullopt, "x.bmp"},
        SourceCase{"-3in/x.bmp", std::nullopt, "in/x.bmp"}, SourceCase{"-12x.bmp", std::nullopt, "x.bmp"},
        SourceCase{"-16x.bmp", std::nullopt, "x.bmp"}, SourceCase{"-C16x.bmp", std::nullopt, "C16x.bmp"},
        SourceCase{"-mx.mbm", std::nullopt, "mx.mbm"},
        // greedy quirks kept for old scripts: a name starting 2/4/6 or 'a' is eaten
        SourceCase{"-14x.bmp", std::nullopt, "x.bmp"}, SourceCase{"-c32abc.bmp", Mode::Color16MA, "bc.bmp"},
        SourceCase{"-c32./abc.bmp", Mode::Color16MU, "./abc.bmp"},
        // '/' tokens with a further '/': an existing file or folder makes a path...
        SourceCase{"/home/me/a.bmp", Mode::Gray4, "/home/me/a.bmp"},
        SourceCase{"/home/me/new.bmp", Mode::Gray4, "/home/me/new.bmp"},
        SourceCase{"/tmp/c16.bmp", Mode::Gray4, "/tmp/c16.bmp"},
        // ...else a valid option reading wins, as a Windows script means it...
        SourceCase{"/c16in/banner.bmp", Mode::Color64K, "in/banner.bmp"},
        SourceCase{"/1Siemens/back1.bmp", Mode::Gray2, "Siemens/back1.bmp"},
        SourceCase{"/c16/abs/x.bmp", Mode::Color64K, "/abs/x.bmp"},
        // ...else it is a path all the same
        SourceCase{"/home/you/x.bmp", Mode::Gray4, "/home/you/x.bmp"},
        SourceCase{"/c2in/x.bmp", Mode::Gray4, "/c2in/x.bmp"},
        // without a further '/': an option when valid, else a path
        SourceCase{"/x.bmp", Mode::Gray4, "/x.bmp"}, SourceCase{"/c2x.bmp", Mode::Gray4, "/c2x.bmp"},
        SourceCase{"-c16/abs/x.bmp", Mode::Color64K, "/abs/x.bmp"}));

// An empty kind means the token is no option. The argument of such a row is not compared.
struct GlobalCase {
    const char* token;
    std::optional<GlobalOptionKind> kind;
    const char* argument;
};

void PrintTo(const GlobalCase& row, std::ostream* os) { *os << row.token; }

class GlobalOptions : public ::testing::TestWithParam<GlobalCase> {};

TEST_P(GlobalOptions, LeadingOptionsAreRecognised)
{
    const auto option = bmconv::parseGlobalOption(GetParam().token, fakeProbe);
    // Stops the test when just one side has an option, so that the kind of the row can be
    // dereferenced below.
    ASSERT_EQ(option.has_value(), GetParam().kind.has_value());
    if (option) {
        EXPECT_EQ(option->kind, *GetParam().kind);
        EXPECT_EQ(option->argument, GetParam().argument);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobalOptions,
    ::testing::Values(GlobalCase{"-r", GlobalOptionKind::Rom, ""}, GlobalCase{"/R", GlobalOptionKind::Rom, ""},
                      GlobalCase{"-s", GlobalOptionKind::CompressedRom, ""},
                      GlobalCase{"-N", GlobalOptionKind::NoCompression, ""},
                      GlobalCase{"/q", GlobalOptionKind::Quiet, ""},
                      GlobalCase{"-hsub/My.mbg", GlobalOptionKind::Header, "sub/My.mbg"},
                      GlobalCase{"/Hinc\\my.mbg", GlobalOptionKind::Header, "inc\\my.mbg"},
                      GlobalCase{"-pmy.pal", GlobalOptionKind::Palette, "my.pal"},
                      // not options: the output name
                      GlobalCase{"out.mbm", std::nullopt, ""}, GlobalCase{"-x", std::nullopt, ""},
                      GlobalCase{"/tmp/out.mbm", std::nullopt, ""}, GlobalCase{"/home/me/a.bmp", std::nullopt, ""},
                      GlobalCase{"-", std::nullopt, ""},
                      // a '/' token with folders that do not exist reads as the option it spells
                      GlobalCase{"/hinc/my.mbg", GlobalOptionKind::Header, "inc/my.mbg"},
                      GlobalCase{"/pcfg/my.pal", GlobalOptionKind::Palette, "cfg/my.pal"},
                      GlobalCase{"/out/x.mbm", std::nullopt, ""},
                      // unless that option takes no name: the folders make it a path
                      GlobalCase{"/rom/x.mbm", std::nullopt, ""}, GlobalCase{"/nokia/theme.mbm", std::nullopt, ""},
                      GlobalCase{"/q/x.mbm", std::nullopt, ""}, GlobalCase{"/s/x.mbm", std::nullopt, ""}));

TEST(Operation, FirstArgumentChoosesTheOperation)
{
    EXPECT_EQ(bmconv::operationOf("-u"), Operation::Unpack);
    EXPECT_EQ(bmconv::operationOf("/u"), Operation::Unpack);
    EXPECT_EQ(bmconv::operationOf("-U"), Operation::Unpack);
    EXPECT_EQ(bmconv::operationOf("-v"), Operation::Info);
    EXPECT_EQ(bmconv::operationOf("/V"), Operation::Info);
    EXPECT_EQ(bmconv::operationOf("/tmp/u.mbm", fakeProbe), Operation::Compile);
    EXPECT_EQ(bmconv::operationOf("/uin", fakeProbe), Operation::Unpack);
    EXPECT_EQ(bmconv::operationOf("/users/me/x.mbm", fakeProbe), Operation::Compile);  // not -u: a path
    EXPECT_EQ(bmconv::operationOf("/var/x.mbm", fakeProbe), Operation::Compile);
    EXPECT_EQ(bmconv::operationOf("au.mbm"), Operation::Compile);
    EXPECT_EQ(bmconv::operationOf("-q"), Operation::Compile);
}

// The result is the file name after the letter, or empty when the token starts no repack. Callers
// can thus tell from one value both whether to repack and from where.
TEST(Repack, OnlyLowercaseMStartsARepack)
{
    EXPECT_EQ(bmconv::repackSource("-mold.mbm"), "old.mbm");
    EXPECT_EQ(bmconv::repackSource("/mNokia\\old.mbm"), "Nokia\\old.mbm");
    // Upper case is refused here, unlike for the unpack and info options, where "-U" and "/V" are
    // accepted.
    EXPECT_EQ(bmconv::repackSource("-Mold.mbm"), std::nullopt);
    EXPECT_EQ(bmconv::repackSource("/tmp/mx.mbm", fakeProbe), std::nullopt);
    // No folder /min exists for the probe, so 'm' is the option and the name is what follows it,
    // "in/x.mbm".
    EXPECT_EQ(bmconv::repackSource("/min/x.mbm", fakeProbe), "in/x.mbm");
    EXPECT_EQ(bmconv::repackSource("old.mbm"), std::nullopt);
}

}  // namespace
