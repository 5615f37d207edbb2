// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program a test starts, this makes every file system look
// like a memory card's FAT or exFAT as Linux mounts it through FUSE: no hard
// links, no unnamed files (O_TMPFILE), no permission bits to set. Names and
// renames work as usual.
#include <cerrno>
#include <cstdarg>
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
