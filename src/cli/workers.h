// SPDX-License-Identifier: GPL-3.0-or-later
// Running `work` on up to `threads` threads at once, the calling one among
// them: each call of `work` takes items until none are left, so the threads
// share a batch however long each item takes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

template <class Work>
void runOnThreads(std::size_t items, int threads, Work work)
{
    const std::size_t extra = std::min(items, static_cast<std::size_t>(std::max(threads, 1))) - (items > 0 ? 1 : 0);
    std::vector<std::thread> helpers;
    helpers.reserve(extra);
    try {
        for (std::size_t i = 0; i < extra; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // The system gives no more threads: those running take all items.
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}
