// SPDX-License-Identifier: GPL-3.0-or-later
// Staged outputs: nothing visible before publishing, nothing left after a
// discard, and the named temporaries past the unnamed ones handled alike.
#include "bmconv/staging.h"
#include "workspace.h"

#include <gtest/gtest.h>

namespace {

using bmconvtest::Workspace;

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// More files than stay unnamed at once, so both kinds of staged file occur.
constexpr int kManyFiles = 300;

void stageMany(const Workspace& work, bmconv::StagedFiles& staged)
{
    for (int i = 0; i < kManyFiles; ++i) {
        std::string error;
        const std::size_t slot = staged.add(work.path("f" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(staged.write(slot, bytesOf("new " + std::to_string(i)), error)) << error;
    }
}

TEST(StagedFiles, DiscardedFilesLeaveTheFolderAsItWas)
{
    Workspace work;
    work.write("f7.bmp", "old");
    {
        bmconv::StagedFiles staged;
        stageMany(work, staged);
        EXPECT_EQ(work.read("f7.bmp"), "old");
    }
    EXPECT_EQ(work.files(), std::set<std::string>{"f7.bmp"});
    EXPECT_EQ(work.read("f7.bmp"), "old");
}

TEST(StagedFiles, PublishingPutsEveryFileInPlaceAndNothingElse)
{
    Workspace work;
    work.write("f7.bmp", "old");
    bmconv::StagedFiles staged;
    stageMany(work, staged);
    EXPECT_EQ(work.read("f7.bmp"), "old");
    std::size_t failedSlot = 0;
    std::string error;
    ASSERT_TRUE(staged.publish(failedSlot, error)) << error;
    EXPECT_EQ(work.files().size(), std::size_t{kManyFiles});
    EXPECT_EQ(work.read("f7.bmp"), "new 7");
    EXPECT_EQ(work.read("f299.bmp"), "new 299");
}

}  // namespace
