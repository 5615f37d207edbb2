// SPDX-License-Identifier: GPL-3.0-or-later
// Reading whole files and replacing them all at once.
#include "testsupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and checks writing, replacing and reading of whole
// files there. SetUp must run before folder_ is used, and TearDown removes everything again.
// Counting the folder's entries is how the tests notice a temporary file that a write left behind.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run in parallel out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("mbm_files_test_" + std::to_string(::getpid()) + "_"
                                               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown can leave a folder with the same name, whose files would
        // upset the entry counts.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Counts direct children only, so a folder counts as one whatever it holds.
    std::size_t entries() const { return std::size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator())); }

    fs::path folder_;
};

TEST_F(Files, WriteThenReadGivesTheSameBytesAndLeavesNoTemporary)
{
    // Includes a zero byte, 0x1A and a line ending, which text handling could cut short or change.
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xFF, 0x1A, '\r', '\n'};
    const fs::path target = folder_ / "out.mbm";
    EXPECT_EQ(mbm::writeFileAtomic(target, bytes).error, mbm::Error::Ok);
    const auto back = mbm::readFile(target);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value, bytes);
    EXPECT_EQ(entries(), 1u);

    EXPECT_EQ(mbm::writeFileAtomic(target, {}).error, mbm::Error::Ok);  // replaces, even with nothing
    EXPECT_TRUE(mbm::readFile(target).value.empty());
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Files, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    const fs::path target = folder_ / "keep.mbm";
    ASSERT_EQ(mbm::writeFileAtomic(target, std::vector<std::uint8_t>{7, 7}).error, mbm::Error::Ok);
    // A folder in the way makes the final rename fail.
    const fs::path blocked = folder_ / "dir.mbm";
    // The folder is not empty, so it cannot simply be replaced by the new file.
    fs::create_directories(blocked / "inside");
    const mbm::Failure failure = mbm::writeFileAtomic(blocked, std::vector<std::uint8_t>{1});
    EXPECT_EQ(failure.error, mbm::Error::WriteFailed);
    // The caller passes only "x" as the name, so the path has to come from the failure itself.
    EXPECT_NE(failure.message("x").find("dir.mbm"), std::string::npos);
    // Just keep.mbm and dir.mbm; a third entry would be the abandoned temporary.
    EXPECT_EQ(entries(), 2u);
    EXPECT_EQ(mbm::readFile(target).value, (std::vector<std::uint8_t>{7, 7}));

    EXPECT_EQ(mbm::writeFileAtomic(folder_ / "no" / "such" / "folder.mbm", std::vector<std::uint8_t>{1}).error,
              mbm::Error::WriteFailed);
}

TEST_F(Files, ReadingNamesWhatWentWrong)
{
    EXPECT_EQ(mbm::readFile(folder_ / "missing.mbm").failure.error, mbm::Error::FileNotFound);
    // The folder exists, so the error is a failed read and not a missing file.
    EXPECT_EQ(mbm::readFile(folder_).failure.error, mbm::Error::ReadFailed);
    EXPECT_EQ(mbm::readFile(folder_ / "missing" / "a.mbm").failure.error, mbm::Error::FileNotFound);
    // A named pipe nobody writes to is refused at once, not waited on.
    const fs::path pipe = folder_ / "pipe.mbm";
    // Opening a pipe for reading normally blocks until a writer appears. Mode 0600 lets the owner
    // read it, so permissions are not what refuses it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(mbm::readFile(pipe).failure.error, mbm::Error::ReadFailed);
}

}  // namespace
