// SPDX-License-Identifier: GPL-3.0-or-later
// `skinbridge`: the command line itself, and the window when no command is
// given. The window is a program of its own beside this one, so a command
// loads no widget library: a batch of short conversions spends a fifth less
// of its time starting up.

#include "cli/headless.h"
#include "cli/windowprogram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A standard stream the caller closed gets a file that takes no writes:
// else the first file we open would get its number, and what we print would
// go into it, a skin file perhaps.
void keepStandardStreamsTaken()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (taken >= 0 && taken != fd)
                ::close(taken);
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    keepStandardStreamsTaken();
    if (isHeadlessCommand(argc, argv))
        return headlessMain(argc, argv);
    const std::string window = windowProgramBeside(argc > 0 ? argv[0] : nullptr);
    ::execv(window.c_str(), argv);
    std::fprintf(stderr, "skinbridge: cannot start the window %s: %s\n", window.c_str(), std::strerror(errno));
    return 127;
}
