// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge convert` and `bmconv` writing onto a memory card's file system
// (FAT or exFAT through FUSE: no hard links, no unnamed files, no permission
// bits), which a preloaded library makes of the test's folder. A skin there
// could be written once and never replaced, and a run killed while
// replacing it left the skin without one of its files.
#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Exit = ChildExit;

const std::vector<std::string> skinFiles{"EidPic.mbm", "Backgroundimage.mbm", "Menu_Folders.mbm", "sample.skin"};

class CardFileSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("skinbridge-card-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy_file(SKINBRIDGE_SAMPLE_MBM, root_ / "sample.mbm");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs `program` with `args`; on the card unless `onCard` is false. With
    // `pause` set the program stops itself there and is killed.
    Exit run(const std::string& program, const std::vector<std::string>& args, bool onCard = true,
             const char* pause = nullptr) const
    {
        const fs::path errFile = root_ / "err";
        const pid_t child = ::fork();
        if (child == 0) {
            keepOnlyErrorsIn(errFile.c_str());
            if (onCard) {
                ::setenv("LD_PRELOAD", CARD_FILESYSTEM_LIBRARY, 1);
                // A sanitizer build wants its runtime first; ours only
                // answers a few file calls.
                ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            }
            if (pause)
                ::setenv("SKINBRIDGE_TEST_PUBLISH_PAUSE", pause, 1);
            if (freeBytes_ >= 0)
                ::setenv("CARD_FREE_BYTES", std::to_string(freeBytes_).c_str(), 1);
            ::chdir(root_.c_str());
            execProgram(program, args);
        }
        int status = 0;
        ::waitpid(child, &status, pause ? WUNTRACED : 0);
        if (pause && WIFSTOPPED(status)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        return exitOf(status, errFile);
    }

    Exit convert(const std::string& out, std::vector<std::string> more = {}, bool onCard = true,
                 const char* pause = nullptr) const
    {
        std::vector<std::string> args{"convert", "sample.mbm", "--out", out, "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        return run(SKINBRIDGE_EXECUTABLE, args, onCard, pause);
    }

    std::vector<std::string> differing(const std::string& a, const std::string& b) const
    {
        std::vector<std::string> names;
        for (const std::string& name : skinFiles) {
            if (!fs::exists(root_ / a / name) || contentOf(root_ / a / name) != contentOf(root_ / b / name))
                names.push_back(name);
        }
        return names;
    }

    fs::path root_;
    long long freeBytes_ = -1;  // the card's room left, for the runs on it
};

TEST_F(CardFileSystem, ASkinIsReplacedWhole)
{
    ASSERT_EQ(convert("reference", {}, false).code, 0);
    const Exit first = convert("card", {"--width", "175"});
    ASSERT_EQ(first.code, 0) << first.err;
    const Exit again = convert("card", {"--preview", "card/preview.png"});
    ASSERT_TRUE(again.normal && again.code == 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(differing("card", "reference"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(root_ / "card" / "preview.png"));
    // Once more over the preview too.
    EXPECT_EQ(convert("card", {"--preview", "card/preview.png"}).code, 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root_ / "card"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), skinFiles.size() + 1);
}

// Killed with the old Backgroundimage.mbm kept aside and the new one not yet
// in its place: each name still holds a file of one skin or the other, and
// the next run puts the old skin back before it writes its own.
TEST_F(CardFileSystem, ARunKilledWhileReplacingLeavesNoNameEmpty)
{
    ASSERT_EQ(convert("old", {"--width", "175"}, false).code, 0);
    ASSERT_EQ(convert("new", {}, false).code, 0);
    ASSERT_EQ(convert("card", {"--width", "175"}).code, 0);

    const Exit killed = convert("card", {}, true, "replacing-1");
    ASSERT_FALSE(killed.normal);
    for (const std::string& name : skinFiles)
        EXPECT_TRUE(fs::exists(root_ / "card" / name)) << name << " missing after the kill";
    EXPECT_EQ(contentOf(root_ / "card" / skinFiles[1]), contentOf(root_ / "old" / skinFiles[1]));

    const Exit next = convert("card");
    ASSERT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(differing("card", "new"), std::vector<std::string>{});
}

// Room for the new skin but not for a copy of the old one: the skin is not
// replaced, rather than the old files moved aside (a kill then left the
// skin without one).
TEST_F(CardFileSystem, ANearlyFullCardKeepsTheOldSkin)
{
    ASSERT_EQ(convert("old", {"--width", "175"}, false).code, 0);
    ASSERT_EQ(convert("card", {"--width", "175"}).code, 0);
    long long skinBytes = 0;
    for (const std::string& name : skinFiles)
        skinBytes += static_cast<long long>(fs::file_size(root_ / "old" / name));
    freeBytes_ = skinBytes + 4096;  // the new files and their journal

    const Exit full = convert("card", {}, true, "replacing-0");
    ASSERT_TRUE(full.normal) << "stopped with the old files moved aside";
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_EQ(differing("card", "old"), std::vector<std::string>{});
}

// A theme that fails into a folder a killed run left half replaced still
// puts the old skin back, as a run that succeeds does before its own; on a
// disk and on the card.
TEST_F(CardFileSystem, AFailingRunFinishesWhatAKilledOneLeft)
{
    ASSERT_EQ(convert("old", {"--width", "175"}, false).code, 0);
    {
        std::ofstream broken(root_ / "broken.mbm", std::ios::binary);
        broken << contentOf(root_ / "sample.mbm").substr(0, 1000);
    }
    for (const bool onCard : {false, true}) {
        SCOPED_TRACE(onCard ? "on the card" : "on a disk");
        fs::remove_all(root_ / "skin");
        ASSERT_EQ(convert("skin", {"--width", "175"}, onCard).code, 0);
        ASSERT_FALSE(convert("skin", {}, onCard, "replaced-1").normal);
        ASSERT_NE(differing("skin", "old"), std::vector<std::string>{});  // half replaced

        const Exit failing = run(SKINBRIDGE_EXECUTABLE, {"convert", "broken.mbm", "--skin-name", "sample", "--out",
                                                         "skin", "--quiet"}, onCard);
        EXPECT_EQ(failing.code, 1) << failing.err;
        EXPECT_EQ(differing("skin", "old"), std::vector<std::string>{});
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root_ / "skin"))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left.size(), skinFiles.size());
    }
}

TEST_F(CardFileSystem, TheConverterReplacesSeveralFiles)
{
    fs::create_directories(root_ / "pictures");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "new files" : "replaced");
        const Exit unpacked = run(BMCONV_EXECUTABLE, {"-u", "sample.mbm", "pictures/a.bmp", "pictures/b.bmp"});
        EXPECT_EQ(unpacked.code, 0) << unpacked.err;
        const Exit packed = run(BMCONV_EXECUTABLE, {"-q", "-hpacked.h", "packed.mbm", "-c16pictures/a.bmp"});
        EXPECT_EQ(packed.code, 0) << packed.err;
    }
    EXPECT_TRUE(fs::exists(root_ / "packed.h"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root_ / "pictures"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 2u);
}

}  // namespace
