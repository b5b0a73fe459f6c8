/*
 * Checks that two threads releasing the last two references destroy the object once, and that
 * WeakPtrSharedData starts with one reference and its target set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ThreadSharedObject.h"

namespace
{
std::atomic<int> s_Destroyed{0};

struct Shared : ThreadSharedObject
{
    int payload = 0;
    // Adds 1 when the other thread's write of 42 is visible here and 100 when it is not, so a
    // total of 1 proves both a single destruction and the ordering between the releases.
    ~Shared() override { s_Destroyed.fetch_add(payload == 42 ? 1 : 100); }
};
} // namespace

TEST(ThreadSharedObjectTests, TwoThreadsReleasingDestroyExactlyOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        s_Destroyed = 0;
        Shared* object = KEMRA_NEW(Shared, kMemDefault)();
        // A new object already holds one reference; with this one, each thread has its own to
        // release.
        object->AddRef();
        std::atomic<bool> go{false};
        auto release = [&](bool writer) {
            while (!go.load())
            {
            }
            if (writer)
                object->payload = 42;
            object->Release(kMemDefault);
        };
        std::thread a(release, true);
        std::thread b(release, false);
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(s_Destroyed.load(), 1) << round;
    }
}

TEST(ThreadSharedObjectTests, WeakSharedDataStartsWithTheTarget)
{
    int target = 0;
    WeakPtrSharedData* data = new WeakPtrSharedData(&target);
    EXPECT_EQ(data->GetRefCount(), 1);
    EXPECT_EQ(data->GetTarget(), &target);
    data->ClearTarget();
    EXPECT_EQ(data->GetTarget(), nullptr);
    data->Release();
}
