// A procedural material drawn by the player: its texture is generated on the
// procedural material system's thread through the kit while the scene loads,
// and the quad shows the generated colour, which render-reference computes
// from a description with a flat material of that colour in its place.
#include <gtest/gtest.h>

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
