// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder per test, removed afterwards, and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace filestest {

namespace fs = std::filesystem;

// Gives a test a directory of its own: the constructor makes it on disk, the destructor deletes it
// with all it holds, and the helpers take names relative to root_. Copying is deleted because two
// objects with one root_ would both remove it. The helpers use plain streams, so a test sets up
// and checks files without the code it is testing.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "files-test-XXXXXX").string();
        // mkdtemp fills in the six X's in place, so pattern holds the real name only after this
        // call.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, which in a
        // destructor would end the program.
        fs::remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& root() const { return root_; }
    fs::path path(const std::string& relative) const { return root_ / relative; }

    void write(const std::string& relative, const std::string& text) const
    {
        // Makes the parents first, since an ofstream cannot: "Siemens/Menu/001.bmp" needs two
        // folders.
        fs::create_directories(path(relative).parent_path());
        std::ofstream(path(relative), std::ios::binary) << text;
    }

    std::string read(const std::string& relative) const
    {
        std::ifstream in(path(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The names in `relative` (the root by default): a failed write must leave
    // no temporary behind.
    std::set<std::string> names(const std::string& relative = ".") const
    {
        std::set<std::string> result;
        for (const auto& entry : fs::directory_iterator(path(relative)))
            result.insert(entry.path().filename().string());
        return result;
    }

private:
    fs::path root_;
};

}  // namespace filestest
