// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/folderentries.h"

#include <atomic>
#include <cerrno>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

// Thin layers over Linux file calls that leave the cause of a failure in errno, so it has to be
// read, as here, before another call overwrites it. Entries are looked up relative to an open
// folder descriptor, so renaming the folder meanwhile does no harm. openAbandoned joins the small
// checks together: kind, owner, lock and name must all hold before it hands out a descriptor,
// which keeps the lock until closed.
std::error_code lastError()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

std::error_code Descriptor::close()
{
    // Emptied first, so the destructor cannot close the same number again after another open has
    // reused it. Linux has released the descriptor even on EINTR, so that is neither retried nor
    // reported.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        return lastError();
    return {};
}

void Descriptor::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::vector<std::string> entriesOf(int folderFd)
{
    // Read straight from the folder's own descriptor: listing through a
    // second one would fail when the process is out of descriptors, which
    // is when cleaning up after a failure needs the listing most.
    std::vector<std::string> names;
    // The descriptor keeps its read position, so a second listing without this would start where
    // the last one ended.
    if (::lseek(folderFd, 0, SEEK_SET) != 0)
        return names;
    alignas(dirent64) char buffer[16384];
    for (;;) {
        const ssize_t got = ::getdents64(folderFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end and a negative count an error; both return the names gathered so far.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                names.emplace_back(name);
            // Records vary in length: one of 24 bytes and one of 32 start at 0 and 24, and the
            // loop ends at 56.
            at += entry->d_reclen;
        }
    }
    return names;
}

bool entryExists(int folderFd, const std::string& name)
{
    struct stat status {};
    // Not following links makes a dangling link count as an entry.
    return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool lock(int fd, int operation)
{
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool lockWithoutWaiting(int fd)
{
    return lock(fd, LOCK_EX | LOCK_NB);
}

bool stillNamed(int folderFd, const std::string& name, int fd)
{
    struct stat byName {};
    struct stat byDescriptor {};
    // Inode numbers are unique only within one device, so both are compared.
    return ::fstatat(folderFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
           byName.st_dev == byDescriptor.st_dev && byName.st_ino == byDescriptor.st_ino;
}

bool ownedByUs(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid();
}

int openAbandoned(int folderFd, const std::string& name, bool folder)
{
    // O_NONBLOCK keeps a FIFO under this name from blocking the open.
    const int fd = ::openat(folderFd, name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return -1;
    struct stat status {};
    const bool kind = ::fstat(fd, &status) == 0 && (folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode));
    // The name is checked last, under the lock: before it was taken, the owner could still have
    // renamed or removed the entry.
    if (kind && ownedByUs(fd) && lockWithoutWaiting(fd) && stillNamed(folderFd, name, fd))
        return fd;
    ::close(fd);
    return -1;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        // A write may take less than asked: 4 of 10 bytes leaves 6 for the next round.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Linking the descriptor itself spares the look-up of /proc/self/fd/N, a
// tenth of an unpack's time; systems older than Linux 6.10 allow it only to
// privileged callers, and the first refusal sends every later link the
// /proc way.
bool linkUnnamed(int fd, int folderFd, const std::filesystem::path& name)
{
#ifdef AT_EMPTY_PATH
    static std::atomic<bool> descriptorLinks{true};
    if (descriptorLinks.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        // Other errors, such as EEXIST, concern the name itself and would meet the /proc way too.
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return false;
        descriptorLinks.store(false, std::memory_order_relaxed);
    }
#endif
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Without AT_SYMLINK_FOLLOW the link would be to the /proc entry, not to the open file.
    return ::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace files
