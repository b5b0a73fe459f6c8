/*
 * Checks a stack allocator that serves requests from one block and sends what does not fit to an
 * overflow allocator. The overflow peak steers growth: FrameMaintenance enlarges the block to
 * cover it, but not while allocations are live. Frees may come out of order, since a freed
 * allocation below the top is only marked until those above it go. Reallocate extends the top
 * allocation in place and moves one that is buried or no longer fits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StackAllocator.h"
#include "Tests/Support/LogCapture.h"

TEST(StackAllocatorTests, BlockGrowsToCoverTheOverflowPeak)
{
    // These cases fit old size plus peak, rounded up to a power of two below 1 MiB and to a whole
    // MiB above it. 65536 + 300000 = 365536 gives 524288; 1048576 + 1048577 is one byte over 2 MiB
    // and gives 3 MiB.
    const struct { size_t oldSize; uint64_t peak; size_t newSize; } cases[] = {
        {65536, 300000, 524288}, {1048576, 2500000, 4194304}, {65536, 1, 131072},
        {1048576, 1048576, 2097152}, {1048576, 1048577, 3145728}, {262144, 5000000, 6291456},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StackAllocator::GrownBlockSize(c.oldSize, c.peak), c.newSize) << c.oldSize << " " << c.peak;
}

TEST(StackAllocatorTests, OverflowGrowsTheBlockAfterTheStackEmpties)
{
    StackAllocator stack(65536, kMemTempOverflow, "test");
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    void* inside = stack.Allocate(1000, 16);
    void* outside = stack.Allocate(300000, 16);
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(overflow->Contains(outside));
    // The stack also claims what it placed in overflow, so both pointers are freed through it.
    EXPECT_TRUE(stack.Contains(outside));
    EXPECT_EQ(stack.GetOverflowNow(), 300000u);
    // Two allocations are live: replacing the block now would leave inside dangling.
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 65536u);
    stack.Deallocate(outside);
    stack.Deallocate(inside);
    EXPECT_EQ(stack.GetOverflowNow(), 0u);
    // The peak outlives the frees, because the next maintenance sizes the block from it and then
    // clears it.
    EXPECT_EQ(stack.GetOverflowPeak(), 300000u);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 524288u);
    EXPECT_EQ(stack.GetReservedMemorySize(), 524288u);
    EXPECT_EQ(stack.GetOverflowPeak(), 0u);
    void* fits = stack.Allocate(300000, 16);
    EXPECT_FALSE(overflow->Contains(fits));
    stack.Deallocate(fits);
}

TEST(StackAllocatorTests, OutOfOrderFreesPopOnceTheTopGoes)
{
    StackAllocator stack(65536, kMemTempOverflow, "test");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(200, 16));
    char* c = static_cast<char*>(stack.Allocate(300, 64));
    EXPECT_TRUE(IsAligned(c, 64));
    EXPECT_GT(b, a);
    EXPECT_GT(c, b);
    // 600 is 100 + 200 + 300, the sizes as asked without alignment padding; the 48 below is 16
    // bytes of bookkeeping for each of the three.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 48u);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 2u);
    // b is only marked; the next block still goes above c.
    char* d = static_cast<char*>(stack.Allocate(10, 16));
    EXPECT_GT(d, c);
    stack.Deallocate(d);
    stack.Deallocate(c);
    // c and the freed b popped together: a new block lands right after a.
    char* e = static_cast<char*>(stack.Allocate(10, 16));
    EXPECT_EQ(e, b);
    stack.Deallocate(e);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 0u);
    EXPECT_EQ(stack.GetReservedMemorySize(), 65536u);
}

TEST(StackAllocatorTests, ForeignPointersAreDeclined)
{
    StackAllocator stack(4096, kMemTempOverflow, "test");
    void* held = stack.Allocate(16, 16);
    void* foreign = KEMRA_MALLOC(kMemBaseObject, 16);
    EXPECT_FALSE(stack.Contains(foreign));
    EXPECT_FALSE(stack.TryDeallocate(foreign));
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1u);
    KEMRA_FREE(kMemBaseObject, foreign);
    stack.Deallocate(held);
}

TEST(StackAllocatorTests, ReallocateGrowsTheTopInPlace)
{
    StackAllocator stack(65536, kMemTempOverflow, "test");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    memset(a, 'a', 100);
    char* grown = static_cast<char*>(stack.Reallocate(a, 5000, 16));
    EXPECT_EQ(grown, a);
    EXPECT_EQ(stack.GetPtrSize(a), 5000u);
    // b now lies above a, so a can no longer grow in place and has to move with its contents.
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    char* moved = static_cast<char*>(stack.Reallocate(a, 6000, 16));
    EXPECT_NE(moved, a);
    EXPECT_EQ(moved[99], 'a');
    char* outside = static_cast<char*>(stack.Reallocate(moved, 100000, 16));
    EXPECT_EQ(outside[99], 'a');
    EXPECT_GE(stack.GetOverflowNow(), 100000u);
    stack.Deallocate(outside);
    stack.Deallocate(b);
    // Only outside and b were freed explicitly, so an empty stack shows that both moves released
    // their old space.
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetOverflowNow(), 0u);
}
