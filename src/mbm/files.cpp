// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reading and all-or-nothing writing.
#include "mbm/mbm.h"

#include "mbm/bytes.h"
#include "mbm/layout.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <system_error>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// Portable all-or-nothing write: a named temporary, then a rename over `path`.
bool writeThroughTemporary(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::filesystem::path temp;
    std::FILE* file = createTemporary(path, temp);
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written && closed) {
        std::filesystem::rename(temp, path, ec);
        if (!ec)
            return true;
    }
    std::filesystem::remove(temp, ec);
    return false;
}

enum class Outcome { Written, Failed, Unsupported };

#if defined(__linux__)
bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Links the finished unnamed file in under `path`; an existing file is
// replaced through a linked temporary name and a rename, still atomically.
bool linkInPlace(int fd, const std::filesystem::path& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path temp = temporaryName(path);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        std::error_code ec;
        std::filesystem::rename(temp, path, ec);
        if (!ec)
            return true;
        std::filesystem::remove(temp, ec);
        return false;
    }
    return false;
}

// The file is written without a name and linked in only when complete, so an
// interrupted run leaves nothing behind, and a new file costs no rename.
Outcome writeUnnamedThenLink(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return Outcome::Unsupported;
    const bool written = writeAll(fd, bytes);
    const bool linked = written && linkInPlace(fd, path);
    ::close(fd);
    if (linked)
        return Outcome::Written;
    // Without /proc the link cannot be made; the portable way still works.
    return written && !std::filesystem::exists("/proc/self/fd") ? Outcome::Unsupported : Outcome::Failed;
}
#else
Outcome writeUnnamedThenLink(const std::filesystem::path&, std::span<const std::uint8_t>)
{
    return Outcome::Unsupported;
}
#endif

}  // namespace

namespace {

// Why `path` could not be read: missing, or the system's reason (`error`,
// an errno), or not a regular file when the reason is 0. The reason, not
// the path, is the detail: callers name the file as the user gave it.
Result<std::vector<std::uint8_t>> readFailure(const std::filesystem::path& path, int error = 0)
{
    Result<std::vector<std::uint8_t>> result;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (!exists)
        result.failure = Failure{Error::FileNotFound, -1, path.string()};
    else
        result.failure = Failure{Error::ReadFailed, -1, error != 0 ? std::strerror(error) : "not a regular file"};
    return result;
}

#if defined(__linux__)
bool readAll(int fd, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens `path` to read it: a regular file, its status in `info`. Not
// blocking on open keeps a named pipe from hanging the run; it is refused as
// not a regular file.
std::optional<Failure> openRegular(const std::filesystem::path& path, int& fd, struct stat& info)
{
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0)
        return std::nullopt;
    const int error = fd < 0 ? errno : (S_ISDIR(info.st_mode) ? EISDIR : 0);
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    return readFailure(path, error).failure;
}

// One open, one fstat and one read a file: a theme's hundreds of small
// pictures made the stat-then-stream way cost more in the kernel than in
// decoding.
Result<std::vector<std::uint8_t>> readWithDescriptor(const std::filesystem::path& path, FileIdentity* identity,
                                                     std::uint64_t maxBytes)
{
    Result<std::vector<std::uint8_t>> result;
    int fd = -1;
    struct stat info {};
    if (std::optional<Failure> refused = openRegular(path, fd, info)) {
        result.failure = *refused;
        return result;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        result.failure = Failure{Error::LimitExceeded, -1,
                                 "file of " + std::to_string(info.st_size) + " bytes; at most " + std::to_string(maxBytes)};
        return result;
    }
    if (identity)
        *identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    result.value.resize(static_cast<std::size_t>(info.st_size));
    errno = 0;
    if (!readAll(fd, result.value.data(), result.value.size())) {
        // No error, only an end before the size the file had: it shrank
        // while it was read (a program writing it anew, say).
        result.failure = Failure{Error::ReadFailed, -1,
                                 errno != 0 ? std::string(std::strerror(errno))
                                            : "the file got shorter while it was read"};
        result.value.clear();
    }
    ::close(fd);
    return result;
}
#endif

}  // namespace

namespace {

using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> out)>;

// A file on disk read as the walk asks for its words, through `readAt` (how
// many bytes it could read there): a page of it at a time around the place
// asked for, so a table of many offsets costs few reads and a count of the
// bitmaps (the header, the table's first word) two small ones. A word that
// cannot be read reads as 0 and marks the file failed.
class FileWords final : public layout::Words {
public:
    FileWords(ReadAt readAt, std::size_t size) : readAt_(std::move(readAt)), size_(size) {}
    std::size_t size() const override { return size_; }
    std::uint32_t at(std::size_t offset) const override
    {
        if (offset < start_ || offset + 4 > start_ + filled_) {
            // A word may straddle two pages: the block then starts a page on.
            start_ = offset / kPage * kPage;
            if (offset + 4 > start_ + block_.size())
                start_ = offset;
            filled_ = readAt_(start_, block_);
            if (offset + 4 > start_ + filled_) {
                failed_ = true;
                return 0;
            }
        }
        return bytes::readU32(block_, offset - start_);
    }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kPage = 4096;
    ReadAt readAt_;
    std::size_t size_;
    mutable std::array<std::uint8_t, kPage> block_{};
    mutable std::size_t start_ = 0;
    mutable std::size_t filled_ = 0;
    mutable bool failed_ = false;
};

// `walk` of the file at `path` read at the places it looks at: its failure,
// or one of reading the file.
Failure walkFile(const std::filesystem::path& path, const std::function<Failure(const layout::Words&)>& walk)
{
#if defined(__linux__)
    int fd = -1;
    struct stat info {};
    if (std::optional<Failure> refused = openRegular(path, fd, info))
        return *refused;
    const FileWords words(
        [fd](std::uint64_t offset, std::span<std::uint8_t> out) {
            const ssize_t got = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
            return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
        },
        static_cast<std::size_t>(info.st_size));
    errno = 0;
    Failure failure = walk(words);
    if (words.failed())
        failure = Failure{Error::ReadFailed, -1, std::strerror(errno != 0 ? errno : EIO)};
    ::close(fd);
    return failure;
#else
    // The size first: it fails for anything but a regular file, so a named
    // pipe is never opened (which would wait for a writer).
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::ifstream in;
    if (!ec)
        in.open(path, std::ios::binary);
    if (ec || !in)
        return readFailure(path).failure;
    const FileWords words(
        [&in](std::uint64_t offset, std::span<std::uint8_t> out) {
            in.clear();
            if (!in.seekg(static_cast<std::streamoff>(offset)))
                return std::size_t{0};
            in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
            return static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
        },
        static_cast<std::size_t>(size));
    Failure failure = walk(words);
    if (words.failed())
        failure = Failure{Error::ReadFailed, -1, std::strerror(EIO)};
    return failure;
#endif
}

}  // namespace

Result<std::uint32_t> readBitmapCount(const std::filesystem::path& path, const Limits& limits)
{
    Result<std::uint32_t> result;
    result.failure = walkFile(path, [&](const layout::Words& words) {
        layout::Table table;
        const Failure failure = layout::readTable(words, limits, table);
        result.value = table.count;
        return failure;
    });
    if (!result.ok())
        result.value = 0;
    return result;
}

Result<StoreIndex> indexStoreFile(const std::filesystem::path& path, const Limits& limits, const IndexOptions& options)
{
    IndexOptions headersOnly = options;
    headersOnly.checkStreams = false;
    Result<StoreIndex> result;
    StoreIndex& index = result.value;
    result.failure = walkFile(path, [&](const layout::Words& words) {
        return layout::walkStore(words, limits, headersOnly, index.kind, [&](int, const RecordHeader& record) {
            index.records.push_back(record);
            return Failure{};
        });
    });
    if (!result.ok())
        result.value = StoreIndex{};
    return result;
}

Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path, FileIdentity* identity)
{
    return readFile(path, identity, std::numeric_limits<std::uint64_t>::max());
}

Result<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path, FileIdentity* identity,
                                           std::uint64_t maxBytes)
{
#if defined(__linux__)
    return readWithDescriptor(path, identity, maxBytes);
#else
    (void)identity;
    Result<std::vector<std::uint8_t>> result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return readFailure(path);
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
    if (static_cast<std::uint64_t>(size) > maxBytes) {
        result.failure = Failure{Error::LimitExceeded, -1,
                                 "file of " + std::to_string(size) + " bytes; at most " + std::to_string(maxBytes)};
        return result;
    }
    result.value.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(result.value.data()), size)) {
        result.value.clear();
        result.failure = Failure{Error::ReadFailed, -1, path.string()};
    }
    return result;
#endif
}

Failure writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    switch (writeUnnamedThenLink(path, bytes)) {
    case Outcome::Written:
        return {};
    case Outcome::Unsupported:
        if (writeThroughTemporary(path, bytes))
            return {};
        break;
    case Outcome::Failed:
        break;
    }
    return Failure{Error::WriteFailed, -1, path.string()};
}

}  // namespace mbm
