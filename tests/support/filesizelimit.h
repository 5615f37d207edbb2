// SPDX-License-Identifier: GPL-3.0-or-later
// Caps the size of any file this process writes, so a write fails half-way
// even for root: a full disk as the code under test sees it. The process is
// told with an error, not a signal.
#pragma once

#include <csignal>

#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool active_ = false;
};

#include "support/childprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// How a program run under a file size limit ended.
struct LimitedRun {
    bool exited = false;   // false: killed by a signal (SIGXFSZ, ...)
    int exitCode = -1;
    std::string errors;    // its standard error
};

// Runs `program` in `folder` as a user's shell would start it under
// `ulimit -f`: SIGXFSZ at its default, which ends a program that writes
// past the limit unless it asks to be told with an error instead.
inline LimitedRun runWithFileSizeLimit(const std::string& program, const std::string& folder,
                                       const std::vector<std::string>& args, rlim_t bytes)
{
    int errorPipe[2];
    if (::pipe(errorPipe) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(errorPipe[0]);
        ::dup2(errorPipe[1], 2);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limited{};
        ::getrlimit(RLIMIT_FSIZE, &limited);
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        execProgram(program, args);
    }
    ::close(errorPipe[1]);
    LimitedRun run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(errorPipe[0], buffer, sizeof buffer)) > 0;)
        run.errors.append(buffer, static_cast<std::size_t>(got));
    ::close(errorPipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}
