// SPDX-License-Identifier: GPL-3.0-or-later
// The batch's threads: every item of every pass done once, whatever the
// number of items against the number of threads, and the threads kept.
#include "cli/pixelbudget.h"
#include "cli/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

TEST(WorkerPoolTest, EveryItemOfEveryPassRunsOnceOnTheKeptThreads)
{
    WorkerPool pool(4);
    std::mutex mutex;
    std::set<std::thread::id> threadsSeen;
    for (const std::size_t items : {0u, 1u, 3u, 200u, 2u, 1000u}) {
        std::vector<std::atomic<int>> runs(items);
        pool.run(items, [&](std::size_t index) {
            ++runs[index];
            std::lock_guard lock(mutex);
            threadsSeen.insert(std::this_thread::get_id());
        });
        for (std::size_t k = 0; k < items; ++k)
            ASSERT_EQ(runs[k].load(), 1) << "item " << k << " of " << items;
    }
    // The caller and at most three helpers, however many passes ran.
    EXPECT_LE(threadsSeen.size(), 4u);
    EXPECT_TRUE(threadsSeen.count(std::this_thread::get_id()));
}

TEST(WorkerPoolTest, OneThreadRunsEverythingOnTheCaller)
{
    WorkerPool pool(1);
    std::vector<std::thread::id> seen;
    pool.run(5, [&](std::size_t) { seen.push_back(std::this_thread::get_id()); });
    ASSERT_EQ(seen.size(), 5u);
    for (const std::thread::id& id : seen)
        EXPECT_EQ(id, std::this_thread::get_id());
}

// An item that throws (memory running out, say) must not end the program
// on a helper thread: the caller gets the exception, and the pool serves
// the next pass.
TEST(WorkerPoolTest, AnItemThatThrowsEndsThePassOnTheCaller)
{
    WorkerPool pool(4);
    EXPECT_THROW(pool.run(1000,
                          [](std::size_t index) {
                              if (index == 5)
                                  throw std::bad_alloc();
                          }),
                 std::bad_alloc);
    std::atomic<int> next{0};
    pool.run(10, [&](std::size_t) { ++next; });
    EXPECT_EQ(next.load(), 10);
}

// Many threads taking shares of all sizes: the shares held at once never
// pass the budget, except one larger than all of it held alone.
TEST(PixelBudgetTest, SharesHeldAtOnceStayWithinTheBudget)
{
    constexpr std::uint64_t budgetBytes = 100;
    PixelBudget budget(budgetBytes);
    std::atomic<std::uint64_t> held{0};
    std::atomic<std::uint64_t> mostHeld{0};
    std::atomic<int> holders{0};
    std::atomic<bool> largeSharedTheBudget{false};
    WorkerPool pool(8);
    pool.run(400, [&](std::size_t item) {
        const std::uint64_t wanted = item % 50 == 7 ? 250 : (item * 37) % 60 + 1;
        const PixelBudget::Share share(budget, wanted);
        const std::uint64_t counted = std::min(wanted, budgetBytes);
        const int others = holders++;
        if (wanted > budgetBytes && others > 0)
            largeSharedTheBudget = true;
        const std::uint64_t now = held += counted;
        for (std::uint64_t seen = mostHeld; now > seen && !mostHeld.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::yield();
        held -= counted;
        --holders;
    });
    EXPECT_LE(mostHeld.load(), budgetBytes);
    EXPECT_FALSE(largeSharedTheBudget.load());
    EXPECT_EQ(budget.inUse(), 0u);
}
