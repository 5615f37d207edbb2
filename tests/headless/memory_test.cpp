// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge convert` with one allocation failed, a picture's pixels among
// them: the theme fails, in one line, and nothing is written. Qt hands back
// an empty picture without a word when it has no memory for one, and a skin
// with a blank icon was written and the run said it succeeded.
#include "support/childprocess.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Exit {
    bool normal = false;
    int code = -1;
    std::string err;
};

// Converts `theme` into `out` on one thread, the allocation named by `size`
// and `number` failed (none when `size` is 0).
Exit convertFailing(const fs::path& theme, const fs::path& out, std::size_t size, int number, const fs::path& errFile)
{
    const pid_t child = ::fork();
    if (child == 0) {
        keepOnlyErrorsIn(errFile.c_str());
        if (size > 0) {
            ::setenv("LD_PRELOAD", FAILING_MALLOC_LIBRARY, 1);
            ::setenv("FAIL_ALLOCATION_SIZE", std::to_string(size).c_str(), 1);
            ::setenv("FAIL_ALLOCATION_NUMBER", std::to_string(number).c_str(), 1);
        }
        execProgram(SKINBRIDGE_EXECUTABLE, {"convert", theme.string(), "--out", out.string(), "--jobs", "1", "--quiet"});
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), contentOf(errFile)};
}

bool sameFiles(const fs::path& a, const fs::path& b)
{
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(a))
        names.push_back(entry.path().filename());
    const auto count = std::distance(fs::directory_iterator(b), fs::directory_iterator());
    return static_cast<std::size_t>(count) == names.size() &&
           std::all_of(names.begin(), names.end(),
                       [&](const fs::path& name) { return contentOf(a / name) == contentOf(b / name); });
}

TEST(MemoryRunningOut, APictureWithoutMemoryFailsTheTheme)
{
    if (underSanitizers)
        GTEST_SKIP() << "the sanitizers' allocator cannot be preloaded over";
    const fs::path root = fs::temp_directory_path() / ("skinbridge-memory-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const fs::path theme = root / "t1.mbm";
    fs::copy_file(SKINBRIDGE_SAMPLE_MBM, theme);
    const Exit unlimited = convertFailing(theme, root / "reference", 0, 0, root / "err");
    ASSERT_TRUE(unlimited.normal && unlimited.code == 0) << unlimited.err;

    int failed = 0;
    // The pixels of a small icon, a large icon and the background, as the
    // codec and as Qt hold them.
    for (const std::size_t size : {42u * 29 * 4, 44u * 44 * 4, 176u * 144 * 4}) {
        for (int number = 1; number <= 4; ++number) {
            SCOPED_TRACE("allocation " + std::to_string(number) + " of " + std::to_string(size) + " bytes");
            const fs::path out = root / ("out-" + std::to_string(size) + "-" + std::to_string(number));
            const Exit run = convertFailing(theme, out, size, number, root / "err");
            ASSERT_TRUE(run.normal) << "ended by signal " << -run.code << ": " << run.err;
            if (run.code == 0) {
                EXPECT_TRUE(sameFiles(out, root / "reference"));
                continue;
            }
            ++failed;
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.err.rfind("skinbridge: " + theme.string() + ": ", 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_FALSE(fs::exists(out));
        }
    }
    EXPECT_GT(failed, 0);  // else no allocation was failed at all
    fs::remove_all(root);
}

// `count` names of the sample theme in `folder` (made), as paths.
std::vector<std::string> linkedThemes(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    std::vector<std::string> themes;
    for (int i = 0; i < count; ++i) {
        themes.push_back((folder / ("t" + std::to_string(i) + ".mbm")).string());
        fs::create_hard_link(SKINBRIDGE_SAMPLE_MBM, themes.back());
    }
    return themes;
}

// Under `ulimit -v` a batch converts every theme: the threads' stacks and
// heaps took most of the address space when they started (8 and 64 MiB
// each), the themes then ran out of it, and Qt crashed on an allocation it
// does not check.
TEST(MemoryRunningOut, ABatchUnderAnAddressSpaceBoundConvertsEveryTheme)
{
    if (underSanitizers)
        GTEST_SKIP() << "the sanitizers reserve more address space than the bound";
    const fs::path root = fs::temp_directory_path() / ("skinbridge-bound-" + std::to_string(::getpid()));
    const std::vector<std::string> themes = linkedThemes(root / "themes", 60);
    for (const rlim_t megabytes : {rlim_t{150}, rlim_t{220}, rlim_t{400}}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        const fs::path out = root / ("out-" + std::to_string(megabytes));
        std::vector<std::string> args{"convert", "--jobs", "15", "--quiet", "--out", out.string()};
        args.insert(args.end(), themes.begin(), themes.end());
        const pid_t child = ::fork();
        if (child == 0) {
            keepOnlyErrorsIn((root / "err").c_str());
            const rlimit bound{megabytes << 20, megabytes << 20};
            ::setrlimit(RLIMIT_AS, &bound);
            execProgram(SKINBRIDGE_EXECUTABLE, args);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << contentOf(root / "err");
        std::size_t skins = 0;
        for (const auto& entry : fs::directory_iterator(out))
            skins += fs::exists(entry.path() / (entry.path().filename().string() + ".skin")) ? 1 : 0;
        EXPECT_EQ(skins, themes.size());
    }
    fs::remove_all(root);
}

// A job count far past the cores runs a few themes a core, not one thread
// each: 5,000 at once took 1.5 GB.
TEST(MemoryRunningOut, AHugeJobCountIsBoundedByTheCores)
{
    if (underSanitizers)
        GTEST_SKIP() << "the sanitizers' shadow memory counts as resident";
    const fs::path root = fs::temp_directory_path() / ("skinbridge-jobs-" + std::to_string(::getpid()));
    std::vector<std::string> args{"convert", "--jobs", "100000", "--quiet", "--out", (root / "out").string()};
    const std::vector<std::string> themes = linkedThemes(root / "themes", 1000);
    args.insert(args.end(), themes.begin(), themes.end());
    const pid_t child = ::fork();
    if (child == 0) {
        keepOnlyErrorsIn((root / "err").c_str());
        execProgram(SKINBRIDGE_EXECUTABLE, args);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contentOf(root / "err");
    EXPECT_LT(usage.ru_maxrss, 250 * 1024) << "KiB at the peak";
    fs::remove_all(root);
}

}  // namespace
