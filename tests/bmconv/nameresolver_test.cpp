// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/nameresolver.h"
#include "workspace.h"

#include <gtest/gtest.h>

namespace {

using bmconvtest::Workspace;

// Checks how names written with backslashes or in another case are matched to the files on disk,
// and how an alpha plane's file name is formed. Each table row runs against its own freshly
// written folder tree; the later tests cover absolute names and files that appear after the
// resolver has looked.
struct ResolveCase {
    const char* name;
    const char* expected;  // relative to the workspace
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ResolveCase; without it a failing row prints as raw bytes.
void PrintTo(const ResolveCase& row, std::ostream* os) { *os << row.name; }

class ResolveExisting : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveExisting, EveryComponentMatchesRegardlessOfCase)
{
    Workspace work;
    work.write("nokia/temp.mbm", "m");
    work.write("Siemens/Back.bmp", "b");
    work.write("Siemens/Back1.bmp", "b1");
    work.write("Siemens/Menu/001.bmp", "1");
    // These two names differ only in case, so the test needs a case-sensitive file system;
    // elsewhere the second write would replace the first.
    work.write("Both/case.bmp", "lower");
    work.write("Both/Case.bmp", "upper");

    bmconv::NameResolver names(work.root());
    EXPECT_EQ(names.resolve(GetParam().name), work.path(GetParam().expected));
}

// For CASE.bmp neither spelling is exact, and 'C' (0x43) sorts before 'c' (0x63), so Case.bmp is
// chosen.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveExisting,
    ::testing::Values(ResolveCase{"Nokia\\Temp.mbm", "nokia/temp.mbm"},
                      ResolveCase{"NOKIA/TEMP.MBM", "nokia/temp.mbm"},
                      ResolveCase{"Siemens\\back.bmp", "Siemens/Back.bmp"},
                      ResolveCase{"siemens\\BACK1.bmp", "Siemens/Back1.bmp"},
                      ResolveCase{"Siemens\\menu\\001.BMP", "Siemens/Menu/001.bmp"},
                      ResolveCase{"Siemens\\\\Back.bmp", "Siemens/Back.bmp"},
                      // an exact spelling wins; otherwise the first in byte order
                      ResolveCase{"Both\\case.bmp", "Both/case.bmp"}, ResolveCase{"Both\\Case.bmp", "Both/Case.bmp"},
                      ResolveCase{"both\\CASE.bmp", "Both/Case.bmp"},
                      // nothing matches: kept as written from the first missing component on
                      ResolveCase{"Siemens\\New.bmp", "Siemens/New.bmp"},
                      ResolveCase{"Nowhere\\X\\y.bmp", "Nowhere/X/y.bmp"}));

TEST(ResolveNames, AbsoluteNamesAreLeftAbsolute)
{
    Workspace work;
    work.write("Dir/File.bmp", "x");
    // The working folder does not exist, so a match can come only from the absolute name, whose
    // case is still corrected.
    bmconv::NameResolver names("/nonexistent-working-folder");
    EXPECT_EQ(names.resolve(work.path("dir/file.bmp").string()), work.path("Dir/File.bmp"));
}

TEST(ResolveNames, FilesCreatedDuringTheRunAreFoundInAnyCase)
{
    Workspace work;
    work.write("Out/old.bmp", "x");
    bmconv::NameResolver names(work.root());
    EXPECT_EQ(names.resolve("out\\NEW.bmp"), work.path("Out/NEW.bmp"));  // folder listing now cached

    work.write("Out/NEW.bmp", "y");
    // Without this call the cached listing would lack the file, and new.bmp would keep its lower
    // case.
    names.noteCreated(work.path("Out/NEW.bmp").native());
    EXPECT_EQ(names.resolve("out\\new.bmp"), work.path("Out/NEW.bmp"));
}

// Only a dot after the last separator, of either kind, starts an extension: my.dir\noext has none,
// and a.b.bmp splits at its last dot.
TEST(AlphaCompanion, AlphaGoesBeforeTheExtensionOfTheFileName)
{
    EXPECT_EQ(bmconv::alphaCompanionName("in/alpha16x8_24.bmp"), "in/alpha16x8_24-alpha.bmp");
    EXPECT_EQ(bmconv::alphaCompanionName("Nokia\\a.b.bmp"), "Nokia\\a.b-alpha.bmp");
    EXPECT_EQ(bmconv::alphaCompanionName("noext"), "noext-alpha");
    EXPECT_EQ(bmconv::alphaCompanionName("my.dir\\noext"), "my.dir\\noext-alpha");
}

}  // namespace
