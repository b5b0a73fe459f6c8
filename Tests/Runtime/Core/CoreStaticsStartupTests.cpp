// A program of its own: it needs a process in which nothing has run the
// runtime initialise table yet.
#include <gtest/gtest.h>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MainThreadCallbackQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/RuntimeHooks.h"
#include "Runtime/Core/RuntimeInitialize.h"

// Follows one full cycle in a single test, because each stage needs the one before: nothing exists
// at first, RuntimeInitialize() creates the objects, and ExecuteCleanup() takes them down.
TEST(CoreStaticsStartupTests, RuntimeInitializeCreatesThePoolRegistryTheCallbackQueueAndTheStringPair)
{
    EXPECT_FALSE(IsMemoryPoolRegistryCreated());
    EXPECT_EQ(nullptr, GetMainThreadCallbackQueue());
    EXPECT_EQ(nullptr, GetRuntimeStringPair());

    RuntimeInitialize();
    EXPECT_TRUE(IsMemoryPoolRegistryCreated());
    ASSERT_NE(nullptr, GetMainThreadCallbackQueue());
    ASSERT_NE(nullptr, GetRuntimeStringPair());
    // Asking each label's allocator whether it contains the address shows which label the object
    // was allocated under.
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemManager)->Contains(GetRuntimeStringPair()));
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemMessageLoop)->Contains(GetMainThreadCallbackQueue()));
    // Long texts make the strings allocate, so clean-up has memory to release beyond the pair
    // itself.
    GetRuntimeStringPair()->first = "a first string too long for the small-string buffer";
    GetRuntimeStringPair()->second = "a second string too long for the small-string buffer";

    BaseAllocator* pools = GetMemoryManager().GetAllocator(kMemPoolAlloc);
    // Counted before the pool is made. The test does not delete the pool itself, so a higher count
    // at the end would mean that clean-up left the registered pool or its memory behind.
    const size_t poolAllocations = pools->GetNumberOfAllocations();
    MemoryPool* pool = KEMRA_NEW(MemoryPool, kMemPoolAlloc)(48, 32768);
    pool->AllocateBlock();
    RegisterMemoryPool(pool);
    EXPECT_EQ(1u, GetRegisteredMemoryPoolCount());

    // A callback still queued at clean-up is freed, not run.
    bool ran = false;
    GetMainThreadCallbackQueue()->PostFunction([&ran] { ran = true; });

    GetRuntimeInitializeCleanupTable().ExecuteCleanup();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(IsMemoryPoolRegistryCreated());
    EXPECT_EQ(nullptr, GetMainThreadCallbackQueue());
    EXPECT_EQ(nullptr, GetRuntimeStringPair());
    EXPECT_GE(poolAllocations, pools->GetNumberOfAllocations());
}
