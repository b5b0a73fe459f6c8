/*
 * Drives BlobBuilder directly and compares the resulting bytes, sizes and records with values
 * worked out by hand. A test hands the builder a BlobData through Init, and two small helpers
 * fetch integers from it at a given offset. The flow is Append to open a block, WriteValue and
 * WriteOffsetPtr to fill it, PopBlock to return to the enclosing one, and ReduceDuplicate once a
 * pointer's target is complete. WriteCountedArray wraps that order for the layout and sharing
 * tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Serialize/Transfer/BlobBuilder.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// memcpy lets `at` be unaligned and reads in the host's byte order; the caller keeps at + 4 within
// the blob.
int32_t Int32At(const BlobData& blob, size_t at)
{
    int32_t value;
    memcpy(&value, blob.data() + at, 4);
    return value;
}

// Wide offsets are read with this at positions such as 4 or 36, which are not multiples of 8.
int64_t Int64At(const BlobData& blob, size_t at)
{
    int64_t value;
    memcpy(&value, blob.data() + at, 8);
    return value;
}

// A root structure {uint32 count; offset pointer to `count` uint32 values},
// written in the order the structures' transfer functions use.
BlobBuilder::OffsetPtrRecord WriteCountedArray(BlobBuilder& builder, const std::vector<uint32_t>& values, size_t rootAlignment = 16)
{
    // The pointer follows the 4-byte count, so the root takes 8 bytes with narrow offsets and 12
    // with wide ones.
    const size_t width = builder.UsesWideOffsets() ? 8 : 4;
    // A root starts a block of its own.
    if (builder.ShouldAllocateNext() || builder.BlockDepth() == 0)
        builder.Append(4 + width, nullptr, rootAlignment);
    builder.WriteValue((uint32_t)values.size());
    BlobBuilder::OffsetPtrRecord record;
    // For an empty array this is a null pointer and no target block may follow, hence the same
    // condition on the append below.
    builder.WriteOffsetPtr(!values.empty(), &record, 4);
    if (!values.empty())
    {
        builder.Append(values.size() * 4, values.data(), 4);
        // Going through WriteValue leaves the array in the builder's byte order, as the swapped
        // cases below expect.
        for (uint32_t v : values)
            builder.WriteValue(v);
        // The array's block is closed first, so that ReduceDuplicate sees finished bytes and the
        // root is the open block again.
        builder.PopBlock();
        builder.ReduceDuplicate(record, 4);
    }
    builder.PopBlock();
    return record;
}
} // namespace

TEST(BlobBuilderTests, AppendAlignsAndZeroFills)
{
    BlobData blob(kMemTempAlloc);
    blob.resize_initialized(5, 0xAB);
    BlobBuilder builder;
    builder.Init(blob, 0);
    EXPECT_TRUE(builder.ShouldAllocateNext());
    // Five bytes are already there, so alignment 4 moves the block to 8 and its 6 bytes end at 14.
    // The padding at 5 to 7 must read zero as well as the block.
    builder.Append(6, nullptr, 4);
    EXPECT_FALSE(builder.ShouldAllocateNext());
    ASSERT_EQ(14u, blob.size());
    for (size_t i = 5; i < 14; ++i)
        EXPECT_EQ(0, blob[i]) << i;
    EXPECT_EQ(8u, builder.CursorPosition());
    EXPECT_EQ(0u, builder.GetFlags());
    EXPECT_EQ(&builder, &builder.GetTransfer());
}

TEST(BlobBuilderTests, OffsetPointersAreRelativeToThemselves)
{
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    builder.Append(12, nullptr, 16);
    builder.WriteValue<uint32_t>(7);
    builder.WriteValue<uint32_t>(9);
    BlobBuilder::OffsetPtrRecord record;
    // The pointer sits at 8, after two 4-byte values. The blob ends at 12, which alignment 16
    // raises to a target at 16, so the stored offset is 16 - 8 = 8.
    builder.WriteOffsetPtr(true, &record, 16);
    EXPECT_TRUE(builder.ShouldAllocateNext());
    EXPECT_EQ(8u, record.pointerPosition);
    EXPECT_EQ(16u, record.targetPosition);
    EXPECT_EQ(12u, record.previousSize);
    // The alignment repeats the one given to WriteOffsetPtr; a different one could put the block
    // somewhere other than the recorded target.
    builder.Append(4, nullptr, 16);
    EXPECT_EQ(8, Int32At(blob, 8));
    EXPECT_EQ(20u, blob.size());
}

TEST(BlobBuilderTests, NullPointerKeepsWritingTheCurrentBlock)
{
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    builder.Append(12, nullptr, 16);
    BlobBuilder::OffsetPtrRecord record;
    // A null pointer takes its 4 bytes and announces no target, so the 8-byte value fills bytes 4
    // to 11 of the same block.
    builder.WriteOffsetPtr(false, &record, 4);
    EXPECT_FALSE(builder.ShouldAllocateNext());
    EXPECT_EQ(BlobBuilder::kNoTarget, record.pointerPosition);
    EXPECT_EQ(BlobBuilder::kNoTarget, record.targetPosition);
    builder.WriteValue<uint64_t>(0x1122334455667788ull);
    EXPECT_EQ(0, Int32At(blob, 0));
    EXPECT_EQ(0x1122334455667788ll, Int64At(blob, 4));
    EXPECT_EQ(12u, blob.size());
}

TEST(BlobBuilderTests, SwappedAndWideForms)
{
    // Narrow: pointer at 4 and array at 8 give offset 4. Wide: the 8-byte pointer at 4 pushes the
    // array to 12, giving offset 8. Swapping reverses the bytes within a field and moves no field.
    const struct { const char* name; uint32_t flags; int platform; std::vector<uint8_t> expected; } cases[] = {
        {"native", 0, -2, {2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"swapped", 0x200, -2, {0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2}},
        {"wide", 0, 19, {2, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"wide swapped", 0x200, 25, {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2}},
    };
    for (const auto& c : cases)
    {
        BlobData blob(kMemTempAlloc);
        BlobBuilder builder;
        builder.Init(blob, c.flags, c.platform);
        WriteCountedArray(builder, {1, 2}, 4);
        EXPECT_EQ(c.expected, std::vector<uint8_t>(blob.begin(), blob.end())) << c.name;
        EXPECT_EQ(0u, builder.BlockDepth()) << c.name;
    }
}

TEST(BlobBuilderTests, SharedDuplicatesPointBackwards)
{
    for (int platform : {-2, 24})
    {
        BlobData blob(kMemTempAlloc);
        BlobBuilder builder;
        builder.Init(blob, 0, platform);
        builder.SetShareDuplicates(true);
        const size_t width = builder.UsesWideOffsets() ? 8 : 4;
        BlobBuilder::OffsetPtrRecord first = WriteCountedArray(builder, {5, 6, 7});
        const size_t firstArray = first.targetPosition;
        ASSERT_EQ(4 + width, firstArray);
        // The new copy would start at 40 (narrow) or 44 (wide). Dropping it cuts the blob back to
        // the end of the second root, and the pointer becomes 8 - 36 = -28 or 12 - 36 = -24.
        BlobBuilder::OffsetPtrRecord second = WriteCountedArray(builder, {5, 6, 7});
        // The second root sits at 32; its copy of the array was dropped.
        EXPECT_EQ(36u, second.pointerPosition) << platform;
        ASSERT_EQ(32 + 4 + width, blob.size()) << platform;
        const int64_t backwards = (int64_t)firstArray - 36;
        if (width == 4)
        {
            EXPECT_EQ((int32_t)backwards, Int32At(blob, 36));
        }
        else
        {
            // The backward distance keeps its sign across all 8 bytes.
            EXPECT_EQ(backwards, Int64At(blob, 36));
        }
        EXPECT_EQ((int32_t)width, Int32At(blob, 4)) << "the first pointer is untouched";
    }
}

TEST(BlobBuilderTests, ADuplicateMustEndBeforeTheNewCopy)
{
    // Blob: the root's pointer at 0, "ABCD" at 4, then the pointer's new array
    // "ABCDABCD" at 8. The array matches the bytes at 4 (a periodic pattern
    // matches itself shifted), but that range runs into the copy about to be
    // dropped, so it must not be shared.
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    builder.SetShareDuplicates(true);
    builder.Append(4, nullptr, 4);
    // Appending while the root is open nests a block at 4; popping it puts the cursor back on the
    // root's pointer slot at 0.
    builder.Append(4, nullptr, 4);
    builder.WriteValue<uint32_t>(0x44434241);
    builder.PopBlock();
    BlobBuilder::OffsetPtrRecord record;
    builder.WriteOffsetPtr(true, &record, 4);
    ASSERT_EQ(8u, record.targetPosition);
    builder.Append(8, nullptr, 4);
    builder.WriteValue<uint32_t>(0x44434241);
    builder.WriteValue<uint32_t>(0x44434241);
    builder.PopBlock();
    builder.ReduceDuplicate(record, 4);
    ASSERT_EQ(16u, blob.size());
    EXPECT_EQ(8, Int32At(blob, 0));
    EXPECT_EQ(0x44434241, Int32At(blob, 8));
    EXPECT_EQ(0x44434241, Int32At(blob, 12));
}

TEST(BlobBuilderTests, SharingOffLeavesCopies)
{
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    WriteCountedArray(builder, {4, 4});
    WriteCountedArray(builder, {4, 4});
    // Each root and its array take 8 + 8 bytes. The helper still calls ReduceDuplicate, but
    // without SetShareDuplicates the second array stays; sharing it would give 24.
    EXPECT_EQ(32u, blob.size());
}

TEST(BlobBuilderTests, WritesPastABlockAreRefused)
{
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    builder.Append(2, nullptr, 4);
    LogCapture log;
    // Four bytes do not fit into the 2-byte block, so the write is logged once and the block does
    // not grow.
    builder.WriteValue<uint32_t>(0xFFFFFFFF);
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(2u, blob.size());
    EXPECT_EQ(0, blob[0]);
}
