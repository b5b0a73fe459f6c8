/*
 * Runs the sun shafts and global fog effects on a small test camera and checks what they draw. A
 * test builds a camera carrying one effect, sets its fields, names the material values to watch
 * and then runs the chain. The recorded blits give pass, size and watched values, while the
 * recorded vertices and texture coordinates show what was drawn by hand. Fields are read back
 * after the run, because the effect corrects or fills them while it renders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Game/Effects/SunShaftsAndFog.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"

namespace posteffects
{
namespace
{
using KemraEngine::Vector4;

// m_Camera is the camera built last. A second Make call overwrites it, so a test that loops over
// rows switches the old camera off first, while it can still reach it.
class SunShaftsFogTest : public PostEffectsTest
{
protected:
    SunShaftsEffect* MakeShafts(int32_t width, int32_t height)
    {
        m_Camera = MakeCamera(width, height);
        auto* shafts = AddEffect<SunShaftsEffect>(m_Camera);
        shafts->shaftShader = EffectShader("SunShafts.shader");
        shafts->clearShader = EffectShader("SunShaftsClear.shader");
        return shafts;
    }
    GlobalFogEffect* MakeFog(int32_t width, int32_t height)
    {
        m_Camera = MakeCamera(width, height);
        auto* fog = AddEffect<GlobalFogEffect>(m_Camera);
        fog->globalFogShader = EffectShader("GlobalFog.shader");
        return fog;
    }
    KemraEngine::Camera* m_Camera = nullptr;
};
}

TEST_F(SunShaftsFogTest, TheShaftsWorkAtTheirResolutionsDivider)
{
    const struct
    {
        // For a 64-wide camera, 0 works at a quarter (16), 1 at half (32) and 2 at full width
        // (64). The out-of-range 5 falls back to the quarter.
        int32_t resolution, width;
    } rows[] = {{0, 16}, {1, 32}, {2, 64}, {5, 16}};
    for (const auto& row : rows)
    {
        SunShaftsEffect* shafts = MakeShafts(64, 48);
        shafts->shaftResolution = row.resolution;
        const std::vector<Blit>& blits = RunChain(m_Camera);
        ASSERT_FALSE(blits.empty());
        EXPECT_EQ("Hidden/SunShafts", blits[0].shader);
        EXPECT_EQ(2, blits[0].pass);
        EXPECT_EQ(row.width, blits[0].destWidth) << row.resolution;
        EXPECT_EQ(0, blits.back().pass);
        EXPECT_TRUE(blits.back().intoChainDestination);
        EXPECT_EQ(0u, OutstandingTemporaries());
        m_Camera->get_gameObject()->set_active(false);
    }
}

TEST_F(SunShaftsFogTest, TheRadialPassesAreClampedAndWidenTheirStep)
{
    const struct
    {
        // The pass count is held to 1..4 and written back to the field: 0 becomes 1, 7 becomes 4
        // and 2 stays.
        int32_t passes, stored;
    } rows[] = {{0, 1}, {7, 4}, {2, 2}};
    for (const auto& row : rows)
    {
        SunShaftsEffect* shafts = MakeShafts(64, 48);
        shafts->radialBlurPasses = row.passes;
        shafts->shaftCombine = 1;
        // The order here fixes the indices below: watched[0] is _BlurRadius4 and watched[1] is
        // _SunColor.
        Watch({"_BlurRadius4", "_SunColor"});
        const std::vector<Blit>& blits = RunChain(m_Camera);
        EXPECT_EQ(row.stored, shafts->radialBlurPasses);
        std::vector<float> steps;
        for (const Blit& blit : blits)
            if (blit.shader == "Hidden/SunShafts" && blit.pass == 1)
                steps.push_back(blit.watched[0].x);
        // A stored pass makes two blur blits, so 4 passes give 8 steps. Even the least count, 1,
        // gives the two entries read next.
        ASSERT_EQ(size_t(2 * row.stored), steps.size());
        // The first step is 2.5 / 768. After it, step i is 2.5 * 6i / 768, so the second is 6
        // times the first and the third 12 times.
        EXPECT_FLOAT_EQ(2.5f / 768.0f, steps[0]);
        EXPECT_FLOAT_EQ(2.5f * 6.0f / 768.0f, steps[1]);
        if (steps.size() > 2)
        {
            EXPECT_FLOAT_EQ(2.5f * 12.0f / 768.0f, steps[2]);
        }
        // No sun: the centre of the screen at depth 0, so the shafts show.
        EXPECT_FLOAT_EQ(1.15f, blits.back().watched[1].x);
        EXPECT_EQ(4, blits.back().pass);
        m_Camera->get_gameObject()->set_active(false);
    }
}

TEST_F(SunShaftsFogTest, TheShaftMaskLosesItsOneTexelFrame)
{
    MakeShafts(64, 48);
    RunChain(m_Camera);
    // One clear pass: four quads of 4 vertices at the mask's edges.
    ASSERT_EQ(16u, Vertices().size());
    // The mask is 32 x 24 here, half the camera, so one texel is 1/32 wide and 1/24 high. Vertex 1
    // belongs to the first quad and vertex 10 to the third.
    EXPECT_FLOAT_EQ(1.0f / 32.0f, Vertices()[1].x);
    EXPECT_FLOAT_EQ(1.0f / 24.0f, Vertices()[10].y);
}

TEST_F(SunShaftsFogTest, TheFogsFrustumCornersAndStartFollowTheCamera)
{
    GlobalFogEffect* fog = MakeFog(64, 48);
    m_Camera->set_nearClipPlane(0.5f);
    m_Camera->set_farClipPlane(50.0f);
    RunChain(m_Camera);
    EXPECT_FLOAT_EQ(0.5f, fog->cameraNear);
    EXPECT_FLOAT_EQ(50.0f, fog->cameraFar);
    EXPECT_FLOAT_EQ(60.0f, fog->cameraFov);
    EXPECT_NEAR(4.0f / 3.0f, fog->cameraAspect, 1e-5f);
    float scale = 0.0f;
    const KemraEngine::Matrix4x4 corners = fog->FrustumCorners(scale);
    // With a 60 degree view and near plane 0.5, the near corner lies at (0.3849, 0.2887, 0.5), a
    // length of 0.6939. Scaling by far over near, 50 / 0.5, gives 69.39.
    EXPECT_NEAR(69.39f, scale, 0.01f);
    const Vector4 start = fog->globalFogMaterial->GetVector(covane::StringNew("_StartDistance"));
    EXPECT_FLOAT_EQ(1.0f / 200.0f, start.x);
    // y is the corner distance less the start distance of 200, here 69.39 - 200 = -130.61, so it
    // may be negative.
    EXPECT_NEAR(scale - 200.0f, start.y, 1e-3f);
    EXPECT_FLOAT_EQ(0.01f, fog->globalFogMaterial->GetFloat(covane::StringNew("_GlobalDensity")));
    // Row 0 is the top left corner at the scale's distance, looking down +z.
    const float x = corners.m00, y = corners.m01, z = corners.m02;
    EXPECT_NEAR(scale, std::sqrt(x * x + y * y + z * z), 1e-3f);
    EXPECT_LT(x, 0.0f);
    EXPECT_GT(y, 0.0f);
    EXPECT_NEAR(-0.3849f / 0.6939f * scale, x, 0.01f);
    EXPECT_NEAR(0.2887f / 0.6939f * scale, y, 0.01f);
    // The blit's four corners carry their rows 3, 2, 1, 0 in z, on unit 0.
    ASSERT_EQ(4u, Vertices().size());
    const float rows[4] = {3.0f, 2.0f, 1.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(rows[i], Vertices()[i].z);
        EXPECT_FLOAT_EQ(0.0f, MultiTexCoords()[i].x);
    }
    // The recorded x is the texture unit, so the coordinate itself sits in y and z: the third
    // vertex is at (1, 1).
    EXPECT_FLOAT_EQ(1.0f, MultiTexCoords()[2].y);
    EXPECT_FLOAT_EQ(1.0f, MultiTexCoords()[2].z);
}
}
