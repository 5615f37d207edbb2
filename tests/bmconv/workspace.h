// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary folder a test runs the converter in, and small file helpers.
#pragma once

#include "bmconv/bmconv.h"
#include "support/testdata.h"

#include <mbm/mbm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace bmconvtest {

namespace fs = std::filesystem;

// Gives tests a scratch folder and the means to run the converter against it in the same process.
// A test fills a Workspace through write, makeDir or linkData, calls run with the argument words,
// then inspects the RunResult and the resulting files. The folder lives as long as the Workspace
// object, so paths taken from it must not be used after that. The free functions read files, split
// command lines, build input pictures and count output lines.
inline fs::path vectorsDir() { return testdata::vectors(); }

inline std::string readText(const fs::path& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // not an error, so check with exists when the difference matters.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> readBytes(const fs::path& path)
{
    const std::string text = readText(path);
    return {text.begin(), text.end()};
}

struct RunResult {
    // Stays -1 until run stores the converter's own result.
    int code = -1;
    std::string out;
    std::string err;
};

class Workspace {
public:
    Workspace()
    {
        std::string pattern = (fs::temp_directory_path() / "bmconv-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place and creates the folder, so the string
        // holds the real name only after the call.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
    }
    ~Workspace()
    {
        // The error_code overload keeps a failed clean-up from throwing out of the destructor,
        // which would end the process. remove_all deletes symbolic links themselves, not what they
        // point to, so linked data survives.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A copy would own the same folder and delete it while the other object still uses it.
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const fs::path& root() const { return root_; }
    fs::path path(const std::string& relative) const { return root_ / relative; }

    void makeDir(const std::string& relative) const { fs::create_directories(path(relative)); }

    void write(const std::string& relative, const std::string& text) const
    {
        fs::create_directories(path(relative).parent_path());
        std::ofstream(path(relative), std::ios::binary) << text;
    }
    void write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const
    {
        write(relative, std::string(bytes.begin(), bytes.end()));
    }

    std::string read(const std::string& relative) const { return readText(path(relative)); }
    bool exists(const std::string& relative) const { return fs::exists(path(relative)); }

    // Makes `relative` stand for the data file or folder of the same name
    // (read only: nothing a test writes lands there, writes replace the link).
    void linkData(const std::string& relative, const fs::path& dataRoot) const
    {
        // Data that does not exist is skipped silently; the test then sees no such file.
        if (!fs::exists(dataRoot / relative))
            return;
        fs::create_directories(path(relative).parent_path());
        // symlink_status looks at the link itself, so a dangling link also counts as present and a
        // repeated call does not fail.
        if (!fs::exists(fs::symlink_status(path(relative))))
            fs::create_symlink(dataRoot / relative, path(relative));
    }

    // Every regular file below the root, relative, sorted.
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            // is_regular_file follows links, so linked data must be ruled out separately. The
            // iterator does not descend into linked folders either.
            if (entry.is_regular_file() && !entry.is_symlink())
                names.insert(fs::relative(entry.path(), root_).generic_string());
        }
        return names;
    }

    RunResult run(const std::vector<std::string>& args) const
    {
        std::ostringstream out;
        std::ostringstream err;
        RunResult result;
        result.code = bmconv::run(args, root_, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

private:
    fs::path root_;
};

// Splits a command the way a shell would for these simple commands.
inline std::vector<std::string> splitCommand(const std::string& command)
{
    std::istringstream in(command);
    // Splits on runs of whitespace only; quotes have no meaning, so "b c" in quotes becomes two
    // words.
    std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    return words;
}

// A small picture with something in every pixel, for packing.
inline mbm::Image testImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1)
{
    mbm::Image image;
    image.width = width;
    image.height = height;
    image.argb.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Red climbs from 0 to 255 across the row, shifted by the seed and wrapped: width 5,
            // seed 1, x 4 gives 295 & 0xFF = 39. The inner test avoids dividing by zero for a
            // single column.
            const std::uint32_t r = (x * 255 / (width > 1 ? width - 1 : 1) + seed * 40) & 0xFF;
            const std::uint32_t g = (y * 255 / (height > 1 ? height - 1 : 1)) & 0xFF;
            // Blue alternates between two levels in 4x4 squares; seed 1 turns 200 and 30 into 201
            // and 31.
            const std::uint32_t b = ((x / 4 + y / 4) % 2 ? 200 : 30) ^ (seed & 0x1F);
            image.argb[std::size_t{y} * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return image;
}

inline int lineCount(const std::string& text)
{
    // Counts newline characters, so an unfinished last line is not included: "a\nb" gives 1.
    int lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

}  // namespace bmconvtest
