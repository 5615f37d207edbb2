// SPDX-License-Identifier: GPL-3.0-or-later
// Writes and copies that leave either the new file or the old one.
#include "support/filesizelimit.h"
#include "files/write.h"
#include "tempfolder.h"

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using filestest::TempFolder;

// Runs the atomic write and copy functions on real folders and checks the returned error, the
// target's contents and often the folder's whole listing, so that a leftover temporary fails a
// test as surely as wrong bytes do. A std::error_code is false on success, which is why a call
// that works sits in EXPECT_FALSE. The harder cases change process-wide state such as the umask,
// or fork a child and kill it halfway.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(WriteFileAtomic, ReplacesAnExistingFileWhole)
{
    TempFolder folder;
    folder.write("Back.bmp", "old contents, longer than the new");
    EXPECT_FALSE(files::writeFileAtomic(folder.path("Back.bmp"), bytesOf("new")));
    EXPECT_EQ(folder.read("Back.bmp"), "new");
    EXPECT_EQ(folder.names(), std::set<std::string>{"Back.bmp"});
}

TEST(WriteFileAtomic, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask)
{
    TempFolder folder;
    // The mask 027 would cut 0755 down to 0750, so finding 0755 again shows that the old file's
    // mode was carried over. A new file gets 0666 without the masked bits, which is 0640.
    const mode_t umaskWas = ::umask(027);
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        folder.write("Back.bmp", "old");
        ::chmod(folder.path("Back.bmp").c_str(), mode);
        EXPECT_FALSE(files::writeFileAtomic(folder.path("Back.bmp"), bytesOf("new")));
        struct stat status {};
        ASSERT_EQ(::stat(folder.path("Back.bmp").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
    }
    EXPECT_FALSE(files::writeFileAtomic(folder.path("New.bmp"), bytesOf("new")));
    struct stat status {};
    ASSERT_EQ(::stat(folder.path("New.bmp").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    ::umask(umaskWas);
}

// A replacement killed after it was named and before it took the old file's
// place leaves the old file whole; the next write into the folder, a new
// file here, removes what the dead run left, and nothing a live writer holds.
TEST(WriteFileAtomic, WhatAKilledReplacementLeftIsRemovedByTheNext)
{
    TempFolder folder;
    folder.write("Back.bmp", "old");
    folder.write("Top.bmp", "top");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("SKINBRIDGE_TEST_REPLACE_PAUSE", "named", 1);
        // The variable set above asks the writer to stop here. Should it run through, _exit ends
        // the child without the TempFolder destructor, which would delete the folder the parent
        // still uses.
        files::writeFileAtomic(folder.path("Back.bmp"), bytesOf("new"));
        ::_exit(0);
    }
    int status = 0;
    // WUNTRACED lets waitpid return when the child stops; without it the parent would wait for an
    // end that never comes.
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the writer did not stop where the test asked";
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    EXPECT_EQ(folder.read("Back.bmp"), "old");
    const std::set<std::string> names = folder.names();
    ASSERT_EQ(names.size(), 3u);
    // A dot sorts before the letters, so the leftover is the first of the three names. The child's
    // process id is part of it.
    EXPECT_TRUE(names.begin()->starts_with(".skinbridge-replace-" + std::to_string(child) + '-')) << *names.begin();

    // A writer that lives holds the lock of its replacement.
    folder.write(".skinbridge-replace-1-7", "a live writer's");
    const int live = ::open(folder.path(".skinbridge-replace-1-7").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // The lock belongs to this open file and lasts until the descriptor is closed, so the
    // descriptor must stay open past the checks below.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    EXPECT_FALSE(files::writeFileAtomic(folder.path("New.bmp"), bytesOf("new")));
    EXPECT_EQ(folder.read("Back.bmp"), "old");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"Back.bmp", "New.bmp", "Top.bmp", ".skinbridge-replace-1-7"}));
    ::close(live);
}

TEST(WriteFileAtomic, AWriteCutShortKeepsTheOldFileAndLeavesNothingElse)
{
    TempFolder folder;
    folder.write("Back.bmp", "old");
    const std::vector<std::uint8_t> large(64 * 1024, 0xAB);
    std::error_code error;
    {
        // 64 KiB cannot fit under a limit of 1024 bytes, so the write must fail partway. The block
        // ends the limit object's life before the results are checked.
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
    // The folder "Siemens" was never made. The empty listing below shows that the writer does not
    // create parents on its own.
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
    // For a folder as the source any error will do, while the missing source above must give
    // exactly no_such_file_or_directory.
    EXPECT_TRUE(files::copyFileAtomic(folder.path("Siemens"), folder.path("My.skin")));
    EXPECT_EQ(folder.read("My.skin"), "an older skin");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"My.skin", "Siemens"}));
}

}  // namespace
