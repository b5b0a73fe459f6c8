/*
 * Checks the cached readers and writers, which serve reads and writes of varying sizes through
 * blocks locked from a source or sink. CachedReader keeps the position, the range and an
 * out-of-range flag, while the source supplies blocks and a length; CachedWriter passes the final
 * size to its sink when writing completes. The usual order is InitRead, then reads or checks, then
 * End to give the block back or Finish to keep it for the next range. Small sources and sinks
 * defined here control block limits, lock counts and failures, and the file tests use a read
 * manager created by their fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadAhead.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/Transfer/CachedReader.h"
#include "Runtime/Serialize/Transfer/CachedWriter.h"
#include "Runtime/Serialize/Transfer/FileCacherRead.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Part of the range error's text; counting its occurrences in the log shows how often the error
// was reported.
const char* const kCorrupt = "is corrupted! Remove it and launch kemra again!\n[Position out of bounds!]";

dynamic_array<uint8_t> Pattern(size_t size, uint8_t seed = 1)
{
    dynamic_array<uint8_t> data(kMemDefault);
    // 256 * 7 is a multiple of 256, so without i >> 8 the 256-byte blocks would all be alike and a
    // reader that mixed them up would go unnoticed. With seed 1, byte 0 is 1 and byte 256 is 2.
    for (size_t i = 0; i < size; ++i)
        data.push_back((uint8_t)(i * 7 + seed + (i >> 8)));
    return data;
}

// A sink whose blocks are 16 bytes, to split writes at small sizes.
class SmallBlockWriter : public CacheWriterBase
{
public:
    // Cuts the buffer, which grows by whole blocks, to the number of bytes written.
    bool CompleteWriting(size_t size) override
    {
        bytes.resize(size);
        return true;
    }
    int LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override
    {
        // Growing may move the storage, so the pointers are taken afterwards, and those from an
        // earlier lock are no longer valid once a later lock has grown the buffer.
        if (bytes.size() < (block + 1) * 16)
            bytes.resize((block + 1) * 16);
        locks.push_back(block);
        *start = bytes.data() + block * 16;
        *end = *start + 16;
        return 1;
    }
    void UnlockCacheBlock(size_t) override {}
    size_t GetCacheSize() const override { return 16; }
    EngineString GetPathName() const override { return "small"; }
    uint64_t GetFileLength() const override { return bytes.size(); }
    std::vector<uint8_t> bytes;
    std::vector<size_t> locks;
};
}

TEST(CachedReaderTests, ValueStraddlingTwoBlocksTakesTheEndOfOneAndTheStartOfTheNext)
{
    const dynamic_array<uint8_t> data = Pattern(600);
    MemoryCacheReader source(data);
    CachedReader reader;
    reader.InitRead(source, 0, data.size());
    // Blocks are 256 bytes here, so the 4-byte value at 254 takes two bytes from block 0 and two
    // from block 1.
    reader.UpdateReadCache(254);
    uint32_t value = 0;
    reader.Read(value);
    uint32_t expected;
    memcpy(&expected, data.data() + 254, 4);
    EXPECT_EQ(expected, value);
    EXPECT_EQ(258u, reader.GetPosition());
    // End returns the absolute position and gives the block back, so the source counts no lock
    // afterwards.
    EXPECT_EQ(258u, reader.End());
    EXPECT_EQ(0, source.GetLockCount());
}

TEST(CachedReaderTests, ReadPastTheRangeEndLogsOnceThenReadsZerosSilently)
{
    const dynamic_array<uint8_t> data = Pattern(100);
    MemoryCacheReader source(data);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(source, 0, 40);
    reader.UpdateReadCache(36);
    uint8_t out[10];
    memset(out, 0xAA, sizeof(out));
    // The range ends at 40 although the source has 100 bytes. Only 4 bytes are left from 36, and a
    // request for 10 gets none of them: the output is all zeros and the position does not move.
    reader.Read(out, sizeof(out));
    EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    EXPECT_EQ(1u, log.CountContaining("'MemoryStream'"));
    for (uint8_t b : out)
        EXPECT_EQ(0, b);
    EXPECT_TRUE(reader.IsOutOfRange());
    EXPECT_EQ(36u, reader.GetPosition());
    // The locked block still serves the fast path; the slow path gives zeros.
    uint32_t inBlock = 0;
    reader.Read(inBlock);
    uint32_t expected;
    memcpy(&expected, data.data() + 36, 4);
    EXPECT_EQ(expected, inBlock);
    uint64_t past = 1;
    // The position is now 40, the range end, so the read gives zero; the flag set earlier keeps it
    // from logging again.
    reader.Read(past);
    EXPECT_EQ(0u, past);
    EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    reader.End();
    EXPECT_EQ(1u, log.CountContaining(kCorrupt));
}

TEST(CachedReaderTests, EmptySourceStartsQuietlyAndItsFirstReadLogsTwice)
{
    const dynamic_array<uint8_t> data(kMemDefault);
    MemoryCacheReader source(data);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(source, 0, 0);
    EXPECT_EQ(0u, log.CountContaining(kCorrupt));
    uint8_t value = 9;
    // The destination is set to zero even though there is no byte to read. This first read is
    // expected to log two messages, not one as in the test above.
    reader.Read(value);
    EXPECT_EQ(0, value);
    EXPECT_EQ(2u, log.CountContaining(kCorrupt));
}

namespace
{
// Hands out whole 256-byte blocks, even past its length.
class PaddedBlockSource : public CacheReaderBase
{
public:
    // Storage is made of whole blocks: a length of 700 gets 3 blocks, or 768 bytes, so the last
    // one goes on 68 bytes past the length. Only GetFileLength tells the reader where the data
    // ends.
    explicit PaddedBlockSource(uint64_t length) : length(length), bytes((size_t)((length / 256 + 1) * 256), 0) {}
    bool DirectRead(void*, uint64_t, size_t) override { return false; }
    void LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override
    {
        *start = bytes.data() + block * 256;
        *end = *start + 256;
    }
    void UnlockCacheBlock(size_t) override {}
    size_t GetCacheSize() const override { return 256; }
    EngineString GetPathName() const override { return "padded"; }
    uint64_t GetFileLength() const override { return length; }
    uint64_t length;
    std::vector<uint8_t> bytes;
};
}

TEST(CachedReaderTests, ACountIsCheckedAgainstTheRangeAndTheSourceWhereverTheBlockEnds)
{
    // Counts at and one past what is left, in the first block (cut at the
    // range end), in a later block (not cut) and in a block that runs past
    // the source's length.
    const struct
    {
        // A count fits when count * minimumBytes is at most the distance from position to the
        // nearer of range end and source length. With 90 bytes left, 22 * 4 = 88 fits and 23 * 4 =
        // 92 does not. From 600 in a source of 700, 50 * 2 fits and 51 * 2 does not, though the
        // range goes on to 2000. A zero count or zero minimumBytes needs no bytes, so it fits.
        uint64_t length, rangeStart, rangeSize, position, count, minimumBytes;
        bool fits;
    } cases[] = {
        {1000, 0, 100, 10, 90, 1, true},
        {1000, 0, 100, 10, 91, 1, false},
        {1000, 0, 100, 10, 22, 4, true},
        {1000, 0, 100, 10, 23, 4, false},
        {1000, 0, 300, 260, 40, 1, true},
        {1000, 0, 300, 260, 41, 1, false},
        {1000, 0, 300, 260, 0, 8, true},
        {700, 0, 2000, 600, 100, 1, true},
        {700, 0, 2000, 600, 101, 1, false},
        {700, 0, 2000, 600, 50, 2, true},
        {700, 0, 2000, 600, 51, 2, false},
        {700, 0, 2000, 600, 100, 0, true},
    };
    for (const auto& c : cases)
    {
        PaddedBlockSource source(c.length);
        LogCapture log;
        CachedReader reader;
        reader.InitRead(source, c.rangeStart, c.rangeSize);
        // InitRead starts at position 0; for 260 and 600 this moves the reader on to a later block
        // before the count is checked.
        reader.UpdateReadCache(c.position);
        EXPECT_EQ(c.fits, reader.CheckCount(c.count, c.minimumBytes)) << c.position << " " << c.count;
        EXPECT_EQ(c.fits ? 0u : 1u, log.CountContaining(kCorrupt)) << c.position << " " << c.count;
        EXPECT_EQ(!c.fits, reader.IsOutOfRange());
    }
}

TEST(CachedReaderTests, ACountIsRefusedOnceTheFlagIsSetUntilTheNextRangeInTheSameOrAnotherBlock)
{
    PaddedBlockSource source(1000);
    CachedReader reader;
    reader.InitRead(source, 0, 100);
    // Checking consumes nothing: all 100 bytes are still left when 101 is refused below.
    EXPECT_TRUE(reader.CheckCount(100, 1));
    {
        LogCapture log;
        EXPECT_FALSE(reader.CheckCount(101, 1));
        EXPECT_EQ(1u, log.CountContaining(kCorrupt));
        // Even counts that fit, and no count at all, are refused now, silently.
        EXPECT_FALSE(reader.CheckCount(1, 1));
        EXPECT_FALSE(reader.CheckCount(0, 4));
        EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    }
    reader.Finish();
    // A range in the held block starts clean and is bounded by its own end.
    reader.InitRead(source, 100, 50);
    EXPECT_TRUE(reader.CheckCount(50, 1));
    {
        LogCapture log;
        EXPECT_FALSE(reader.CheckCount(51, 1));
        EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    }
    // So does one in another block, and a range error raised by a position
    // check refuses counts too.
    reader.InitRead(source, 600, 300);
    // The range is 600 to 900, so 200 bytes fit. Position 950, checked below, is inside the source
    // but past the range.
    EXPECT_TRUE(reader.CheckCount(100, 2));
    {
        LogCapture log;
        EXPECT_FALSE(reader.CheckRange(950, 1));
        EXPECT_FALSE(reader.CheckCount(1, 1));
        EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    }
    // The flag goes with a swap, and stays with the reader that has it.
    CachedReader other;
    other.InitRead(source, 0, 40);
    // After the swap `reader` has the clean 40-byte range and accepts 40, while `other` has the
    // failed one and refuses even 1.
    reader.Swap(other);
    EXPECT_TRUE(reader.CheckCount(40, 1));
    EXPECT_FALSE(other.CheckCount(1, 1));
    {
        LogCapture log;
        EXPECT_FALSE(reader.CheckCount(41, 1));
    }
}

TEST(CachedReaderTests, ReadRawCopiesAcrossBlocksOfARange)
{
    const dynamic_array<uint8_t> data = Pattern(2000);
    // The cases are the whole source, an unaligned start, one byte on each side of a block end,
    // exactly blocks 1 and 2, and a range that ends with the source.
    const struct { uint64_t start; size_t size; } cases[] = {{0, 2000}, {3, 1500}, {255, 2}, {256, 512}, {100, 1900}};
    for (const auto& c : cases)
    {
        MemoryCacheReader source(data);
        CachedReader reader;
        reader.InitRead(source, c.start, c.size);
        std::vector<uint8_t> out(c.size, 0xEE);
        reader.ReadRaw(out.data(), c.size);
        EXPECT_EQ(0, memcmp(out.data(), data.data() + c.start, c.size)) << c.start;
        EXPECT_EQ(c.start + c.size, reader.End()) << c.start;
        EXPECT_FALSE(reader.IsOutOfRange());
    }
}

TEST(CachedReaderTests, SkipAndAlignKeepAbsolutePositions)
{
    const dynamic_array<uint8_t> data = Pattern(1000);
    MemoryCacheReader source(data);
    CachedReader reader;
    reader.InitRead(source, 0, data.size());
    reader.Skip(1);
    // Align rounds the position up to a multiple of 4: from 1 to 4 here, and from 605 to 608 at
    // the end. The skip in between goes from block 0 to block 2.
    reader.Align();
    EXPECT_EQ(4u, reader.GetPosition());
    reader.Skip(600);
    EXPECT_EQ(604u, reader.GetPosition());
    uint8_t b = 0;
    reader.Read(b);
    EXPECT_EQ(data[604], b);
    reader.Align();
    EXPECT_EQ(608u, reader.GetPosition());
}

TEST(CachedReaderTests, MemoryReadBlocksServeTheirBlocks)
{
    const dynamic_array<uint8_t> data = Pattern(700);
    std::vector<uint8_t*> blocks;
    std::vector<std::vector<uint8_t>> storage;
    for (size_t offset = 0; offset < 700; offset += 256)
    {
        // The last piece has only 188 bytes and is padded to 256, so that each pointer leads to a
        // full block; the length of 700 given to the source keeps the padding out of the data.
        storage.emplace_back(data.begin() + offset, data.begin() + std::min<size_t>(offset + 256, 700));
        storage.back().resize(256);
    }
    // Pointers are collected after the last resize, because a resize can move a block's bytes.
    for (auto& s : storage)
        blocks.push_back(s.data());
    MemoryCacherReadBlocks source(blocks.data(), blocks.size(), 700, 256);
    CachedReader reader;
    reader.InitRead(source, 0, 700);
    std::vector<uint8_t> out(700);
    reader.ReadRaw(out.data(), 700);
    EXPECT_EQ(0, memcmp(out.data(), data.data(), 700));
    EXPECT_EQ(700u, reader.End());
}

TEST(CachedWriterTests, WritingExactlyOneBlockMovesToTheNextUntilCompleted)
{
    dynamic_array<uint8_t> buffer(kMemDefault);
    MemoryCacheWriter sink(buffer);
    CachedWriter writer;
    writer.InitWrite(sink);
    const dynamic_array<uint8_t> data = Pattern(256);
    writer.Write(data.data(), 256);
    EXPECT_EQ(256u, writer.GetPosition());
    // Filling a block makes the writer lock the next one at once, so the buffer has grown to 512
    // with only 256 bytes written.
    EXPECT_EQ(512u, buffer.size());
    // Completing trims both the size and the capacity to the bytes written.
    EXPECT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(256u, buffer.size());
    EXPECT_EQ(256u, buffer.capacity());
    EXPECT_EQ(0, memcmp(buffer.data(), data.data(), 256));
}

TEST(CachedWriterTests, WritesLargerThanABlockAreSplit)
{
    const dynamic_array<uint8_t> data = Pattern(100);
    // The single byte written first shifts the data by one: size 15 ends exactly at a block end,
    // 16 passes it by one byte, and 100 needs seven blocks.
    for (size_t size : {size_t(15), size_t(16), size_t(17), size_t(40), size_t(100)})
    {
        SmallBlockWriter sink;
        CachedWriter writer;
        writer.InitWrite(sink);
        uint8_t first = 0x5A;
        writer.Write(first);
        writer.Write(data.data(), size);
        EXPECT_EQ(size + 1, writer.GetPosition()) << size;
        writer.CompleteWriting();
        ASSERT_EQ(size + 1, sink.bytes.size()) << size;
        EXPECT_EQ(0x5A, sink.bytes[0]);
        EXPECT_EQ(0, memcmp(sink.bytes.data() + 1, data.data(), size)) << size;
    }
}

TEST(CachedWriterTests, AlignWritesZeros)
{
    dynamic_array<uint8_t> buffer(kMemDefault);
    MemoryCacheWriter sink(buffer);
    CachedWriter writer;
    writer.InitWrite(sink);
    for (int i = 0; i < 255; ++i)
        writer.Write((uint8_t)0xFF);
    // One zero takes 255 to 256 and also fills the block. The second Align, in the next block,
    // pads from 257 to 260.
    writer.Align();
    EXPECT_EQ(256u, writer.GetPosition());
    writer.Write((uint8_t)1);
    writer.Align();
    writer.CompleteWriting();
    ASSERT_EQ(260u, buffer.size());
    EXPECT_EQ(0xFF, buffer[254]);
    EXPECT_EQ(0, buffer[255]);
    EXPECT_EQ(1, buffer[256]);
    EXPECT_EQ(0, buffer[259]);
}

TEST(CachedWriterTests, BlockMemoryWriterKeepsSizeOver256PlusOneBlocks)
{
    // The block count is size / 256 + 1: 256 bytes take 2 blocks because a filled block is
    // followed by a new one, and an empty write still leaves 1.
    const struct { size_t size; size_t blocks; } cases[] = {{0, 1}, {255, 1}, {256, 2}, {700, 3}};
    for (const auto& c : cases)
    {
        BlockMemoryCacheWriter sink(kMemTempAlloc);
        CachedWriter writer;
        writer.InitWrite(sink);
        const dynamic_array<uint8_t> data = Pattern(c.size);
        writer.WriteRaw(data.data(), c.size);
        writer.CompleteWriting();
        EXPECT_EQ(c.blocks, sink.GetBlockCount()) << c.size;
        EXPECT_EQ(c.size, sink.GetFileLength()) << c.size;
        // Reading the blocks back checks the contents too. The source works on the sink's block
        // pointers, so the sink has to outlive it.
        MemoryCacherReadBlocks source(sink.GetBlocks(), sink.GetBlockCount(), c.size, 256);
        CachedReader reader;
        reader.InitRead(source, 0, c.size);
        std::vector<uint8_t> out(c.size);
        reader.ReadRaw(out.data(), c.size);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << c.size;
    }
}

TEST(CacheSourceTests, GetAddressOfMemoryOnlyForOnePieceOfMemory)
{
    LogCapture log;
    BlockMemoryCacheWriter sink(kMemDefault);
    // Memory split into blocks has no single address, so the call logs and gives null. The reader
    // over one array returns the address of that array itself, not of a copy.
    EXPECT_EQ(nullptr, sink.GetAddressOfMemory());
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
    const dynamic_array<uint8_t> data = Pattern(10);
    MemoryCacheReader source(data);
    EXPECT_EQ(data.data(), source.GetAddressOfMemory());
}

// Creates the read manager before each file test and destroys it afterwards. The FileCacherRead
// objects are local to the test bodies, so they are gone before TearDown; one kept as a fixture
// member would outlive the manager.
class FileCacherReadTests : public testing::Test
{
protected:
    void SetUp() override { CreateAsyncReadManager(); }
    void TearDown() override { DestroyAsyncReadManager(); }

    std::string MakeFile(const std::string& name, const dynamic_array<uint8_t>& bytes)
    {
        const std::string path = m_Folder / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it. Binary mode keeps newline bytes unchanged.
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        return path;
    }
    // `user` is the vector handed to SetRequestObserver; it has to exist as long as the source can
    // make requests.
    static void Record(void* user, uint64_t offset, size_t size)
    {
        static_cast<std::vector<std::pair<uint64_t, size_t>>*>(user)->emplace_back(offset, size);
    }

    TemporaryFolder m_Folder;
};

TEST_F(FileCacherReadTests, FirstBlockOfA10000ByteFileReadsAheadTheRest)
{
    const dynamic_array<uint8_t> data = Pattern(10000);
    const std::string path = MakeFile("data.bin", data);
    std::vector<std::pair<uint64_t, size_t>> requests;
    {
        FileCacherRead source(path.c_str(), FileCacherRead::kSerializedFileCacheSize);
        source.SetRequestObserver(Record, &requests);
        EXPECT_EQ(10000u, source.GetFileLength());
        EXPECT_EQ(path, std::string(source.GetPathName().c_str()));
        CachedReader reader;
        reader.InitRead(source, 0, 10000);
        std::vector<uint8_t> out(10000);
        // 100 does not divide 7168, the size of the first request, so the read at 7100 needs 68
        // bytes from before that limit and 32 from after it.
        for (size_t i = 0; i < 10000; i += 100)
            reader.Read(out.data() + i, 100);
        EXPECT_EQ(10000u, reader.End());
        EXPECT_EQ(0, memcmp(out.data(), data.data(), 10000));
    }
    // The read-ahead is cut to what remains of the file, 10000 - 7168 = 2832 bytes. A third
    // request would mean that the second block was not served from the read-ahead.
    const std::vector<std::pair<uint64_t, size_t>> expected = {{0, 7168}, {7168, 2832}};
    EXPECT_EQ(expected, requests);
}

TEST_F(FileCacherReadTests, LargeRawReadsGoStraightIntoTheDestination)
{
    const dynamic_array<uint8_t> data = Pattern(5000);
    const std::string path = MakeFile("raw.bin", data);
    std::vector<std::pair<uint64_t, size_t>> requests;
    FileCacherRead source(path.c_str(), 1024);
    source.SetRequestObserver(Record, &requests);
    CachedReader reader;
    reader.InitRead(source, 10, 4990);
    std::vector<uint8_t> out(4990);
    // The range starts 10 bytes into block 0, so that block is served from the cache. Blocks 1 to
    // 3, from 1024 to 4096, go straight to `out`; the last 904 bytes do not fill a block and are
    // not part of that read.
    reader.ReadRaw(out.data(), out.size());
    EXPECT_EQ(0, memcmp(out.data(), data.data() + 10, out.size()));
    EXPECT_EQ(5000u, reader.End());
    // Block 0 and its read-ahead, then blocks 1-3 in one direct read.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(std::make_pair(uint64_t(1024), size_t(3072)), requests[2]);
}

TEST_F(FileCacherReadTests, ABlockThatCannotBeReadNeverHandsOutStaleBytes)
{
    // The read-ahead of the second block may fill the read manager's first
    // window with the bytes after it before the file shrinks: the block read
    // after the shrink lies past that window (and far past the C library's
    // own file buffer), so nothing below us holds its old bytes.
    constexpr uint64_t kWindow = AsyncReadAhead::kFirstWindowSize;
    const dynamic_array<uint8_t> data = Pattern(4 * kWindow, 0x40);
    const std::string path = MakeFile("shrinks.bin", data);
    FileCacherRead source(path.c_str(), 256);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(source, 0, data.size());
    // Both blocks now hold the pattern.
    uint32_t value = 0;
    reader.Read(value);
    EXPECT_NE(0u, value);
    // The file now ends long before 3 * kWindow, but that position still lies inside the range
    // given to InitRead.
    std::filesystem::resize_file(path, 300);
    // This block's read fails into memory that held the pattern.
    reader.UpdateReadCache(3 * kWindow);
    uint8_t out[64];
    memset(out, 0xAA, sizeof(out));
    // The buffer was preset to 0xAA, so zeros afterwards show that the reader cleared it and
    // passed on neither the filler nor old pattern bytes.
    reader.Read(out, sizeof(out));
    for (uint8_t b : out)
        EXPECT_EQ(0, b);
    EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    uint32_t later = 1;
    // The flag is set by now, so this read gives zero without a second message.
    reader.Read(later);
    EXPECT_EQ(0u, later);
    EXPECT_EQ(1u, log.CountContaining(kCorrupt));
}

TEST_F(FileCacherReadTests, ABlockPastTheEndIsEmptyAndRetried)
{
    const dynamic_array<uint8_t> data = Pattern(300);
    const std::string path = MakeFile("short.bin", data);
    FileCacherRead source(path.c_str(), 256);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // Block 5 would start at 1280, past the file's 300 bytes, and comes back with start equal to
    // end. It is still unlocked like a block with bytes.
    source.LockCacheBlock(5, &start, &end);
    EXPECT_EQ(start, end);
    source.UnlockCacheBlock(5);
    source.LockCacheBlock(1, &start, &end);
    // Block 1 holds bytes 256 to 299, hence 44.
    ASSERT_EQ(44, end - start);
    EXPECT_EQ(0, memcmp(start, data.data() + 256, 44));
    source.UnlockCacheBlock(1);
}

TEST_F(FileCacherReadTests, DirectReadPastTheEndFailsAndZeroFills)
{
    const dynamic_array<uint8_t> data = Pattern(300);
    const std::string path = MakeFile("direct.bin", data);
    FileCacherRead source(path.c_str(), 256);
    LogCapture log;
    std::vector<uint8_t> out(100, 0xAA);
    EXPECT_FALSE(source.DirectRead(out.data(), 1000, out.size()));
    EXPECT_TRUE(log.Contains("m_FileSize - position < size"));
    for (uint8_t b : out)
        EXPECT_EQ(0, b);
    // This read ends exactly at the file's size, 200 + 100 = 300, which is still allowed.
    EXPECT_TRUE(source.DirectRead(out.data(), 200, 100));
    EXPECT_EQ(0, memcmp(out.data(), data.data() + 200, 100));
}

TEST_F(FileCacherReadTests, FailedDirectReadInsideReadRawIsARangeError)
{
    // As above: the direct read runs past the window the second block's
    // read-ahead may have filled before the shrink.
    constexpr uint64_t kWindow = AsyncReadAhead::kFirstWindowSize;
    const dynamic_array<uint8_t> data = Pattern(4 * kWindow);
    const std::string path = MakeFile("gone.bin", data);
    FileCacherRead source(path.c_str(), 256);
    LogCapture log;
    CachedReader reader;
    reader.InitRead(source, 0, data.size());
    std::filesystem::resize_file(path, 100);
    std::vector<uint8_t> out(3 * kWindow, 0xAA);
    // InitRead locked block 0 before the shrink, so its bytes can still be served; the read of
    // what lies behind it fails and is reported as one range error.
    reader.ReadRaw(out.data(), out.size());
    EXPECT_TRUE(reader.IsOutOfRange());
    EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    // Checking starts at 256 because the first block was held since before the shrink; the rest
    // must be zero.
    for (size_t i = 256; i < out.size(); ++i)
        ASSERT_EQ(0, out[i]) << i;
}

namespace
{
// Serves `data` in 256-byte blocks and counts locks; the first lock of
// `emptyBlock` hands the block out empty, as a failed read does.
class CountingBlockSource : public CacheReaderBase
{
public:
    explicit CountingBlockSource(const dynamic_array<uint8_t>& data) : data(data) {}
    bool DirectRead(void*, uint64_t, size_t) override { return false; }
    void LockCacheBlock(size_t block, uint8_t** start, uint8_t** end) override
    {
        ++locks;
        ++held;
        // The interface wants writable pointers, so const is cast away; the tests only read
        // through them.
        uint8_t* base = const_cast<uint8_t*>(data.data()) + block * 256;
        *start = base;
        *end = block == emptyBlock && !emptied ? base : base + std::min<size_t>(256, data.size() - block * 256);
        // Remembers that the empty answer was given, so the next lock of the same block gets its
        // bytes.
        emptied = emptied || block == emptyBlock;
    }
    void UnlockCacheBlock(size_t) override { --held; }
    size_t GetCacheSize() const override { return 256; }
    EngineString GetPathName() const override { return "counting"; }
    uint64_t GetFileLength() const override { return std::min<uint64_t>(data.size(), length); }
    const dynamic_array<uint8_t>& data;
    // Shorter than the bytes handed out: a file that shrank after its blocks were read.
    uint64_t length = ~(uint64_t)0;
    // The largest value matches no block in use, so by default none is handed out empty.
    size_t emptyBlock = ~(size_t)0;
    bool emptied = false;
    // Counts locks over the source's whole life, while `held` counts those not yet given back.
    int locks = 0;
    int held = 0;
};

uint32_t WordAt(const dynamic_array<uint8_t>& data, size_t at)
{
    // Copies in host order, and from offsets such as 250 that are not aligned for a 4-byte load.
    uint32_t word = 0;
    std::memcpy(&word, data.data() + at, sizeof(word));
    return word;
}
}

TEST(CachedReaderTests, AFinishedReaderGoesOnWithItsBlockForTheNextRangeThatStartsInIt)
{
    const dynamic_array<uint8_t> data = Pattern(1000);
    CountingBlockSource source(data);
    CachedReader reader;
    uint32_t word = 0;
    reader.InitRead(source, 0, 100);
    reader.Read(word);
    EXPECT_EQ(WordAt(data, 0), word);
    // Finish returns the position as End does, but leaves the block locked.
    EXPECT_EQ(4u, reader.Finish());
    EXPECT_EQ(1, source.held);

    // The same block: not locked again, and the new range, not the old cut,
    // bounds the reads.
    reader.InitRead(source, 100, 60);
    EXPECT_EQ(1, source.locks);
    reader.UpdateReadCache(152);
    reader.Read(word);
    EXPECT_EQ(WordAt(data, 152), word);
    EXPECT_FALSE(reader.IsOutOfRange());
    {
        LogCapture log;
        // The first of these reads takes the last 4 bytes of the range, 156 to 159; the second
        // starts at the range end and raises the error.
        reader.Read(word);
        reader.Read(word);
        EXPECT_TRUE(reader.IsOutOfRange());
        EXPECT_EQ(0u, word);
        EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    }
    EXPECT_EQ(160u, reader.Finish());

    // Another block: the held one is given back first; the range error of
    // the last range is forgotten.
    reader.InitRead(source, 600, 8);
    // Position 600 is in block 2, so a second lock is needed; with block 0 given back, one block
    // is held.
    EXPECT_EQ(2, source.locks);
    EXPECT_EQ(1, source.held);
    EXPECT_FALSE(reader.IsOutOfRange());
    reader.Read(word);
    EXPECT_EQ(WordAt(data, 600), word);
    reader.ReleaseBlock();
    EXPECT_EQ(0, source.held);

    // After a release, and for an empty block, the block is locked again.
    reader.InitRead(source, 604, 4);
    // This is block 2 again, but ReleaseBlock gave it up, so it costs a third lock.
    EXPECT_EQ(3, source.locks);
    EXPECT_EQ(604u, reader.End());
    EXPECT_EQ(0, source.held);
    // Block 3, which covers position 800, will be handed out empty once.
    source.emptyBlock = 3;
    {
        LogCapture log;
        reader.InitRead(source, 800, 8);
        reader.Read(word);
        EXPECT_EQ(0u, word);
        reader.Finish();
    }
    reader.InitRead(source, 800, 8);
    // Locks four and five are the empty answer and the retry. A block without bytes is not reused,
    // so a read that failed once can succeed later.
    EXPECT_EQ(5, source.locks);
    reader.Read(word);
    EXPECT_EQ(WordAt(data, 800), word);
    EXPECT_EQ(804u, reader.End());
    EXPECT_EQ(0, source.held);
}

TEST(CachedReaderTests, ARangeStartingInTheHeldBlockReadsOnIntoTheNextAndStopsAtTheSourcesEnd)
{
    const dynamic_array<uint8_t> data = Pattern(1000);
    CountingBlockSource source(data);
    CachedReader reader;
    uint32_t word = 0;
    reader.InitRead(source, 0, 8);
    reader.Read(word);
    reader.Finish();

    // Starts in the held block and runs on into the next one.
    reader.InitRead(source, 250, 12);
    EXPECT_EQ(1, source.locks);
    EXPECT_EQ(250u, reader.GetPosition());
    // The reads start at 250, 254 and 258; the middle one takes two bytes from each block.
    for (size_t at = 250; at < 262; at += 4)
    {
        reader.Read(word);
        EXPECT_EQ(WordAt(data, at), word) << at;
    }
    EXPECT_FALSE(reader.IsOutOfRange());
    EXPECT_EQ(262u, reader.Finish());
    EXPECT_EQ(1, source.held);

    // The short last block: a range inside it is bounded by the source's end
    // as well as by its own.
    reader.InitRead(source, 768, 4);
    reader.Finish();
    const int locks = source.locks;
    // The range would run to 1010, but the source ends at 1000. Reads at 990 and 994 fit, while
    // the one at 998 would need two bytes past the end.
    reader.InitRead(source, 990, 20);
    EXPECT_EQ(locks, source.locks);
    reader.Read(word);
    EXPECT_EQ(WordAt(data, 990), word);
    reader.Read(word);
    EXPECT_EQ(WordAt(data, 994), word);
    {
        LogCapture log;
        reader.Read(word);
        EXPECT_TRUE(reader.IsOutOfRange());
        EXPECT_EQ(0u, word);
        EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    }
    reader.Finish();

    // An empty range at the source's end lies past the held bytes: it is
    // still a valid range, positioned there.
    reader.InitRead(source, 1000, 0);
    EXPECT_FALSE(reader.IsOutOfRange());
    EXPECT_EQ(1000u, reader.End());
    EXPECT_EQ(0, source.held);
}

TEST(CachedReaderTests, ARangeInTheHeldBlockIsBoundedByTheSourcesLengthNotByTheHeldBytes)
{
    const dynamic_array<uint8_t> data = Pattern(1000);
    CountingBlockSource source(data);
    // The source now reports 600 bytes, while block 2 still hands out 512 to 767 in full.
    source.length = 600;
    CachedReader reader;
    uint32_t word = 0;
    reader.InitRead(source, 512, 8);
    reader.Read(word);
    EXPECT_EQ(WordAt(data, 512), word);
    reader.Finish();

    // Starts before the length and runs past it: counts are answered against
    // the length, though the held block holds the bytes.
    reader.InitRead(source, 590, 40);
    EXPECT_EQ(1, source.locks);
    EXPECT_FALSE(reader.IsOutOfRange());
    // From 590 there are 10 bytes up to the length, so 10 fits and 11 does not, although the range
    // asks for 40.
    EXPECT_TRUE(reader.CheckCount(10, 1));
    {
        LogCapture log;
        EXPECT_FALSE(reader.CheckCount(11, 1));
        EXPECT_TRUE(reader.IsOutOfRange());
        EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    }
    reader.Finish();

    // Starts past the length, inside the held bytes: a range error at once.
    {
        LogCapture log;
        // The held block covers position 700, so no lock is taken and the error has to come from
        // comparing the start with the source's length.
        reader.InitRead(source, 700, 8);
        EXPECT_EQ(1, source.locks);
        EXPECT_TRUE(reader.IsOutOfRange());
        EXPECT_EQ(1u, log.CountContaining(kCorrupt));
        EXPECT_FALSE(reader.CheckCount(1, 1));
        // End gives the block back even after a range error.
        reader.End();
    }
    EXPECT_EQ(0, source.held);
}
