/*
 * Builds small archives in memory, opens them with ArchiveStorageReader and compares what it
 * delivers with the bytes that went in. Most cases go through ReaderOverBytes, which gives the
 * open result and a Read helper, while operator-> reaches the reader itself. Opening answers 0 for
 * success, 1 for an archive cut short and -1 for a header that is refused. Block data is decoded
 * only on reading, so an archive can open well and still fail in ReadData. Other cases cover the
 * older layouts, threads sharing a block, and closing and reopening.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/Lz4Compressor.h"
#include "Runtime/Files/MemoryFile.h"
#include "Tests/Runtime/Files/ArchiveTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ArchiveReaderTest : public testing::Test
{
protected:
    TemporaryFolder m_Folder;
    LogCapture m_Log;
};

// Overwrites four bytes in place, most significant first: 0xC5 at position 42 leaves 42 to 44 zero
// and puts 0xC5 in byte 45. The string must already reach position + 3.
void PutUInt32At(std::string& bytes, size_t position, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[position + i] = (char)(value >> (24 - 8 * i));
}

// Three blocks, one of each kind, and nodes across them.
FixtureArchive MixedArchive(std::string& stream)
{
    // In the stream, the stored block covers 0 to 999, the LZ4 block 1000 to 40999 and the LZMA
    // block 41000 to 70999. The level0 node, 500 to 1499, crosses the first border.
    FixtureArchive archive;
    std::string a = FixtureBytes(1000, 1), b = FixtureBytes(40000, 2), c = FixtureBytes(30000, 3);
    stream = a + b + c;
    archive.blocks = {{a, 0, false}, {b, 2, false}, {c, 1, false}};
    archive.nodes = {{"all", 0, stream.size(), 0}, {"level0", 500, 1000, 4}};
    return archive;
}
}

TEST_F(ArchiveReaderTest, ReadsOneRangeAcrossStoredLz4AndLzmaBlocks)
{
    std::string stream;
    ReaderOverBytes reader(m_Folder, MakeCurrentArchive(MixedArchive(stream)));
    ASSERT_EQ(0, reader.Result());
    EXPECT_TRUE(reader->IsDirectoryKnown());
    ASSERT_EQ(3u, reader->GetBlocks().size());
    ASSERT_EQ(2u, reader->GetNodes().size());
    EXPECT_EQ(stream.size(), reader->GetDataStreamSize());
    EXPECT_EQ(stream, reader.Read(0, stream.size()));
    // Ends at 41100, so one call joins the last 100 stored bytes, the whole LZ4 block and the
    // first 100 LZMA bytes.
    EXPECT_EQ(stream.substr(900, 40200), reader.Read(900, 40200));
    bool ok = false;
    // An empty read counts as success, while a read that starts exactly at the end fails.
    EXPECT_EQ("", reader.Read(0, 0, &ok));
    EXPECT_TRUE(ok);
    reader.Read(stream.size(), 1, &ok);
    EXPECT_FALSE(ok);
    // A read past the end delivers what is there.
    EXPECT_EQ(stream.substr(stream.size() - 10), reader.Read(stream.size() - 10, 100));
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ArchiveReaderTest, EveryLayoutReadsItsNodes)
{
    for (const auto& fixture : AllArchiveFixtures())
    {
        ReaderOverBytes reader(m_Folder, fixture.second, fixture.first);
        ASSERT_EQ(0, reader.Result()) << fixture.first;
        // The older streamed layout finds its directory in the data.
        if (!reader->IsDirectoryKnown())
            reader.Read(0, reader->GetDataStreamSize());
        ASSERT_TRUE(reader->IsDirectoryKnown()) << fixture.first;
        // This layout lists its nodes but has no blocks, so there is no node data to read through
        // the reader and the loop moves on.
        if (fixture.first == "old0.kemra3d")
        {
            EXPECT_TRUE(reader->GetBlocks().empty());
            EXPECT_EQ(3u, reader->GetNodes().size());
            continue;
        }
        ASSERT_FALSE(reader->GetNodes().empty()) << fixture.first;
        for (const ArchiveNodeRecord& node : reader->GetNodes())
        {
            std::string bytes = reader.Read(node.offset, node.size);
            EXPECT_EQ(node.size, bytes.size()) << fixture.first << " " << node.path;
            if (node.path == "level0")
            {
                EXPECT_EQ(FixtureBytes(3000, 1), bytes) << fixture.first;
            }
        }
    }
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ArchiveReaderTest, OlderDirectoriesFlagSerializedFilesByName)
{
    ReaderOverBytes reader(m_Folder, MakeRawArchive({{"level0", "a"}, {"x.assets", "b"}, {"x.sharedAssets", "c"},
                                                     {"readme.txt", "d"}, {"dir.v/file", "e"}}));
    ASSERT_EQ(0, reader.Result());
    // The expected flags come from the names alone. The last name has its dot only in the folder
    // part and is still flagged 4.
    const uint32_t expected[] = {4, 4, 4, 0, 4};
    ASSERT_EQ(5u, reader->GetNodes().size());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], reader->GetNodes()[i].flags) << reader->GetNodes()[i].path;
    EXPECT_EQ("c", reader.Read(reader->GetNodes()[2].offset, 1));
}

// Each row changes one field of a working archive, so a refusal can be traced to that field.
// Version 0 is the row that must still open.
TEST_F(ArchiveReaderTest, HeaderRowsAnswerTheirResults)
{
    FixtureArchive plain;
    plain.blocks = {{"abcd", 0, false}};
    plain.nodes = {{"a", 0, 4, 0}};
    std::string good = MakeCurrentArchive(plain);
    // Version field right after the 8-byte signature; flags at 42.
    struct Row
    {
        const char* name;
        std::string bytes;
        int result;
    };
    std::string version7 = good;
    PutUInt32At(version7, 8, 7);
    std::string version0 = good;
    PutUInt32At(version0, 8, 0);
    std::string areaType5 = good;
    // The low bits of the flags select how the tables are compressed; 0xC5 keeps the two high bits
    // and sets the type to 5, which is refused.
    PutUInt32At(areaType5, 42, 0xC5);
    std::string reversed = good;
    // The two table sizes are both 56 here. Raising the first to 57 makes it larger than the
    // second, which the reader must refuse.
    PutUInt32At(reversed, 34, 57);
    std::string unknown = good;
    unknown[0] = 'X';
    std::vector<Row> rows = {{"version 7", version7, -1}, {"version 0", version0, 0}, {"area type 5", areaType5, -1},
        {"info sizes reversed", reversed, -1}, {"unknown signature", unknown, -1}};
    for (const Row& row : rows)
    {
        m_Log.Clear();
        ReaderOverBytes reader(m_Folder, row.bytes);
        EXPECT_EQ(row.result, reader.Result()) << row.name;
        if (row.result == -1)
        {
            EXPECT_EQ(1u, m_Log.CountContaining("Unable to read header from archive file: " + reader.Path())) << row.name;
            EXPECT_FALSE(reader.Read(0, 1) == "a");
        }
        // Compares only whether the open count is zero: an accepted archive stays open, a refused
        // one must not.
        EXPECT_EQ(row.result == 0 ? 0 : 1, reader->GetOpenCount() == 0 ? 1 : 0) << row.name;
    }
}

TEST_F(ArchiveReaderTest, NoDirectoryFlagMeansNoNodes)
{
    FixtureArchive archive;
    archive.blocks = {{"abcd", 0, false}};
    archive.hasDirectory = false;
    ReaderOverBytes reader(m_Folder, MakeCurrentArchive(archive));
    ASSERT_EQ(0, reader.Result());
    EXPECT_TRUE(reader->IsDirectoryKnown());
    EXPECT_TRUE(reader->GetNodes().empty());
    EXPECT_EQ("abcd", reader.Read(0, 4));
}

TEST_F(ArchiveReaderTest, EqualSizesAreCopiedAsStoredWhateverTheType)
{
    FixtureArchive archive;
    archive.blocks = {{"abcd", 0, false}};
    archive.nodes = {{"a", 0, 4, 0}};
    std::string bytes = MakeCurrentArchive(archive);
    // The block flags (type) sit 2 bytes into the block record, after the 16-byte hash and count.
    size_t area = bytes.size() - 56;
    // The record starts at area + 20 with two 4-byte sizes, then 2-byte big-endian flags, so + 9
    // is their low byte: 50 + 29 = 79 in this 106-byte archive. The block now claims LZMA, but its
    // equal sizes mean a plain copy.
    bytes[area + 20 + 9] = 1;
    ReaderOverBytes reader(m_Folder, bytes);
    ASSERT_EQ(0, reader.Result());
    EXPECT_EQ(1, reader->GetBlocks()[0].CompressionType());
    EXPECT_EQ("abcd", reader.Read(0, 4));
}

// The tables sit at the end, so even a cut of one byte leaves them incomplete. Each length from 0
// to 105 must answer 1, not the -1 of a header that is wrong.
TEST_F(ArchiveReaderTest, CutArchivesNeverCrash)
{
    FixtureArchive archive;
    archive.blocks = {{"abcd", 0, false}};
    archive.nodes = {{"a", 0, 4, 0}};
    std::string bytes = MakeCurrentArchive(archive);
    ASSERT_EQ(106u, bytes.size());
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        ReaderOverBytes reader(m_Folder, bytes.substr(0, length));
        EXPECT_EQ(1, reader.Result()) << length;
    }
}

TEST_F(ArchiveReaderTest, StreamedLzmaReadsForwardsAndBackwards)
{
    std::string data = FixtureBytes(400000, 9);
    FixtureArchive archive;
    archive.blocks = {{data, 1, true}};
    archive.nodes = {{"big", 0, data.size(), 0}};
    ReaderOverBytes reader(m_Folder, MakeCurrentArchive(archive));
    ASSERT_EQ(0, reader.Result());
    EXPECT_TRUE(reader->HasStreamedCompressedBlocks());
    std::string forwards;
    // Eight reads of 50000 bytes go through one LZMA block in order, which lets decoding continue
    // from read to read.
    for (size_t at = 0; at < data.size(); at += 50000)
        forwards += reader.Read(at, 50000);
    EXPECT_EQ(data, forwards);
    // Behind the window: decoded again from the block's start.
    EXPECT_EQ(data.substr(300000, 100), reader.Read(300000, 100));
    EXPECT_EQ(data.substr(10, 100), reader.Read(10, 100));
    EXPECT_EQ(data.substr(131000, 1000), reader.Read(131000, 1000));
}

// Opening succeeds because the tables are sound; the combination of LZ4 and a streamed block is
// refused only when data is asked for.
TEST_F(ArchiveReaderTest, StreamedLz4CannotBeRead)
{
    FixtureArchive archive;
    std::string data = FixtureBytes(5000, 1);
    archive.blocks = {{data, 2, true}};
    archive.nodes = {{"a", 0, data.size(), 0}};
    ReaderOverBytes reader(m_Folder, MakeCurrentArchive(archive));
    ASSERT_EQ(0, reader.Result());
    bool ok = true;
    EXPECT_EQ("", reader.Read(0, 10, &ok));
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveReaderTest, AFileEndingInsideAWholeBlockDeliversLessAndAnswersTrue)
{
    std::string a = FixtureBytes(1000, 1), b = FixtureBytes(40000, 2);
    FixtureArchive archive;
    archive.blocks = {{a, 0, false}, {b, 2, false}};
    archive.areaAtEnd = false;
    std::string bytes = MakeCurrentArchive(archive);
    // The tables precede the data, so the cut hits only the LZ4 block. A read of 2000 bytes then
    // yields the 1000 stored ones and still answers true: callers must look at the count, not just
    // the result.
    ReaderOverBytes reader(m_Folder, bytes.substr(0, bytes.size() - 100));
    ASSERT_EQ(0, reader.Result());
    bool ok = false;
    EXPECT_EQ(a, reader.Read(0, 2000, &ok));
    EXPECT_TRUE(ok);
}

TEST_F(ArchiveReaderTest, WebArchiveStreamIsOneStreamedLzmaBlockWithoutTheSizeField)
{
    std::vector<FixtureFile> files = {{"level0", FixtureBytes(3000, 1)}, {"b.assets", FixtureBytes(100, 2)}};
    std::string stream = MakeOlderDirectory(files);
    std::string bytes = MakeWebArchive(3, files);
    ReaderOverBytes reader(m_Folder, bytes);
    ASSERT_EQ(0, reader.Result());
    ASSERT_EQ(1u, reader->GetBlocks().size());
    const ArchiveBlockRecord& block = reader->GetBlocks()[0];
    EXPECT_EQ(0x41, block.flags);
    EXPECT_EQ(stream.size(), block.uncompressedSize);
    // An LZMA alone header has 5 property bytes and an 8-byte uncompressed size. The archive
    // leaves out the size, hence the 8 bytes less.
    EXPECT_EQ(LzmaAloneCompress(stream).size() - 8, block.compressedSize);
    EXPECT_FALSE(reader->IsDirectoryKnown());
    // The first read of offset 0 holds the whole directory.
    EXPECT_EQ(stream.substr(0, 200), reader.Read(0, 200));
    EXPECT_TRUE(reader->IsDirectoryKnown());
    ASSERT_EQ(2u, reader->GetNodes().size());
    EXPECT_EQ(4u, reader->GetNodes()[1].flags);
}

TEST_F(ArchiveReaderTest, WebDirectoryTooLongForTheFirstReadIsCollected)
{
    std::vector<FixtureFile> files;
    // The letters repeat after 26 files, but the appended index keeps the names distinct.
    for (int i = 0; files.size() < 55; ++i)
        files.push_back({"folder/" + std::string(10, 'a' + i % 26) + std::to_string(i) + ".assets", "x"});
    std::string stream = MakeOlderDirectory(files);
    // Each of the 55 files holds one byte, so the rest of the stream is directory. The two
    // assertions keep its end inside the fourth 512-byte read, 1536 to 2047, which the loop below
    // relies on.
    size_t directorySize = stream.size() - 55;
    ASSERT_GT(directorySize, 1536u);
    ASSERT_LE(directorySize, 2048u);
    ReaderOverBytes reader(m_Folder, MakeWebArchive(3, files));
    ASSERT_EQ(0, reader.Result());
    for (int piece = 0; piece < 4; ++piece)
    {
        EXPECT_FALSE(reader->IsDirectoryKnown()) << piece;
        reader.Read(piece * 512, 512);
    }
    EXPECT_TRUE(reader->IsDirectoryKnown());
    EXPECT_EQ(55u, reader->GetNodes().size());
}

TEST_F(ArchiveReaderTest, ReadsFromAMemoryFileThroughAnAdapter)
{
    // A named copy declared before the entry, so the buffer outlives the reader that works on it.
    std::string bytes = AllArchiveFixtures()[1].second;
    VfsEntry entry;
    CreateMemoryFileOverBuffer(entry, kMemFile, kReadPermission, bytes.data(), bytes.size(), false);
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->ReadHeaderAndTables(entry, 0));
    std::string level0(3000, '\0');
    uint64_t read = 0;
    EXPECT_TRUE(reader->ReadData(0, 3000, level0.data(), &read));
    EXPECT_EQ(FixtureBytes(3000, 1), level0);
    reader->CloseFile();
    reader->ReleaseReader();
}

namespace
{
// Counts calls and holds each one for 30 ms, so that other threads reach the block while the first
// is still decoding it. Without the delay they might arrive after it was finished and the test
// would prove little.
class CountingLz4Decompressor : public Lz4Decompressor
{
public:
    bool Decompress(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override
    {
        m_Calls.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return Lz4Decompressor::Decompress(source, sourceSize, destination, destinationSize);
    }
    // Static, so the test can read the count without keeping a pointer to the object it hands to
    // the reader. It must therefore be reset before use.
    static std::atomic<int> m_Calls;
};
std::atomic<int> CountingLz4Decompressor::m_Calls{0};
}

TEST_F(ArchiveReaderTest, ThreadsOnOneLz4BlockDecompressItOnce)
{
    std::string data = FixtureBytes(100000, 4);
    FixtureArchive archive;
    archive.blocks = {{data, 2, false}};
    ReaderOverBytes reader(m_Folder, MakeCurrentArchive(archive));
    ASSERT_EQ(0, reader.Result());
    CountingLz4Decompressor::m_Calls = 0;
    reader->SetDecompressor(2, KEMRA_NEW(CountingLz4Decompressor, kMemFile)());
    std::vector<std::thread> threads;
    std::atomic<int> matches{0};
    for (int i = 0; i < 4; ++i)
    {
        // The index is captured by value because the loop changes it; everything else is shared by
        // reference and outlives the threads, which are joined below. The four ranges lie in the
        // same block.
        threads.emplace_back([&, i] {
            std::string out(1000, '\0');
            uint64_t read = 0;
            if (reader->ReadData(i * 1000, 1000, out.data(), &read) && out == data.substr(i * 1000, 1000))
                matches.fetch_add(1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4, matches.load());
    EXPECT_EQ(1, CountingLz4Decompressor::m_Calls.load());
}

TEST_F(ArchiveReaderTest, LastCloseFreesTheCacheAndTheFile)
{
    std::string stream;
    ReaderOverBytes reader(m_Folder, MakeCurrentArchive(MixedArchive(stream)));
    ASSERT_EQ(0, reader.Result());
    EXPECT_EQ(1, reader->GetOpenCount());
    EXPECT_EQ(stream.substr(1000, 100), reader.Read(1000, 100));
    reader->CloseFile();
    EXPECT_EQ(0, reader->GetOpenCount());
    // Reopening does not read the tables again: the block positions learned at the first opening
    // still serve the read that follows.
    ASSERT_TRUE(reader->OpenFile());
    EXPECT_EQ(stream.substr(41000, 100), reader.Read(41000, 100));
    reader->CloseFile();
    std::remove(reader.Path().c_str());
    EXPECT_FALSE(reader->OpenFile());
    EXPECT_EQ(1u, m_Log.CountContaining("Unable to open archive file: " + reader.Path()));
}
