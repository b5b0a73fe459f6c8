/*
 * Checks how dynamic_array obtains, grows, borrows and gives back its storage. Apart from the
 * capacity rule, which is tested on its own, the tests build arrays under kMemDynamicArray and
 * judge them by size, capacity, data pointer and ownership. Two of them also ask the allocator
 * behind that label whether it holds the storage or how many allocations it has.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Tests/Support/LogCapture.h"

TEST(dynamic_arrayTests, CapacityDoublesAndStopsAtTheLimit)
{
    // Zero has to give 1, or doubling would never start. 0x40000000 doubled would be 0x80000000,
    // past the limit of 0x7FFFFFFF, so it is cut to the limit. At the limit itself the answer is
    // 0, meaning there is no larger capacity.
    const struct { size_t in, out; } cases[] = {
        {0, 1}, {1, 2}, {4, 8}, {0x20000000, 0x40000000}, {0x40000000, 0x7FFFFFFF}, {0x7FFFFFFE, 0x7FFFFFFF}, {0x7FFFFFFF, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dynamic_array<int>::NextCapacity(c.in), c.out) << c.in;
}

TEST(dynamic_arrayTests, PushBackGrowsFromOneByDoubling)
{
    dynamic_array<int> array(kMemDynamicArray);
    EXPECT_EQ(array.data(), nullptr);
    array.push_back(1);
    EXPECT_EQ(array.capacity(), 1u);
    for (int i = 2; i <= 4; ++i)
        array.push_back(i);
    EXPECT_EQ(array.capacity(), 4u);
    // The four slots are full here, so the fifth element forces the step from 4 to 8.
    array.push_back(5);
    EXPECT_EQ(array.capacity(), 8u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array[i], i + 1);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDynamicArray)->Contains(array.data()));
}

TEST(dynamic_arrayTests, ResizeInitializedDoublesOnlyWhenAsked)
{
    // Both cases grow from a reserved capacity of 8 to a size of 10: doubling gives 16, the exact
    // fit gives 10.
    const struct { bool doubleOnGrow; size_t capacity; } cases[] = {{true, 16}, {false, 10}};
    for (const auto& c : cases)
    {
        dynamic_array<uint8_t> array(kMemDynamicArray);
        array.reserve(8);
        array.resize_initialized(3, 7);
        array.resize_initialized(10, 9, c.doubleOnGrow);
        EXPECT_EQ(array.capacity(), c.capacity);
        EXPECT_EQ(array.size(), 10u);
        // Elements 0 to 2 keep their 7 across the move; only the new ones, 3 to 9, take the second
        // value.
        EXPECT_EQ(array[2], 7);
        EXPECT_EQ(array[3], 9);
        EXPECT_EQ(array[9], 9);
    }
}

TEST(dynamic_arrayTests, GrowingOverBorrowedStorageCopiesOutAndLeavesItAlone)
{
    // A heap buffer of exactly three elements: writing past it trips AddressSanitizer.
    std::vector<int> external = {10, 20, 30};
    dynamic_array<int> array(kMemDynamicArray);
    array.assign_external(external.data(), external.data() + 3);
    EXPECT_FALSE(array.owns_data());
    EXPECT_EQ(array.capacity(), 3u);
    array.push_back(40);
    EXPECT_TRUE(array.owns_data());
    EXPECT_NE(array.data(), external.data());
    // Doubling starts from the borrowed length, so 3 becomes 6.
    EXPECT_EQ(array.capacity(), 6u);
    EXPECT_EQ(array.size(), 4u);
    EXPECT_EQ(array[0], 10);
    EXPECT_EQ(array[3], 40);
    EXPECT_EQ(external, (std::vector<int>{10, 20, 30}));

    dynamic_array<int> borrowed(kMemDynamicArray);
    borrowed.assign_external(external.data(), external.data() + 3);
    // Two is below the borrowed capacity of 3, so no storage is needed and the array must stay on
    // the external buffer.
    borrowed.reserve(2);
    EXPECT_EQ(borrowed.data(), external.data());
    borrowed.resize_initialized(5, 1);
    EXPECT_EQ(borrowed[2], 30);
    EXPECT_EQ(external.size(), 3u);
}

TEST(dynamic_arrayTests, AssignExternalOverOwnedStorageFreesIt)
{
    BaseAllocator* owner = GetMemoryManager().GetAllocator(kMemDynamicArray);
    // Counts are compared with this starting value, so allocations already live under the label do
    // not matter.
    size_t before = owner->GetNumberOfAllocations();
    dynamic_array<uint8_t> array(kMemDynamicArray);
    array.resize_initialized(100, 1);
    EXPECT_EQ(owner->GetNumberOfAllocations(), before + 1);
    uint8_t bytes[4] = {1, 2, 3, 4};
    array.assign_external(bytes, bytes + 4);
    // The borrowed bytes are on the stack and add nothing to the count, so only the freed 100-byte
    // block shows.
    EXPECT_EQ(owner->GetNumberOfAllocations(), before);
    EXPECT_EQ(array.size(), 4u);

    dynamic_array<uint8_t> copy(array);
    EXPECT_TRUE(copy.owns_data());
    EXPECT_EQ(copy.capacity(), 4u);
    EXPECT_EQ(copy[3], 4);
    copy.clear_dealloc();
    EXPECT_EQ(copy.data(), nullptr);
    EXPECT_EQ(copy.capacity(), 0u);
    EXPECT_EQ(owner->GetNumberOfAllocations(), before);
}

TEST(dynamic_arrayTests, AssignCopiesTheRangeExactly)
{
    const int values[] = {5, 6, 7};
    dynamic_array<int> array(kMemDynamicArray);
    array.assign(values, values + 3);
    EXPECT_EQ(array.capacity(), 3u);
    // The source range lies inside the array itself, so 6 and 7 must survive while the same
    // storage is being rewritten.
    array.assign(array.begin() + 1, array.end());
    EXPECT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0], 6);
    EXPECT_EQ(array[1], 7);
}

TEST(dynamic_arrayTests, SixteenByteRecordsAreAligned)
{
    struct alignas(16) Record { float values[8]; };
    dynamic_array<Record> array(kMemDynamicArray);
    array.reserve(3);
    EXPECT_TRUE(IsAligned(array.data(), 16));
}

TEST(dynamic_arrayDeathTest, RefusedGrowthStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The failure is armed inside the statement, which runs in the child process, so the parent's
    // allocator is not set to fail.
    EXPECT_DEATH(
        {
            dynamic_array<int> array(kMemDynamicArray);
            LowLevelAllocator::FailNextAllocations(1);
            array.push_back(1);
        },
        "");
}
