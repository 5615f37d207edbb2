// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/staging.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bmconv {
namespace fs = std::filesystem;
namespace {

// Each unnamed file holds a descriptor until it is published; past this many
// the rest get a name at once, so a theme of thousands of bitmaps never runs
// out of descriptors.
constexpr std::size_t kMaxUnnamedOpen = 256;
constexpr std::size_t kSinkBuffer = 64 * 1024;

std::string errorText(int error) { return std::strerror(error); }

// "NAME.bmconv-stage-PID-N": unique within the process (a counter) and
// between processes (the id), recognisable for a sweep.
fs::path besideTarget(const fs::path& target, const char* kind)
{
    static std::atomic<unsigned> counter{0};
    fs::path name = target;
    name += std::string(".bmconv-") + kind + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return name;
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

StagedFiles::~StagedFiles() { discard(); }

std::size_t StagedFiles::add(const fs::path& target)
{
    entries_.push_back(Entry{target, -1, {}, {}, false});
    return entries_.size() - 1;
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
        entry.temp = besideTarget(entry.target, "stage");
        fd = ::open(entry.temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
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
    if (unnamed && unnamedCount().fetch_add(1) >= kMaxUnnamedOpen) {
        unnamedCount().fetch_sub(1);
        entry.temp = besideTarget(entry.target, "stage");
        if (!linkUnnamed(fd, entry.temp)) {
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

bool StagedFiles::giveName(Entry& entry, std::string& error)
{
    if (!entry.temp.empty())
        return true;
    entry.temp = besideTarget(entry.target, "stage");
    if (!linkUnnamed(entry.fd, entry.temp)) {
        error = errorText(errno);
        entry.temp.clear();
        return false;
    }
    close(entry);
    return true;
}

bool StagedFiles::place(Entry& entry, std::string& error)
{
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
    if (!giveName(entry, error))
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
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        struct stat info {};
        if (::lstat(entry.target.c_str(), &info) != 0)
            continue;
        entry.backup = besideTarget(entry.target, "old");
        if (::link(entry.target.c_str(), entry.backup.c_str()) != 0) {
            error = errorText(errno);
            entry.backup.clear();
            failedSlot = i;
            rollBack();
            return false;
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!place(entries_[i], error)) {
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
}

}  // namespace bmconv
