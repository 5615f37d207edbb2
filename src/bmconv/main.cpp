// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/bmconv.h"
#include "bmconv/staging.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <sys/resource.h>

namespace {

// Every output stays an unnamed file until all are written, one descriptor
// each; the usual soft limit of 1024 would give names to the outputs of a
// large theme. Taking what the hard limit allows keeps them unnamed.
void allowDescriptorsForEveryOutput()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 17 : std::min(limit.rlim_max, rlim_t{1} << 17);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Under `ulimit -f` a write past the limit would end us at once, with no
    // message and the outputs half-staged; ignored, it fails with EFBIG and
    // the run reports it and puts everything back.
    std::signal(SIGXFSZ, SIG_IGN);
    bmconv::holdStopSignalsWhilePublishing();
    allowDescriptorsForEveryOutput();
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    const std::filesystem::path workingDir = std::filesystem::current_path(ec);
    return bmconv::run(args, ec ? std::filesystem::path(".") : workingDir, std::cout, std::cerr);
}
