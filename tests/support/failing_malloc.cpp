// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program a test starts, this fails one allocation: the
// FAIL_ALLOCATION_NUMBER-th of exactly FAIL_ALLOCATION_SIZE bytes, counted
// over the whole process (so the program should run on one thread for the
// count to name the same allocation every time). Sizes are exact so that a
// picture of a known size is hit, not whatever else is allocated.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

std::size_t failingSize = 0;
long failingNumber = 0;
std::atomic<long> seen{0};

__attribute__((constructor)) void readWhatToFail()
{
    const char* size = std::getenv("FAIL_ALLOCATION_SIZE");
    const char* number = std::getenv("FAIL_ALLOCATION_NUMBER");
    failingSize = size ? std::strtoul(size, nullptr, 10) : 0;
    failingNumber = number ? std::strtol(number, nullptr, 10) : 0;
}

bool fails(std::size_t size)
{
    if (failingSize == 0 || size != failingSize || seen.fetch_add(1) + 1 != failingNumber)
        return false;
    errno = ENOMEM;
    return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size)
{
    return fails(size) ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    return count != 0 && fails(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size)
{
    return fails(size) ? nullptr : __libc_realloc(block, size);
}

}  // extern "C"
