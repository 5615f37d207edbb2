// SPDX-License-Identifier: GPL-3.0-or-later
// The converter program against the file system's own pace, on the
// 300-bitmap theme, all measured in one run and printed as ratios:
//
//   unpack: `bmconv -u theme.mbm 001.bmp ... 300.bmp` into an empty folder,
//           against `cp -r` of the same 300 BMP files into an empty folder
//           (both as processes, start-up included);
//   pack:   `bmconv -q theme.mbm -c16 001.bmp ...` from those BMPs, as MB/s of
//           24-bit pixel data (3 bytes a pixel), in-process on one thread and
//           as a process. In-process twice: each round's pack just after
//           that round's processes (a core that sat idle while they ran,
//           its caches cold), and packs back to back (the pace a pack keeps
//           while it is busy).
//
//   bench_bmconv BMCONV_EXECUTABLE [ROUNDS]
#include "bmconv/bmconv.h"
#include "mbm/mbm.h"
#include "synthetic_theme.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds the BMPs and the packed theme once, then has each round time five things in turn:
// unpacking, the plain copy, packing in-process, reading the sources alone, and packing as a
// process. A failed step is recorded as a negative time instead of stopping the loop, and the
// series are checked together before any median is taken. The scratch folder object hands every
// step its own new path, deletes the previous step's output outside the timed part, and clears the
// whole tree when main returns.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Gives the bmconv depth switch that packs a picture back into the mode it was made with. Modes
// without a case of their own fall through to 16 bits.
const char* optionFor(mbm::Mode mode)
{
    switch (mode) {
    case mbm::Mode::Gray2: return "-1";
    case mbm::Mode::Color256: return "-c8";
    case mbm::Mode::Color4K: return "-c12";
    default: return "-c16";
    }
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// a later step or child process opens it.
void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Runs a program to its end; the wall time in milliseconds, negative on failure.
double timeProcess(const std::vector<std::string>& args)
{
    // posix_spawnp wants a null-terminated array of mutable pointers. These point into the strings
    // of args, which therefore have to outlive the call.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 is sent to /dev/null. Standard error stays inherited, so a failing command
    // can still say why on the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    // The p variant searches PATH for names without a slash, which is how plain "cp" is found.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The clock is read before the clean-up and the status check, so neither counts towards the
    // child's time.
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    // A child killed by a signal counts as failed, just like one with a non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Takes its own copy to sort, so the caller's series keeps its round order. It needs at least one
// value: 21 rounds give index 10, the true middle, while 4 rounds give index 2, the upper of the
// two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Scratch {
public:
    // The process id in the name keeps two benchmarks running at once out of each other's files.
    Scratch() : root_(fs::temp_directory_path() / ("skinbridge-bench-bmconv-" + std::to_string(::getpid())))
    {
        fs::create_directories(root_);
    }
    ~Scratch()
    {
        std::error_code ec;
        // The error_code overload reports failure without throwing a filesystem error, which must
        // not leave a destructor.
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }
    // An empty folder for one timed round; the previous round's is removed.
    fs::path fresh(const std::string& kind)
    {
        std::error_code ec;
        // On the first call last_ is still empty and there is nothing to remove; the ignored error
        // code keeps that from mattering.
        fs::remove_all(last_, ec);
        // Only the path is made here, not the folder. The copy step relies on this: given an
        // existing target, cp -r would put the files in a bmps folder inside it. One counter
        // serves all kinds, so the first round gets unpack0, copy1 and pack2.
        last_ = root_ / (kind + std::to_string(round_++));
        return last_;
    }

private:
    fs::path root_;
    fs::path last_;
    int round_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_bmconv BMCONV_EXECUTABLE [ROUNDS]\n");
        return 2;
    }
    const std::string bmconvProgram = fs::absolute(argv[1]).string();
    const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 21;

    Scratch scratch;
    const benchtheme::Theme theme = benchtheme::syntheticTheme();
    const fs::path bmps = scratch.root() / "bmps";
    fs::create_directories(bmps);
    std::vector<std::string> names;
    std::vector<std::string> packArgs{"-q", "", ""};
    std::vector<mbm::Bitmap> bitmaps;
    double pixelBytes = 0;
    for (std::size_t i = 0; i < theme.pictures.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03zu.bmp", i + 1);
        names.emplace_back(name);
        const benchtheme::Picture& picture = theme.pictures[i];
        bitmaps.push_back(mbm::fromImage(picture.image, picture.mode));
        writeFile(bmps / name, mbm::writeBmp24(mbm::toImage(bitmaps.back())));
        packArgs.push_back(std::string(optionFor(picture.mode)) + (bmps / name).string());
        pixelBytes += 3.0 * picture.image.width * picture.image.height;
    }
    const fs::path themeFile = scratch.root() / "theme.mbm";
    writeFile(themeFile, mbm::encodeFileStore(bitmaps, true));
    packArgs.erase(packArgs.begin() + 2);

    std::vector<fs::path> sources;
    for (const std::string& name : names)
        sources.push_back(bmps / name);

    std::vector<double> unpack, copy, packInProcess, packProcess, readSources;
    for (int round = 0; round < rounds; ++round) {
        const fs::path unpackFolder = scratch.fresh("unpack");
        fs::create_directories(unpackFolder);
        std::vector<std::string> unpackArgs{bmconvProgram, "-u", themeFile.string()};
        for (const std::string& name : names)
            unpackArgs.push_back((unpackFolder / name).string());
        unpack.push_back(timeProcess(unpackArgs));

        const fs::path copyFolder = scratch.fresh("copy");
        copy.push_back(timeProcess({"cp", "-r", bmps.string(), copyFolder.string()}));

        const fs::path packFolder = scratch.fresh("pack");
        fs::create_directories(packFolder);
        packArgs[1] = (packFolder / "a.mbm").string();
        std::ostringstream out, err;
        const auto start = Clock::now();
        const int code = bmconv::run(packArgs, packFolder, out, err);
        packInProcess.push_back(code == 0 ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1);
        // What the pack cannot go below on this machine: reading its
        // sources the way it reads them, and nothing else.
        const auto readStart = Clock::now();
        std::size_t readBytes = 0;
        for (const fs::path& source : sources)
            readBytes += mbm::readFile(source).value.size();
        readSources.push_back(readBytes > 0 ? std::chrono::duration<double, std::milli>(Clock::now() - readStart).count()
                                            : -1);
        std::vector<std::string> processArgs{bmconvProgram};
        processArgs.insert(processArgs.end(), packArgs.begin(), packArgs.end());
        processArgs[2] = (packFolder / "b.mbm").string();
        packProcess.push_back(timeProcess(processArgs));
    }
    std::vector<double> packBackToBack;
    const fs::path steadyFolder = scratch.fresh("steady");
    fs::create_directories(steadyFolder);
    for (int round = 0; round < rounds; ++round) {
        // A new file each time, as in the rounds above, in a folder that
        // does not fill up.
        packArgs[1] = (steadyFolder / "a.mbm").string();
        fs::remove(packArgs[1]);
        std::ostringstream out, err;
        const auto start = Clock::now();
        const int code = bmconv::run(packArgs, steadyFolder, out, err);
        packBackToBack.push_back(code == 0 ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                                           : -1);
    }
    for (const auto* series : {&unpack, &copy, &packInProcess, &packProcess, &readSources, &packBackToBack}) {
        if (std::any_of(series->begin(), series->end(), [](double ms) { return ms < 0; })) {
            std::fprintf(stderr, "bench_bmconv: a timed command failed\n");
            return 1;
        }
    }
    const double mb = pixelBytes / 1e6;
    std::printf("300-bitmap theme, %.2f MB of 24-bit pixel data, medians of %d rounds\n", mb, rounds);
    std::printf("  bmconv -u (300 BMPs)     %8.2f ms\n", median(unpack));
    std::printf("  cp -r of the same BMPs   %8.2f ms\n", median(copy));
    std::printf("  unpack / cp -r           %8.2f x   (target: at most 1.3)\n", median(unpack) / median(copy));
    std::printf("  pack, in-process, back to back %5.2f ms  %7.0f MB/s (target: at least 400)\n",
                median(packBackToBack), mb / (median(packBackToBack) / 1000));
    std::printf("  pack, in-process, each after the round's processes\n");
    std::printf("                           %8.2f ms  %7.0f MB/s\n", median(packInProcess),
                mb / (median(packInProcess) / 1000));
    const double fastest = *std::min_element(packInProcess.begin(), packInProcess.end());
    std::printf("    fastest round          %8.2f ms  %7.0f MB/s (the machine's least disturbed moment)\n", fastest,
                mb / (fastest / 1000));
    const double reading = median(readSources);
    std::printf("    reading the %zu BMPs alone %6.2f ms (open, read, close: the floor of any pack here)\n",
                sources.size(), reading);
    std::printf("    pack less that reading %8.2f ms  %7.0f MB/s\n", median(packInProcess) - reading,
                mb / ((median(packInProcess) - reading) / 1000));
    std::printf("  pack, as a process       %8.2f ms  %7.0f MB/s\n", median(packProcess),
                mb / (median(packProcess) / 1000));
    return 0;
}
