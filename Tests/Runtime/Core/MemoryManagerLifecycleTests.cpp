/*
 * Follows the memory manager through its whole life in one process: allocations before set-up,
 * set-up by ThreadInitialize, teardown by ThreadCleanup, and allocations after it. One fallback
 * heap serves at both ends, and its allocation count, taken at the start, shows whether the blocks
 * found their way back. The steps build on each other, so they form a single test that must begin
 * with an inactive manager.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Tests/Support/LogCapture.h"

// This program watches set-up and teardown itself, so main leaves the memory
// manager alone.
bool TestProgramSetsUpMemoryManager()
{
    return true;
}

TEST(MemoryManagerLifecycleTests, FallbackServesBeforeSetUpAndAfterTeardown)
{
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* fallback = manager.GetFallbackAllocator();
    ASSERT_FALSE(manager.IsActive());

    // Before set-up every label is on the fallback heap.
    for (MemoryLabel label : {kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow, kMemDefault, kMemNewDelete, kMemBaseObject})
        EXPECT_EQ(manager.GetAllocator(label), fallback) << label;
    const MemoryLabel early[] = {kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow, kMemDefault, kMemNewDelete};
    void* blocks[5];
    size_t fallbackCount = fallback->GetNumberOfAllocations();
    for (int i = 0; i < 5; ++i)
    {
        // Sizes 48 to 52, one for each label; the blocks stay live across set-up.
        blocks[i] = KEMRA_MALLOC(early[i], 48 + i);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_TRUE(fallback->Contains(blocks[i]));
        memset(blocks[i], i, 48 + i);
    }
    EXPECT_EQ(fallback->GetNumberOfAllocations(), fallbackCount + 5);

    manager.ThreadInitialize();
    ASSERT_TRUE(manager.IsActive());
    EXPECT_STREQ(manager.GetAllocator(kMemDefault)->GetName(), "ALLOC_DEFAULT");
    EXPECT_STREQ(manager.GetAllocator(kMemTempAlloc)->GetName(), "ALLOC_TEMP_THREAD");
    EXPECT_EQ(manager.GetAllocator(kMemTempAlloc)->GetReservedMemorySize(), 1048576u);

    // Blocks from before set-up find their way home, whatever their label.
    {
        LogCapture capture;
        // The labels now lead to other allocators, so the free has to find the owner from the
        // pointer.
        for (int i = 0; i < 5; ++i)
            KEMRA_FREE(early[i], blocks[i]);
        EXPECT_EQ(fallback->GetNumberOfAllocations(), fallbackCount);
        EXPECT_FALSE(capture.Contains("Invalid memory pointer"));
        EXPECT_EQ(capture.Count(), 0u);
    }

    void* during = KEMRA_MALLOC(kMemDefault, 100);
    EXPECT_FALSE(fallback->Contains(during));
    KEMRA_FREE(kMemDefault, during);

    manager.ThreadCleanup();
    EXPECT_FALSE(manager.IsActive());
    EXPECT_EQ(manager.GetRegisteredAllocatorCount(), 0);
    for (MemoryLabel label : {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete, kMemProfiler, kMemInvalidAlloc})
        EXPECT_EQ(manager.GetAllocator(label), fallback) << label;

    // After teardown the fallback heap still serves and takes blocks back.
    for (MemoryLabel label : {kMemTempAlloc, kMemDefault, kMemNewDelete})
    {
        char* late = static_cast<char*>(KEMRA_MALLOC(label, 4000));
        ASSERT_NE(late, nullptr);
        EXPECT_TRUE(fallback->Contains(late));
        memset(late, 1, 4000);
        char* grown = static_cast<char*>(KEMRA_REALLOC(label, late, 8000));
        ASSERT_NE(grown, nullptr);
        // Byte 3999 is the last of the old contents, so it shows that they came across to the end.
        EXPECT_EQ(grown[3999], 1);
        KEMRA_FREE(label, grown);
    }
    // The count was taken before the early blocks, so it balances their frees as well as the late
    // ones.
    EXPECT_EQ(fallback->GetNumberOfAllocations(), fallbackCount);
    // Plain new follows the kMemNewDelete label, which is back on the fallback heap by now.
    int* object = new int(3);
    EXPECT_TRUE(fallback->Contains(object));
    delete object;
}
