// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking many pictures decodes the next ones on a second thread; where
// the system gives none (a limit on processes, or no room for its stack), the
// run goes on without it. It failed with the system's bare "Resource
// temporarily unavailable" and the exit code of a bad argument.
#include "support/childprocess.h"
#include "workspace.h"

#include "mbm/mbm.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bmconvtest::Workspace;
namespace fs = std::filesystem;

TEST(NoSecondThread, ManyPicturesAreUnpackedAllTheSame)
{
    Workspace work;
    std::vector<mbm::Bitmap> bitmaps;
    std::vector<std::string> args{"-u", "t.mbm"};
    for (int i = 0; i < 20; ++i) {
        mbm::Image image{8, 8, std::vector<std::uint32_t>(64, 0x102030u * static_cast<std::uint32_t>(i))};
        bitmaps.push_back(mbm::fromImage(image, mbm::Mode::Color64K));
        args.push_back("p" + std::to_string(i) + ".bmp");
    }
    work.write("t.mbm", mbm::encodeFileStore(bitmaps, false));

    const fs::path errFile = work.path("err");
    const pid_t child = ::fork();
    if (child == 0) {
        keepOnlyErrorsIn(errFile.c_str());
        // A thread takes its stack's size from this limit: none fits now.
        const rlimit huge{rlim_t{1} << 42, RLIM_INFINITY};
        ::setrlimit(RLIMIT_STACK, &huge);
        if (::chdir(work.root().c_str()) != 0)
            ::_exit(126);
        execProgram(BMCONV_PROGRAM, args);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const ChildExit run = exitOf(status, errFile);
    ASSERT_TRUE(run.normal) << run.err;
    EXPECT_EQ(run.code, 0) << run.err;
    for (std::size_t i = 0; i < bitmaps.size(); ++i)
        EXPECT_TRUE(fs::exists(work.path("p" + std::to_string(i) + ".bmp"))) << i;
}

}  // namespace
