// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the bundled sample theme: numbered 24-bit BMPs and a command file that
// packs them into one multi-bitmap file with our converter.
//
//   drawtheme FOLDER OUTPUT.mbm
//
// writes FOLDER/sample/001.bmp ... and FOLDER/sample.txt; running the converter
// on sample.txt inside FOLDER makes OUTPUT.mbm (a name relative to FOLDER).

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "mbm/mbm.h"
#include "theme.h"

namespace {

bool writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string numbered(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.bmp", number);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: drawtheme FOLDER OUTPUT.mbm\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder / "sample", ec);
    if (ec) {
        std::cerr << "drawtheme: cannot create " << (folder / "sample").string() << ": " << ec.message() << "\n";
        return 1;
    }

    const std::vector<sample::Entry> theme = sample::drawTheme();
    // CR LF line ends and backslash separators, like the command files the window writes.
    std::string commands = std::string("/q ") + argv[2] + "\r\n";
    for (std::size_t i = 0; i < theme.size(); ++i) {
        const std::string name = numbered(static_cast<int>(i) + 1);
        if (!writeBytes(folder / "sample" / name, mbm::writeBmp24(theme[i].image))) {
            std::cerr << "drawtheme: cannot write " << (folder / "sample" / name).string() << "\n";
            return 1;
        }
        commands += std::string(sample::option(theme[i].depth)) + "sample\\" + name + "\r\n";
    }
    if (!writeBytes(folder / "sample.txt", std::vector<std::uint8_t>(commands.begin(), commands.end()))) {
        std::cerr << "drawtheme: cannot write " << (folder / "sample.txt").string() << "\n";
        return 1;
    }
    return 0;
}
