// SPDX-License-Identifier: GPL-3.0-or-later
// Which file of a package is its theme, and where a destination may be
// written below a target folder.
#include "siswriter.h"
#include "sis/sis.h"

#include <gtest/gtest.h>

namespace {

using namespace siswriter;

// Checks findTheme() on packages that are really written and read back, and safeDestination() on
// plain strings. Each ThemeCase goes through write(), readPackage() and findTheme(), and the
// resulting index is turned back into a destination to compare. A separate test pins the wording
// when there is no theme, and the last one is a table of names with the relative path each must
// give, or a refusal.
struct ThemeCase {
    const char* name;
    std::vector<Record> records;
    std::string expected;  // destination of the theme; empty: NoTheme
};

class ThemeChoice : public testing::TestWithParam<ThemeCase> {};

// Changes its own copy of the plan, so it can wrap file() inside a table row.
FilePlan ofKind(FilePlan plan, std::uint32_t fileType)
{
    plan.fileType = fileType;
    return plan;
}

TEST_P(ThemeChoice, PicksTheSkinsMbmElseTheLargestMbm)
{
    const ThemeCase& row = GetParam();
    PackagePlan plan;
    plan.records = row.records;
    const sis::Result<sis::Package> read = sis::readPackage(write(plan).bytes);
    ASSERT_TRUE(read.ok()) << read.failure.message("p");
    const sis::Result<std::size_t> theme = sis::findTheme(read.value);
    if (row.expected.empty()) {
        // A package without a theme is still readable: the failure has to come from findTheme(),
        // as reading was already asserted to succeed.
        EXPECT_EQ(theme.failure.error, sis::Error::NoTheme);
        return;
    }
    ASSERT_TRUE(theme.ok()) << theme.failure.message("p");
    // The theme is an index into files, which also holds the files of embedded packages, so one
    // index is enough for a nested theme.
    EXPECT_EQ(read.value.files[theme.value].destination, row.expected);
}

PackagePlan innerTheme()
{
    PackagePlan inner;
    // Just 10 bytes, so that it can win against the 900 bytes of the outer big.mbm by its folder
    // alone.
    inner.records = {file(u"!:\\System\\Skins\\101f0002\\inner.mbm", pattern(10))};
    return inner;
}

// The sizes make each rule decide alone. Of b.mbm and c.mbm, both 30 bytes, the earlier wins.
// A.MBM on E: has 900 bytes but the same path as a.mbm, since neither drive nor case counts, so
// the 10-byte file stays the theme. The names skins.mbm and skinsold do not count as the skins
// folder. Destinations are read back as UTF-8: U+0414 becomes D0 94. The case names become test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sis, ThemeChoice,
    testing::Values(
        ThemeCase{"SkinsFolderBeatsALargerMbmElsewhere",
                  {file(u"!:\\system\\apps\\big.mbm", pattern(900)), file(u"!:\\SYSTEM\\Skins\\1\\small.MBM", pattern(10))},
                  "!:\\SYSTEM\\Skins\\1\\small.MBM"},
        ThemeCase{"LargestOfSeveralInSkins",
                  {file(u"!:\\system\\skins\\1\\a.mbm", pattern(10)), file(u"E:/system/skins/1/b.mbm", pattern(30)),
                   file(u"!:\\system\\skins\\1\\c.mbm", pattern(30))},
                  "E:/system/skins/1/b.mbm"},
        ThemeCase{"LargestMbmWhenNoneIsInSkins",
                  {file(u"!:\\system\\apps\\x\\icons.mbm", pattern(300)), file(u"!:\\system\\apps\\x\\big.mbm", pattern(400)),
                   file(u"!:\\system\\skins.mbm", pattern(10))},
                  "!:\\system\\apps\\x\\big.mbm"},
        ThemeCase{"SkinsNameNotAFolder", {file(u"!:\\system\\skinsold\\a.mbm", pattern(10)), file(u"!:\\x\\b.mbm", pattern(20))}, "!:\\x\\b.mbm"},
        ThemeCase{"FoundInsideAnEmbeddedPackage",
                  {file(u"!:\\system\\apps\\big.mbm", pattern(900)), component(innerTheme())},
                  "!:\\System\\Skins\\101f0002\\inner.mbm"},
        ThemeCase{"TextsAndLaterFilesAreNoThemes",
                  {ofKind(file(u"!:\\system\\skins\\1\\t.mbm", pattern(10)), 1),
                   ofKind(file(u"!:\\system\\skins\\1\\n.mbm", {}), 4), file(u"!:\\readme.txt", text("x"))},
                  ""},
        ThemeCase{"AFileForAPathTakenBeforeIsLeftOut",
                  {file(u"!:\\system\\skins\\1\\a.mbm", pattern(10)), file(u"E:/System/Skins/1/A.MBM", pattern(900)),
                   file(u"!:\\system\\apps\\b.mbm", pattern(20))},
                  "!:\\system\\skins\\1\\a.mbm"},
        ThemeCase{"AFileWhereItsFolderGoesIsLeftOut",
                  {file(u"!:\\system\\skins\\t", text("a file")), file(u"!:\\system\\skins\\T\\theme.mbm", pattern(900)),
                   file(u"!:\\system\\apps\\b.mbm", pattern(20))},
                  "!:\\system\\apps\\b.mbm"},
        ThemeCase{"AnUnsafeDestinationIsNoTheme",
                  {file(u"!:\\system\\skins\\..\\evil.mbm", pattern(900)), file(u"!:\\system\\apps\\good.mbm", pattern(20))},
                  "!:\\system\\apps\\good.mbm"},
        ThemeCase{"CaseIsIgnoredBeyondAscii",
                  {file(u"!:\\system\\skins\\\u0414\\\u00C4.mbm", pattern(10)),
                   file(u"!:\\system\\skins\\\u0434\\\u00E4.mbm", pattern(900))},
                  "!:\\system\\skins\\\xD0\x94\\\xC3\x84.mbm"},
        ThemeCase{"NoMbmAtAll", {file(u"!:\\system\\skins\\1\\theme.skn", pattern(10))}, ""}),
    [](const testing::TestParamInfo<ThemeCase>& row) { return std::string(row.param.name); });

TEST(ThemeChoice, NoThemeSaysWhatThePackageHolds)
{
    PackagePlan plan;
    // None of the three ends in .mbm. The last holds an escape character and a line break, which
    // must show up in the message as \x1b and \x0a.
    plan.records = {file(u"!:\\system\\apps\\x\\x.app", text("app")), file(u"!:\\system\\apps\\x\\x.rsc", text("rsc")),
                    file(u"!:\\a\x1b[31m\nred.txt", text("red"))};
    const sis::Result<std::size_t> theme = sis::findTheme(sis::readPackage(write(plan).bytes).value);
    ASSERT_EQ(theme.failure.error, sis::Error::NoTheme);
    EXPECT_EQ(theme.failure.message("x.sis"),
              "x.sis: no theme in the package (no .mbm file; it holds !:\\system\\apps\\x\\x.app, "
              "!:\\system\\apps\\x\\x.rsc, !:\\a\\x1b[31m\\x0ared.txt)");
    EXPECT_NE(sis::findTheme(sis::Package{}).failure.detail.find("it installs no files"), std::string::npos);
    // An .mbm it names but does not install is not denied.
    PackagePlan leftOut;
    // The file named 1 stands where the folder of t.mbm would go, so the .mbm is named by the
    // package yet never installed.
    leftOut.records = {file(u"!:\\system\\skins\\1", text("a file")), file(u"!:\\system\\skins\\1\\t.mbm", pattern(10))};
    // rfind with position 0 can match at the start only, so a result of 0 means that the detail
    // begins with this text.
    EXPECT_EQ(sis::findTheme(sis::readPackage(write(leftOut).bytes).value).failure.detail.rfind(
                  "no .mbm file it installs (those it names are left out or unsafe); it holds ", 0),
              0u);
}

TEST(SafeDestination, StaysBelowTheTargetFolder)
{
    // A drive is dropped at the front, while a colon further on is refused. Empty parts and a lone
    // dot vanish in the middle, so e:/data//./x.txt gives data/x.txt, but at the end they name a
    // folder and are refused. Just a whole part of two dots climbs, which is why ..b passes. One
    // literal is split after \x01 because the hex escape would otherwise swallow the b.
    const struct {
        std::string_view destination;
        std::string_view expected;  // generic form; empty: refused
    } rows[] = {
        {"!:\\system\\skins\\1\\a.mbm", "system/skins/1/a.mbm"},
        {"C:\\System\\Apps\\X.app", "System/Apps/X.app"},
        {"e:/data//./x.txt", "data/x.txt"},
        {"\\\\server\\share\\f", "server/share/f"},
        {"name.txt", "name.txt"},
        {"a\\..b\\c", "a/..b/c"},
        {"\\caf\xC3\xA9\\\xE2\x82\xAC.txt", "caf\xC3\xA9/\xE2\x82\xAC.txt"},
        {"!:\\system\\..\\..\\etc\\passwd", ""},
        {"..", ""},
        {"a/../b", ""},
        {"!:\\a\\C:\\b", ""},
        {"!:\\a:stream", ""},
        // What a card's FAT and Windows cannot hold, nor the phone.
        {"!:\\q?.txt", ""},
        {"!:\\a*\\b.txt", ""},
        {"!:\\\"quoted\".txt", ""},
        {"!:\\a<b>.txt", ""},
        {"!:\\a|b", ""},
        {"!:\\trail.", ""},
        {"!:\\c..", ""},
        {"!:\\space \\x.txt", ""},
        {"!:\\a\x01" "b.txt", ""},
        {"!:\\a\nb.txt", ""},
        {"!:\\a\x7F", ""},
        {"!:\\a\xC2\x9B", ""},  // a C1 control as UTF-8
        {"!:\\", ""},
        {"!:\\system\\skins\\2\\", ""},  // a folder's name
        {"!:\\system\\skins\\2\\.", ""},
        {"", ""},
        {"C:", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.destination));
        const sis::Result<std::filesystem::path> path = sis::safeDestination(row.destination);
        if (row.expected.empty()) {
            EXPECT_EQ(path.failure.error, sis::Error::UnsafeName);
            // A refusal must not leave a partly built path that a caller could join to its folder.
            EXPECT_TRUE(path.value.empty());
            EXPECT_FALSE(path.failure.detail.empty());
        } else {
            ASSERT_TRUE(path.ok()) << path.failure.message("d");
            EXPECT_EQ(path.value.generic_string(), row.expected);
            // Joining an absolute path to a folder with the / of std::filesystem drops the folder,
            // so a result has to be relative to stay below it.
            EXPECT_TRUE(path.value.is_relative());
        }
    }
}

}  // namespace
