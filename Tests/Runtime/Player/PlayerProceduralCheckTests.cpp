// A procedural material drawn by the player: its texture is generated on the
// procedural material system's thread through the kit while the scene loads,
// and the quad shows the generated colour, which render-reference computes
// from a description with a flat material of that colour in its place.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
const std::string kDataFolder = KEMRA_DATA_FOLDER;

ProcessResult BuildAndPlay(const TemporaryFolder& folder, const std::string& scene, const std::string& shot)
{
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + scene + "' --data '" + kDataFolder + "'");
    if (build.exitCode != 0)
        return build;
    return RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" +
        folder.Path() + "' -frames 3 -screenshot '" + shot + "'");
}
} // namespace

TEST(PlayerProceduralCheckTests, AGeneratedSolidOutputDrawsTheTintOfItsInput)
{
    TemporaryFolder folder;
    const std::string shot = folder.Path() + "/shot.png";
    const ProcessResult play = BuildAndPlay(folder, kDataFolder + "/Checks/Procedural.json", shot);
    ASSERT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Substance")) << play.output;
    const ProcessResult check = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + kDataFolder +
        "/Checks/ProceduralReference.json' '" + kDataFolder + "' '" + shot + "' '" + folder.Path() + "/expected.png'");
    EXPECT_EQ(0, check.exitCode) << check.output;
    EXPECT_NE(std::string::npos, check.output.find("1 quad(s)")) << check.output;
}

// The placeholder (opaque blue) is what a quad shows before its first result:
// the reference refuses it, so the check above cannot pass without generation.
TEST(PlayerProceduralCheckTests, TheReferenceRefusesThePlaceholderBlue)
{
    TemporaryFolder folder;
    const std::string shot = folder.Path() + "/shot.png";
    const ProcessResult play = BuildAndPlay(folder, kDataFolder + "/Checks/ProceduralPlaceholder.json", shot);
    ASSERT_EQ(0, play.exitCode) << play.output;
    const ProcessResult generated = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + kDataFolder +
        "/Checks/ProceduralReference.json' '" + kDataFolder + "' '" + shot + "'");
    EXPECT_EQ(1, generated.exitCode) << generated.output;
}

// A material of loading behaviour 4 leaves its generated texture in the disk
// cache below the application's Library folder, and a second run draws the
// same picture from it.
TEST(PlayerProceduralCheckTests, ACachedMaterialWritesItsResultToTheDiskCache)
{
    TemporaryFolder folder;
    const std::string root = folder.Path() + "/app";
    const std::string shot = folder.Path() + "/shot.png";
    const std::string scene = kDataFolder + "/Checks/ProceduralCached.json";
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "' --scene '" + scene + "' --data '" + kDataFolder + "'");
    ASSERT_EQ(0, build.exitCode) << build.output;
    for (int run = 0; run < 2; ++run)
    {
        const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + root + "' " +
            std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -frames 3 -screenshot '" + shot + "'");
        ASSERT_EQ(0, play.exitCode) << play.output;
        const ProcessResult check = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + kDataFolder +
            "/Checks/ProceduralReference.json' '" + kDataFolder + "' '" + shot + "'");
        EXPECT_EQ(0, check.exitCode) << "run " << run << ": " << check.output;
    }
    const ProcessResult files = RunProgram("find '" + root + "/Library/KemraCache/Shared' -name 10.cache");
    ASSERT_NE(std::string::npos, files.output.find("10.cache")) << files.output;
    const std::string path = files.output.substr(0, files.output.find('\n'));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(std::string("\x01\x0D\x00\xF0", 4), bytes.substr(0, 4));
    EXPECT_EQ(8, uint8_t(bytes[4]));
    const uint32_t c = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8 | uint8_t(bytes[14]) << 16 | uint32_t(uint8_t(bytes[15])) << 24;
    EXPECT_EQ(c + 20u, bytes.size());
}
