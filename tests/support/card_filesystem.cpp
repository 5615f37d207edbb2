// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program a test starts, this makes every file system look
// like a memory card's FAT or exFAT as Linux mounts it through FUSE: no hard
// links, no unnamed files (O_TMPFILE), no permission bits to set. Names and
// renames work as usual. With CARD_FREE_BYTES set the card is that close to
// full: writes to files past that many bytes in all fail with ENOSPC.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

// The C library's own function of that name.
template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int refused(int error)
{
    errno = error;
    return -1;
}

bool unnamed(int flags)
{
#ifdef O_TMPFILE
    return (flags & O_TMPFILE) == O_TMPFILE;
#else
    (void)flags;
    return false;
#endif
}

// Bytes the card still takes; negative for no bound.
std::atomic<long long>& freeBytes()
{
    static std::atomic<long long> left = [] {
        const char* given = std::getenv("CARD_FREE_BYTES");
        return given ? std::atoll(given) : -1LL;
    }();
    return left;
}

bool fitsOnTheCard(int fd, std::size_t size)
{
    struct stat status {};
    if (freeBytes() < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    return freeBytes().fetch_sub(static_cast<long long>(size)) >= static_cast<long long>(size);
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || unnamed(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int link(const char*, const char*) { return refused(EPERM); }
int linkat(int, const char*, int, const char*, int) { return refused(EPERM); }
int chmod(const char*, mode_t) { return refused(ENOSYS); }
int fchmod(int, mode_t) { return refused(ENOSYS); }
int fchmodat(int, const char*, mode_t, int) { return refused(ENOSYS); }

ssize_t write(int fd, const void* bytes, std::size_t size)
{
    if (!fitsOnTheCard(fd, size))
        return refused(ENOSPC);
    return next<ssize_t (*)(int, const void*, std::size_t)>("write")(fd, bytes, size);
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return unnamed(flags) ? refused(EOPNOTSUPP) : next<Open>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return unnamed(flags) ? refused(EOPNOTSUPP) : next<Open>("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return unnamed(flags) ? refused(EOPNOTSUPP) : next<OpenAt>("openat")(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return unnamed(flags) ? refused(EOPNOTSUPP) : next<OpenAt>("openat64")(folder, path, flags, mode);
}

}  // extern "C"
