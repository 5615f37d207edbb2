// Whole-file reading and all-or-nothing writing.
#include "mbm/mbm.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

namespace mbm {
namespace {

// A name beside `path` that no other writer (thread or process) picks: a random
// per-process tag, a counter, and an exclusive create that retries on collision.
std::filesystem::path temporaryName(const std::filesystem::path& path)
{
    static const unsigned tag = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(tag) + "-" + std::to_string(counter++);
    return temp;
}

// Opens a fresh temporary file beside `path`; never truncates an existing one.
std::FILE* createTemporary(const std::filesystem::path& path, std::filesystem::path& temp)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = temporaryName(path);
        if (std::FILE* file = std::fopen(temp.c_str(), "wbx"))
            return file;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

}  // namespace

Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path)
{
    Result<std::vector<std::uint8_t>> result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        const bool exists = std::filesystem::exists(path, ec);
        result.failure = Failure{exists ? Error::ReadFailed : Error::FileNotFound, -1, path.string()};
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.failure = Failure{Error::ReadFailed, -1, path.string()};
        return result;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        result.failure = Failure{Error::ReadFailed, -1, path.string()};
        return result;
    }
    result.value.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(result.value.data()), size)) {
        result.value.clear();
        result.failure = Failure{Error::ReadFailed, -1, path.string()};
    }
    return result;
}

Failure writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    const Failure failed{Error::WriteFailed, -1, path.string()};
    std::filesystem::path temp;
    std::FILE* file = createTemporary(path, temp);
    if (!file)
        return failed;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written && closed) {
        std::filesystem::rename(temp, path, ec);
        if (!ec)
            return {};
    }
    std::filesystem::remove(temp, ec);
    return failed;
}

}  // namespace mbm
