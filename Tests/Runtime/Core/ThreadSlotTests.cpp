/*
 * Checks that a thread keeps the same slot while it lives, that threads alive together hold
 * different slots, and that an exiting thread gives its slot back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/ThreadSlot.h"

TEST(ThreadSlotTests, LiveThreadsHoldDistinctSlotsAndExitingThreadsGiveThemBack)
{
    // More threads in turn than there are slots: each exit frees its slot.
    for (int i = 0; i < 3 * kMaxThreadSlots; ++i)
    {
        int slot = -5;
        std::thread([&] { slot = CurrentThreadSlot(); }).join();
        ASSERT_GE(slot, 0) << i;
        ASSERT_LT(slot, kMaxThreadSlots) << i;
    }

    constexpr int kThreads = 16;
    std::atomic<int> ready{0};
    std::atomic<bool> release{false};
    // Each thread writes only its own element, so the vector needs no lock.
    std::vector<int> slots(kThreads, -5);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            slots[t] = CurrentThreadSlot();
            EXPECT_EQ(slots[t], CurrentThreadSlot());
            ready.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
        });
    }
    // All the threads must hold their slots at the same moment: one that left early would free its
    // slot for another, and a duplicate would then be legitimate.
    while (ready.load() < kThreads)
        std::this_thread::yield();
    release.store(true);
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> distinct(slots.begin(), slots.end());
    EXPECT_EQ(distinct.size(), size_t(kThreads));
    EXPECT_EQ(distinct.count(-1), 0u);
    EXPECT_NE(CurrentThreadSlot(), -1);
}
