/*
 * Checks a byte queue made of fixed-size blocks: items come out whole and in the order they went
 * in, a block is added when an item no longer fits, and a block that has been read is given back.
 * The single-threaded tests follow capacity and byte count through growth, peeking, reuse, refusal
 * and freeing, and the last test runs one producer thread against one consumer. Push and Pop
 * report failure by returning false, and the caller decides whether to try again.
 */
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Serialize/BlockQueue.h"

namespace
{
// The load operations' upload-fence record: 12 bytes as stored, though a
// struct of the two fields would be padded to 16.
constexpr size_t kFenceItemSize = 12;

// The fields are copied back to back, so the id starts at offset 8 and no padding enters the
// queue.
void PackFence(char (&item)[kFenceItemSize], uint64_t fence, int32_t instanceID)
{
    memcpy(item, &fence, sizeof(fence));
    memcpy(item + sizeof(fence), &instanceID, sizeof(instanceID));
}

// Mirrors PackFence; taking the array by reference makes the compiler refuse a buffer of another
// length.
void UnpackFence(const char (&item)[kFenceItemSize], uint64_t& fence, int32_t& instanceID)
{
    memcpy(&fence, item, sizeof(fence));
    memcpy(&instanceID, item + sizeof(fence), sizeof(instanceID));
}
}

TEST(BlockQueueTests, FenceItemsSkipTheTailOfABlockAndComeOutInOrder)
{
    // 12288 requested rounds up to 16384, which holds 1365 items and 4 spare bytes.
    BlockQueue queue(12288, kMemSerialization);
    EXPECT_EQ(16384u, queue.GetBlockSize());
    EXPECT_EQ(16384u, queue.GetCapacity());

    // One item more than a block holds: 1365 * 12 = 16380, so the last one cannot fit into the 4
    // bytes left and needs a second block.
    constexpr int kItems = 1366;
    for (int i = 0; i < kItems; ++i)
    {
        char item[kFenceItemSize];
        // Fences start at 2^32, so a copy that lost the upper half would be noticed.
        PackFence(item, 0x100000000ull + i, 2 * i);
        ASSERT_TRUE(queue.Push(item, kFenceItemSize)) << i;
    }
    EXPECT_EQ(32768u, queue.GetCapacity());
    // 1366 * 12 = 16392 bytes of items plus the 4 skipped bytes, which count until the reader has
    // passed them.
    EXPECT_EQ(16396u, queue.GetByteCount());

    for (int i = 0; i < kItems; ++i)
    {
        char item[kFenceItemSize];
        ASSERT_TRUE(queue.Pop(item, kFenceItemSize)) << i;
        uint64_t fence = 0;
        int32_t instanceID = 0;
        UnpackFence(item, fence, instanceID);
        ASSERT_EQ(0x100000000ull + i, fence) << i;
        ASSERT_EQ(2 * i, instanceID) << i;
    }
    // Moving on to the second block gave the first one back; the block in use stays even when it
    // is empty.
    EXPECT_EQ(16384u, queue.GetCapacity());
    EXPECT_EQ(0u, queue.GetByteCount());
    char item[kFenceItemSize];
    EXPECT_FALSE(queue.Pop(item, kFenceItemSize));
}

TEST(BlockQueueTests, PeekLeavesTheItemAndAnEmptyQueueAnswersNothing)
{
    BlockQueue queue(4096, kMemSerialization);
    int32_t value = 0;
    EXPECT_FALSE(queue.Peek(&value, sizeof(value)));
    EXPECT_FALSE(queue.Pop(&value, sizeof(value)));
    EXPECT_TRUE(queue.IsEmpty());

    const int32_t pushed[] = {14, 16};
    for (int32_t id : pushed)
        ASSERT_TRUE(queue.Push(&id, sizeof(id)));
    ASSERT_TRUE(queue.Peek(&value, sizeof(value)));
    EXPECT_EQ(14, value);
    ASSERT_TRUE(queue.Peek(&value, sizeof(value)));
    EXPECT_EQ(14, value);
    EXPECT_EQ(8u, queue.GetByteCount());
    ASSERT_TRUE(queue.Pop(&value, sizeof(value)));
    EXPECT_EQ(14, value);
    ASSERT_TRUE(queue.Pop(&value, sizeof(value)));
    EXPECT_EQ(16, value);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(BlockQueueTests, ABlockEmptiedByTheReaderIsReusedInsteadOfGrowing)
{
    // A block holds 16 of these items, so 1000 rounds reach its end many times. Each pop empties
    // the queue before the next push, which lets the block be started over.
    BlockQueue queue(64, kMemSerialization);
    for (int32_t i = 0; i < 1000; ++i)
    {
        int32_t out = -1;
        ASSERT_TRUE(queue.Push(&i, sizeof(i)));
        ASSERT_TRUE(queue.Pop(&out, sizeof(out)));
        ASSERT_EQ(i, out);
    }
    EXPECT_EQ(64u, queue.GetCapacity());
}

TEST(BlockQueueTests, RefusedPushesLeaveTheQueueAsItWas)
{
    const struct
    {
        const char* name;
        size_t maximum;
        size_t itemSize;
        int accepted;
    } cases[] = {
        {"maximum of three items", 12, 4, 3},
        {"item larger than a block", 0, 65, 0},
        {"empty item", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        BlockQueue queue(64, kMemSerialization, c.maximum);
        char item[128] = {};
        int accepted = 0;
        // The bound of 10 ends the loop if an expected refusal never comes.
        while (accepted < 10 && queue.Push(item, c.itemSize))
            ++accepted;
        EXPECT_EQ(c.accepted, accepted) << c.name;
        EXPECT_EQ(c.accepted * c.itemSize, queue.GetByteCount()) << c.name;
    }
}

TEST(BlockQueueTests, FreedBlocksRefusePushesAndReadEmpty)
{
    BlockQueue queue(4096, kMemSerialization);
    int32_t value = 7;
    ASSERT_TRUE(queue.Push(&value, sizeof(value)));
    // Freeing drops the queued item with the blocks, and a later push is refused instead of
    // allocating new ones.
    queue.FreeBlocks();
    EXPECT_EQ(0u, queue.GetCapacity());
    EXPECT_EQ(0u, queue.GetByteCount());
    EXPECT_FALSE(queue.Pop(&value, sizeof(value)));
    EXPECT_FALSE(queue.Push(&value, sizeof(value)));
}

TEST(BlockQueueTests, OneProducerAndOneConsumerPassEveryItemInOrder)
{
    // Small blocks, so that the two threads meet at block ends, skips and
    // unlinks many times.
    BlockQueue queue(256, kMemSerialization);
    // At 21 items per 256-byte block, this is enough to fill more than 9500 blocks.
    constexpr uint32_t kItems = 200000;
    std::thread producer([&queue] {
        for (uint32_t i = 0; i < kItems; ++i)
        {
            char item[kFenceItemSize];
            // The id is the complement of the fence, so an item mixed from two pushes would not
            // match.
            PackFence(item, i, (int32_t)~i);
            while (!queue.Push(item, kFenceItemSize))
                std::this_thread::yield();
        }
    });
    uint32_t next = 0;
    // Mismatches are gathered in a flag because a fatal assertion would leave the test while the
    // producer is still joinable, and destroying such a std::thread terminates the program.
    bool ordered = true;
    while (next < kItems)
    {
        char item[kFenceItemSize];
        if (!queue.Pop(item, kFenceItemSize))
        {
            std::this_thread::yield();
            continue;
        }
        uint64_t fence = 0;
        int32_t instanceID = 0;
        UnpackFence(item, fence, instanceID);
        ordered = ordered && fence == next && instanceID == (int32_t)~next;
        ++next;
    }
    // The producer uses the queue by reference, so it must have ended before the queue goes out of
    // scope.
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(0u, queue.GetByteCount());
}
