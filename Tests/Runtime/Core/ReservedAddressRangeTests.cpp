/*
 * Exercises page runs handed out from one reserved stretch of addresses, then a heap that draws
 * its memory from such a range. Requests are rounded up to whole pages, placed in the lowest gap
 * that fits, and counted as committed until freed. The first two tests build private ranges, so
 * exact addresses can be predicted; the last uses the range shared by the process and checks
 * containment instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/DynamicHeapAllocator.h"
#include "Runtime/Core/ReservedAddressRange.h"

TEST(ReservedAddressRangeTests, RunsArePageAlignedInsideTheRangeAndFreedRunsAreReused)
{
    ReservedAddressRange range(64 * 4096);
    const size_t page = range.GetPageSize();
    ASSERT_NE(range.GetBase(), nullptr);
    ASSERT_GE(range.GetSize(), 64 * 4096u);

    char* a = static_cast<char*>(range.Allocate(1));
    char* b = static_cast<char*>(range.Allocate(page + 1));
    char* c = static_cast<char*>(range.Allocate(page));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a, range.GetBase());
    EXPECT_EQ(b, a + page);
    EXPECT_EQ(c, b + 2 * page);
    // The requests of 1, page + 1 and page bytes take 1, 2 and 1 pages.
    EXPECT_EQ(range.GetCommittedBytes(), 4 * page);
    // Committed pages are writable through their whole length.
    memset(b, 0x5a, 2 * page);
    EXPECT_TRUE(range.Contains(b + 2 * page - 1));

    // A middle page of a run is not a run: ignored.
    range.Free(b + page);
    EXPECT_EQ(range.GetCommittedBytes(), 4 * page);
    range.Free(a);
    range.Free(b);
    EXPECT_EQ(range.GetCommittedBytes(), page);
    // The two freed runs join into one of three pages, handed out first fit,
    // zeroed afresh.
    char* joined = static_cast<char*>(range.Allocate(3 * page));
    EXPECT_EQ(joined, a);
    // This is byte 10 of the old run `b`, which was filled with 0x5a above, so a zero proves that
    // reused pages do not keep old contents.
    EXPECT_EQ(joined[page + 10], 0);
    range.Free(joined);
    range.Free(c);
    EXPECT_EQ(range.GetCommittedBytes(), 0u);
}

TEST(ReservedAddressRangeTests, ExhaustionAnswersNullAndFreeingMakesRoomAgain)
{
    ReservedAddressRange range(16 * 4096);
    const size_t total = range.GetSize();
    const size_t page = range.GetPageSize();
    EXPECT_EQ(range.Allocate(0), nullptr);
    EXPECT_EQ(range.Allocate(total + 1), nullptr);
    // Rounding SIZE_MAX up to whole pages would wrap around to a tiny size, so it must be refused
    // before that can happen.
    EXPECT_EQ(range.Allocate(SIZE_MAX), nullptr);

    std::vector<void*> runs;
    while (void* run = range.Allocate(page))
        runs.push_back(run);
    EXPECT_EQ(runs.size(), total / page);
    EXPECT_EQ(range.Allocate(1), nullptr);

    // Two free pages apart from each other do not make a run of two.
    range.Free(runs[3]);
    range.Free(runs[5]);
    EXPECT_EQ(range.Allocate(2 * page), nullptr);
    EXPECT_EQ(range.Allocate(page), runs[3]);
    // `runs[3]` was handed out again but `runs[5]` is still free, so the loop frees that page a
    // second time. This has to be ignored, or the committed count would not end at exactly 0.
    for (void* run : runs)
        range.Free(run);
    EXPECT_EQ(range.GetCommittedBytes(), 0u);
    EXPECT_EQ(range.Allocate(total), range.GetBase());
}

TEST(ReservedAddressRangeTests, ANearHeapKeepsPoolsAndLargeBlocksInsideTheProcessRange)
{
    typedef DynamicHeapAllocator<NearLowLevelAllocator> NearHeap;
    ReservedAddressRange& range = NearLowLevelAllocator::GetRange();
    ASSERT_NE(range.GetBase(), nullptr);
    // With at most 2^31 bytes, the distance between two addresses in the range fits a signed
    // 32-bit offset.
    EXPECT_LE(range.GetSize(), size_t(1) << 31);
    NearHeap heap(65536, 0, true, "near-test");
    const size_t sizes[] = {1, 8, 80, 4096, 16383, 16384, 65536, 200000, 3 << 20};
    std::vector<void*> blocks;
    for (int round = 0; round < 3; ++round)
    {
        for (size_t size : sizes)
        {
            char* block = static_cast<char*>(heap.Allocate(size, 16));
            ASSERT_NE(block, nullptr) << size;
            // Both the first and the last byte are checked, since a block could start inside the
            // range and run past its end.
            EXPECT_TRUE(range.Contains(block) && range.Contains(block + size - 1)) << size;
            memset(block, 1, size);
            blocks.push_back(block);
        }
    }
    EXPECT_GT(heap.GetPoolCount(), 1);
    for (void* block : blocks)
        heap.Deallocate(block);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
}
