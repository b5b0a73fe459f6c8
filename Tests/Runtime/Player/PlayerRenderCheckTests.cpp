// The player draws scene descriptions headless through OpenGL ES on Mesa:
// its screenshot of a frame is checked by render-reference, which computes
// the picture from the same description without engine code.
#include <gtest/gtest.h>

#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
struct RenderedScene
{
    ProcessResult build;
    ProcessResult play;
    ProcessResult check;
};

// Builds `scene` with the assets of Data/, plays `frames` frames with a
// screenshot and checks it.
RenderedScene RenderAndCheck(const TemporaryFolder& folder, const std::string& scene, int frames)
{
    RenderedScene result;
    const std::string shot = folder.Path() + "/shot.png";
    result.build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "' --scene '" + scene +
        "' --data '" + KEMRA_DATA_FOLDER + "'");
    if (result.build.exitCode != 0)
        return result;
    result.play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" +
        folder.Path() + "' -frames " + std::to_string(frames) + " -screenshot '" + shot + "'");
    if (result.play.exitCode != 0)
        return result;
    result.check = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + scene + "' '" + KEMRA_DATA_FOLDER + "' '" +
        shot + "' '" + folder.Path() + "/expected.png'");
    return result;
}
}

// Two cameras (the second in the bottom-left corner, seeing layer 8 only),
// two opaque quads listed far one first, a half-transparent quad across both
// and a quad on a layer the first camera leaves out.
TEST(PlayerRenderCheckTests, TwoCamerasWithOpaqueAndTransparentQuadsMatchTheReference)
{
    TemporaryFolder folder;
    const RenderedScene run = RenderAndCheck(folder, KEMRA_RENDER_CHECK_SCENE, 2);
    ASSERT_EQ(0, run.build.exitCode) << run.build.output;
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_EQ(std::string::npos, run.play.output.find("screen shot")) << run.play.output;
    EXPECT_EQ(0, run.check.exitCode) << run.check.output;
    EXPECT_NE(std::string::npos, run.check.output.find("1024 x 768, 2 camera(s), 5 quad(s)")) << run.check.output;
}

// The first scene, as scripts/play runs it.
TEST(PlayerRenderCheckTests, TheFirstSceneMatchesTheReference)
{
    TemporaryFolder folder;
    const RenderedScene run = RenderAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Scenes/level0.json", 3);
    ASSERT_EQ(0, run.build.exitCode) << run.build.output;
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_NE(std::string::npos, run.play.output.find("First scene loaded: 7 game object(s): Root, Services, Analytics, Main Camera, Red Quad, Green Quad, Blue Glass")) << run.play.output;
    EXPECT_EQ(0, run.check.exitCode) << run.check.output;
}

// The reference refuses a picture that differs: a shot of the first scene is
// not the picture of the render check.
TEST(PlayerRenderCheckTests, TheReferenceRefusesAPictureOfAnotherScene)
{
    TemporaryFolder folder;
    const RenderedScene run = RenderAndCheck(folder, std::string(KEMRA_DATA_FOLDER) + "/Scenes/level0.json", 2);
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    const ProcessResult other = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + KEMRA_RENDER_CHECK_SCENE + "' '" +
        KEMRA_DATA_FOLDER + "' '" + folder.Path() + "/shot.png'");
    EXPECT_EQ(1, other.exitCode) << other.output;
    EXPECT_NE(std::string::npos, other.output.find("differ")) << other.output;
}
