/*
 * Tests a heap allocator that serves small requests from TLSF pools and large ones directly from
 * the low-level allocator. A pool is created when a request first needs it and released with its
 * last block. A request of a quarter of the pool size or more, or one for which no pool can be
 * made, becomes a large block of its own. FailNextAllocations makes the low-level allocator refuse
 * the next requests, which drives the failure paths, and console output is captured to see which
 * path was taken.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/DynamicHeapAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Tests/Support/LogCapture.h"

typedef DynamicHeapAllocator<LowLevelAllocator> HeapAllocator;

TEST(DynamicHeapAllocatorTests, RequestsRoundToTheirFreeList)
{
    // The rounding gets coarser as sizes grow: 1000 goes to 1008, the next multiple of 16, while
    // 4097 goes to 4224, which is 33 times 128.
    const struct { size_t in, out; } cases[] = {
        {1, 16}, {33, 48}, {100, 112}, {1000, 1008}, {4097, 4224}, {65535, 65536},
    };
    HeapAllocator allocator(1048576, 0, true, "test");
    for (const auto& c : cases)
    {
        EXPECT_EQ(HeapAllocator::RoundRequestSize(c.in, 16), c.out) << c.in;
        void* ptr = allocator.Allocate(c.in, 16);
        ASSERT_NE(ptr, nullptr);
        EXPECT_EQ(allocator.GetPtrSize(ptr), c.out) << c.in;
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), c.out);
        allocator.Deallocate(ptr);
    }
    // A result of 0 marks a size too large for the free lists.
    EXPECT_EQ(HeapAllocator::RoundRequestSize(size_t(1) << 33, 16), 0u);
}

TEST(DynamicHeapAllocatorTests, PoolsAreCreatedOnDemandAndReleasedWhenEmpty)
{
    HeapAllocator allocator(1048576, 0, true, "test");
    EXPECT_EQ(allocator.GetPoolCount(), 0);
    void* a = allocator.Allocate(1000, 16);
    void* b = allocator.Allocate(2000, 64);
    EXPECT_EQ(allocator.GetPoolCount(), 1);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 1048576u);
    EXPECT_TRUE(IsAligned(b, 64));
    EXPECT_TRUE(allocator.Contains(a) && allocator.Contains(b));
    // The pool still holds b, so it stays. Only the release of the last block gives the memory
    // back.
    allocator.Deallocate(a);
    EXPECT_EQ(allocator.GetPoolCount(), 1);
    allocator.Deallocate(b);
    EXPECT_EQ(allocator.GetPoolCount(), 0);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    EXPECT_FALSE(allocator.Contains(a));
}

TEST(DynamicHeapAllocatorTests, QuarterOfThePoolOrMoreBecomesALargeBlock)
{
    HeapAllocator allocator(1048576, 0, true, "test");
    // 1048576 / 4 is 262144, so this is the smallest request that bypasses the pools.
    char* large = static_cast<char*>(allocator.Allocate(262144, 32));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(allocator.GetPoolCount(), 0);
    EXPECT_TRUE(IsAligned(large, 32));
    EXPECT_EQ(allocator.GetPtrSize(large), 262144u);
    EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 32u + 7u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 262144u);
    memset(large, 3, 262144);
    // Still above the quarter, so the block stays large. The last byte of the old size shows that
    // the whole content came along.
    char* grown = static_cast<char*>(allocator.Reallocate(large, 300000, 32));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[262143], 3);
    // 100 bytes fall below the quarter, so the data moves from the large block into a new pool.
    // Only the first 100 bytes fit, and the last of them is checked.
    char* shrunk = static_cast<char*>(allocator.Reallocate(grown, 100, 16));
    EXPECT_EQ(allocator.GetPoolCount(), 1);
    EXPECT_EQ(shrunk[99], 3);
    allocator.Deallocate(shrunk);
    EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0u);
}

TEST(DynamicHeapAllocatorTests, LargeBlockFailuresPrintProbesThenGiveUp)
{
    HeapAllocator allocator(1048576, 0, true, "test");
    testing::internal::CaptureStdout();
    // Refused attempts print their probe number. After the fourth comes the final out-of-memory
    // line, and the caller gets null.
    LowLevelAllocator::FailNextAllocations(5);
    void* ptr = allocator.Allocate(500000, 16);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ptr, nullptr);
    std::string expected;
    for (int n = 1; n <= 4; ++n)
        expected += "DynamicHeapAllocator allocation probe " + std::to_string(n) + " failed - Could not get memory for large allocation 500000.\n";
    expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 500000!\n";
    EXPECT_EQ(console, expected);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0u);

    testing::internal::CaptureStdout();
    // With two refusals the next attempt succeeds, so the output stops at probe 2.
    LowLevelAllocator::FailNextAllocations(2);
    ptr = allocator.Allocate(500000, 16);
    console = testing::internal::GetCapturedStdout();
    EXPECT_NE(ptr, nullptr);
    EXPECT_NE(console.find("probe 2 failed"), std::string::npos);
    EXPECT_EQ(console.find("probe 3"), std::string::npos);
    allocator.Deallocate(ptr);
}

TEST(DynamicHeapAllocatorTests, PoolHalvesWhenTheSystemIsShort)
{
    HeapAllocator allocator(1048576, 0, true, "test");
    // Two refusals halve the pool twice, from 1048576 to 524288 to 262144, which is still ample
    // for 1000 bytes.
    LowLevelAllocator::FailNextAllocations(2);
    void* ptr = allocator.Allocate(1000, 16);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 262144u);
    allocator.Deallocate(ptr);

    // A small pool size can never halve below what TLSF can manage.
    HeapAllocator small(4096, 0, true, "small");
    // Half of 4096 is 2048, less than the 3208 bytes that tlsf_create demands. The request must
    // become a large block without tlsf_create being called for such a size, hence no message from
    // it.
    LowLevelAllocator::FailNextAllocations(1);
    testing::internal::CaptureStdout();
    void* tiny = small.Allocate(16, 16);
    std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(console.find("tlsf_create"), std::string::npos);
    EXPECT_EQ(small.GetPoolCount(), 0);
    small.Deallocate(tiny);
}

TEST(DynamicHeapAllocatorTests, ThresholdSplitsTheLists)
{
    HeapAllocator allocator(65536, 256, true, "test");
    // 64 lies below the threshold of 256 and 1024 above it. Each list has its own pool, so there
    // are two although one could hold both blocks.
    void* small = allocator.Allocate(64, 16);
    void* big = allocator.Allocate(1024, 16);
    EXPECT_EQ(allocator.GetPoolCount(), 2);
    allocator.Deallocate(small);
    allocator.Deallocate(big);
    EXPECT_EQ(allocator.GetPoolCount(), 0);
    EXPECT_TRUE(allocator.CheckIntegrity());
}

TEST(DynamicHeapAllocatorTests, SizeOverflowIsRefused)
{
    HeapAllocator allocator(1048576, 0, false, "test");
    LogCapture capture;
    // An oversized request is reported through the log, which LogCapture collects, and not on the
    // console like the failed large allocations.
    EXPECT_EQ(allocator.Allocate(size_t(1) << 32, 16), nullptr);
    EXPECT_TRUE(capture.Contains("Size overflow in allocator."));
    EXPECT_EQ(capture.Entries()[0].mode, 0x11);
}

TEST(DynamicHeapAllocatorTests, PoolTooSmallForTlsfBecomesALargeBlock)
{
    HeapAllocator allocator(2048, 0, true, "tiny");
    // 2048 is below the TLSF minimum from the start, so tlsf_create prints its limits and no pool
    // comes about. The request still succeeds, with just its own 16 bytes reserved.
    testing::internal::CaptureStdout();
    char* ptr = static_cast<char*>(allocator.Allocate(16, 16));
    std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(ptr, nullptr);
    memset(ptr, 1, 16);
    EXPECT_NE(console.find("tlsf_create: Pool size must be between 3208 and 1073745020 bytes."), std::string::npos);
    EXPECT_EQ(allocator.GetPoolCount(), 0);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 16u);
    EXPECT_TRUE(allocator.Contains(ptr));
    allocator.Deallocate(ptr);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
}
