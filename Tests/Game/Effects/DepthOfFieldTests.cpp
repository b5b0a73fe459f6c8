/*
 * Runs the depth of field, scatter and tilt-shift effects on a test camera and checks the blits,
 * texture sizes and corrected settings that result. Each Make helper creates a camera with one
 * effect and its shaders; the test then changes fields and calls RunChain, which records the
 * blits. Because the depth of field writes into its own source, many tests also check that no blit
 * reads the texture it renders into. Loops that build an effect per round deactivate its camera at
 * the end of the round.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Game/Effects/DepthOfFieldEffects.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"
#include "Tests/Support/LogCapture.h"

namespace posteffects
{
namespace
{
// The helpers share m_Camera and overwrite it, so the clip planes and chain runs in a test concern
// the effect made last.
class DepthOfFieldTest : public PostEffectsTest
{
protected:
    DepthOfFieldEffect* MakeDof(int32_t width, int32_t height)
    {
        m_Camera = MakeCamera(width, height);
        auto* dof = AddEffect<DepthOfFieldEffect>(m_Camera);
        dof->defocusShader = EffectShader("DepthOfFieldDefocus.shader");
        dof->defocusBlurShader = EffectShader("DepthOfFieldBlur.shader");
        dof->bokehSpriteShader = EffectShader("DepthOfFieldBokeh.shader");
        return dof;
    }
    ScatterDepthOfFieldEffect* MakeScatter(int32_t width, int32_t height)
    {
        m_Camera = MakeCamera(width, height);
        auto* scatter = AddEffect<ScatterDepthOfFieldEffect>(m_Camera);
        scatter->scatterShader = EffectShader("ScatterDepthOfField.shader");
        return scatter;
    }
    TiltShiftEffect* MakeTilt(int32_t width, int32_t height)
    {
        m_Camera = MakeCamera(width, height);
        auto* tilt = AddEffect<TiltShiftEffect>(m_Camera);
        tilt->tiltShader = EffectShader("TiltShift.shader");
        return tilt;
    }
    // Filtering by destination width separates the full-size blits, 64 wide in most tests, from
    // the work at half and quarter size that uses the same shader.
    static size_t Count(const std::vector<Blit>& blits, const std::string& shader, int32_t width)
    {
        return size_t(std::count_if(blits.begin(), blits.end(),
            [&](const Blit& blit) { return blit.shader == shader && blit.destWidth == width; }));
    }
    // Reports the index, shader and pass of an offending blit, since a single chain can use one
    // shader many times.
    static void ExpectNoBlitOntoItself(const std::vector<Blit>& blits)
    {
        for (size_t i = 0; i < blits.size(); ++i)
            EXPECT_FALSE(blits[i].sameTexture) << i << " " << blits[i].shader << ":" << blits[i].pass;
    }
    KemraEngine::Camera* m_Camera = nullptr;
};
}

TEST_F(DepthOfFieldTest, TheLowResolutionWorksAtAHalfAndAQuarterAndAsksForDepth)
{
    DepthOfFieldEffect* dof = MakeDof(1024, 768);
    const std::vector<Blit>& blits = RunChain(m_Camera);
    // Bit 1 of the depth texture mode asks the camera for a depth texture. Masking keeps the check
    // valid if other bits are set too.
    EXPECT_EQ(1, static_cast<int32_t>(m_Camera->get_depthTextureMode()) & 1);
    std::vector<std::pair<int32_t, int32_t>> sizes = TemporaryRequests();
    // Sizes are requested repeatedly and in no order that matters here, so they are sorted and
    // reduced to the distinct ones. Sorting has to come first because unique drops only
    // neighbouring duplicates.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    // The source's own copy, the medium and low work and their blur temporaries.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{256, 192}, {512, 384}, {1024, 768}}), sizes);
    // The default resolution gives dividers 2 and 4: 1024 / 2 = 512 for the medium work and 1024 /
    // 4 = 256 for the low work.
    EXPECT_EQ(2, dof->BaseDivider());
    EXPECT_EQ(4, dof->LowDivider());
    ASSERT_FALSE(blits.empty());
    EXPECT_EQ("Hidden/DepthOfFieldDefocus", blits.back().shader);
    EXPECT_EQ(0, blits.back().pass);
    EXPECT_TRUE(blits.back().intoChainDestination);
    ExpectNoBlitOntoItself(blits);
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(DepthOfFieldTest, TheDividersFollowTheResolution)
{
    // The low divider is the base divider or twice it: 3 gives 2 and 2, while 2 and 4 double from
    // 1 to 2 and from 2 to 4.
    const struct
    {
        int32_t resolution, base, low;
    } rows[] = {{2, 1, 2}, {3, 2, 2}, {4, 2, 4}};
    DepthOfFieldEffect* dof = MakeDof(64, 48);
    for (const auto& row : rows)
    {
        // The dividers follow the field directly, so one effect serves all rows and no chain has
        // to run.
        dof->dofResolution = row.resolution;
        EXPECT_EQ(row.base, dof->BaseDivider()) << row.resolution;
        EXPECT_EQ(row.low, dof->LowDivider()) << row.resolution;
    }
}

// The circle of the background is written into the source through a copy:
// no pass reads the texture it renders into.
TEST_F(DepthOfFieldTest, TheSourcesOwnPassGoesThroughACopyOfIt)
{
    MakeDof(64, 48);
    Watch({"_CurveParams"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_GE(blits.size(), 2u);
    EXPECT_EQ("copy", blits[0].shader);
    EXPECT_EQ(64, blits[0].destWidth);
    EXPECT_EQ("Hidden/DepthOfFieldDefocus", blits[1].shader);
    EXPECT_EQ(3, blits[1].pass);
    // Both sides are 64 wide, so size alone cannot tell the copy from the source; sameTexture is
    // what proves they are different textures.
    EXPECT_EQ(64, blits[1].sourceWidth);
    EXPECT_EQ(64, blits[1].destWidth);
    EXPECT_FALSE(blits[1].sameTexture);
    ExpectNoBlitOntoItself(blits);
}

TEST_F(DepthOfFieldTest, TheSimpleFocusSendsTheReciprocalCurves)
{
    DepthOfFieldEffect* dof = MakeDof(64, 48);
    // Round clip planes make the focus easy to follow: (26 - 1) / (101 - 1) = 0.25.
    m_Camera->set_nearClipPlane(1.0f);
    m_Camera->set_farClipPlane(101.0f);
    dof->focusDistance = 26.0f;
    Watch({"_CurveParams"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_GE(blits.size(), 2u);
    EXPECT_NEAR(0.25f, dof->focus01, 1e-5f);
    // Half of focus01. The shader receives the reciprocal, 1 / 0.125 = 8, in x and y, and the
    // focus itself in w.
    EXPECT_NEAR(0.125f, dof->nearCurve, 1e-5f);
    // Index 1 is the pass that writes the circle into the source; index 0 is the plain copy before
    // it.
    EXPECT_NEAR(8.0f, blits[1].watched[0].x, 1e-3f);
    EXPECT_NEAR(8.0f, blits[1].watched[0].y, 1e-3f);
    EXPECT_NEAR(0.25f, blits[1].watched[0].w, 1e-5f);
    EXPECT_FLOAT_EQ(64.0f / 48.0f, dof->aspectRatio);
    // Exactly 1 / 512, whatever the source size: this camera is only 64 wide.
    EXPECT_FLOAT_EQ(0.001953125f, dof->baseTexel);
}

TEST_F(DepthOfFieldTest, TheBlurPassesChooseTheSeparablePairTheFourDirectionsOrBoth)
{
    // Setting 1 and setting 2 cost two and four blits, and setting 3 runs both, hence 2 + 4 = 6.
    const struct
    {
        int32_t passes;
        size_t lowBlits;
    } rows[] = {{1, 2}, {2, 4}, {3, 6}};
    for (const auto& row : rows)
    {
        DepthOfFieldEffect* dof = MakeDof(64, 48);
        dof->blurPasses = row.passes;
        const std::vector<Blit>& blits = RunChain(m_Camera);
        // Into the low work (16 wide) or its blur temporary, pass 0 of the blur.
        size_t low = 0;
        // Counts by shader and pass without looking at the width, so blits into the blur's
        // temporary are included.
        for (const Blit& blit : blits)
            low += blit.shader == "Hidden/DepthOfFieldBlur" && blit.pass == 0 ? 1 : 0;
        EXPECT_EQ(row.lowBlits, low) << row.passes;
        m_Camera->get_gameObject()->set_active(false);
    }
}

TEST_F(DepthOfFieldTest, AForegroundAtTheNearPlaneIsNotBlurred)
{
    DepthOfFieldEffect* dof = MakeDof(64, 48);
    dof->dofQuality = 2;
    // With the focus on the near plane nothing can lie in front of it, so the foreground work is
    // dropped although quality 2 asks for it.
    dof->focusDistance = m_Camera->get_nearClipPlane();
    const std::vector<Blit>& blits = RunChain(m_Camera);
    // The source's circle and the final blend only.
    EXPECT_EQ(2u, Count(blits, "Hidden/DepthOfFieldDefocus", 64));
    // The final blend uses pass 0 without a foreground and pass 4 with one, as the second half of
    // the test shows.
    EXPECT_EQ(0, blits.back().pass);

    // The same effect runs again with room before the focus, so the foreground has to come back
    // without rebuilding anything.
    dof->focusDistance = 5.0f;
    const std::vector<Blit>& withForeground = RunChain(m_Camera);
    // With the foreground copy and its circle written back into the source.
    EXPECT_EQ(4u, Count(withForeground, "Hidden/DepthOfFieldDefocus", 64));
    EXPECT_EQ(4, withForeground.back().pass);
    ExpectNoBlitOntoItself(withForeground);
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(DepthOfFieldTest, BokehSplatsOnePointQuadATexelAndReleasesItsMeshesOnDisable)
{
    DepthOfFieldEffect* dof = MakeDof(64, 48);
    dof->bokehEnabled = true;
    // Quality 2 with a focus beyond the near plane brings in the foreground, so the splats are
    // tested with both layers present.
    dof->dofQuality = 2;
    dof->focusDistance = 5.0f;
    dof->bokehTargets = 3;
    const std::vector<Blit>& blits = RunChain(m_Camera);
    EXPECT_TRUE(dof->bokehEnabled);
    EXPECT_EQ(2u, size_t(std::count_if(blits.begin(), blits.end(),
        [](const Blit& blit) { return blit.shader == "Hidden/DepthOfFieldDefocus" && blit.pass == 8; })));
    // One quad for each texel at a quarter of the source: 64 / 4 by 48 / 4, or 192 quads.
    EXPECT_EQ(16 * 12, QuadMeshCache::cachedQuadCount);
    EXPECT_TRUE(QuadMeshCache::MeshesReady());
    ExpectNoBlitOntoItself(blits);
    EXPECT_EQ(0u, OutstandingTemporaries());
    // The meshes live in static state shared through QuadMeshCache, not in the component, so
    // disabling has to release them explicitly along with the material.
    dof->set_enabled(false);
    EXPECT_FALSE(QuadMeshCache::MeshesReady());
    EXPECT_EQ(nullptr, dof->defocusMaterial);
}

TEST_F(DepthOfFieldTest, TheTiltShiftHoldsItsDividerAndPassesToTheirRanges)
{
    // The divider is held to 1 through 4 and the passes to 0 through 4: 9 becomes 4, -1 becomes 0,
    // 0 becomes 1 and 7 becomes 4. The last row is in range and stays as it is.
    const struct
    {
        int32_t divider, passes, storedDivider, storedPasses;
    } rows[] = {{9, -1, 4, 0}, {0, 7, 1, 4}, {2, 2, 2, 2}};
    for (const auto& row : rows)
    {
        TiltShiftEffect* tilt = MakeTilt(64, 48);
        tilt->tiltDivider = row.divider;
        tilt->tiltBlurPasses = row.passes;
        const std::vector<Blit>& blits = RunChain(m_Camera);
        // The corrected values are written back to the fields, not just used for the run.
        EXPECT_EQ(row.storedDivider, tilt->tiltDivider);
        EXPECT_EQ(row.storedPasses, tilt->tiltBlurPasses);
        ASSERT_FALSE(blits.empty());
        EXPECT_EQ(1, blits.back().pass);
        // Each blur pass takes two blits with pass 6, so the stored 4 gives 8 and 0 gives none;
        // the final blend with pass 1 remains in either case.
        EXPECT_EQ(size_t(2 * row.storedPasses), size_t(std::count_if(blits.begin(), blits.end(),
            [](const Blit& blit) { return blit.pass == 6; })));
        EXPECT_EQ(0u, OutstandingTemporaries());
        m_Camera->get_gameObject()->set_active(false);
    }
}

TEST_F(DepthOfFieldTest, TheScatterEndsWithItsQualitysPassAndNeverReadsItsTarget)
{
    // The last pass depends on quality and the reduced flag: 10 or 13 for quality 0, 11 or 12 for
    // quality 1, and 14 or 15 for quality 2, the second being the reduced one. The near blur is
    // switched on for the quality 1 rows.
    const struct
    {
        int32_t quality;
        bool reduced, nearBlur;
        int32_t pass;
    } rows[] = {{0, false, false, 10}, {0, true, false, 13}, {1, true, true, 12}, {1, false, true, 11},
        {2, true, false, 15}, {2, false, false, 14}};
    for (const auto& row : rows)
    {
        ScatterDepthOfFieldEffect* scatter = MakeScatter(64, 48);
        scatter->scatterQuality = row.quality;
        scatter->scatterReduced = row.reduced;
        scatter->scatterNearBlur = row.nearBlur;
        // Both values lie outside their ranges on purpose; after the run they must read 0.3 and 0.
        scatter->scatterFocusRange = 0.5f;
        scatter->scatterAperture = -1.0f;
        const std::vector<Blit>& blits = RunChain(m_Camera);
        ASSERT_FALSE(blits.empty());
        EXPECT_EQ(row.pass, blits.back().pass) << row.quality << row.reduced;
        EXPECT_FLOAT_EQ(0.3f, scatter->scatterFocusRange);
        EXPECT_FLOAT_EQ(0.0f, scatter->scatterAperture);
        ExpectNoBlitOntoItself(blits);
        EXPECT_EQ(0u, OutstandingTemporaries());
        m_Camera->get_gameObject()->set_active(false);
    }
}

TEST_F(DepthOfFieldTest, AnUnknownScatterQualityIsReportedAndUsesTheLowPass)
{
    ScatterDepthOfFieldEffect* scatter = MakeScatter(64, 48);
    scatter->scatterQuality = 5;
    // Created before the run so that it catches the message.
    LogCapture log;
    const std::vector<Blit>& blits = RunChain(m_Camera);
    // Falls back to the pass that quality 0 ends with when it is not reduced.
    EXPECT_EQ(10, blits.back().pass);
    // The message has to name the camera's object and appear once in the run.
    EXPECT_EQ(1u, log.CountContaining("Effects Camera"));
}

TEST_F(DepthOfFieldTest, OnTinySourcesEveryTemporaryIsAtLeastAPixel)
{
    // Dividing sides of 1, 2 or 3 by four gives 0 in integers, which the effects must raise to one
    // pixel before asking for a texture.
    const int32_t sizes[][2] = {{1, 1}, {3, 2}};
    for (const auto& size : sizes)
    {
        for (int32_t effect = 0; effect < 3; ++effect)
        {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " effect " + std::to_string(effect));
            if (effect == 0)
            {
                DepthOfFieldEffect* dof = MakeDof(size[0], size[1]);
                // Quality 2, a focus away from the near plane and the bokeh together switch on the
                // foreground and the splats, so more kinds of temporaries are requested at these
                // sizes.
                dof->dofQuality = 2;
                dof->focusDistance = 5.0f;
                dof->bokehEnabled = true;
                dof->bokehTargets = 3;
            }
            else if (effect == 1)
                MakeScatter(size[0], size[1])->scatterNearBlur = true;
            else
                MakeTilt(size[0], size[1]);
            const std::vector<Blit>& blits = RunChain(m_Camera);
            for (const auto& request : TemporaryRequests())
            {
                EXPECT_GE(request.first, 1);
                EXPECT_GE(request.second, 1);
            }
            ExpectNoBlitOntoItself(blits);
            ASSERT_FALSE(blits.empty());
            // However small the source, the chain must still finish in its destination, or the
            // camera would show nothing of the effect.
            EXPECT_TRUE(blits.back().intoChainDestination);
            EXPECT_EQ(0u, OutstandingTemporaries());
            m_Camera->get_gameObject()->set_active(false);
        }
    }
}
}
