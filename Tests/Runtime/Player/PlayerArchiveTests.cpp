// The player run on data packed into "data.kemra3d" by the builder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>

#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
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

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}

TEST(PlayerArchiveTests, ThePlayerRunsFromAnArchiveOfThePlayerFiles)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path(), "--archive");
    const std::string data = folder.Path() + "/Data";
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
    const char* expected[] = {"globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets",
        "kemra default resources"};
    ASSERT_EQ(5u, reader->GetNodes().size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i], reader->GetNodes()[i].path);
        EXPECT_EQ(4u, reader->GetNodes()[i].flags);
    }
    for (const ArchiveBlockRecord& block : reader->GetBlocks())
        EXPECT_LE(block.uncompressedSize, 131072u);
    reader->CloseFile();
    reader->ReleaseReader();
}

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
    std::ofstream(archive, std::ios::binary) << std::string("KemraFS\0\0\0\0\6", 12);
    const ProcessResult run =
        RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -frames 1");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Failed to install Player data archive: " + archive + "!")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("First scene loaded: 1 game object(s): Root\n")) << run.output;
}
