// The player run on data packed into "data.kemra3d" by the builder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tools/ArchiveFixtures/ArchiveFixtures.h"

namespace
{
// Collects the names directly inside a folder into a set, so comparisons do not depend on the
// order in which readdir returns them. A folder that cannot be opened gives an empty set.
std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// A file that cannot be opened gives an empty string, so two missing archives would compare equal;
// the test that compares archives first asserts that the bytes are not empty.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The order matters: the archive test compares node i of the builder's archive with entry i here.
const char* const kPlayerFiles[] = {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets",
    "kemra default resources"};

// The loose player files of `data` packed into one LZ4 block, with 17 MB of
// bytes that do not compress after them: a block large enough that LZ4's
// greatest expansion would allow it 4 GB. The block states `claimedSize`
// uncompressed bytes (0: its own); the loose files go.
void PackIntoOneLz4Block(const std::string& data, uint32_t claimedSize)
{
    FixtureArchive archive;
    std::string stream;
    for (const char* file : kPlayerFiles)
    {
        const std::string bytes = ReadBytes(data + "/" + file);
        // The node's offset is the stream's length before its bytes are appended, so the files lie
        // end to end: after a first file of 100 bytes, the second starts at 100.
        archive.nodes.push_back({file, stream.size(), bytes.size(), kArchiveNodeSerializedFile});
        stream += bytes;
        std::remove((data + "/" + file).c_str());
    }
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(81);
    // LZ4 expands at most about 255 times: 17,000,000 * 255 is 4,335,000,000, just above the
    // 4,294,967,295 that a 32-bit size can state. A limit based on that ratio alone would let the
    // largest claim pass.
    std::string noise(17000000, '\0');
    for (char& byte : noise)
        byte = (char)random();
    archive.nodes.push_back({"noise.bytes", stream.size(), noise.size(), 0});
    stream += noise;
    // All nodes share this one block, so refusing it takes every player file with it, and the
    // loose copies are already removed.
    archive.blocks.push_back({stream, 2, false, claimedSize});
    std::ofstream(data + "/data.kemra3d", std::ios::binary) << MakeCurrentArchive(archive);
}
}

// The two rows differ only in the size the block states. The first shows that the packed archive
// itself loads, so the failure in the second comes from the claim and not from the packing.
TEST(PlayerArchiveTests, ABlockStatingMoreThanTheArchiveHoldsIsRefusedBeforeItIsRead)
{
    struct Row
    {
        const char* name;
        uint32_t claimedSize;
        int exitCode;
        const char* line;
    };
    const Row rows[] = {
        {"its own size", 0, 0, "First scene loaded: 1 game object(s): Root\n"},
        {"4 GB less one byte", 0xFFFFFFFFu, 1, "invalid block uncompressed size"},
    };
    for (const Row& row : rows)
    {
        // Each row needs a fresh build, because packing deletes the loose files it reads.
        TemporaryFolder folder;
        BuildPlayerDataFixture(folder.Path());
        PackIntoOneLz4Block(folder.Path() + "/Data", row.claimedSize);
        const ProcessResult run =
            RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -batchmode -frames 3");
        EXPECT_EQ(row.exitCode, run.exitCode) << row.name << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find(row.line)) << row.name << "\n" << run.output;
    }
}

TEST(PlayerArchiveTests, ThePlayerRunsFromAnArchiveOfThePlayerFiles)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path(), "--archive");
    const std::string data = folder.Path() + "/Data";
    // With the loose files gone, the scene that the player reports below must come from the
    // archive.
    EXPECT_EQ((std::set<std::string>{"Managed", "data.kemra3d"}), Listing(data));

    const ProcessResult run =
        RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -frames 10");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("First scene loaded: 1 game object(s): Root\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Player ran 10 frames")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Failed to install Player data archive")) << run.output;
    // The built-in shaders come from the archive too.
    EXPECT_EQ(std::string::npos, run.output.find("could not be loaded from the resource file")) << run.output;

    ArchiveStorageReader* reader = KEMRA_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Initialize((data + "/data.kemra3d").c_str(), 0));
    EXPECT_EQ(kKemraVersion, reader->GetHeader().engineVersion);
    EXPECT_EQ("1.x.x", reader->GetHeader().playerVersion);
    ASSERT_EQ(5u, reader->GetNodes().size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(kPlayerFiles[i], reader->GetNodes()[i].path);
        EXPECT_EQ(4u, reader->GetNodes()[i].flags);
    }
    // Blocks hold at most 131072 uncompressed bytes (128 KiB), so a longer stream is split over
    // several.
    for (const ArchiveBlockRecord& block : reader->GetBlocks())
        EXPECT_LE(block.uncompressedSize, 131072u);
    // The file is closed first; the reader, made with KEMRA_NEW, is then given up through
    // ReleaseReader and not deleted directly.
    reader->CloseFile();
    reader->ReleaseReader();
}

// The first folder is built loose, then packed, then loose again, while the second is only packed.
// Equal bytes therefore also show that what a folder held earlier does not change its archive.
TEST(PlayerArchiveTests, EqualOptionsGiveEqualArchivesAndLooseFilesComeBack)
{
    TemporaryFolder first;
    TemporaryFolder second;
    // Loose copies from an earlier build go when the archive is made.
    BuildPlayerDataFixture(first.Path());
    BuildPlayerDataFixture(first.Path(), "--archive");
    BuildPlayerDataFixture(second.Path(), "--archive");
    const std::string bytes = ReadBytes(first.Path() + "/Data/data.kemra3d");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, ReadBytes(second.Path() + "/Data/data.kemra3d"));
    EXPECT_EQ((std::set<std::string>{"Managed", "data.kemra3d"}), Listing(first.Path() + "/Data"));

    // A loose build also removes the archive left by the one before, so the two forms do not lie
    // side by side.
    BuildPlayerDataFixture(first.Path());
    EXPECT_EQ((std::set<std::string>{"Managed", "globalgamemanagers", "globalgamemanagers.assets",
                  "kemra default resources", "level0", "sharedassets0.assets"}),
        Listing(first.Path() + "/Data"));
}

TEST(PlayerArchiveTests, ADamagedArchiveIsReportedAndTheLooseFilesServe)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    const std::string archive = folder.Path() + "/Data/data.kemra3d";
    // The explicit length keeps the zero bytes, at which the string would otherwise end: seven
    // letters, four zeros and a 6 make 12. The file stops there, so no nodes or blocks follow.
    std::ofstream(archive, std::ios::binary) << std::string("KemraFS\0\0\0\0\6", 12);
    const ProcessResult run =
        RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -frames 1");
    // A failed install is reported but does not end the player, since the loose files built above
    // are still in place.
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Failed to install Player data archive: " + archive + "!")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("First scene loaded: 1 game object(s): Root\n")) << run.output;
}
