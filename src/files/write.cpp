// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/write.h"

#include "files/folderentries.h"
#include "mbm/mbm.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#if defined(__linux__)
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace files {
namespace {

#if defined(__linux__)
// A replacement is written unnamed, then needs a name of its own for the
// moment before it is renamed over the old file; a run killed in that moment
// leaves it. Its lock says the writer lives; the next run writing into the
// folder removes the ones whose writers are gone.
constexpr std::string_view kReplacementPrefix = ".skinbridge-replace-";

// What killed replacements left in the folder `path`, whose lock is free
// and which are ours, goes: once a process for each folder, so the listing
// is not repeated for every picture the window saves there. A folder is
// known by its path and its identity, since a new folder may take a removed
// one's inode number.
void sweepAbandonedReplacements(const std::filesystem::path& path)
{
    struct stat folder {};
    if (::stat(path.c_str(), &folder) != 0)
        return;
    static FolderSet swept;
    if (!swept.add(path, folder))
        return;
    const Descriptor folderFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        return;
    for (const std::string& name : entriesOf(folderFd.get())) {
        if (!name.starts_with(kReplacementPrefix))
            continue;
        const int fd = openAbandoned(folderFd.get(), name, false);
        if (fd < 0)
            continue;
        ::unlinkat(folderFd.get(), name.c_str(), 0);
        ::close(fd);
    }
}

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The stop a test asks for, with the replacement named but not yet in place.
void pauseIfAsked()
{
    const char* asked = std::getenv("SKINBRIDGE_TEST_REPLACE_PAUSE");
    if (asked && std::string_view(asked) == "named")
        ::raise(SIGSTOP);
}

// Replaces the regular file `path` (its mode `mode` kept) by the bytes;
// nullopt where this way is not open (no unnamed files, no /proc to link
// them by), so the portable way is taken and reports its own failures.
std::optional<std::error_code> replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                           mode_t mode)
{
    // A folder we may write to but not list still takes the file.
    const Descriptor folder(::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return std::nullopt;
    const Descriptor file(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file.valid())
        return std::nullopt;
    if (!writeAll(file.get(), bytes))
        return lastError();
    // The old file's mode, not the umask's: a private file stays private.
    // Both are best kept: a system without locks still replaces the file.
    ::fchmod(file.get(), mode);
    ::flock(file.get(), LOCK_EX);
    static std::atomic<unsigned> counter{0};
    const std::string stem = std::string(kReplacementPrefix) + std::to_string(::getpid()) + '-';
    std::string name;
    for (int attempt = 0;; ++attempt) {
        name = stem + std::to_string(counter++);
        if (linkUnnamed(file.get(), folder.get(), name))
            break;
        if (errno != EEXIST || attempt == 15)
            return std::nullopt;
    }
    pauseIfAsked();
    if (::renameat(folder.get(), name.c_str(), folder.get(), path.filename().c_str()) != 0) {
        const std::error_code error = lastError();
        ::unlinkat(folder.get(), name.c_str(), 0);
        return error;
    }
    return std::error_code{};
}
#endif

}  // namespace

std::error_code writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
#if defined(__linux__)
    sweepAbandonedReplacements(folderOf(path));
    struct stat old {};
    if (!path.filename().empty() && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (const std::optional<std::error_code> replaced = replaceFile(path, bytes, old.st_mode & 07777))
            return *replaced;
    }
#endif
    errno = 0;
    if (mbm::writeFileAtomic(path, bytes).error == mbm::Error::Ok)
        return {};
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

std::error_code copyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(from, error))
        return error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
    errno = 0;
    const mbm::Result<std::vector<std::uint8_t>> source = mbm::readFile(from);
    if (!source.ok())
        return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    return writeFileAtomic(to, source.value);
}

}  // namespace files
