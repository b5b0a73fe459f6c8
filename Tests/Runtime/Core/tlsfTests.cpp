/*
 * Drives the tlsf heap directly on memory the tests supply, covering pool limits, random use,
 * failed reallocation, walking and oversized requests. A pool pays for its control structure and 8
 * more bytes before it has payload to give, and several expected numbers come from that sum. After
 * changing a heap the tests usually call tlsf_check, where 0 means consistent. The heap lives
 * inside the supplied memory, so that memory is freed only after the last call on the heap.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/tlsf.h"

TEST(tlsfTests, ControlStructureKeepsTheClassicLayout)
{
    // The pool arithmetic in the other tests relies on this size.
    EXPECT_EQ(tlsf_size(), 3188u);
}

TEST(tlsfTests, PoolSizeBoundsAreChecked)
{
    std::vector<char> memory(4096 + 16);
    // The outer modulo keeps an aligned address where it is: remainder 0 gives 16 % 16 = 0, while
    // remainder 4 gives 12. The 16 spare bytes in the vector pay for this shift.
    void* aligned = memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16;
    testing::internal::CaptureStdout();
    EXPECT_EQ(tlsf_create(aligned, 3207), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tlsf_create: Pool size must be between 3208 and 1073745020 bytes.\n");
    tlsf_t heap = tlsf_create(aligned, 3208);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(tlsf_check(heap), 0);
    void* ptr = tlsf_malloc(heap, 12);
    ASSERT_NE(ptr, nullptr);
    // The smallest pool holds 3208 - 3188 - 8 = 12 bytes of payload. One block takes all of it,
    // which is why the next request, even for 4 bytes, fails.
    EXPECT_EQ(tlsf_block_size(ptr), 12u);
    EXPECT_EQ(tlsf_malloc(heap, 4), nullptr);
    tlsf_free(heap, ptr);
    EXPECT_EQ(tlsf_check(heap), 0);
    EXPECT_EQ(tlsf_block_size(nullptr), 0u);
}

namespace
{
// Sums gathered by Walk over one pass of the heap; a fresh object is needed for each pass, since
// Walk only adds.
struct WalkTotals
{
    size_t used = 0;
    size_t free = 0;
    size_t usedBlocks = 0;
};

void Walk(void*, size_t size, int used, void* user)
{
    WalkTotals* totals = static_cast<WalkTotals*>(user);
    if (used)
    {
        totals->used += size;
        totals->usedBlocks += 1;
    }
    else
    {
        totals->free += size;
    }
}

// Mixes the block's key with the byte's position, so bytes from another block or from a shifted
// copy show up. Key 2 at index 3 gives 2 * 31 + 3 = 65; larger sums wrap to one byte.
uint8_t Pattern(uintptr_t key, size_t index)
{
    return (uint8_t)(key * 31 + index);
}
} // namespace

TEST(tlsfTests, RandomOperationsMatchAShadowMap)
{
    const size_t kPool = 256 * 1024;
    void* memory = aligned_alloc(16, kPool);
    tlsf_t heap = tlsf_create(memory, kPool);
    ASSERT_NE(heap, nullptr);
    // Holds the requested size, not the block's, because only the requested bytes are filled and
    // checked.
    struct Live { size_t size; uintptr_t key; };
    std::map<char*, Live> shadow;
    // A fixed seed lets a failing step be reproduced with the same build.
    std::mt19937 random(1234);
    uintptr_t nextKey = 1;
    auto fill = [](char* ptr, const Live& live) {
        for (size_t i = 0; i < live.size; ++i)
            ptr[i] = (char)Pattern(live.key, i);
    };
    auto verify = [](char* ptr, const Live& live, size_t count) {
        for (size_t i = 0; i < count; ++i)
        {
            if ((uint8_t)ptr[i] != Pattern(live.key, i))
                return false;
        }
        return true;
    };
    for (int step = 0; step < 4000; ++step)
    {
        int action = random() % 3;
        // About one request in eight may reach 20000 bytes and the rest stay within 300, so small
        // blocks break up the pool and large ones sometimes fail.
        size_t size = 1 + random() % (random() % 8 == 0 ? 20000 : 300);
        // Shifts of 0 to 5 give alignments from 4 to 128.
        size_t alignment = size_t(4) << (random() % 6);
        // Freeing and reallocating need a live block to pick, so an empty map turns any action
        // into an allocation.
        if (action == 0 || shadow.empty())
        {
            char* ptr = static_cast<char*>(tlsf_memalign(heap, alignment, size));
            if (ptr != nullptr)
            {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(ptr) % alignment, 0u);
                ASSERT_GE(tlsf_block_size(ptr), size);
                // An address that is still in the map would mean the heap handed out the same
                // block twice.
                ASSERT_EQ(shadow.count(ptr), 0u);
                Live live{size, nextKey++};
                fill(ptr, live);
                shadow[ptr] = live;
            }
        }
        else
        {
            auto it = shadow.begin();
            std::advance(it, random() % shadow.size());
            char* ptr = it->first;
            Live live = it->second;
            // Checked before the block is touched, so damage done by earlier operations on other
            // blocks is caught here.
            ASSERT_TRUE(verify(ptr, live, live.size)) << step;
            if (action == 1)
            {
                tlsf_free(heap, ptr);
                shadow.erase(it);
            }
            else
            {
                char* moved = static_cast<char*>(tlsf_realloc_aligned(heap, ptr, alignment, size));
                if (moved == nullptr)
                {
                    ASSERT_TRUE(verify(ptr, live, live.size)) << "old block changed by a failed reallocation";
                }
                else
                {
                    ASSERT_EQ(reinterpret_cast<uintptr_t>(moved) % alignment, 0u);
                    // Only the shorter of the two lengths has to survive: going from 300 to 100 or
                    // from 100 to 300 both compare 100 bytes.
                    ASSERT_TRUE(verify(moved, live, live.size < size ? live.size : size));
                    // The old entry goes first because the block may not have moved. With the same
                    // address, erasing after the insertion would drop the new entry.
                    shadow.erase(it);
                    Live grown{size, nextKey++};
                    fill(moved, grown);
                    shadow[moved] = grown;
                }
            }
        }
        ASSERT_EQ(tlsf_check(heap), 0) << step;
        WalkTotals totals;
        tlsf_walk_heap(heap, Walk, &totals);
        ASSERT_EQ(totals.usedBlocks, shadow.size());
        size_t shadowUsed = 0;
        // Uses real block sizes, since a block may be larger than its request and the walker
        // reports the whole block.
        for (const auto& entry : shadow)
            shadowUsed += tlsf_block_size(entry.first);
        ASSERT_EQ(totals.used, shadowUsed);
        // Every block but the first costs a 4-byte header beside its payload.
        ASSERT_LE(totals.used + totals.free, kPool - 3188 - 8);
    }
    for (const auto& entry : shadow)
        tlsf_free(heap, entry.first);
    WalkTotals totals;
    tlsf_walk_heap(heap, Walk, &totals);
    EXPECT_EQ(totals.used, 0u);
    // Full recovery proves that all free neighbours were merged: each extra block left over would
    // cost 4 bytes of header and make the sum smaller.
    EXPECT_EQ(totals.free, kPool - 3188 - 8);
    free(memory);
}

TEST(tlsfTests, FailedAlignedReallocationLeavesTheBlockAlone)
{
    const size_t kPool = 8192;
    void* memory = aligned_alloc(16, kPool);
    tlsf_t heap = tlsf_create(memory, kPool);
    char* a = static_cast<char*>(tlsf_memalign(heap, 16, 1000));
    char* b = static_cast<char*>(tlsf_memalign(heap, 16, 1000));
    memset(a, 'a', 1000);
    memset(b, 'b', 1000);
    // The request is far larger than the 8192-byte pool, so it cannot succeed by moving either.
    EXPECT_EQ(tlsf_realloc_aligned(heap, a, 16, 100000), nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a[i], 'a');
    // Growing into a free neighbour keeps the pointer.
    tlsf_free(heap, b);
    EXPECT_EQ(tlsf_realloc_aligned(heap, a, 16, 1800), a);
    EXPECT_EQ(a[999], 'a');
    // Size zero frees the block, so null is the expected result here and not a failure.
    EXPECT_EQ(tlsf_realloc_aligned(heap, a, 16, 0), nullptr);
    EXPECT_EQ(tlsf_check(heap), 0);
    free(memory);
}

TEST(tlsfTests, WalkWithoutAWalkerPrintsEveryBlock)
{
    const size_t kPool = 8192;
    void* memory = aligned_alloc(16, kPool);
    tlsf_t heap = tlsf_create(memory, kPool);
    void* ptr = tlsf_malloc(heap, 100);
    testing::internal::CaptureStdout();
    tlsf_walk_heap(heap, nullptr, nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    // The walker prints sizes in hexadecimal, so the 100-byte block appears as 64.
    EXPECT_NE(printed.find(" used size: 64 ("), std::string::npos) << printed;
    EXPECT_NE(printed.find(" free size: "), std::string::npos);
    tlsf_free(heap, ptr);
    free(memory);
}

namespace
{
// The largest block a heap hands out.
constexpr size_t kLargestBlock = size_t(1) << 30;
} // namespace

// The memory manager refuses such sizes before they reach a heap, so the heap
// is asked on its own: rounding them up must not wrap them into small blocks.
TEST(tlsfTests, RequestsAtAndAboveTheLargestBlockAreRefused)
{
    const size_t kPool = 8192;
    void* memory = aligned_alloc(16, kPool);
    tlsf_t heap = tlsf_create(memory, kPool);
    ASSERT_NE(heap, nullptr);
    char* kept = static_cast<char*>(tlsf_malloc(heap, 100));
    ASSERT_NE(kept, nullptr);
    memset(kept, 'k', 100);
    // The list runs from the limit itself up to values that overflow when rounded: SIZE_MAX - 1
    // rounded up to a multiple of 4 would wrap to 0.
    const size_t kTooLarge[] = {kLargestBlock,     kLargestBlock + 1, kLargestBlock * 2, SIZE_MAX / 2,
                                SIZE_MAX - 15,     SIZE_MAX - 3,      SIZE_MAX - 1,      SIZE_MAX};
    for (size_t size : kTooLarge)
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(tlsf_malloc(heap, size), nullptr);
        EXPECT_EQ(tlsf_memalign(heap, 4, size), nullptr);
        EXPECT_EQ(tlsf_memalign(heap, 64, size), nullptr);
        // With a null pointer the reallocation acts as an allocation, while the next call tries to
        // grow a live block; both have to refuse.
        EXPECT_EQ(tlsf_realloc_aligned(heap, nullptr, 16, size), nullptr);
        EXPECT_EQ(tlsf_realloc_aligned(heap, kept, 16, size), nullptr);
        EXPECT_EQ(tlsf_check(heap), 0);
    }
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(kept[i], 'k');
    tlsf_free(heap, kept);
    EXPECT_EQ(tlsf_check(heap), 0);
    free(memory);
}

// In the largest heap, requests just below the largest block are either
// served whole or refused, and leave the heap consistent either way.
TEST(tlsfTests, RequestsJustBelowTheLargestBlockAreServedOrRefusedCleanly)
{
    // Only the pages the heap touches are ever backed.
    void* memory = malloc(kTlsfMaxCreateBytes);
    ASSERT_NE(memory, nullptr);
    tlsf_t heap = tlsf_create(memory, kTlsfMaxCreateBytes);
    ASSERT_NE(heap, nullptr);
    const size_t kJustBelow[] = {kLargestBlock - 1, kLargestBlock - 4, kLargestBlock - 64, kLargestBlock / 2};
    for (size_t size : kJustBelow)
    {
        SCOPED_TRACE(size);
        char* ptr = static_cast<char*>(tlsf_malloc(heap, size));
        if (ptr != nullptr)
        {
            EXPECT_GE(tlsf_block_size(ptr), size);
            ptr[0] = 'a';
            // Writing just the two ends shows that the whole range is usable without touching
            // every page of a huge block.
            ptr[size - 1] = 'z';
            EXPECT_EQ(tlsf_check(heap), 0);
            tlsf_free(heap, ptr);
        }
        EXPECT_EQ(tlsf_check(heap), 0);
    }
    // Half the largest block always fits in the largest heap.
    void* half = tlsf_malloc(heap, kLargestBlock / 2);
    EXPECT_NE(half, nullptr);
    tlsf_free(heap, half);
    EXPECT_EQ(tlsf_check(heap), 0);
    free(memory);
}
