// A skinned strip and a blend-shaped quad drawn by the player headless on
// Mesa, once skinned on the CPU and once on the GPU (transform feedback):
// both shapes stay rectangles, so render-reference accepts each screenshot
// against plain quads at the extents the deformation gives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// Data/Checks/Skinning.json: the strip's vertices lie at x -1, 0 and 1 of a
// root at x -3; bone B (right column, half of the middle one) sits 2 further
// right than its bind pose. The quad (root x 2.5, scale 2) has its top edge
// raised by a frame of one unit at full weight 100, weighted 50.
constexpr double kStripRoot = -3.0, kBoneBMove = 2.0;
constexpr double kQuadRoot = 2.5, kQuadScale = 2.0, kRaise = 1.0 * 50.0 / 100.0;

std::string ReferenceDescription()
{
    const double stripLeft = kStripRoot - 1.0, stripRight = kStripRoot + 1.0 + kBoneBMove;
    const double quadBottom = -0.5 * kQuadScale, quadTop = (0.5 + kRaise) * kQuadScale;
    std::ostringstream text;
    text << R"({"gameObjects": [
 {"name": "Camera", "components": [{"class": "Transform", "m_LocalPosition": [0, 0, -10]},
   {"class": "Camera", "m_ClearFlags": 2, "m_BackGroundColor": [0.1, 0.1, 0.2, 1], "field of view": 60}]},
 {"name": "Strip", "components": [{"class": "Transform", "m_LocalPosition": [)"
         << (stripLeft + stripRight) / 2 << R"(, 0, 0], "m_LocalScale": [)" << stripRight - stripLeft << R"(, 1, 1]},
   {"class": "MeshFilter", "m_Mesh": {"asset": "Meshes/Quad.primitive.json"}},
   {"class": "MeshRenderer", "m_Materials": [{"asset": "Materials/Red.mat.json"}]}]},
 {"name": "Raised", "components": [{"class": "Transform", "m_LocalPosition": [)"
         << kQuadRoot << ", " << (quadBottom + quadTop) / 2 << R"(, 0], "m_LocalScale": [)" << kQuadScale << ", "
         << quadTop - quadBottom << R"(, 1]},
   {"class": "MeshFilter", "m_Mesh": {"asset": "Meshes/Quad.primitive.json"}},
   {"class": "MeshRenderer", "m_Materials": [{"asset": "Materials/Green.mat.json"}]}]}
]})";
    return text.str();
}

struct SkinnedRun
{
    ProcessResult build;
    ProcessResult play;
    ProcessResult check;
};

SkinnedRun BuildPlayAndCheck(const TemporaryFolder& folder, const std::string& gpuSkinning, const std::string& reference)
{
    SkinnedRun run;
    const std::string scene = std::string(KEMRA_DATA_FOLDER) + "/Checks/Skinning.json";
    const std::string shot = folder.Path() + "/shot.png";
    run.build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() + "' --scene '" + scene +
        "' --data '" + KEMRA_DATA_FOLDER + "' --gpu-skinning " + gpuSkinning);
    if (run.build.exitCode != 0)
        return run;
    run.play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" +
        folder.Path() + "' -frames 3 -screenshot '" + shot + "'");
    if (run.play.exitCode != 0)
        return run;
    run.check = RunProgram(std::string(KEMRA_RENDER_REFERENCE) + " '" + reference + "' '" + KEMRA_DATA_FOLDER + "' '" +
        shot + "'");
    return run;
}

class PlayerSkinningCheckTests : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PlayerSkinningCheckTests, TheSkinnedStripAndTheRaisedQuadAreTheRectanglesTheirDeformationGives)
{
    TemporaryFolder folder;
    const std::string reference = folder.Path() + "/reference.json";
    std::ofstream(reference) << ReferenceDescription();
    const SkinnedRun run = BuildPlayAndCheck(folder, GetParam(), reference);
    ASSERT_EQ(0, run.build.exitCode) << run.build.output;
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_NE(std::string::npos, run.play.output.find("First scene loaded: 5 game object(s)")) << run.play.output;
    EXPECT_EQ(0, run.check.exitCode) << run.check.output;
    EXPECT_NE(std::string::npos, run.check.output.find("1 camera(s), 2 quad(s)")) << run.check.output;
    EXPECT_NE(std::string::npos, run.check.output.find(" 0 differ")) << run.check.output;
}

// Undeformed, the strip would end at x -2 and the quad at y 1: the reference
// refuses that picture, so the test sees the bones and the weight.
TEST_P(PlayerSkinningCheckTests, TheUndeformedExtentsAreRefused)
{
    TemporaryFolder folder;
    std::string description = ReferenceDescription();
    const std::string reference = folder.Path() + "/undeformed.json";
    const std::string stripWidth = "\"m_LocalScale\": [4, 1, 1]";
    const size_t at = description.find(stripWidth);
    ASSERT_NE(std::string::npos, at) << description;
    description.replace(at, stripWidth.size(), "\"m_LocalScale\": [2, 1, 1]");
    std::ofstream(reference) << description;
    const SkinnedRun run = BuildPlayAndCheck(folder, GetParam(), reference);
    ASSERT_EQ(0, run.play.exitCode) << run.play.output;
    EXPECT_EQ(1, run.check.exitCode) << run.check.output;
}

INSTANTIATE_TEST_SUITE_P(CPUAndGPU, PlayerSkinningCheckTests, ::testing::Values("off", "on"));
} // namespace
