// SPDX-License-Identifier: GPL-3.0-or-later
// What the all-or-nothing publishers need of a folder's entries, by
// descriptor (POSIX): listing them, locking one without waiting, and telling
// an entry a killed run left from one that lives or is not ours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>

namespace files {

// The names in the open folder `folderFd`, without "." and "..".
std::vector<std::string> entriesOf(int folderFd);

// True when `folderFd` has an entry `name`, of any kind.
bool entryExists(int folderFd, const std::string& name);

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
