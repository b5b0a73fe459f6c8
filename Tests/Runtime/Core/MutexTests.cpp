#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Core/Mutex.h"

TEST(MutexTests, SameThreadMayLockAgain)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    mutex.Unlock();
}

TEST(MutexTests, TryLockFailsWhileAnotherThreadHoldsIt)
{
    Mutex mutex;
    MutexAutoLock lock(mutex);
    bool taken = true;
    std::thread([&] { taken = mutex.TryLock(); }).join();
    EXPECT_FALSE(taken);
}

// Nested locking from several threads: the count comes out exact only if the
// lock excludes the other threads while the owner holds it twice.
TEST(MutexTests, ExcludesOtherThreadsThroughNestedLocks)
{
    Mutex mutex;
    int counter = 0;
    const int kThreads = 4;
    const int kRounds = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                MutexAutoLock outer(mutex);
                MutexAutoLock inner(mutex);
                int seen = counter;
                counter = seen + 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(kThreads * kRounds, counter);
}
