/*
 * Builds archive files byte by byte with one field that lies, opens them through a reader, and
 * checks the result, the logged field name and the memory used. The builders write counts and
 * sizes as told, independently of the records that really follow, for the current layout and two
 * older ones. Memory is judged by the highest use of the allocators before and after. A last test
 * opens well-formed archives that sit exactly on the limits, so that the checks cannot grow too
 * strict unnoticed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Tests/Runtime/Files/ArchiveTestSupport.h"
#include "Tests/Support/LogCapture.h"

// Counts and sizes in archive headers are checked against the bytes that can
// hold them before anything is reserved for them.
namespace
{
// Writes the highest byte first whatever the machine's own order: 0x01020304 becomes 01 02 03 04.
void Put32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((char)(value >> shift));
}

void Put64(std::string& out, uint64_t value)
{
    Put32(out, (uint32_t)(value >> 32));
    Put32(out, (uint32_t)value);
}

// One block record, written as 4 + 4 + 2 = 10 bytes. In the flags used here 0 is stored, 1 is LZMA
// and 2 is LZ4.
struct Block
{
    uint32_t uncompressed, compressed;
    uint16_t flags;
};
struct Node
{
    uint64_t offset, size;
    std::string path;
};

// The current layout, area at the end, with the area written as given.
std::string CraftCurrent(uint32_t blockCount, const std::vector<Block>& blocks, uint32_t nodeCount,
    const std::vector<Node>& nodes, const std::string& data, int64_t totalAdjust = 0, uint32_t areaType = 0,
    std::string areaOverride = std::string(), uint32_t uncompressedOverride = 0)
{
    std::string area(16, '\0');
    // The count comes from the caller and not from the list, so it can claim records that are not
    // there; the node count works the same way.
    Put32(area, blockCount);
    for (const Block& block : blocks)
    {
        Put32(area, block.uncompressed);
        Put32(area, block.compressed);
        area.push_back((char)(block.flags >> 8));
        area.push_back((char)block.flags);
    }
    Put32(area, nodeCount);
    for (const Node& node : nodes)
    {
        Put64(area, node.offset);
        Put64(area, node.size);
        Put32(area, 0);
        area += node.path;
        area.push_back('\0');
    }
    // An override replaces the stored area, for instance with packed bytes, while the plain one
    // still supplies the default unpacked size.
    std::string stored = areaOverride.empty() ? area : areaOverride;
    ArchiveHeaderRecord header;
    header.signature = kArchiveSignatureFS;
    header.flags = kArchiveHasDirectory | kArchiveAreaAtEnd | areaType;
    header.infoCompressedSize = (uint32_t)stored.size();
    header.infoUncompressedSize = uncompressedOverride != 0 ? uncompressedOverride : (uint32_t)area.size();
    // With an adjustment of 0 the total is the true file size. For the -60 row the area takes 16 +
    // 4 + 10 + 4 = 34 bytes and the data 8, so the total ends 18 bytes before the header does.
    header.totalSize = ArchiveHeaderSize(header) + data.size() + stored.size() + totalAdjust;
    EngineString bytes = ArchiveWriteHeader(header);
    return std::string(bytes.data(), bytes.size()) + data + stored;
}

std::string CraftWeb(uint32_t pairCount)
{
    std::string out;
    out += std::string("KemraWeb") + '\0';
    Put32(out, 3);
    out += std::string("1.x.x") + '\0' + "1.0.0f1" + '\0';
    Put32(out, 0);
    Put32(out, 60);
    Put32(out, 0);
    // Just the one pair below and 40 zero bytes follow this count, far too little for 0xFFFFFFFF
    // pairs.
    Put32(out, pairCount);
    Put32(out, 10);
    Put32(out, 10);
    return out + std::string(40, '\0');
}

std::string CraftOldArchive(uint32_t nodeCount, uint32_t blockCount)
{
    std::string out = std::string("KemraArchive") + '\0';
    Put64(out, 21);
    Put32(out, 5);
    out += std::string("1.x.x") + '\0' + "1.0.0f1" + '\0';
    out += std::string(24, '\0');
    // The table starts right after this 4-byte field, and its offset counts from byte 21, where
    // the first number ends (13 + 8). Here 63 bytes are written, so the offset is 63 + 4 - 21 =
    // 46.
    uint32_t tableOffset = (uint32_t)(out.size() + 4 - 21);
    Put32(out, tableOffset);
    Put32(out, 0);
    Put32(out, nodeCount);
    // A count of one gets a proper node record, so that parsing gets as far as the block count;
    // other counts are followed by no record.
    if (nodeCount == 1)
    {
        Put64(out, 0);
        Put64(out, 1);
        Put32(out, 0);
        out += std::string("a") + '\0';
    }
    Put32(out, blockCount);
    return out + std::string(64, '\0');
}

// Returns the largest single peak, not a sum. The fallback allocator is included so that a big
// reservation cannot go unnoticed there.
size_t PeakOfAllAllocators()
{
    MemoryManager& manager = GetMemoryManager();
    size_t peak = 0;
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
    {
        if (BaseAllocator* allocator = manager.GetRegisteredAllocator(i))
            peak = std::max(peak, allocator->GetPeakAllocatedMemorySize());
    }
    if (BaseAllocator* fallback = manager.GetFallbackAllocator())
        peak = std::max(peak, fallback->GetPeakAllocatedMemorySize());
    return peak;
}
}

TEST(ArchiveHeaderBoundsTest, EachCraftedFieldIsRefusedWithOneErrorNamingIt)
{
    TemporaryFolder folder;
    std::string data = "abcdefgh";
    // Valid packed data for 100 bytes; its row declares 0xFFFFFFFF, so the declared size is the
    // one thing wrong.
    std::string lz4Area = Lz4Compress(std::string(100, 'x'));
    struct Row
    {
        const char* name;
        std::string bytes;
        const char* field;
    };
    // Each row is built to trip a single check. LZ4 can grow data about 255 times, so 8 bytes
    // cannot become 0xFFFFFFFF but could become 1000; that row fails because its node needs just
    // 8. The LZMA row has a node as large as its block, which leaves the 2 GB limit to refuse it.
    // A node at 4 with 5 bytes ends at 9, one past the stream.
    std::vector<Row> rows = {
        {"block count", CraftCurrent(0xFFFFFFFFu, {}, 0, {}, data), "block count"},
        {"node count", CraftCurrent(1, {{8, 8, 0}}, 0xFFFFFFFFu, {}, data), "node count"},
        {"area past total", CraftCurrent(1, {{8, 8, 0}}, 0, {}, data, -60), "info compressed size"},
        {"stored past total", CraftCurrent(2, {{8, 8, 0}, {100, 0xFFFFFF00u, 2}}, 0, {}, data),
            "block compressed size"},
        {"lz4 output", CraftCurrent(1, {{0xFFFFFFFFu, 8, 2}}, 0, {}, data), "block uncompressed size"},
        {"node wraps", CraftCurrent(1, {{8, 8, 0}}, 1, {{0xFFFFFFFFFFFFFFF0ull, 0x20, "a"}}, data), "node range"},
        // Offset plus size wraps to 4 and to 1, inside the 8-byte stream.
        {"node wraps into the stream", CraftCurrent(1, {{8, 8, 0}}, 1, {{0xFFFFFFFFFFFFFFFCull, 8, "a"}}, data),
            "node range"},
        {"node at the last offset", CraftCurrent(1, {{8, 8, 0}}, 1, {{UINT64_MAX, 2, "a"}}, data), "node range"},
        {"node path climbs out", CraftCurrent(1, {{8, 8, 0}}, 1, {{0, 8, "a/../../b"}}, data), "node path"},
        {"node path is ..", CraftCurrent(1, {{8, 8, 0}}, 1, {{0, 8, ".."}}, data), "node path"},
        {"node path absolute", CraftCurrent(1, {{8, 8, 0}}, 1, {{0, 8, "/etc/passwd"}}, data), "node path"},
        {"node path empty", CraftCurrent(1, {{8, 8, 0}}, 1, {{0, 8, ""}}, data), "node path"},
        {"node path twice", CraftCurrent(1, {{8, 8, 0}}, 2, {{0, 4, "a"}, {4, 4, "a"}}, data), "node path"},
        // Within LZ4's ratio, beyond what the nodes hold.
        {"lz4 block past the nodes", CraftCurrent(1, {{1000, 8, 2}}, 1, {{0, 8, "a"}}, data),
            "block uncompressed size"},
        {"second block past the nodes", CraftCurrent(2, {{4, 4, 0}, {1000, 4, 2}}, 1, {{0, 8, "a"}}, data),
            "block uncompressed size"},
        {"lzma block over 2 GB", CraftCurrent(1, {{0x80000001u, 8, 1}}, 1, {{0, 0x80000001u, "a"}}, data),
            "block uncompressed size"},
        {"node past stream", CraftCurrent(1, {{8, 8, 0}}, 1, {{4, 5, "a"}}, data), "node range"},
        {"lz4 area output", CraftCurrent(0, {}, 0, {}, data, 0, 2, lz4Area, 0xFFFFFFFFu), "info uncompressed size"},
        {"older pair count", CraftWeb(0xFFFFFFFFu), "pair count"},
        {"old archive node count", CraftOldArchive(0xFFFFFFFFu, 0), "node count"},
        {"old archive block count", CraftOldArchive(1, 0xFFFFFFFFu), "block count"},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        size_t peakBefore = PeakOfAllAllocators();
        ReaderOverBytes reader(folder, row.bytes);
        EXPECT_EQ(1, reader.Result()) << row.name;
        // Exactly one message is allowed: the reader has to stop at the first bad field and not
        // report again further up.
        EXPECT_EQ(1u, log.Count()) << row.name;
        EXPECT_EQ(1u, log.CountContaining(std::string("has an invalid ") + row.field)) << row.name;
        EXPECT_EQ(1u, log.CountContaining(reader.Path())) << row.name;
        size_t peakAfter = PeakOfAllAllocators();
        // A peak holds the highest use so far, so the limit starts from the larger of the old peak
        // and the file size plus 1 MiB. Reserving 0xFFFFFFFF block records would go far beyond it.
        EXPECT_LE(peakAfter, std::max(peakBefore, row.bytes.size() + (1 << 20)) + (1 << 20)) << row.name;
    }
}

TEST(ArchiveHeaderBoundsTest, AnLzmaAreaOrBlockThatLiesAboutItsSizeFailsWithoutReservingIt)
{
    TemporaryFolder folder;
    std::string packed = LzmaRawCompress(std::string(200, 'y'));
    {
        LogCapture log;
        size_t peakBefore = PeakOfAllAllocators();
        // The area unpacks to 200 bytes but declares 0xFFFFFFF0. The output has to grow with what
        // is really unpacked, or the peak would pass the limit.
        ReaderOverBytes reader(folder, CraftCurrent(0, {}, 0, {}, "", 0, 1, packed, 0xFFFFFFF0u));
        EXPECT_EQ(1, reader.Result());
        EXPECT_LE(PeakOfAllAllocators(), std::max<size_t>(peakBefore, 2 << 20) + (1 << 20));
    }
    {
        // Past 2 GB a block is refused when the archive opens.
        LogCapture log;
        size_t peakBefore = PeakOfAllAllocators();
        ReaderOverBytes reader(folder, CraftCurrent(1, {{0xFFFFFFF0u, (uint32_t)packed.size(), 1}}, 0, {}, packed));
        EXPECT_EQ(1, reader.Result());
        EXPECT_EQ(1u, log.CountContaining("has an invalid block uncompressed size"));
        EXPECT_LE(PeakOfAllAllocators(), std::max<size_t>(peakBefore, 2 << 20) + (1 << 20));
    }
    {
        // Under it, without nodes to bound it, the lie shows when the block is read.
        ReaderOverBytes reader(folder, CraftCurrent(1, {{0x7FFFFFF0u, (uint32_t)packed.size(), 1}}, 0, {}, packed));
        ASSERT_EQ(0, reader.Result());
        // Taken after the archive has opened, so the limit covers the read alone.
        size_t peakBefore = PeakOfAllAllocators();
        // Starts as true, so that the false checked below must have been set by the read.
        bool ok = true;
        reader.Read(0, 100, &ok);
        EXPECT_FALSE(ok);
        EXPECT_LE(PeakOfAllAllocators(), std::max<size_t>(peakBefore, 2 << 20) + (1 << 20));
    }
}

TEST(ArchiveHeaderBoundsTest, BlocksThatFitTheNodesAndPlainPathsStillLoad)
{
    TemporaryFolder folder;
    const std::string data = "abcdefgh";
    const std::string lz4 = Lz4Compress(std::string(100, 'x'));
    struct Row
    {
        const char* name;
        std::string bytes;
        uint64_t streamSize;
    };
    // These sit on the limits: nodes ending at 4 + 4 = 8 in an 8-byte stream, and a block of 100
    // for a node of 100. Two dots inside a name, as in "a..b", are not a step to the parent
    // folder.
    std::vector<Row> rows = {
        {"stored block ending at the last node", CraftCurrent(1, {{8, 8, 0}}, 2, {{0, 4, "a"}, {4, 4, "b"}}, data), 8},
        {"lz4 block of exactly the nodes' size",
            CraftCurrent(1, {{100, (uint32_t)lz4.size(), 2}}, 1, {{0, 100, "x"}}, lz4), 100},
        {"paths with dots inside names",
            CraftCurrent(1, {{8, 8, 0}}, 3, {{0, 2, "a..b"}, {2, 2, ".hidden"}, {4, 4, "dir/sub/file.assets"}}, data), 8},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        ReaderOverBytes reader(folder, row.bytes);
        ASSERT_EQ(0, reader.Result()) << row.name;
        EXPECT_EQ(0u, log.Count()) << row.name;
        bool ok = false;
        // Reading the whole stream also unpacks the blocks, which opening the archive alone would
        // not prove.
        EXPECT_EQ(row.streamSize, reader.Read(0, row.streamSize, &ok).size()) << row.name;
        EXPECT_TRUE(ok) << row.name;
    }
}
