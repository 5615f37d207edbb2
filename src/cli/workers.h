// SPDX-License-Identifier: GPL-3.0-or-later
// Threads a batch keeps for all of its passes: the checks before any work and
// the conversion itself. Starting a thread costs about as much as checking a
// hundred themes, so they are started once, when a pass first needs them.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

class WorkerPool {
public:
    // Up to `threads` threads at once, the calling one among them.
    explicit WorkerPool(int threads) : helpersWanted_(static_cast<std::size_t>(std::max(threads, 1) - 1)) {}

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    ~WorkerPool()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& helper : helpers_)
            helper.join();
    }

    // Calls work(i) for every i below `items`, each thread taking the next
    // item when it is done with one, so the threads share a batch however
    // long each item takes. Returns when every item is done. An item that
    // throws ends the pass (no thread takes a further item), and the first
    // such exception is thrown here, on the caller's thread, once the items
    // being worked on are done.
    void run(std::size_t items, const std::function<void(std::size_t)>& work)
    {
        if (items == 0)
            return;
        {
            std::lock_guard lock(mutex_);
            task_ = &work;
            items_ = items;
            next_ = 0;
            ++generation_;
        }
        startHelpers(std::min(items - 1, helpersWanted_));
        wake_.notify_all();
        takeItems(work, items);
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return busy_ == 0; });
        task_ = nullptr;
        if (std::exception_ptr failure = std::exchange(failure_, nullptr)) {
            lock.unlock();
            std::rethrow_exception(failure);
        }
    }

private:
    void startHelpers(std::size_t count)
    {
        try {
            while (helpers_.size() < count)
                helpers_.emplace_back([this] { serve(); });
        } catch (const std::exception&) {
            // The system gives no more threads (or no memory for one): those
            // running take all items.
            helpersWanted_ = helpers_.size();
        }
    }

    void takeItems(const std::function<void(std::size_t)>& work, std::size_t items)
    {
        for (std::size_t index = next_++; index < items; index = next_++) {
            try {
                work(index);
            } catch (...) {
                next_ = items;
                std::lock_guard lock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
        }
    }

    void serve()
    {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            // A pass that ended before this thread woke has no task left.
            if (!task_)
                continue;
            const std::function<void(std::size_t)>* task = task_;
            const std::size_t items = items_;
            ++busy_;
            lock.unlock();
            takeItems(*task, items);
            lock.lock();
            if (--busy_ == 0)
                finished_.notify_all();
        }
    }

    std::size_t helpersWanted_;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t items_ = 0;
    std::atomic<std::size_t> next_{0};
    std::uint64_t generation_ = 0;
    int busy_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;  // the pass's first, for run() to throw
};
