/*
 * Follows GI data from a scene's path to decoded chunks. The path rules come first: which folder
 * belongs to a scene and what a chunk is called inside it. The fixture then writes small files
 * into its folder, OpenGIFile opens them by folder and relative name, and a KemraGeoStream over
 * the opened FileAccessor feeds the chunk readers or is read directly. The accessor is declared
 * before the stream in these tests, so the stream that refers to it is destroyed first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Platform/Enlighten/RadiosityData.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Tests/Runtime/GI/GITestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

namespace
{
using namespace gitests;

TEST(GIDataFilesTests, SceneFolderRule)
{
    // The folder is the scene's own directory, then GI, then the scene's name without its
    // extension. With no directory the result starts at GI, without a leading slash.
    const struct { const char* scene; const char* folder; } cases[] = {
        {"a/b/level.ext", "a/b/GI/level"},
        {"Assets/Scenes/level0.json", "Assets/Scenes/GI/level0"},
        {"level", "GI/level"},
        {"/abs/x/y.kemra", "/abs/x/GI/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(GetGIFolderForScenePath(c.scene).c_str()), c.folder) << c.scene;
}

TEST(GIDataFilesTests, ChunkNamesCarryTheLayoutSuffixForThreeTags)
{
    // The first hash byte, 0x3f, also names the subfolder, so the expected names start with "3f/"
    // and then repeat the whole hash as digits.
    Hash128 hash;
    hash.bytes[0] = 0x3f;
    hash.bytes[1] = 0xa2;
    const std::string digits = Hash128ToString(hash);
    // Three tags gain a second extension after their own; the other five end at the tag. A reader
    // that drops or adds the extra part looks for a name that was not written.
    const struct { const char* tag; const char* suffix; } cases[] = {
        {"iws", ".iws.neo"}, {"rsc", ".rsc.neo"}, {"rpc", ".rpc.neo"},
        {"vis", ".vis"}, {"rgb", ".rgb"}, {"ecm", ".ecm"}, {"caw", ".caw"}, {"pos", ".pos"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(GetGIChunkRelativeName(hash, c.tag).c_str()), "3f/" + digits + c.suffix) << c.tag;
}

class GIFileTests : public GIFixture
{
protected:
    // Replaces what the file held and returns its full path. The stream is a temporary, so it is
    // flushed and closed at the end of that statement, before a test opens the file. Directories
    // in the name are not created.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
        return path;
    }
    // Appends the value's bytes as they lie in memory, so the width of T decides the layout:
    // callers cast to int32_t where the chunk holds 32-bit words.
    template<class T>
    static void Append(std::vector<uint8_t>& bytes, T value)
    {
        const uint8_t* p = (const uint8_t*)&value;
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
};

TEST_F(GIFileTests, AbsoluteFolderOpensAndMissingFileIsLogged)
{
    Write("present.bin", {1, 2, 3});
    FileAccessor file;
    EXPECT_TRUE(OpenGIFile(file, folder.c_str(), "present.bin", false));
    {
        // The inner block ends this capture before the quiet one below starts, so the message
        // expected here cannot turn up there.
        LogCapture log;
        FileAccessor missing;
        EXPECT_FALSE(OpenGIFile(missing, folder.c_str(), "gone.bin", false));
        EXPECT_TRUE(log.Contains("Failed opening GI file: 'gone.bin'."));
    }
    // With the last argument true a missing file still fails to open, but leaves no message.
    LogCapture quiet;
    FileAccessor again;
    EXPECT_FALSE(OpenGIFile(again, folder.c_str(), "gone.bin", true));
    EXPECT_FALSE(quiet.Contains("Failed opening GI file"));
}

// A scene inside a mounted archive whose GI folder lacks a file finds it in
// the archive's Lightmaps folder two levels above that folder.
TEST_F(GIFileTests, AnArchiveFolderFallsBackToItsLightmapsFolder)
{
    // One block holds the seven characters of "bounced", and the single node covers those seven
    // bytes under the Lightmaps path. There is deliberately no entry below GI/level.
    FixtureArchive fixture;
    fixture.blocks.push_back({"bounced", 0, false});
    fixture.nodes.push_back({"Lightmaps/3f/light.ecm", 0, 7, 0});
    // Creates the file to learn its path; the next line fills it with the archive's bytes.
    const std::string bundle = Write("bundle", {});
    std::ofstream(bundle, std::ios::binary) << MakeCurrentArchive(fixture);
    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize(bundle.c_str(), 0));
    // This name is the part after "archive:/" in the paths opened below, so it is set before the
    // bundle is mounted.
    reader->SetMountName("CAB-gi/");
    AssetBundleFileSystem& bundles = GetAssetBundleFileSystem();
    ASSERT_TRUE(bundles.MountBundle(reader));
    {
        // Both accessors live in this block so that they are gone before the bundle is unmounted
        // and its reader released.
        FileAccessor file;
        // Two levels up from archive:/CAB-gi/GI/level is the archive's root, which gives
        // Lightmaps/3f/light.ecm there.
        ASSERT_TRUE(OpenGIFile(file, "archive:/CAB-gi/GI/level", "3f/light.ecm", false));
        // Eight zeroed bytes for a read of seven: the last one stays zero and ends the string for
        // the comparison.
        char text[8] = {};
        uint64_t read = 0;
        EXPECT_TRUE(file.Read(7, text, &read));
        EXPECT_STREQ(text, "bounced");
        LogCapture log;
        FileAccessor missing;
        // Missing from both places, the file is reported once the fallback has failed too, under
        // the relative name that was asked for.
        EXPECT_FALSE(OpenGIFile(missing, "archive:/CAB-gi/GI/level", "3f/dark.ecm", false));
        EXPECT_TRUE(log.Contains("Failed opening GI file: '3f/dark.ecm'."));
    }
    bundles.UnmountBundle(reader);
    reader->ReleaseReader();
}

TEST_F(GIFileTests, StreamReadsSmallPiecesThroughAlignedWindows)
{
    // Three whole 4096-byte blocks and 100 bytes more, so the file ends inside a block.
    std::vector<uint8_t> bytes(3 * 4096 + 100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)(i * 7);
    Write("window.bin", bytes);
    FileAccessor file;
    ASSERT_TRUE(OpenGIFile(file, folder.c_str(), "window.bin", false));
    KemraGeoStream stream(file);
    EXPECT_EQ(stream.GetLength(), (int64_t)bytes.size());
    uint8_t small[16];
    // A zero-element read touches no file.
    EXPECT_EQ(stream.Read(small, 4, 0), 0u);
    EXPECT_EQ(stream.GetFileReadCount(), 0);
    // 256 reads of 16 bytes cover 4096 bytes, exactly the first block, so a single file read
    // serves them. The buffer ends up with bytes 4080 to 4095.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(stream.Read(small, 4, 4), 4u);
    EXPECT_EQ(0, std::memcmp(small, bytes.data() + 4096 - 16, 16));
    EXPECT_EQ(stream.GetFileReadCount(), 1);
    // Straddling a block boundary goes to the file directly.
    stream.Seek(4096 - 8);
    // Starting at 4088, eight bytes lie in each block. The return value counts elements, not
    // bytes: one element of 16.
    ASSERT_EQ(stream.Read(small, 16, 1), 1u);
    EXPECT_EQ(0, std::memcmp(small, bytes.data() + 4096 - 8, 16));
    EXPECT_EQ(stream.GetFileReadCount(), 2);
    // 5000 bytes are more than one block holds, and the start at 10 is not aligned either.
    std::vector<uint8_t> large(5000);
    stream.Seek(10);
    ASSERT_EQ(stream.Read(large.data(), 1, large.size()), large.size());
    EXPECT_EQ(0, std::memcmp(large.data(), bytes.data() + 10, large.size()));
    // Past the end: a short read clears the ok byte.
    stream.Seek((int64_t)bytes.size() - 4);
    // Four one-byte elements are left of the 5000 asked for, and the call returns those four.
    EXPECT_EQ(stream.Read(large.data(), 1, 5000), 4u);
    EXPECT_FALSE(stream.IsOk());
}

TEST_F(GIFileTests, EngineChunksRefuseSizesBeforeAllocating)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    // Each list is a chunk's 32-bit words, sizes first. 65536 times 65536 is 2^32, which wraps to
    // 0 in 32 bits and would pass for an empty map. The short ecm claims 2 by 2 cells but three
    // words follow. The vis length of 8 does match the two words after it, so there it is the
    // content that must be refused. The short pos claims two positions, yet five words cannot hold
    // two sets of three coordinates.
    const struct { const char* name; const char* kind; std::vector<int32_t> words; } cases[] = {
        {"ecm negative width", "ecm", {-1, 2}},
        {"ecm overflowing", "ecm", {65536, 65536}},
        {"ecm past the end", "ecm", {100, 100, 1, 2, 3}},
        {"ecm short", "ecm", {2, 2, 1, 2, 3}},
        {"vis negative length", "vis", {-16}},
        {"vis past the end", "vis", {kMax}},
        {"vis not a table", "vis", {8, 1, 2}},
        {"pos negative count", "pos", {-1}},
        {"pos past the end", "pos", {1 << 28}},
        {"pos short", "pos", {2, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes;
        for (int32_t word : c.words)
            Append(bytes, word);
        // The passes share one file name; the accessor of the previous pass has already gone out
        // of scope.
        Write("chunk.bin", bytes);
        FileAccessor file;
        ASSERT_TRUE(OpenGIFile(file, folder.c_str(), "chunk.bin", false));
        KemraGeoStream stream(file);
        bool read = false;
        if (std::strcmp(c.kind, "ecm") == 0)
        {
            GIChartMap map;
            read = ReadChartMapChunk(stream, map);
            // Freed although the read is expected to fail: a refused read must leave its output in
            // a state the matching free function accepts. The other two kinds rely on the same
            // rule.
            FreeChartMap(map);
        }
        else if (std::strcmp(c.kind, "vis") == 0)
        {
            GIVisibilityBlock block;
            read = ReadVisibilityChunk(stream, block);
            FreeVisibilityBlock(block);
        }
        else
        {
            float* positions = nullptr;
            int32_t count = 0;
            read = ReadProbePositionsChunk(stream, positions, count);
            FreeProbePositions(positions);
        }
        EXPECT_FALSE(read) << c.name;
    }
}

TEST_F(GIFileTests, EmptyChartMapReads)
{
    // Zero by zero is a valid chunk, unlike the negative sizes above: the read succeeds with a
    // null chart pointer, so null alone does not mean failure.
    std::vector<uint8_t> bytes;
    Append(bytes, (int32_t)0);
    Append(bytes, (int32_t)0);
    Write("empty.ecm", bytes);
    FileAccessor file;
    ASSERT_TRUE(OpenGIFile(file, folder.c_str(), "empty.ecm", false));
    KemraGeoStream stream(file);
    GIChartMap map;
    EXPECT_TRUE(ReadChartMapChunk(stream, map));
    EXPECT_EQ(map.width, 0);
    EXPECT_EQ(map.height, 0);
    EXPECT_EQ(map.charts, nullptr);
}
}  // namespace

namespace
{
TEST_F(GIFileTests, WritesGoThroughTheWindowAndReadBack)
{
    const std::string path = folder + "/written.bin";
    // Larger than a 4096-byte block, so this write cannot fit in one window, while the 400 bytes
    // before it can.
    std::vector<uint8_t> large(6000);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = (uint8_t)(i * 13);
    {
        // Stream and accessor both end with this block, before the file is reopened for reading.
        // Small writes still held by the stream have to reach the file by then, or the length of
        // 6404 below would not match.
        FileAccessor file;
        ASSERT_TRUE(file.Open(path.c_str(), kWritePermission));
        KemraGeoStream stream(file);
        for (int32_t i = 0; i < 100; ++i)
            ASSERT_EQ(stream.Write(&i, 4, 1), 1u);
        ASSERT_EQ(stream.Write(large.data(), 1, large.size()), large.size());
        // A small write after the large one shows that the order is kept when the two kinds of
        // write mix.
        const int32_t tail = 77;
        ASSERT_EQ(stream.Write(&tail, 4, 1), 1u);
        EXPECT_EQ(stream.Tell(), 400 + 6000 + 4);
        EXPECT_TRUE(stream.IsOk());
    }
    FileAccessor file;
    ASSERT_TRUE(OpenGIFile(file, folder.c_str(), "written.bin", false));
    KemraGeoStream stream(file);
    ASSERT_EQ(stream.GetLength(), 6404);
    for (int32_t i = 0; i < 100; ++i)
    {
        // Starts at -1, which no written value equals, so a read that stores nothing is noticed.
        int32_t value = -1;
        ASSERT_EQ(stream.Read(&value, 4, 1), 1u);
        EXPECT_EQ(value, i);
    }
    std::vector<uint8_t> back(large.size());
    ASSERT_EQ(stream.Read(back.data(), 1, back.size()), back.size());
    EXPECT_EQ(back, large);
    int32_t tail = 0;
    ASSERT_EQ(stream.Read(&tail, 4, 1), 1u);
    EXPECT_EQ(tail, 77);
}
}  // namespace
