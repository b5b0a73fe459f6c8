/*
 * Writes archives with ArchiveStorageWriter and checks them byte by byte, through the writer's
 * block list or by reading them back. The calls follow a fixed order: Initialize, then BeginBlock
 * or BeginStreamedBlock, then AddData, and Finalize to write the tables and return the CRC. Nodes
 * only name ranges of the data stream and are added separately. The remaining cases check refusals
 * and the messages logged for them.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Files/ArchiveStorageWriter.h"
#include "Tests/Runtime/Files/ArchiveTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ArchiveWriterTest : public testing::Test
{
protected:
    std::string Path(const char* name = "out.kemra3d") { return m_Folder / name; }
    TemporaryFolder m_Folder;
    LogCapture m_Log;
};

// Gives two digits per byte with a space between bytes, so "Ke" becomes "4b 65". The loop variable
// is unsigned because a negative char would index before the digit table.
std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
    {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    return out;
}
}

TEST_F(ArchiveWriterTest, KnownAnswerOfOneStoredBlockAndOneNode)
{
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Initialize(Path().c_str(), false, false));
    ASSERT_TRUE(writer.BeginBlock(0, 0, 131072));
    ASSERT_TRUE(writer.AddData("abcd", 4));
    ASSERT_TRUE(writer.AddNode("a", 0, 0, 4));
    uint32_t crc = 0;
    ASSERT_TRUE(writer.Finalize(&crc));
    // This is the CRC-32 of the four data bytes alone; header and tables do not enter it.
    EXPECT_EQ(0xed82cd11u, crc);
    std::string bytes = ReadWholeFile(Path());
    ASSERT_EQ(106u, bytes.size());
    EXPECT_EQ("4b 65 6d 72 61 46 53 00 00 00 00 06 31 2e 78 2e 78 00 31 2e 30 2e 30 66 31 00", Hex(bytes.substr(0, 26)));
    // The total file size: 0x6a is 106, made of 46 header bytes, 4 data bytes and 56 bytes of
    // tables.
    EXPECT_EQ("00 00 00 00 00 00 00 6a", Hex(bytes.substr(26, 8)));
    // Table size, twice because it is stored uncompressed: 0x38 is 56, the sum of the 16, 18 and
    // 22 bytes checked below.
    EXPECT_EQ("00 00 00 38 00 00 00 38", Hex(bytes.substr(34, 8)));
    EXPECT_EQ("00 00 00 c0", Hex(bytes.substr(42, 4)));
    EXPECT_EQ("abcd", bytes.substr(46, 4));
    EXPECT_EQ(std::string(16, '\0'), bytes.substr(50, 16));
    // Block count 1, uncompressed size 4, compressed size 4, 2-byte flags 0, then node count 1.
    EXPECT_EQ("00 00 00 01 00 00 00 04 00 00 00 04 00 00 00 00 00 01", Hex(bytes.substr(66, 18)));
    // Offset and size of 8 bytes each, 4 bytes of flags, then the name with its terminating zero.
    EXPECT_EQ("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 00 61 00", Hex(bytes.substr(84, 22)));
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ArchiveWriterTest, ABegunBlockAloneAndTheWebSignatureHeader)
{
    {
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Initialize(Path().c_str(), false, false));
        ASSERT_TRUE(writer.BeginBlock(2, 1, 131072));
        ASSERT_TRUE(writer.Finalize(nullptr));
        std::string bytes = ReadWholeFile(Path());
        // A block without data gets no record. The tables shrink to 16 + 4 + 4 = 24 bytes (0x18),
        // and 46 + 24 = 70.
        EXPECT_EQ(70u, bytes.size());
        EXPECT_EQ("00 00 00 18 00 00 00 18", Hex(bytes.substr(34, 8)));
    }
    {
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Initialize(Path("web.kemra3d").c_str(), false, true));
        ASSERT_TRUE(writer.BeginBlock(0, 0, 100));
        ASSERT_TRUE(writer.AddData("xyz", 3));
        ASSERT_TRUE(writer.AddNode("n", 0, 0, 3));
        ASSERT_TRUE(writer.Finalize(nullptr));
        std::string bytes = ReadWholeFile(Path("web.kemra3d"));
        EXPECT_EQ("KemraWeb", bytes.substr(0, 8));
        // With this signature the data starts at 48 instead of 46; the reader must arrive at the
        // same offset.
        EXPECT_EQ("xyz", bytes.substr(48, 3));
        ReaderOverBytes reader(m_Folder, bytes, "web-copy.kemra3d");
        ASSERT_EQ(0, reader.Result());
        EXPECT_EQ(48u, reader->GetDataOffset());
        EXPECT_EQ("xyz", reader.Read(0, 3));
    }
}

TEST_F(ArchiveWriterTest, Lz4ChunksSplitTheDataAndIncompressibleChunksAreStored)
{
    std::string data = FixtureBytes(300000, 11);
    // Noise in the middle chunk: LZ4 cannot shrink it.
    uint32_t state = 1;
    // The range is exactly the second chunk. Shifted, the noise would spill into a neighbour, and
    // the stored and LZ4 results below would no longer be clear.
    for (size_t i = 131072; i < 262144; ++i)
    {
        state = state * 1103515245u + 12345u;
        data[i] = (char)(state >> 16);
    }
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Initialize(Path().c_str(), false, false));
    ASSERT_TRUE(writer.BeginBlock(2, 1, 131072));
    // The first call ends inside a chunk. Chunks are cut by the running total, not by call, so
    // 300000 bytes still give 131072, 131072 and 37856.
    ASSERT_TRUE(writer.AddData(data.data(), 1000));
    ASSERT_TRUE(writer.AddData(data.data() + 1000, data.size() - 1000));
    ASSERT_TRUE(writer.AddNode("data", 4, 0, data.size()));
    uint32_t crc = 0;
    ASSERT_TRUE(writer.Finalize(&crc));
    EXPECT_EQ(CRC32::Finalize(CRC32::Update(CRC32::Init(), data.data(), data.size())), crc);
    const ArchiveBlockArray& blocks = writer.GetBlocks();
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(131072u, blocks[0].uncompressedSize);
    EXPECT_EQ(131072u, blocks[1].uncompressedSize);
    EXPECT_EQ(37856u, blocks[2].uncompressedSize);
    EXPECT_EQ(2, blocks[0].flags);
    // Flags 0 with equal sizes: the writer fell back to storing this chunk although LZ4 was
    // requested for the block.
    EXPECT_EQ(0, blocks[1].flags);
    EXPECT_EQ(131072u, blocks[1].compressedSize);
    EXPECT_EQ(2, blocks[2].flags);

    ReaderOverBytes reader(m_Folder, ReadWholeFile(Path()), "copy.kemra3d");
    ASSERT_EQ(0, reader.Result());
    ASSERT_EQ(1u, reader->GetNodes().size());
    EXPECT_EQ(4u, reader->GetNodes()[0].flags);
    EXPECT_EQ(data, reader.Read(0, data.size()));
}

TEST_F(ArchiveWriterTest, OneStreamedStoredBlock)
{
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Initialize(Path().c_str(), false, false));
    ASSERT_TRUE(writer.BeginStreamedBlock(0, 1));
    ASSERT_TRUE(writer.AddData("hello ", 6));
    ASSERT_TRUE(writer.AddData("world", 5));
    ASSERT_TRUE(writer.Finalize(nullptr));
    ASSERT_EQ(1u, writer.GetBlocks().size());
    EXPECT_EQ(0x40, writer.GetBlocks()[0].flags);
    // Both calls land in the same block, 6 + 5 bytes, since a streamed block is not cut into
    // chunks.
    EXPECT_EQ(11u, writer.GetBlocks()[0].uncompressedSize);
    EXPECT_EQ(11u, writer.GetBlocks()[0].compressedSize);
    EXPECT_FALSE(writer.BeginStreamedBlock(2, 1));
}

// Tables placed before the data depend on compressed sizes that are known only once the data is
// written, so the data waits in a .tmp file that is gone after Finalize.
TEST_F(ArchiveWriterTest, AreaAfterTheHeaderGoesThroughATemporaryFile)
{
    std::string data = FixtureBytes(100000, 12);
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Initialize(Path().c_str(), true, false));
    EXPECT_TRUE(std::filesystem::exists(Path() + ".tmp"));
    ASSERT_TRUE(writer.BeginBlock(2, 1, 65536));
    ASSERT_TRUE(writer.AddData(data.data(), data.size()));
    ASSERT_TRUE(writer.AddNode("d", 0, 0, data.size()));
    ASSERT_TRUE(writer.Finalize(nullptr));
    EXPECT_FALSE(std::filesystem::exists(Path() + ".tmp"));
    std::string bytes = ReadWholeFile(Path());
    // Low byte of the flags at 42. Compared with 0xc0 in the known answer, 0x80 is missing, the
    // bit for tables at the end.
    EXPECT_EQ(0x40u, (uint8_t)bytes[45]);
    ReaderOverBytes reader(m_Folder, bytes, "copy.kemra3d");
    ASSERT_EQ(0, reader.Result());
    EXPECT_EQ(data, reader.Read(0, data.size()));
}

TEST_F(ArchiveWriterTest, NodeAndOrderRefusals)
{
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Initialize(Path().c_str(), false, false));
    EXPECT_FALSE(writer.AddData("x", 1));
    EXPECT_EQ(1u, m_Log.CountContaining("BeginBlock must be called before adding any data to the archive '" + Path() + "'!"));
    const struct
    {
        const char* path;
        uint64_t offset, size;
        bool added;
        const char* message;
    } rows[] = {
        {"a", 0, 10, true, nullptr},
        {"b", 10, 10, true, nullptr},
        {"a", 30, 1, false, "Node 'a' already exists in the archive"},
        {"c", 5, 1, false, "Node 'c' overlaps with existing node 'a' in the archive"},
        {"d", 19, 5, false, "Node 'd' overlaps with existing node 'b' in the archive"},
        {"e", 20, 0, true, nullptr},
    };
    // The rows share one writer, so order matters: a takes 0 to 9 and b 10 to 19 before the
    // refusals. Touching ranges are allowed, a used name is refused even for a free range, d
    // collides in the single byte 19, and the empty e at 20 is accepted.
    for (const auto& row : rows)
    {
        m_Log.Clear();
        EXPECT_EQ(row.added, writer.AddNode(row.path, 0, row.offset, row.size)) << row.path;
        if (row.message != nullptr)
        {
            EXPECT_EQ(1u, m_Log.CountContaining(row.message)) << row.path;
        }
    }
    EXPECT_FALSE(writer.BeginBlock(3, 1, 100));
}

TEST_F(ArchiveWriterTest, AnUnwritableFileIsReported)
{
    // The folders do not exist and the writer does not create them. With the tables in front, the
    // .tmp file is opened first, so the second message names that one.
    std::string path = m_Folder / "missing/folder/out.kemra3d";
    ArchiveStorageWriter writer;
    EXPECT_FALSE(writer.Initialize(path.c_str(), false, false));
    EXPECT_EQ(1u, m_Log.CountContaining("Unable to open archive file for writing: '" + path + "'"));
    ArchiveStorageWriter after;
    EXPECT_FALSE(after.Initialize(path.c_str(), true, false));
    EXPECT_EQ(1u, m_Log.CountContaining("Unable to open archive file for writing: '" + path + ".tmp'"));
}
