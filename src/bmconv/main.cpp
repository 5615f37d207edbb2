// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/bmconv.h"

#include <filesystem>
#include <iostream>
#include <system_error>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    const std::filesystem::path workingDir = std::filesystem::current_path(ec);
    return bmconv::run(args, ec ? std::filesystem::path(".") : workingDir, std::cout, std::cerr);
}
