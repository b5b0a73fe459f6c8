/*
 * Checks the three allocators that animation records are built with, and a table of math
 * constants. InPlaceAllocator moves a position through a fixed buffer, SpillingAllocator does the
 * same but passes what does not fit to a second allocator, and KinetraAllocator serves blocks from
 * a shared heap whose blocks stay close enough for OffsetPtr links. The tests compare returned
 * addresses with offsets worked out by hand and use allocation counts to see who served a block.
 * The shared heap outlives each test, so tests free their blocks and compare counts with an
 * earlier reading.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/MathConstants.h"
#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"

using kinetra::memory::InPlaceAllocator;
using kinetra::memory::KinetraAllocator;
using kinetra::memory::SpillingAllocator;

namespace
{
// 64 bytes whose first address ends in 8: an aligned buffer, 8 bytes in.
struct OffsetBuffer
{
    // The tests use 64 bytes from offset 8, ending at 72, so an address just past their window is
    // still inside the array.
    alignas(16) uint8_t storage[96];
    uint8_t* Base() { return storage + 8; }
};
}

// What the buffer cannot hold comes from the rest, and only that goes back
// to it; what still fits the buffer after a spill is served from it.
TEST(SpillingAllocatorTests, ServesTheBufferWhileItFitsAndSpillsTheRest)
{
    // Stands in as the second allocator and keeps the number of blocks it has handed out and not
    // got back, which shows where each request went.
    struct CountingHeap : kinetra::memory::Allocator
    {
        void* Allocate(size_t size, size_t alignment) override
        {
            ++live;
            return heap.Allocate(size, alignment);
        }
        void Deallocate(void* pointer) override
        {
            --live;
            heap.Deallocate(pointer);
        }
        KinetraAllocator heap{kMemAnimation};
        int live = 0;
    };
    OffsetBuffer buffer;
    CountingHeap rest;
    SpillingAllocator allocator(buffer.Base(), 64, rest);
    void* first = allocator.Allocate(40, 8);
    EXPECT_EQ(first, buffer.Base());
    EXPECT_TRUE(allocator.Holds(first));
    // 40 bytes are taken, so 32 more would end at 72 of 64 and go to the rest. The buffer position
    // must not move for this.
    void* spilled = allocator.Allocate(32, 8);
    ASSERT_NE(spilled, nullptr);
    EXPECT_FALSE(allocator.Holds(spilled));
    EXPECT_EQ(rest.live, 1);
    // Ends at exactly 64, which still fits. It also proves that the spill left the position at 40.
    void* fits = allocator.Allocate(24, 8);
    EXPECT_EQ(fits, buffer.Base() + 40);
    EXPECT_FALSE(allocator.Holds(buffer.Base() + 64)) << "one past the buffer";
    allocator.Deallocate(first);
    allocator.Deallocate(fits);
    EXPECT_EQ(rest.live, 1) << "the buffer's records are not the rest's";
    allocator.Deallocate(spilled);
    EXPECT_EQ(rest.live, 0);
}

TEST(InPlaceAllocatorTests, AlignsInsideTheBufferAndRefusesWhatPassesItsEnd)
{
    OffsetBuffer buffer;
    InPlaceAllocator allocator(buffer.Base(), 64);
    // The arithmetic below needs this start: an allocation with alignment 16 has to skip 8 bytes
    // first.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(buffer.Base()) % 16, 8u);

    void* first = allocator.Allocate(16, 16);
    EXPECT_EQ(first, buffer.Base() + 8);
    // 48 more from offset 24 would end 8 bytes past the buffer.
    EXPECT_EQ(allocator.Allocate(48, 16), nullptr);
    // A refused request leaves the position alone, padding included, so a caller can go on with a
    // smaller one.
    EXPECT_EQ(allocator.GetCurrent(), buffer.Base() + 24);
    // What still fits is served from the kept position.
    EXPECT_EQ(allocator.Allocate(40, 4), buffer.Base() + 24);
    // 24 plus 40 is 64, so the buffer is now full to the last byte.
    EXPECT_EQ(allocator.GetCurrent(), buffer.Base() + 64);
}

TEST(InPlaceAllocatorTests, AHugeSizeIsRefusedRatherThanWrapped)
{
    OffsetBuffer buffer;
    InPlaceAllocator allocator(buffer.Base(), 64);
    ASSERT_NE(allocator.Allocate(8, 8), nullptr);
    uint8_t* kept = allocator.GetCurrent();
    // With each size, position plus size wraps round: SIZE_MAX lands one byte below the position,
    // and the last size lands on address 0. A bounds check on that sum would accept them, so the
    // size has to be compared with the space left.
    const size_t hugeSizes[] = {SIZE_MAX - 8, SIZE_MAX, SIZE_MAX - reinterpret_cast<uintptr_t>(kept) + 1};
    for (size_t size : hugeSizes)
    {
        EXPECT_EQ(allocator.Allocate(size, 8), nullptr) << size;
        EXPECT_EQ(allocator.GetCurrent(), kept) << size;
    }
}

TEST(InPlaceAllocatorTests, DeallocateKeepsThePosition)
{
    OffsetBuffer buffer;
    InPlaceAllocator allocator(buffer.Base(), 64);
    void* record = allocator.Allocate(12, 4);
    uint8_t* kept = allocator.GetCurrent();
    allocator.Deallocate(record);
    EXPECT_EQ(allocator.GetCurrent(), kept);
    // The next block follows the freed one at offset 12, so memory given back is not used again.
    EXPECT_EQ(allocator.Allocate(4, 4), kept);
}

TEST(KinetraAllocatorTests, AllocatesAlignedFromTheSharedHeap)
{
    KinetraAllocator allocator(kMemAnimation);
    // Calls go through the base interface, as code that takes any Allocator makes them.
    kinetra::memory::Allocator& asInterface = allocator;
    BaseAllocator& heap = KinetraAllocator::GetHeap();
    // Other users may already have blocks in the shared heap, so only the change from this count
    // is checked.
    const size_t before = heap.GetNumberOfAllocations();
    const size_t alignments[] = {1, 4, 16, 64};
    for (size_t alignment : alignments)
    {
        void* record = asInterface.Allocate(100, alignment);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % alignment, 0u) << alignment;
        EXPECT_TRUE(heap.Contains(record));
        EXPECT_TRUE(KinetraAllocator::InRange(record));
        EXPECT_EQ(heap.GetNumberOfAllocations(), before + 1);
        asInterface.Deallocate(record);
        EXPECT_EQ(heap.GetNumberOfAllocations(), before);
    }
    EXPECT_EQ(allocator.GetLabel(), kMemAnimation);
}

// The fault: blocks taken one by one from the engine heap could lie
// terabytes apart, and a record could then not link its arrays.
TEST(KinetraAllocatorTests, BlocksOfEverySizeLieWithinOffsetReachOfEachOther)
{
    KinetraAllocator animation(kMemAnimation);
    // Runs from one byte to 64 MiB, with sizes below, at and above the pool size, so that both
    // pooled and larger blocks take part in the distance check.
    const size_t sizes[] = {1, 8, 80, 200, 4096, 200000, KinetraAllocator::kPoolSize / 4,
                            KinetraAllocator::kPoolSize, 3 * KinetraAllocator::kPoolSize, size_t(64) << 20};
    std::vector<std::pair<uint8_t*, kinetra::memory::Allocator*>> blocks;
    std::vector<void*> systemBlocks;
    for (int round = 0; round < 4; ++round)
    {
        for (size_t size : sizes)
        {
            kinetra::memory::Allocator& allocator = animation;
            uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(size, 16));
            ASSERT_NE(block, nullptr) << size;
            // Touching the first and last byte shows that the whole block is usable memory.
            block[0] = 1;
            block[size - 1] = 2;
            blocks.push_back({block, &allocator});
            // System blocks between them, as the rest of the engine takes them.
            systemBlocks.push_back(malloc(size));
        }
    }
    uintptr_t lowest = UINTPTR_MAX;
    uintptr_t highest = 0;
    for (const auto& block : blocks)
    {
        lowest = std::min(lowest, reinterpret_cast<uintptr_t>(block.first));
        highest = std::max(highest, reinterpret_cast<uintptr_t>(block.first));
    }
    // OffsetPtr stores a signed 32-bit distance, so the span between the lowest and highest block
    // bounds what a link can need.
    EXPECT_LT(highest - lowest, uintptr_t(INT32_MAX));
    // Every block can link every other.
    for (const auto& from : blocks)
    {
        for (const auto& to : blocks)
        {
            // A block linking to itself says nothing about distance, so that pair is left out.
            if (from.first == to.first)
                continue;
            // The link is placed at the start of the block itself, because its distance is
            // measured from its own address. Set answers whether the target could be reached.
            auto* link = reinterpret_cast<kinetra::OffsetPtr<uint8_t>*>(from.first);
            uint8_t kept = *from.first;
            EXPECT_TRUE(link->Set(to.first));
            EXPECT_EQ(link->Get(), to.first);
            link->Set(nullptr);
            *from.first = kept;
        }
    }
    for (const auto& block : blocks)
        block.second->Deallocate(block.first);
    for (void* block : systemBlocks)
        free(block);
}

TEST(KinetraAllocatorTests, TemporaryBlocksStayOnTheThreadStackOrComeFromTheRange)
{
    KinetraAllocator temporary(kMemTempAlloc);
    // The allocator behind the temporary label, asked directly so that the test can tell a stack
    // block from one in the shared range.
    BaseAllocator* stack = GetMemoryManager().GetAllocator(kMemTempAlloc);
    void* small = temporary.Allocate(200, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(stack->Contains(small));
    // Larger than any thread's stack: never an overflow block far from both.
    void* spilled = temporary.Allocate(size_t(4) << 20, 16);
    ASSERT_NE(spilled, nullptr);
    EXPECT_TRUE(KinetraAllocator::InRange(spilled));
    // Freed in the reverse order of allocation, as suits a stack.
    temporary.Deallocate(spilled);
    temporary.Deallocate(small);
}

TEST(KinetraAllocatorTests, ExhaustingTheRangeAnswersNullAndFreeingMakesRoomAgain)
{
    KinetraAllocator allocator(kMemAnimation);
    // The first two overflow if anything is added to them for alignment or a header. The third, 3
    // GiB, is a plain number that is larger than the 2 GiB limit checked below.
    const size_t hugeSizes[] = {SIZE_MAX, SIZE_MAX - 64, size_t(3) << 30};
    for (size_t size : hugeSizes)
        EXPECT_EQ(allocator.Allocate(size, 16), nullptr) << size;

    // Untouched pages cost nothing: 256 MiB blocks fill the range quickly.
    const size_t chunk = size_t(256) << 20;
    std::vector<void*> blocks;
    void* block = nullptr;
    // The cap of 64 blocks, 16 GiB in all, ends the loop even if the range had no limit. In that
    // case block is not null and the next check fails.
    while ((block = allocator.Allocate(chunk, 16)) != nullptr && blocks.size() < 64)
        blocks.push_back(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_GE(blocks.size(), 1u);
    // 2 GiB holds at most eight blocks of 256 MiB.
    EXPECT_LE(blocks.size() * chunk, size_t(1) << 31);
    // Small blocks may still fit between; freeing one large block gives it back.
    allocator.Deallocate(blocks.back());
    // The freed pointer leaves the list before the new request, so the cleanup below does not free
    // it twice.
    blocks.pop_back();
    block = allocator.Allocate(chunk, 16);
    EXPECT_NE(block, nullptr);
    if (block != nullptr)
        blocks.push_back(block);
    // The heap is shared, so keeping these blocks would leave later tests without room.
    for (void* b : blocks)
        allocator.Deallocate(b);
}

TEST(MathConstantsTests, TwelveVectorsInTheirOrder)
{
    // Rows 0, 2 and 6 are equal, and so are 4, 8 and 10. A row is therefore known by its index and
    // not by its content, and equal rows must not be merged.
    const float expected[12][4] = {
        {1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, 1}, {-1, 1, 1, 1},
        {1, 1, 1, 1}, {-1, 1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {1, -1, 1, 1}, {1, 1, 1, -1},
    };
    // The table is read as four-float vectors, and the 16-byte alignment is a property the values
    // alone would not show.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kinetra::kMathConstants) % 16, 0u);
    for (int i = 0; i < 12; ++i)
    {
        const kinetra::float4& c = kinetra::kMathConstants[i];
        EXPECT_EQ(c.x, expected[i][0]) << i;
        EXPECT_EQ(c.y, expected[i][1]) << i;
        EXPECT_EQ(c.z, expected[i][2]) << i;
        EXPECT_EQ(c.w, expected[i][3]) << i;
    }
}
