// SPDX-License-Identifier: GPL-3.0-or-later
// The decoded pixels a batch may hold at once, shared by its threads. One
// theme may use up to the engine's bound; fifteen such themes at once would
// take fifteen times that, from a few MB of files. A theme takes its share
// before it decodes and waits while the others hold too much; small themes
// never wait, and a theme larger than the whole budget runs alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class PixelBudget {
public:
    explicit PixelBudget(std::uint64_t bytes) : capacity_(bytes) {}

    PixelBudget(const PixelBudget&) = delete;
    PixelBudget& operator=(const PixelBudget&) = delete;

    // A share held until it goes.
    class Share {
    public:
        Share(PixelBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(budget.take(bytes)) {}
        ~Share() { budget_.giveBack(bytes_); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        PixelBudget& budget_;
        std::uint64_t bytes_;
    };

    std::uint64_t inUse() const
    {
        std::lock_guard lock(mutex_);
        return inUse_;
    }

private:
    std::uint64_t take(std::uint64_t bytes)
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t wanted = bytes < capacity_ ? bytes : capacity_;
        freed_.wait(lock, [&] { return inUse_ == 0 || inUse_ + wanted <= capacity_; });
        inUse_ += wanted;
        return wanted;
    }

    void giveBack(std::uint64_t bytes)
    {
        {
            std::lock_guard lock(mutex_);
            inUse_ -= bytes;
        }
        freed_.notify_all();
    }

    const std::uint64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t inUse_ = 0;
};
