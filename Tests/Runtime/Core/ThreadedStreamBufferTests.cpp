/*
 * Checks a byte stream buffer that carries values and larger blocks from a writer to a reader,
 * over a ring shared by two threads, a growable buffer or a read-only view of the caller's memory.
 * The writer takes a pointer or writes a value and then submits; the reader reads and then
 * releases, and a full or empty ring makes one side wait for the other. Wait hooks bump counters,
 * which lets a test act once a thread has really blocked. Misuse is run in death tests, because it
 * ends the process. The two-thread tests replay one number sequence on both sides, so sizes need
 * not be sent.
 */
#include "Runtime/Core/ThreadedStreamBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Tests/Runtime/Core/TestWatchdog.h"

namespace
{
// The hook is a plain function without captures, so it reports through this counter. It outlives a
// test and is set to 0 before use.
std::atomic<int> s_WriterBlocks{0};
void CountWriterBlocks(int blocking)
{
    if (blocking == 1)
        s_WriterBlocks.fetch_add(1);
}

// The result is cut to 8 bits: value 3 gives 94 at index 0 and 101 at index 1. Neighbouring bytes
// differ by 7 and neighbouring values by 31, so a shifted or swapped block does not match.
uint8_t PatternByte(uint32_t value, uint32_t index)
{
    return static_cast<uint8_t>(value * 31 + index * 7 + 1);
}

// A small deterministic generator both sides replay to agree on sizes.
struct Sequence
{
    uint32_t state;
    // The low bits of such a generator repeat after very few steps, so the lowest 8 are dropped.
    // Without that, a call such as Next() % 4 would just cycle.
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};
}

TEST(ThreadedStreamBufferTests, StreamingLayoutIsSizeWordThenChunksWithMarkers)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64);
    const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // With chunks of at most 8 bytes the 10 bytes split into 8 and 2. The size word takes offsets
    // 0 to 3, the first chunk 4 to 11, a marker 12 to 15 and the second chunk 16 and 17. The last
    // marker starts at 20, the next multiple of 4, so offsets 18 and 19 are left out of the
    // comparison.
    buffer.WriteStreamingData(data, sizeof(data), 0, 8);

    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.GetBuffer());
    const uint8_t expectedHead[18] = {0x0a, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0xd2, 0x04, 0, 0, 9, 10};
    EXPECT_EQ(0, memcmp(bytes, expectedHead, sizeof(expectedHead)));
    const uint8_t marker[4] = {0xd2, 0x04, 0, 0};
    EXPECT_EQ(0, memcmp(bytes + 20, marker, sizeof(marker)));

    uint8_t out[10] = {};
    buffer.ReadStreamingData(out, sizeof(out), 0, 8);
    EXPECT_EQ(0, memcmp(out, data, sizeof(data)));
    // The reader ends exactly where the writer did: the next value lines up.
    void* next = buffer.GetWriteDataPointer(4);
    // The last marker fills offsets 20 to 23, so both sides must now stand at 24. A reader that
    // stopped at 18 or 20 would return padding or the marker instead of the value.
    EXPECT_EQ(static_cast<uint8_t*>(buffer.GetBuffer()) + 24, next);
    const uint32_t value = 0xabcdef01u;
    memcpy(next, &value, 4);
    buffer.WriteSubmitData();
    EXPECT_EQ(0xabcdef01u, buffer.ReadValueType<uint32_t>());
}

TEST(ThreadedStreamBufferTests, AlignedStreamingStartsChunksOnTheAlignment)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 256);
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    buffer.WriteStreamingData(data.data(), data.size(), 16, 24);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.GetBuffer());
    // Size word at 0; the first chunk at 16, its 24 bytes rounded to 32; the
    // marker at 48; the second chunk at the next multiple of 16.
    EXPECT_EQ(1, bytes[16]);
    // data[24] holds 25, so finding it at 64 shows that the first chunk carried exactly 24 bytes
    // and that the second one skipped the rest of the marker's 16 bytes.
    EXPECT_EQ(25, bytes[64]);
    uint32_t marker = 0;
    memcpy(&marker, bytes + 48, 4);
    EXPECT_EQ(ThreadedStreamBuffer::kStreamingMarker, marker);
    std::vector<uint8_t> out(40);
    buffer.ReadStreamingData(out.data(), out.size(), 16, 24);
    EXPECT_EQ(data, out);
}

TEST(ThreadedStreamBufferTests, FullRingBlocksTheWriterUntilTheReaderReleases)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 16);
    // A low count makes the writer give up spinning soon and reach the blocking wait that the hook
    // reports.
    buffer.SetSpinCount(10);
    s_WriterBlocks.store(0);
    buffer.SetWriterWaitHook(CountWriterBlocks);
    std::atomic<bool> thirdWritten{false};
    std::thread writer([&] {
        // Two 8-byte values fill the 16-byte ring, so the third has no room until the reader gives
        // some back.
        for (uint64_t value = 1; value <= 3; ++value)
        {
            buffer.WriteValueType<uint64_t>(value);
            buffer.WriteSubmitData();
        }
        thirdWritten.store(true);
    });
    TestWatchdog watchdog(30, "ring of 16 bytes");
    // Waiting for the hook makes the next check meaningful: the writer is known to be stuck, not
    // merely slow to start.
    ASSERT_TRUE(SpinUntil([&] { return s_WriterBlocks.load() > 0; }));
    EXPECT_FALSE(thirdWritten.load());
    EXPECT_EQ(1u, buffer.ReadValueType<uint64_t>());
    // This release is what frees the first 8 bytes. Without it the writer would stay blocked and
    // join() would not return.
    buffer.ReadReleaseData();
    writer.join();
    EXPECT_TRUE(thirdWritten.load());
    uint64_t atStart = 0;
    memcpy(&atStart, buffer.GetBuffer(), sizeof(atStart));
    // Value 3 has replaced value 1 at offset 0, while value 2 at offset 8 is still unread and must
    // come out first.
    EXPECT_EQ(3u, atStart);
    EXPECT_EQ(2u, buffer.ReadValueType<uint64_t>());
    EXPECT_EQ(3u, buffer.ReadValueType<uint64_t>());
    EXPECT_GT(buffer.GetWriterWaitTime(), 0.0);
}

TEST(ThreadedStreamBufferTests, ValuePassingTheEndGoesToOffsetZeroOnBothSides)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 16);
    const char a[6] = {'a', 'a', 'a', 'a', 'a', 'a'}, b[6] = {'b', 'b', 'b', 'b', 'b', 'b'},
               c[6] = {'c', 'c', 'c', 'c', 'c', 'c'};
    memcpy(buffer.GetWriteDataPointer(6), a, 6);
    memcpy(buffer.GetWriteDataPointer(6), b, 6);
    buffer.WriteSubmitData();
    EXPECT_EQ(0, memcmp(buffer.GetReadDataPointer(6), a, 6));
    EXPECT_EQ(0, memcmp(buffer.GetReadDataPointer(6), b, 6));
    // The third value reuses the start of the ring. With a single thread, asking for that space
    // before releasing it would wait for a reader that cannot run.
    buffer.ReadReleaseData();
    // Twelve bytes are used, so six more would end at 18 in a ring of 16. A value is not split:
    // the tail is skipped and the value starts at 0. The reader must skip the same tail.
    void* third = buffer.GetWriteDataPointer(6);
    EXPECT_EQ(buffer.GetBuffer(), third);
    memcpy(third, c, 6);
    buffer.WriteSubmitData();
    EXPECT_EQ(buffer.GetBuffer(), buffer.GetReadDataPointer(6));
    EXPECT_EQ(0, memcmp(buffer.GetBuffer(), c, 6));
}

TEST(ThreadedStreamBufferTests, GrowableBufferGrowsByTheLargerOfValueAndStep)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 4);
    // The step is 8192. A request of 100 is smaller, so the size goes from 4 to 4 + 8192 = 8196.
    buffer.GetWriteDataPointer(100);
    EXPECT_EQ(8196u / 2, buffer.GetHalfBufferSize());
    // 100 + 8096 is exactly 8196, so this request fills the buffer without growing it.
    buffer.GetWriteDataPointer(8096);
    EXPECT_EQ(8196u, buffer.GetCurrentSize());
    // 10000 is larger than the step, so the buffer grows by the request itself: 8196 + 10000 =
    // 18196.
    buffer.GetWriteDataPointer(10000);
    EXPECT_EQ(18196u / 2, buffer.GetHalfBufferSize());

    buffer.ResetGrowable();
    buffer.WriteValueType<uint32_t>(7);
    buffer.WriteValueType<uint64_t>(9);
    // The count starts again from 0 after the reset, and the 8-byte value follows the 4-byte one
    // without padding: 4 + 8 = 12.
    EXPECT_EQ(12u, buffer.GetCurrentSize());
    buffer.WriteSubmitData();
    EXPECT_EQ(7u, buffer.ReadValueType<uint32_t>());
    EXPECT_EQ(9u, buffer.ReadValueType<uint64_t>());
}

TEST(ThreadedStreamBufferTests, ReadOnlyViewReadsAndLeavesTheMemoryAlone)
{
    uint32_t memory[3] = {11, 22, 33};
    {
        ThreadedStreamBuffer buffer;
        buffer.CreateFromMemory(memory, sizeof(memory));
        EXPECT_EQ(11u, buffer.ReadValueType<uint32_t>());
        EXPECT_EQ(22u, buffer.ReadValueType<uint32_t>());
        buffer.ReadReleaseData();
        // The view does not own the array, which lives on the stack, so Destroy() may only forget
        // the pointer. The inner scope also runs the destructor on the destroyed buffer before the
        // array is checked.
        buffer.Destroy();
        EXPECT_EQ(nullptr, buffer.GetBuffer());
        EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, buffer.GetMode());
    }
    EXPECT_EQ(11u, memory[0]);
    EXPECT_EQ(33u, memory[2]);
}

namespace
{
// The log writes to the console (standard output); death tests read standard error.
void LogToStandardError()
{
    // Runs in the child process of a death test, so the output of the parent stays where it was.
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

void ReadPastAView()
{
    LogToStandardError();
    uint32_t memory[2] = {1, 2};
    ThreadedStreamBuffer buffer;
    buffer.CreateFromMemory(memory, sizeof(memory));
    // Eight bytes use up the whole view, so the 4-byte read after it has nothing left.
    buffer.ReadValueType<uint64_t>();
    buffer.ReadValueType<uint32_t>();
}

void WriteIntoAView()
{
    LogToStandardError();
    uint32_t memory[2] = {1, 2};
    ThreadedStreamBuffer buffer;
    buffer.CreateFromMemory(memory, sizeof(memory));
    buffer.WriteValueType<uint32_t>(5);
}

void ReadPastGrowable()
{
    LogToStandardError();
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 64);
    buffer.WriteValueType<uint32_t>(5);
    buffer.WriteSubmitData();
    buffer.ReadValueType<uint32_t>();
    // The single value is already consumed. In growable mode the reader must report this instead
    // of waiting for a writer.
    buffer.ReadValueType<uint32_t>();
}

void GrowPastWhatCanBeAllocated()
{
    LogToStandardError();
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 64);
    buffer.WriteValueType<uint32_t>(5);
    // Nothing wraps here: 64 + SIZE_MAX - 1000 is still a valid size_t. The request therefore gets
    // as far as the allocation, which fails.
    buffer.GetWriteDataPointer(SIZE_MAX - 1000);
}

// The new size would wrap past the largest size: unchecked it becomes a
// small buffer, and the write lands before it.
void GrowPastTheLargestSize()
{
    LogToStandardError();
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 64);
    buffer.WriteValueType<uint32_t>(5);
    // The end position, 4 + SIZE_MAX - 10, does not wrap, but the new size, 64 + SIZE_MAX - 10,
    // would come out as 53.
    buffer.GetWriteDataPointer(SIZE_MAX - 10);
}

// A size that wraps position + size past zero must not pass for a fit.
void WriteASizeThatWrapsTheEnd()
{
    LogToStandardError();
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 64);
    buffer.WriteValueType<uint32_t>(5);
    // 4 + SIZE_MAX - 1 wraps to 2, which looks like an end inside the 64-byte buffer.
    buffer.GetWriteDataPointer(SIZE_MAX - 1);
}

void ReadASizeThatWrapsTheEnd()
{
    LogToStandardError();
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 64);
    buffer.WriteValueType<uint32_t>(5);
    buffer.WriteSubmitData();
    buffer.ReadValueType<uint32_t>();
    // Position 4 plus this size wraps to 2, which is below the 4 bytes written and would look
    // readable.
    buffer.GetReadDataPointer(SIZE_MAX - 1);
}

void WriteMoreThanHalfARing()
{
    LogToStandardError();
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64);
    buffer.GetWriteDataPointer(8);
    // Half of this ring is 32 bytes. The first 40 would end at 48 and still fit, but the second 40
    // would have to start over at 0, on bytes nobody has read. There is no reader here, so waiting
    // would never end and the buffer has to report instead.
    buffer.GetWriteDataPointer(40);
    buffer.WriteSubmitData();
    buffer.GetWriteDataPointer(40);
}
}

TEST(ThreadedStreamBufferDeathTest, MisuseReportsAndStops)
{
    // This style starts the test program anew for the child, so the helper does not run in a fork
    // of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ReadPastAView(), "read past the written data");
    EXPECT_DEATH(WriteIntoAView(), "written in read-only mode");
    EXPECT_DEATH(ReadPastGrowable(), "read past the written data");
    EXPECT_DEATH(WriteMoreThanHalfARing(), "larger than half the ring");
    // Failed allocation and size overflow share the end of their message; the first half tells
    // them apart.
    EXPECT_DEATH(GrowPastWhatCanBeAllocated(), "could not grow its buffer; the old buffer is kept");
    EXPECT_DEATH(GrowPastTheLargestSize(), "growth passes the largest buffer size; the old buffer is kept");
    EXPECT_DEATH(WriteASizeThatWrapsTheEnd(), "growth passes the largest buffer size; the old buffer is kept");
    EXPECT_DEATH(ReadASizeThatWrapsTheEnd(), "read past the written data");
}

TEST(ThreadedStreamBufferTests, StreamingThroughASmallRingIsClampedAndArrivesWhole)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64);
    buffer.SetSpinCount(100);
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = PatternByte(3, static_cast<uint32_t>(i));
    TestWatchdog watchdog(60, "1,000 bytes through a 64-byte ring");
    // The block is far larger than the ring, so writing and reading must overlap and the writer
    // needs its own thread. The stream holds the total size but no chunk length, so both sides
    // must pass the same alignment and chunk limit to split it alike. The limit of 1000 is cut
    // down to what the ring can take.
    std::thread writer([&] { buffer.WriteStreamingData(data.data(), data.size(), 0, 1000); });
    std::vector<uint8_t> out(1000);
    buffer.ReadStreamingData(out.data(), out.size(), 0, 1000);
    writer.join();
    EXPECT_EQ(data, out);
}

TEST(ThreadedStreamBufferTests, TwoThreadsMoveValuesAndBlocksThroughATinyRing)
{
    const int kValues = 100000;
    const uint32_t kSeed = 12345;
    const size_t kAlignments[] = {0, 4, 8, 16};
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 256);
    buffer.SetSpinCount(200);
    TestWatchdog watchdog(300, "values through a 256-byte ring");
    std::thread writer([&] {
        // Writer and reader must call Next() the same number of times in the same order: choice,
        // then size and alignment for a block. One extra call on either side would put every later
        // size out of step.
        Sequence sequence{kSeed};
        std::vector<uint8_t> block;
        for (int i = 0; i < kValues; ++i)
        {
            const uint32_t choice = sequence.Next();
            if (choice % 50 == 0)
            {
                // Sizes run from 0 to 699, so empty blocks occur as well as blocks larger than the
                // whole ring.
                const size_t size = sequence.Next() % 700;
                const size_t alignment = kAlignments[sequence.Next() % 4];
                block.resize(size);
                for (size_t j = 0; j < size; ++j)
                    block[j] = PatternByte(i, static_cast<uint32_t>(j));
                // Streaming submits and releases its chunks by itself, so neither side adds a call
                // before moving on.
                buffer.WriteStreamingData(block.data(), size, alignment, buffer.GetHalfBufferSize());
                continue;
            }
            // At most 64 bytes, well within half of the 256-byte ring.
            const size_t size = 1 + choice % 64;
            uint8_t* value = static_cast<uint8_t*>(buffer.GetWriteDataPointer(size));
            for (size_t j = 0; j < size; ++j)
                value[j] = PatternByte(i, static_cast<uint32_t>(j));
            // Submitting comes after the bytes are filled in, since the reader may look at them
            // from then on.
            buffer.WriteSubmitData();
        }
    });
    Sequence sequence{kSeed};
    std::vector<uint8_t> block;
    // Counted and checked once at the end, so a broken stream gives one failure instead of a flood
    // of them.
    int mismatches = 0;
    for (int i = 0; i < kValues; ++i)
    {
        const uint32_t choice = sequence.Next();
        if (choice % 50 == 0)
        {
            const size_t size = sequence.Next() % 700;
            const size_t alignment = kAlignments[sequence.Next() % 4];
            // Zeroing drops the bytes of the previous block, which could otherwise hide a part
            // that never arrived.
            block.assign(size, 0);
            buffer.ReadStreamingData(block.data(), size, alignment, buffer.GetHalfBufferSize());
            for (size_t j = 0; j < size; ++j)
                mismatches += block[j] != PatternByte(i, static_cast<uint32_t>(j));
            continue;
        }
        const size_t size = 1 + choice % 64;
        const uint8_t* value = static_cast<const uint8_t*>(buffer.GetReadDataPointer(size));
        for (size_t j = 0; j < size; ++j)
            mismatches += value[j] != PatternByte(i, static_cast<uint32_t>(j));
        // Released only after the comparison, because the writer may overwrite the bytes as soon
        // as they are given back.
        buffer.ReadReleaseData();
    }
    writer.join();
    EXPECT_EQ(0, mismatches);
}

namespace
{
// The reader's counterpart of the writer counter, again counting only calls that announce a
// blocking wait.
std::atomic<int> s_ReaderBlocks{0};
void CountReaderBlocks(int blocking)
{
    if (blocking == 1)
        s_ReaderBlocks.fetch_add(1);
}
}

// The background deletion thread idles as such a reader: with the default
// spin count it must end on its semaphore, not keep polling.
TEST(ThreadedStreamBufferTests, IdleReaderWithTheDefaultSpinCountSleepsUntilDataComes)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 256);
    // Cleared before the reader thread exists, so its first wait cannot be lost.
    s_ReaderBlocks.store(0);
    buffer.SetReaderWaitHook(CountReaderBlocks);
    std::atomic<uint64_t> read{0};
    std::thread reader([&] {
        read.store(buffer.ReadValueType<uint64_t>());
        buffer.ReadReleaseData();
    });
    TestWatchdog watchdog(30, "idle reader");
    ASSERT_TRUE(SpinUntil([&] { return s_ReaderBlocks.load() > 0; }));
    EXPECT_EQ(0u, read.load());
    buffer.WriteValueType<uint64_t>(42);
    buffer.WriteSubmitData();
    reader.join();
    EXPECT_EQ(42u, read.load());
    // One wait in total: the reader went to sleep once, and the single submit was enough to end
    // it.
    EXPECT_EQ(1, s_ReaderBlocks.load());
}
