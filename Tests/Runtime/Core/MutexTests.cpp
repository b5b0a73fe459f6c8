#include <gtest/gtest.h>

#include <thread>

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
