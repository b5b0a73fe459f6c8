#include <cstdint>

#include <gtest/gtest.h>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/MathConstants.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"

using kinetra::memory::InPlaceAllocator;
using kinetra::memory::KinetraAllocator;

namespace
{
// 64 bytes whose first address ends in 8: an aligned buffer, 8 bytes in.
struct OffsetBuffer
{
    alignas(16) uint8_t storage[96];
    uint8_t* Base() { return storage + 8; }
};
}

TEST(InPlaceAllocatorTests, AlignsInsideTheBufferAndRefusesWhatPassesItsEnd)
{
    OffsetBuffer buffer;
    InPlaceAllocator allocator(buffer.Base(), 64);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(buffer.Base()) % 16, 8u);

    void* first = allocator.Allocate(16, 16);
    EXPECT_EQ(first, buffer.Base() + 8);
    // 48 more from offset 24 would end 8 bytes past the buffer.
    EXPECT_EQ(allocator.Allocate(48, 16), nullptr);
    EXPECT_EQ(allocator.GetCurrent(), buffer.Base() + 24);
    // What still fits is served from the kept position.
    EXPECT_EQ(allocator.Allocate(40, 4), buffer.Base() + 24);
    EXPECT_EQ(allocator.GetCurrent(), buffer.Base() + 64);
}

TEST(InPlaceAllocatorTests, AHugeSizeIsRefusedRatherThanWrapped)
{
    OffsetBuffer buffer;
    InPlaceAllocator allocator(buffer.Base(), 64);
    ASSERT_NE(allocator.Allocate(8, 8), nullptr);
    uint8_t* kept = allocator.GetCurrent();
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
    EXPECT_EQ(allocator.Allocate(4, 4), kept);
}

TEST(KinetraAllocatorTests, AllocatesAlignedFromItsLabel)
{
    KinetraAllocator allocator(kMemAnimation);
    kinetra::memory::Allocator& asInterface = allocator;
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemAnimation);
    const size_t before = heap->GetNumberOfAllocations();
    void* record = asInterface.Allocate(100, 16);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u);
    EXPECT_TRUE(heap->Contains(record));
    EXPECT_EQ(heap->GetNumberOfAllocations(), before + 1);
    asInterface.Deallocate(record);
    EXPECT_EQ(heap->GetNumberOfAllocations(), before);
    EXPECT_EQ(allocator.GetLabel(), kMemAnimation);
}

TEST(MathConstantsTests, TwelveVectorsInTheirOrder)
{
    const float expected[12][4] = {
        {1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, 1, 1}, {-1, 1, 1, 1},
        {1, 1, 1, 1}, {-1, 1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {1, -1, 1, 1}, {1, 1, 1, -1},
    };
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
