// SPDX-License-Identifier: GPL-3.0-or-later
// One conversion through the in-memory engine against the program's own
// start-up (`skinbridge --help`), measured in one run on this machine.
//
//   engine_vs_startup SKINBRIDGE THEME [RUNS]
//
// The engine is timed in a fresh process of its own each run (cold: the
// first conversion a process makes, as the command line makes it) and, for
// reference, warm in this process. `skinbridge convert` over the engine will
// cost about start-up + cold engine; the target is 1.5 x start-up.
#include "engine/engine.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <filesystem>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<std::uint8_t> readTheme(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return {bytes.begin(), bytes.end()};
}

// Reading the theme and converting it, as the command line will.
bool convertOnce(const char* themePath)
{
    const std::vector<std::uint8_t> theme = readTheme(themePath);
    const EngineResult result = convertThemeInMemory(theme, EngineInputs{QStringLiteral("theme"), {}, {}});
    if (!result.ok())
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
    return result.ok() && !result.files.skin.empty();
}

// Runs the program with its output thrown away; the time from start to exit
// in milliseconds, or a negative value when it failed.
double timedRun(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char outputPath[] = "/tmp/engine-bench-XXXXXX";
    const int outputFd = mkstemp(outputPath);
    if (outputFd < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    int status = 0;
    const bool ended = spawned == 0 && waitpid(child, &status, 0) == child;
    const double elapsed = msSince(start);
    posix_spawn_file_actions_destroy(&actions);
    close(outputFd);
    if (output) {
        std::ifstream in(outputPath);
        std::getline(in, *output);
    }
    unlink(outputPath);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

std::string selfPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

int childOnce(int argc, char** argv, const char* themePath)
{
    QCoreApplication app(argc, argv);
    const Clock::time_point start = Clock::now();
    if (!convertOnce(themePath))
        return 1;
    std::printf("%.3f\n", msSince(start));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0)
        return childOnce(argc, argv, argv[2]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SKINBRIDGE THEME [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const std::string theme = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;
    // The command line runs without a display, as headless.sh runs it.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");

    std::vector<double> startUp;
    std::vector<double> cold;
    std::vector<double> command;
    const std::string self = selfPath();
    // What the command line does today, for comparison.
    const std::filesystem::path out = std::filesystem::temp_directory_path() / ("engine-bench-" + std::to_string(getpid()));
    for (int run = 0; run < runs; ++run) {
        const double help = timedRun({program, "--help"});
        std::string reported;
        const double once = timedRun({self, "--once", theme}, &reported);
        std::filesystem::remove_all(out);
        const double convert = timedRun({program, "convert", theme, "--out", out.string(), "--quiet"});
        if (help < 0 || once < 0 || convert < 0) {
            std::fprintf(stderr, "a run failed (%s --help or convert, or the engine on %s)\n", program.c_str(),
                         theme.c_str());
            return 1;
        }
        startUp.push_back(help);
        cold.push_back(std::atof(reported.c_str()));
        command.push_back(convert);
    }
    std::filesystem::remove_all(out);

    QCoreApplication app(argc, argv);
    std::vector<double> warm;
    for (int run = 0; run < runs + 1; ++run) {
        const Clock::time_point start = Clock::now();
        if (!convertOnce(theme.c_str()))
            return 1;
        if (run > 0)
            warm.push_back(msSince(start));
    }

    const double s = median(startUp);
    const double c = median(cold);
    std::ifstream loadavg("/proc/loadavg");
    std::string load1, load5, load15;
    loadavg >> load1 >> load5 >> load15;
    std::printf("machine: %ld cores, load %s %s %s\n", sysconf(_SC_NPROCESSORS_ONLN), load1.c_str(), load5.c_str(),
                load15.c_str());
    std::printf("start-up, %s --help: median %.2f ms of %d runs\n", program.c_str(), s, runs);
    std::printf("engine, one conversion in a fresh process (cold): median %.2f ms\n", c);
    std::printf("engine, one conversion in a warm process: median %.2f ms\n", median(warm));
    std::printf("today's %s convert (whole process): median %.2f ms = %.2f x start-up\n", program.c_str(),
                median(command), median(command) / s);
    std::printf("engine / start-up: %.2f x; projected convert (start-up + cold engine) = %.2f ms = %.2f x start-up "
                "(target <= 1.50)\n",
                c / s, s + c, (s + c) / s);
    return 0;
}
