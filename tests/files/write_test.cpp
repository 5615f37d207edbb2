// SPDX-License-Identifier: GPL-3.0-or-later
// Writes and copies that leave either the new file or the old one.
#include "support/filesizelimit.h"
#include "files/write.h"
#include "tempfolder.h"

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using filestest::TempFolder;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(WriteFileAtomic, ReplacesAnExistingFileWhole)
{
    TempFolder folder;
    folder.write("Back.bmp", "old contents, longer than the new");
    EXPECT_FALSE(files::writeFileAtomic(folder.path("Back.bmp"), bytesOf("new")));
    EXPECT_EQ(folder.read("Back.bmp"), "new");
    EXPECT_EQ(folder.names(), std::set<std::string>{"Back.bmp"});
}

TEST(WriteFileAtomic, AWriteCutShortKeepsTheOldFileAndLeavesNothingElse)
{
    TempFolder folder;
    folder.write("Back.bmp", "old");
    const std::vector<std::uint8_t> large(64 * 1024, 0xAB);
    std::error_code error;
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        error = files::writeFileAtomic(folder.path("Back.bmp"), large);
    }
    EXPECT_TRUE(error);
    EXPECT_EQ(folder.read("Back.bmp"), "old");
    EXPECT_EQ(folder.names(), std::set<std::string>{"Back.bmp"});
}

TEST(WriteFileAtomic, AMissingFolderIsAnErrorAndCreatesNothing)
{
    TempFolder folder;
    const std::error_code error = files::writeFileAtomic(folder.path("Siemens/Back.bmp"), bytesOf("x"));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(folder.names().empty());
}

TEST(CopyFileAtomic, CopiesOverAnExistingTarget)
{
    TempFolder folder;
    folder.write("Temp.mbm", "skin bytes");
    folder.write("My.skin", "an older skin");
    EXPECT_FALSE(files::copyFileAtomic(folder.path("Temp.mbm"), folder.path("My.skin")));
    EXPECT_EQ(folder.read("My.skin"), "skin bytes");
    EXPECT_EQ(folder.read("Temp.mbm"), "skin bytes");
}

TEST(CopyFileAtomic, AMissingOrUnreadableSourceLeavesTheTarget)
{
    TempFolder folder;
    folder.write("My.skin", "an older skin");
    folder.write("Siemens/inside", "a folder is no source");
    EXPECT_EQ(files::copyFileAtomic(folder.path("Temp.mbm"), folder.path("My.skin")),
              std::errc::no_such_file_or_directory);
    EXPECT_TRUE(files::copyFileAtomic(folder.path("Siemens"), folder.path("My.skin")));
    EXPECT_EQ(folder.read("My.skin"), "an older skin");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"My.skin", "Siemens"}));
}

}  // namespace
