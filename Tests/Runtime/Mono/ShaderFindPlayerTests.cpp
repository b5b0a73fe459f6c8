// Shader.Find in the test player: the probe finds "Unlit/Color" through the
// shader name map the builder wrote and colours the left quad with it; the
// right quad's shader shows the built-in colour-space grey. render-reference
// checks the picture against the scene, whose materials give the colours
// the two quads must show: (0, 128, 255) and the gamma-space grey 128.
#include <gtest/gtest.h>

#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

TEST(ShaderFindPlayerTests, AShaderFoundByNameAndTheColourSpaceGreyDrawAsTheReferenceComputes)
{
    TemporaryFolder data;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_SHADER_FIND_SCENE + "' --data '" + KEMRA_DATA_FOLDER + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const std::string shot = data.Path() + "/shot.png";
    const ProcessResult ran = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_TEST_PLAYER) +
        " -bundle '" + data.Path() + "' -frames 2 -screenshot '" + shot + "'");
    ASSERT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("ShaderFindProbe: found Unlit/Color")) << ran.output;
    const ProcessResult check = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + KEMRA_SHADER_FIND_SCENE +
        "' '" + KEMRA_DATA_FOLDER + "' '" + shot + "' '" + data.Path() + "/expected.png'");
    EXPECT_EQ(0, check.exitCode) << check.output;
}
