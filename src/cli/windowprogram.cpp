// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/windowprogram.h"

#include <filesystem>
#include <system_error>

// Swaps the last component of the executable's own path for the window's program name; when the
// link cannot be read, `argv0` is made absolute first.
std::string windowProgramBeside(const char* argv0)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty())
        self = std::filesystem::absolute(argv0 ? argv0 : "", error);
    return (self.parent_path() / windowProgramName).string();
}
