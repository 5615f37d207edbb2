// SPDX-License-Identifier: GPL-3.0-or-later
// What the all-or-nothing publishers need of a folder's entries, by
// descriptor (POSIX): listing them, locking one without waiting, and telling
// an entry a killed run left from one that lives or is not ours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace files {

// errno as an error code; EIO when the system named no cause.
std::error_code lastError();

// A descriptor closed when it goes out of scope; closing one we hold a
// flock on releases it.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the error a late write-back gives (NFS, quotas).
    std::error_code close();

private:
    void reset();
    int fd_ = -1;
};

// Folders a process has seen to (swept, made), shared by its threads; each
// known by its path and its identity, since a folder made after another was
// removed may take its inode number.
class FolderSet {
public:
    // False when the folder was in the set already.
    bool add(const std::filesystem::path& path, const struct stat& folder)
    {
        const std::lock_guard lock(mutex_);
        return ids_.emplace(path.native(), folder.st_dev, folder.st_ino).second;
    }
    bool contains(const std::filesystem::path& path, const struct stat& folder)
    {
        const std::lock_guard lock(mutex_);
        return ids_.contains({path.native(), folder.st_dev, folder.st_ino});
    }

private:
    std::mutex mutex_;
    std::set<std::tuple<std::string, dev_t, ino_t>> ids_;
};

// The names in the open folder `folderFd`, without "." and "..".
std::vector<std::string> entriesOf(int folderFd);

// True when `folderFd` has an entry `name`, of any kind.
bool entryExists(int folderFd, const std::string& name);

// flock(fd, operation), going on after interruptions; false with errno set.
bool lock(int fd, int operation);

// Takes the exclusive flock of `fd` without waiting; false when another
// holds it (or the system refuses).
bool lockWithoutWaiting(int fd);

// True when `name` in `folderFd` still leads to the file open as `fd`.
bool stillNamed(int folderFd, const std::string& name, int fd);

// True when the open file belongs to the user we run as.
bool ownedByUs(int fd);

// Opens the entry `name` of `folderFd` (a folder when `folder`, else a
// regular file) holding its lock: -1 unless it is ours, its lock was free
// (its owner is gone) and the name still leads to it. Only what our own runs
// left is swept: in a folder others may write to, an entry made to look
// abandoned must not make us undo a publish it invents.
int openAbandoned(int folderFd, const std::string& name, bool folder);

// Writes all of `bytes` to `fd`, going on after interruptions; false with
// errno set (EIO when the system wrote nothing and named no cause).
bool writeAll(int fd, std::span<const std::uint8_t> bytes);

// Gives the unnamed file (O_TMPFILE) open as `fd` the name `name` in
// `folderFd` (AT_FDCWD for a path); false with errno set when it cannot.
bool linkUnnamed(int fd, int folderFd, const std::filesystem::path& name);
inline bool linkUnnamed(int fd, const std::filesystem::path& path) { return linkUnnamed(fd, AT_FDCWD, path); }

}  // namespace files
