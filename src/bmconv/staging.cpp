// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/staging.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bmconv {
namespace fs = std::filesystem;
namespace {

// Each unnamed file holds a descriptor until it is published; past this many
// the rest get a name at once, so a theme of thousands of bitmaps never runs
// out of descriptors: what the process may open, less a margin for the rest.
std::size_t maxUnnamedOpen()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 256;
    const std::uint64_t open = limit.rlim_cur == RLIM_INFINITY ? std::uint64_t{1} << 17 : limit.rlim_cur;
    return static_cast<std::size_t>(open > 512 ? open - 256 : open / 2);
}
constexpr std::size_t kSinkBuffer = 64 * 1024;

std::string errorText(int error) { return std::strerror(error); }

constexpr std::string_view kScratchPrefix = ".bmconv-stage-";

// ".bmconv-stage-PID-N": unique within the process (a counter) and between
// processes (the id), recognisable for a sweep.
std::string scratchFolderName()
{
    static std::atomic<unsigned> counter{0};
    return std::string(kScratchPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

int lockWithoutWaiting(int fd)
{
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool sameFile(int folderFd, const std::string& name, int fd)
{
    struct stat byName {};
    struct stat byDescriptor {};
    return ::fstatat(folderFd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
           byName.st_dev == byDescriptor.st_dev && byName.st_ino == byDescriptor.st_ino;
}

std::vector<std::string> entriesOf(int folderFd)
{
    std::vector<std::string> names;
    const int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Empties and removes the scratch folder `name` of `folderFd`, open as `fd`.
void removeScratchFolder(int folderFd, const std::string& name, int fd)
{
    for (const std::string& entry : entriesOf(fd))
        ::unlinkat(fd, entry.c_str(), 0);
    ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
}

// Scratch folders in `folder` whose lock is free: their run was killed.
void sweepScratchFolders(const fs::path& folder)
{
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    for (const std::string& name : entriesOf(folderFd)) {
        if (!name.starts_with(kScratchPrefix))
            continue;
        const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (lockWithoutWaiting(fd) == 0 && sameFile(folderFd, name, fd))
            removeScratchFolder(folderFd, name, fd);
        ::close(fd);
    }
    ::close(folderFd);
}

fs::path folderOf(const fs::path& target)
{
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) { buffer_.reserve(kSinkBuffer); }

    bool put(std::span<const std::uint8_t> bytes) override
    {
        if (failed_)
            return false;
        if (buffer_.size() + bytes.size() > kSinkBuffer && !flush())
            return false;
        if (bytes.size() >= kSinkBuffer)
            return record(writeAll(fd_, bytes.data(), bytes.size()));
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }

    bool putAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        if (!flush())
            return false;
        const std::uint8_t* data = bytes.data();
        std::size_t size = bytes.size();
        while (size > 0) {
            const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return record(false);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
            offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }

    bool flush()
    {
        if (failed_)
            return false;
        const bool ok = writeAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return record(ok);
    }

    int error() const { return error_; }

private:
    bool record(bool ok)
    {
        if (!ok && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        return ok;
    }

    int fd_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
    int error_ = 0;
};

// Gives the unnamed file behind `fd` the name `path`.
bool linkUnnamed(int fd, const fs::path& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
#ifdef AT_EMPTY_PATH
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;  // no /proc
#else
    return false;
#endif
}

std::atomic<std::size_t>& unnamedCount()
{
    static std::atomic<std::size_t> count{0};
    return count;
}

}  // namespace

StagedFiles::StagedFiles() : maxUnnamed_(maxUnnamedOpen()) {}

StagedFiles::~StagedFiles() { discard(); }

std::size_t StagedFiles::add(const fs::path& target)
{
    // Once per folder: what killed runs left there goes before we add ours.
    const fs::path folder = folderOf(target);
    {
        const std::lock_guard lock(scratchMutex_);
        if (!scratch_.contains(folder)) {
            sweepScratchFolders(folder);
            scratch_.emplace(folder, Scratch{});
        }
    }
    entries_.push_back(Entry{target, -1, {}, {}, false});
    return entries_.size() - 1;
}

fs::path StagedFiles::scratchName(std::size_t slot, const char* kind)
{
    const std::lock_guard lock(scratchMutex_);
    Scratch& scratch = scratch_[folderOf(entries_[slot].target)];
    // Locked at once; a sweep that came in between has removed it, and a
    // new one is made.
    for (int attempt = 0; scratch.fd < 0 && attempt < 4; ++attempt) {
        const fs::path path = folderOf(entries_[slot].target) / scratchFolderName();
        if (::mkdir(path.c_str(), 0700) != 0)
            return {};
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && lockWithoutWaiting(fd) == 0 && fs::exists(path)) {
            scratch = Scratch{fd, path};
            break;
        }
        if (fd >= 0)
            ::close(fd);
        ::rmdir(path.c_str());
    }
    if (scratch.fd < 0) {
        errno = EAGAIN;
        return {};
    }
    return scratch.path / (std::string(kind) + "-" + std::to_string(slot));
}

void StagedFiles::removeScratch()
{
    const std::lock_guard lock(scratchMutex_);
    for (auto& [folder, scratch] : scratch_) {
        if (scratch.fd < 0)
            continue;
        const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            removeScratchFolder(folderFd, scratch.path.filename().string(), scratch.fd);
            ::close(folderFd);
        }
        ::close(scratch.fd);
        scratch = Scratch{};
    }
}

bool StagedFiles::write(std::size_t slot, std::span<const std::uint8_t> bytes, std::string& error)
{
    return write(slot, [bytes](ByteSink& sink) { return sink.put(bytes); }, error);
}

bool StagedFiles::write(std::size_t slot, const std::function<bool(ByteSink&)>& produce, std::string& error)
{
    Entry& entry = entries_[slot];
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folderOf(entry.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    bool unnamed = fd >= 0;
    if (!unnamed) {
        entry.temp = scratchName(slot, "stage");
        fd = entry.temp.empty() ? -1 : ::open(entry.temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errorText(errno);
            entry.temp.clear();
            return false;
        }
    }
    FdSink sink(fd);
    const bool produced = produce(sink);
    const bool flushed = sink.flush();
    if (!produced || !flushed) {
        error = flushed ? "the data could not be made" : errorText(sink.error());
        ::close(fd);
        if (!unnamed)
            ::unlink(entry.temp.c_str());
        entry.temp.clear();
        return false;
    }
    if (unnamed && unnamedCount().fetch_add(1) >= maxUnnamed_) {
        unnamedCount().fetch_sub(1);
        entry.temp = scratchName(slot, "stage");
        if (entry.temp.empty() || !linkUnnamed(fd, entry.temp)) {
            error = errorText(errno);
            ::close(fd);
            entry.temp.clear();
            return false;
        }
        unnamed = false;
    }
    if (unnamed) {
        entry.fd = fd;
    } else if (::close(fd) != 0) {
        error = errorText(errno);
        ::unlink(entry.temp.c_str());
        entry.temp.clear();
        return false;
    }
    return true;
}

void StagedFiles::close(Entry& entry)
{
    if (entry.fd >= 0) {
        ::close(entry.fd);
        entry.fd = -1;
        unnamedCount().fetch_sub(1);
    }
}

bool StagedFiles::giveName(std::size_t slot, std::string& error)
{
    Entry& entry = entries_[slot];
    if (!entry.temp.empty())
        return true;
    entry.temp = scratchName(slot, "stage");
    if (entry.temp.empty() || !linkUnnamed(entry.fd, entry.temp)) {
        error = errorText(errno);
        entry.temp.clear();
        return false;
    }
    close(entry);
    return true;
}

bool StagedFiles::place(std::size_t slot, std::string& error)
{
    Entry& entry = entries_[slot];
    // A new target takes the unnamed file directly: one link, no rename.
    if (entry.backup.empty() && entry.fd >= 0) {
        if (linkUnnamed(entry.fd, entry.target)) {
            close(entry);
            entry.placed = true;
            return true;
        }
        if (errno != EEXIST) {
            error = errorText(errno);
            return false;
        }
    }
    if (!giveName(slot, error))
        return false;
    if (::rename(entry.temp.c_str(), entry.target.c_str()) != 0) {
        error = errorText(errno);
        return false;
    }
    entry.temp.clear();
    entry.placed = true;
    return true;
}

bool StagedFiles::publish(std::size_t& failedSlot, std::string& error)
{
    // First a second name for every target that exists, so any of them can
    // be put back; nothing visible has changed until all of these are made.
    // The last target needs none: once it is in place nothing can fail, so
    // a run of one output replaces its file with a single rename.
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        struct stat info {};
        if (::lstat(entry.target.c_str(), &info) != 0)
            continue;
        entry.backup = scratchName(i, "old");
        if (entry.backup.empty() || ::link(entry.target.c_str(), entry.backup.c_str()) != 0) {
            error = errorText(errno);
            entry.backup.clear();
            failedSlot = i;
            rollBack();
            return false;
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!place(i, error)) {
            failedSlot = i;
            rollBack();
            return false;
        }
    }
    for (Entry& entry : entries_) {
        if (!entry.backup.empty())
            ::unlink(entry.backup.c_str());
        entry.backup.clear();
    }
    entries_.clear();
    removeScratch();
    return true;
}

// Puts back every target already replaced, in reverse order so a name given
// twice ends with its first old file.
void StagedFiles::rollBack()
{
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        Entry& entry = *it;
        if (entry.placed) {
            if (!entry.backup.empty()) {
                if (::rename(entry.backup.c_str(), entry.target.c_str()) == 0)
                    entry.backup.clear();
            } else {
                ::unlink(entry.target.c_str());
            }
            entry.placed = false;
        }
        if (!entry.backup.empty())
            ::unlink(entry.backup.c_str());
        entry.backup.clear();
    }
    discard();
}

void StagedFiles::discard()
{
    for (Entry& entry : entries_) {
        close(entry);
        if (!entry.temp.empty())
            ::unlink(entry.temp.c_str());
    }
    entries_.clear();
    removeScratch();
}

}  // namespace bmconv
