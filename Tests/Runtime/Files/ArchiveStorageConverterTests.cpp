/*
 * Feeds archive streams to ArchiveStorageConverter piece by piece and checks the file it writes,
 * its CRC and its callbacks. The output is opened from the header callback, so a stream refused
 * before that leaves no output. Convert runs a whole conversion and returns plain results, which
 * tests compare directly or reopen through ReaderOverBytes. One test drives the converter by hand
 * instead, because it looks at the state between appends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Files/ArchiveStorageConverter.h"
#include "Tests/Runtime/Files/ArchiveTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Opens the output on request and counts callbacks, so tests can show that header and directory
// are each announced once, however the stream is cut.
class OutputListener : public IArchiveStorageConverterListener
{
public:
    OutputListener(std::string path, int type) : m_Path(std::move(path)), m_Type(type) {}
    bool OnHeaderRead(ArchiveStorageConverter* converter, ArchiveStorageReader*) override
    {
        ++m_HeaderCalls;
        // Passing on the result reports an output that cannot be opened as false. The chunk size
        // 131072 equals the block size in Lz4ChunkedArchive, which the byte-for-byte test depends
        // on.
        return converter->OpenOutput(m_Path.c_str(), m_Type, 131072);
    }
    bool OnDirectoryRead(ArchiveStorageConverter*, ArchiveStorageReader*) override
    {
        ++m_DirectoryCalls;
        return true;
    }
    std::string m_Path;
    int m_Type;
    int m_HeaderCalls = 0;
    int m_DirectoryCalls = 0;
};

struct Conversion
{
    bool finalized = false;
    // Starts at 1 so that an expected CRC of 0 shows that Finalize wrote the value.
    uint32_t crc = 1;
    std::string output;
    int headerCalls = 0;
    int directoryCalls = 0;
    int appendFailures = 0;
};

// Appends in steps of piece bytes: 1000 bytes with a piece of 300 go in as 300, 300, 300 and 100.
// A feed below the input size cuts the stream short. The piece must not be 0, or the loop would
// not advance.
Conversion Convert(const TemporaryFolder& folder, const std::string& input, int type, size_t piece, bool threaded,
    size_t feed = std::string::npos)
{
    std::string path = folder / "converted.kemra3d";
    // Tests call Convert repeatedly in one folder. Without the removal, a conversion that fails
    // before opening its output would return the previous run's bytes.
    std::remove(path.c_str());
    OutputListener listener(path, type);
    Conversion result;
    {
        // The inner scope destroys the converter before the output is read back and before the
        // listener it points to goes away.
        ArchiveStorageConverter converter(&listener, threaded);
        size_t end = std::min(feed, input.size());
        for (size_t at = 0; at < end; at += piece)
        {
            if (converter.AppendData(input.data() + at, std::min(piece, end - at)) < 0)
                ++result.appendFailures;
        }
        result.finalized = converter.Finalize(&result.crc);
    }
    result.output = ReadWholeFile(path);
    result.headerCalls = listener.m_HeaderCalls;
    result.directoryCalls = listener.m_DirectoryCalls;
    return result;
}

uint32_t Crc(const std::string& data)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), data.data(), data.size()));
}

// Cuts data into LZ4 blocks of 131072 bytes; 400000 bytes give three full blocks and one of 6784.
// The tables go before the data, so a streaming reader meets them first.
std::string Lz4ChunkedArchive(const std::string& data)
{
    FixtureArchive archive;
    for (size_t at = 0; at < data.size(); at += 131072)
        archive.blocks.push_back({data.substr(at, 131072), 2, false});
    archive.nodes = {{"data", 0, data.size(), 4}};
    archive.areaAtEnd = false;
    return MakeCurrentArchive(archive);
}

// A fixed seed gives the same bytes on each run. Bits 16 to 23 are taken because the low bits of
// such a generator repeat after short periods.
std::string Noise(size_t size)
{
    std::string out(size, '\0');
    uint32_t state = 77;
    for (char& c : out)
    {
        state = state * 1103515245u + 12345u;
        c = (char)(state >> 16);
    }
    return out;
}

class ArchiveConverterTest : public testing::Test
{
protected:
    TemporaryFolder m_Folder;
    LogCapture m_Log;
};
}

// The input already has the requested compression and chunk size, so even the tables must match.
// For this copy the reported CRC is 0, not a checksum of the data.
TEST_F(ArchiveConverterTest, AnLz4ChunkedStreamIsCopiedByteForByte)
{
    std::string input = Lz4ChunkedArchive(FixtureBytes(400000, 1));
    for (bool threaded : {false, true})
    {
        Conversion result = Convert(m_Folder, input, 2, 10000, threaded);
        EXPECT_TRUE(result.finalized) << threaded;
        EXPECT_EQ(0u, result.crc);
        EXPECT_EQ(input, result.output) << threaded;
        EXPECT_EQ(1, result.headerCalls);
        EXPECT_EQ(1, result.directoryCalls);
    }
}

TEST_F(ArchiveConverterTest, AWebStreamIsRecompressedIntoLz4Chunks)
{
    std::vector<FixtureFile> files = {{"level0", FixtureBytes(300000, 2)}, {"b.assets", FixtureBytes(5000, 3)},
        {"readme.txt", "hello"}};
    std::string stream = MakeOlderDirectory(files);
    std::string input = MakeWebArchive(3, files);
    for (bool threaded : {false, true})
    {
        Conversion result = Convert(m_Folder, input, 2, 7000, threaded);
        ASSERT_TRUE(result.finalized) << threaded;
        // The CRC covers the decompressed stream, directory included, not the compressed input.
        EXPECT_EQ(Crc(stream), result.crc);
        EXPECT_EQ(1, result.headerCalls);
        EXPECT_EQ(1, result.directoryCalls);
        ReaderOverBytes reader(m_Folder, result.output, "check.kemra3d");
        ASSERT_EQ(0, reader.Result());
        EXPECT_TRUE(reader->GetHeader().flags & kArchiveAreaAtEnd);
        // The files alone hold 305005 bytes, which lies between two chunks (262144) and three
        // (393216), hence three blocks.
        ASSERT_EQ(3u, reader->GetBlocks().size());
        EXPECT_EQ(131072u, reader->GetBlocks()[0].uncompressedSize);
        ASSERT_EQ(3u, reader->GetNodes().size());
        EXPECT_EQ("level0", reader->GetNodes()[0].path);
        EXPECT_EQ(4u, reader->GetNodes()[0].flags);
        EXPECT_EQ(0u, reader->GetNodes()[2].flags);
        EXPECT_EQ(files[0].data, reader.Read(reader->GetNodes()[0].offset, reader->GetNodes()[0].size));
        EXPECT_EQ(stream, reader.Read(0, stream.size()));
    }
}

TEST_F(ArchiveConverterTest, StoredOutputIsOneStreamedBlock)
{
    std::vector<FixtureFile> files = {{"level0", FixtureBytes(200000, 4)}};
    std::string stream = MakeOlderDirectory(files);
    Conversion result = Convert(m_Folder, MakeWebArchive(6 - 3, files), 0, 50000, false);
    ASSERT_TRUE(result.finalized);
    ReaderOverBytes reader(m_Folder, result.output, "check.kemra3d");
    ASSERT_EQ(0, reader.Result());
    ASSERT_EQ(1u, reader->GetBlocks().size());
    // 0x40 marks a streamed block, and the low bits hold type 0, stored. Both sizes therefore
    // equal the stream.
    EXPECT_EQ(0x40, reader->GetBlocks()[0].flags);
    EXPECT_EQ(stream.size(), reader->GetBlocks()[0].uncompressedSize);
    EXPECT_EQ(stream.size(), reader->GetBlocks()[0].compressedSize);
}

TEST_F(ArchiveConverterTest, ARawStreamIsCopied)
{
    std::string input = MakeRawArchive({{"level0", FixtureBytes(1000, 5)}});
    Conversion result = Convert(m_Folder, input, 0, 100, false);
    ASSERT_TRUE(result.finalized);
    EXPECT_EQ(input, result.output);
}

// Single bytes split the header fields and directory entries across calls, so the converter must
// keep partial input and resume where it stopped.
TEST_F(ArchiveConverterTest, OneBytePerAppendEqualsTheWholeStream)
{
    std::vector<FixtureFile> files = {{"level0", FixtureBytes(20000, 6)}, {"x", "y"}};
    std::string input = MakeWebArchive(3, files);
    Conversion whole = Convert(m_Folder, input, 2, input.size(), false);
    Conversion bytewise = Convert(m_Folder, input, 2, 1, false);
    ASSERT_TRUE(whole.finalized);
    ASSERT_TRUE(bytewise.finalized) << bytewise.appendFailures << " " << bytewise.headerCalls << " " << bytewise.directoryCalls;
    EXPECT_EQ(whole.output, bytewise.output);
    EXPECT_EQ(whole.crc, bytewise.crc);
}

TEST_F(ArchiveConverterTest, AStreamThatEndsEarlyOrIsAnOldArchiveFails)
{
    std::string input = Lz4ChunkedArchive(FixtureBytes(300000, 7));
    // The tables precede the data, so only the tail of the data is missing here, and Finalize must
    // still answer false.
    Conversion early = Convert(m_Folder, input, 2, 4096, false, input.size() - 10);
    EXPECT_FALSE(early.finalized);
    Conversion old = Convert(m_Folder, MakeOldArchive({{"level0", "abc"}}, 3), 2, 1000, false);
    EXPECT_FALSE(old.finalized);
    EXPECT_EQ(1, old.appendFailures);
    // The refusal comes before OnHeaderRead, so no output is opened.
    EXPECT_EQ(0, old.headerCalls);
    Conversion oldThreaded = Convert(m_Folder, MakeOldArchive({{"level0", "abc"}}, 3), 2, 1000, true);
    EXPECT_FALSE(oldThreaded.finalized);
}

TEST_F(ArchiveConverterTest, LargeAppendsFinishWithAndWithoutAWorker)
{
    // Incompressible: every chunk is stored, 2.5 MiB in all.
    std::string input = Lz4ChunkedArchive(Noise(2621440));
    Conversion whole = Convert(m_Folder, input, 0, input.size(), false);
    ASSERT_TRUE(whole.finalized);
    // Pieces of 1 MiB replace the single append; neither the split nor the worker may change the
    // output.
    Conversion inMegabytes = Convert(m_Folder, input, 0, 1 << 20, false);
    ASSERT_TRUE(inMegabytes.finalized);
    EXPECT_EQ(whole.output, inMegabytes.output);
    Conversion threaded = Convert(m_Folder, input, 0, 1 << 20, true);
    ASSERT_TRUE(threaded.finalized);
    EXPECT_EQ(whole.output, threaded.output);
    EXPECT_EQ(whole.crc, threaded.crc);
}

TEST_F(ArchiveConverterTest, QueriesFollowTheStream)
{
    std::string input = Lz4ChunkedArchive(FixtureBytes(200000, 8));
    OutputListener listener(m_Folder / "q.kemra3d", 2);
    ArchiveStorageConverter converter(&listener, false);
    EXPECT_EQ(0.0f, converter.GetProgress());
    EXPECT_EQ(0u, converter.GetInputArchiveSize());
    EXPECT_EQ(0u, converter.GetRequiredSpace());
    EXPECT_EQ(nullptr, converter.GetNodes());
    // Five bytes do not even cover the 8-byte signature: the append succeeds, but the archive size
    // stays unknown.
    ASSERT_EQ(0, converter.AppendData(input.data(), 5));
    EXPECT_EQ(0u, converter.GetInputArchiveSize());
    ASSERT_EQ(0, converter.AppendData(input.data() + 5, input.size() - 5));
    EXPECT_EQ(input.size(), converter.GetInputArchiveSize());
    ASSERT_NE(nullptr, converter.GetNodes());
    EXPECT_EQ(1u, converter.GetNodes()->size());
    EXPECT_FLOAT_EQ(1.0f, converter.GetProgress());
    EXPECT_TRUE(converter.Finalize(nullptr));
}

TEST_F(ArchiveConverterTest, AWholeBlockStillArrivingKeepsItsBytesUntilItIsRead)
{
    // 200000-byte LZ4 blocks read in 128 KiB chunks: a chunk often ends
    // inside a block whose rest has not arrived, and that block is read
    // again from its start once it has.
    // Noise, so each compressed block spans more than one input block.
    std::string data = Noise(1500000);
    FixtureArchive archive;
    for (size_t at = 0; at < data.size(); at += 200000)
        archive.blocks.push_back({data.substr(at, 200000), 2, false});
    archive.nodes = {{"data", 0, data.size(), 4}};
    archive.areaAtEnd = false;
    std::string input = MakeCurrentArchive(archive);
    for (bool threaded : {false, true})
    {
        Conversion result = Convert(m_Folder, input, 0, 150000, threaded);
        ASSERT_TRUE(result.finalized) << threaded;
        EXPECT_EQ(Crc(data), result.crc);
        ReaderOverBytes reader(m_Folder, result.output, "check.kemra3d");
        ASSERT_EQ(0, reader.Result());
        EXPECT_EQ(data, reader.Read(0, data.size()));
    }
}
