// SPDX-License-Identifier: GPL-3.0-or-later
// Starting one of our programs in a child a test has forked.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// In a forked child: what it prints goes nowhere, its errors into `errFile`.
inline void keepOnlyErrorsIn(const char* errFile)
{
    const int devNull = ::open("/dev/null", O_WRONLY);
    const int err = ::open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
}

// Replaces the calling child with `program` and `args`; ends it with 127
// when that fails. A sanitizer build keeps freed memory aside to catch late
// uses, which would count as memory the program holds: that is turned off.
[[noreturn]] inline void execProgram(const std::string& program, const std::vector<std::string>& args)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

inline std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How a child ended, from waitpid's status, with what it wrote to `errFile`.
struct ChildExit {
    bool normal = false;
    int code = -1;  // the exit code, or the signal that ended it
    std::string err;
};

inline ChildExit exitOf(int status, const std::filesystem::path& errFile)
{
    return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), contentOf(errFile)};
}
