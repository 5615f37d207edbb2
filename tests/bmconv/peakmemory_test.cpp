// SPDX-License-Identifier: GPL-3.0-or-later
// A file of a few kilobytes may claim the largest picture the pixel bound
// lets through; packing it at 24 or 32 bits, or re-packing the result, must
// still stay well under 256 MB of resident memory. Measured on the real
// program, one child process per run.
#include "bmp/bmptestsupport.h"
#include "support/childprocess.h"
#include "workspace.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace {

using bmconvtest::Workspace;

// An 8-bit RLE BMP of 9000 x 9900 (255 MB of 24-bit pixels, inside the
// bound) whose stream ends at once: every pixel is palette entry 0.
std::vector<std::uint8_t> rleBmpClaiming(std::uint32_t width, std::uint32_t height)
{
    bmptest::BmpSpec spec;
    spec.width = static_cast<std::int32_t>(width);
    spec.height = static_cast<std::int32_t>(height);
    spec.bitCount = 8;
    spec.compression = 1;  // RLE8
    spec.pixels = {0, 1};  // end of bitmap
    spec.sizeImage = static_cast<std::uint32_t>(spec.pixels.size());
    for (std::uint32_t i = 0; i < 256; ++i)
        spec.palette.push_back(i * 0x010101u);
    return bmptest::build(spec);
}

std::vector<std::uint8_t> hugeRleBmp() { return rleBmpClaiming(9000, 9900); }

struct MeasuredRun {
    int exitCode = -1;
    long peakKilobytes = 0;
};

// Runs the converter in `folder` from a child of ours, which reports the
// converter's peak resident size alone (its own children's figure).
MeasuredRun runMeasured(const std::filesystem::path& folder, const std::vector<std::string>& args)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t measurer = ::fork();
    if (measurer == 0) {
        ::close(pipeEnds[0]);
        const pid_t converter = ::fork();
        if (converter == 0) {
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            if (::chdir(folder.c_str()) != 0)
                ::_exit(126);
            execProgram(BMCONV_PROGRAM, args);
        }
        int status = 0;
        ::waitpid(converter, &status, 0);
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const std::array<long, 2> report{WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
        const ssize_t written = ::write(pipeEnds[1], report.data(), sizeof report);
        ::_exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::array<long, 2> report{-1, 0};
    const ssize_t got = ::read(pipeEnds[0], report.data(), sizeof report);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(measurer, &status, 0);
    if (got != static_cast<ssize_t>(sizeof report))
        return {};
    return {static_cast<int>(report[0]), report[1]};
}

TEST(PeakMemory, LargestPictureOfATinyFileStaysUnder256MB)
{
    constexpr long kCeilingKilobytes = 256'000'000L / 1024;  // ru_maxrss counts KiB
    const Workspace ws;
    ws.write("huge.bmp", hugeRleBmp());
    // The ROM images are written as the file store is: one bitmap at a
    // time, the uncompressed one 267 MB on disk and little in memory.
    const std::vector<std::vector<std::string>> commands = {
        {"out.mbm", "-c24huge.bmp"}, {"out.mbm", "-c32huge.bmp"}, {"-r", "rom.mbm", "-c24huge.bmp"},
        {"-s", "rom.mbm", "-c32huge.bmp"}, {"-s", "rom.mbm", "-mout.mbm"}};
    for (const std::vector<std::string>& command : commands) {
        const std::string shown = command[0] + " " + command[1] + " " + command.back();
        const MeasuredRun run = runMeasured(ws.root(), command);
        EXPECT_EQ(run.exitCode, 0) << shown;
        EXPECT_GT(run.peakKilobytes, 0) << shown;
        EXPECT_LT(run.peakKilobytes, kCeilingKilobytes) << shown;
    }
    std::filesystem::remove(ws.path("rom.mbm"));
    // Many small files claiming 40 MB pictures each: those packed before
    // the encoding starts are bounded in all, the rest packed as encoded.
    std::vector<std::string> many{"many.mbm"};
    for (int i = 0; i < 24; ++i) {
        ws.write("mid" + std::to_string(i) + ".bmp", rleBmpClaiming(4000, 3300));
        many.push_back("-c24mid" + std::to_string(i) + ".bmp");
    }
    const MeasuredRun manySources = runMeasured(ws.root(), many);
    EXPECT_EQ(manySources.exitCode, 0);
    EXPECT_LT(manySources.peakKilobytes, kCeilingKilobytes);
    // With an alpha plane the picture is checked, and refused for its
    // plane, before any of it is held.
    ws.write("huge-alpha.bmp", hugeRleBmp());
    const MeasuredRun alpha = runMeasured(ws.root(), {"alpha.mbm", "-c32ahuge.bmp"});
    EXPECT_EQ(alpha.exitCode, 9);
    EXPECT_LT(alpha.peakKilobytes, kCeilingKilobytes / 8);
    // Re-packing the 32-bit file decodes each bitmap only as it is encoded.
    const MeasuredRun repack = runMeasured(ws.root(), {"again.mbm", "-mout.mbm"});
    EXPECT_EQ(repack.exitCode, 0);
    EXPECT_LT(repack.peakKilobytes, kCeilingKilobytes);
    EXPECT_EQ(bmconvtest::readBytes(ws.path("again.mbm")), bmconvtest::readBytes(ws.path("out.mbm")));

    // Many names of one large plain file: each is read again when the
    // encoder reaches it, not held from the start (13 MB a name). Last: the
    // picture made here stays in this process (in the address sanitizer's
    // quarantine), and each measured child starts as a copy of it.
    {
        bmptest::BmpSpec plain;
        plain.width = 4000;
        plain.height = 3300;
        plain.bitCount = 8;
        plain.pixels.assign(std::size_t{4000} * 3300, 7);
        for (std::uint32_t i = 0; i < 256; ++i)
            plain.palette.push_back(i * 0x010101u);
        ws.write("plain.bmp", bmptest::build(plain));
    }
    std::vector<std::string> sameFile{"same.mbm"};
    for (int i = 0; i < 24; ++i)
        sameFile.push_back("-c8plain.bmp");
    const MeasuredRun sameFileRun = runMeasured(ws.root(), sameFile);
    EXPECT_EQ(sameFileRun.exitCode, 0);
    EXPECT_LT(sameFileRun.peakKilobytes, kCeilingKilobytes);
}

}  // namespace
