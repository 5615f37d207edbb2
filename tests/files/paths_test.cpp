// SPDX-License-Identifier: GPL-3.0-or-later
// Which entry a name stands for, and which names stay inside their folder.
#include "files/paths.h"
#include "tempfolder.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using filestest::TempFolder;

TEST(FindEntry, AnExactSpellingWinsOverOtherCases)
{
    TempFolder folder;
    folder.write("case.bmp", "lower");
    folder.write("Case.bmp", "upper");
    EXPECT_EQ(files::findEntry(folder.root(), "case.bmp"), "case.bmp");
    EXPECT_EQ(files::findEntry(folder.root(), "Case.bmp"), "Case.bmp");
    EXPECT_EQ(files::findEntry(folder.root(), "other.bmp"), std::nullopt);
    EXPECT_EQ(files::findEntry(folder.root() / "missing", "case.bmp"), std::nullopt);
}

// Listing order follows the file system, not us: whatever order the spellings
// were created in, a name in a third case finds the smallest in byte order.
TEST(FindEntry, OtherwiseTheSmallestSpellingInByteOrderWhateverTheCreationOrder)
{
    std::array<std::string, 4> spellings = {"case.bmp", "Case.bmp", "CASE.bmp", "cAsE.bmp"};
    std::sort(spellings.begin(), spellings.end());
    TempFolder folder;
    int order = 0;
    do {
        const std::string sub = "order" + std::to_string(order++);
        for (const std::string& name : spellings)
            folder.write(sub + "/" + name, name);
        EXPECT_EQ(files::findEntry(folder.path(sub), "caSe.BMP"), "CASE.bmp") << sub;
    } while (std::next_permutation(spellings.begin(), spellings.end()));
}

TEST(FolderEntries, EntriesAddedLaterFollowTheSameTieBreak)
{
    TempFolder folder;
    folder.write("Menu.bmp", "x");
    files::FolderEntries entries = files::FolderEntries::list(folder.root());
    entries.add("menu.bmp");  // larger: the listed spelling stays preferred
    EXPECT_EQ(entries.find("MENU.BMP"), "Menu.bmp");
    entries.add("MENU.bmp");  // smaller: preferred from now on
    EXPECT_EQ(entries.find("menu.bmp"), "MENU.bmp");
    EXPECT_EQ(entries.find("new.bmp"), std::nullopt);
    EXPECT_EQ(files::FolderEntries::list(folder.path("missing")).find("menu.bmp"), std::nullopt);
}

struct ResolveCase {
    const char* literal;
    const char* expected;  // relative to the folder
};

void PrintTo(const ResolveCase& row, std::ostream* os) { *os << row.literal; }

class ResolveInFolder : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveInFolder, ExistingComponentsTakeTheirSpellingMissingOnesKeepTheirs)
{
    TempFolder folder;
    folder.write("Siemens/Menu/001.bmp", "1");
    folder.write("Siemens/Back.bmp", "b");
    folder.write("menu/x.bmp", "m");
    EXPECT_EQ(files::resolveInFolder(folder.root(), GetParam().literal), folder.path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveInFolder,
    ::testing::Values(ResolveCase{"\\siemens\\BACK.bmp", "Siemens/Back.bmp"},
                      ResolveCase{"\\\\SIEMENS//menu\\001.BMP", "Siemens/Menu/001.bmp"},
                      // the file is missing: the folder still resolves
                      ResolveCase{"\\siemens\\New.bmp", "Siemens/New.bmp"},
                      // a missing folder: everything after it is kept as given,
                      // even a name that exists elsewhere ("menu")
                      ResolveCase{"\\siemens\\NEW\\MENU\\x.bmp", "Siemens/NEW/MENU/x.bmp"},
                      ResolveCase{"\\Nowhere\\menu\\X.BMP", "Nowhere/menu/X.BMP"}));

TEST(ResolveInFolderMissingRoot, KeepsTheWholeLiteral)
{
    const std::filesystem::path root = "/nonexistent-files-test-root";
    EXPECT_EQ(files::resolveInFolder(root, "\\Siemens\\Back.bmp"), root / "Siemens" / "Back.bmp");
}

TEST(IsPlainFileName, OnlyNamesThatStayInsideTheirFolder)
{
    struct Row {
        std::string name;
        bool plain;
    };
    const std::vector<Row> rows = {
        {"MySkin", true},        {"my skin.skin", true}, {".hidden", true},   {"\xC3\xBC" "ber", true},
        {"", false},             {".", false},           {"..", false},       {"..skin", false},
        {"a..b", false},         {"a/b", false},         {"a\\b", false},     {"/abs", false},
        {"C:skin", false},       {"tab\there", false},   {"del\x7f", false},  {std::string("nul\0x", 5), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(files::isPlainFileName(row.name), row.plain) << '"' << row.name << '"';
}

// The folder part as parent_path() has it, and the name as filename() has
// it, without building a path.
TEST(FolderText, IsTheParentPathsText)
{
    for (const char* path : {"d/u/001.bmp", "d/u//001.bmp", "/x", "//x", "/a/b", "x", "./x", "../a/x"}) {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        EXPECT_EQ(files::folderText(path), parent.empty() ? "." : parent.native()) << path;
        EXPECT_EQ(files::fileNameText(path), std::filesystem::path(path).filename().native()) << path;
    }
}

}  // namespace
