// Whole-file reading and all-or-nothing writing.
#include "mbm/mbm.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

namespace mbm {
namespace {

std::filesystem::path temporaryBeside(const std::filesystem::path& path)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(stamp) + "-" + std::to_string(counter++);
    return temp;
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
    const std::filesystem::path temp = temporaryBeside(path);
    bool written = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            out.flush();
            written = static_cast<bool>(out);
        }
    }
    std::error_code ec;
    if (written) {
        std::filesystem::rename(temp, path, ec);
        if (!ec)
            return {};
    }
    std::filesystem::remove(temp, ec);
    return Failure{Error::WriteFailed, -1, path.string()};
}

}  // namespace mbm
