/*
 * Checks the tone mapping and colour curve effects through the blits they issue, the values they
 * send and the lookup tables they bake from curves. The tone tests choose a mode and compare the
 * sequence of passes, from a single blit for the fixed operators to a chain of shrinking squares
 * for the adaptive ones. The curve tests start from straight lines, so an expected texel can be
 * worked out from its index. Several tests also check that the temporaries taken during the run
 * were given back.
 */
#include <gtest/gtest.h>

#include "Game/Effects/TonemappingEffects.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"
#include "Tests/Support/LogCapture.h"

namespace posteffects
{
namespace
{
using KemraEngine::Vector4;

// The red channel of one texel of a table.
float Texel(KemraEngine::Texture2D* table, int32_t x, int32_t y)
{
    covane::Array* pixels = table->GetPixels(x, y, 1, 1, 0);
    return reinterpret_cast<KemraEngine::Color*>(covane::ArrayElements(pixels))[0].r;
}

class ToneCurveTest : public PostEffectsTest
{
protected:
    // The mode is stored as given, without a range check, so a test can pass an unknown one. Other
    // fields keep their defaults until the test changes them, which has to happen before RunChain.
    TonemappingEffect* MakeTone(int32_t mode, int32_t width = 64, int32_t height = 48)
    {
        m_Camera = MakeCamera(width, height, true);
        auto* tone = AddEffect<TonemappingEffect>(m_Camera);
        tone->toneShader = EffectShader("Tonemapping.shader");
        tone->toneMode = mode;
        return tone;
    }
    CurvesColorCorrectionEffect* MakeCurves()
    {
        m_Camera = MakeCamera(64, 48);
        auto* curves = AddEffect<CurvesColorCorrectionEffect>(m_Camera);
        curves->simpleCurvesShader = EffectShader("CurvesSimple.shader");
        curves->depthCurvesShader = EffectShader("CurvesDepth.shader");
        curves->selectiveShader = EffectShader("CurvesSelective.shader");
        // Two keys with slope 1 make the identity line, so texel i of a 256-wide table should read
        // i / 255. Each call makes a new curve, so no two fields share one object.
        const auto line = [] {
            return Effects::NewCurve({KemraEngine::Keyframe::Make(0.0f, 0.0f, 1.0f, 1.0f),
                KemraEngine::Keyframe::Make(1.0f, 1.0f, 1.0f, 1.0f)});
        };
        curves->redCurve = line();
        curves->greenCurve = line();
        // A single key of value 2 gives a constant curve above 1, which shows whether baking
        // clamps.
        curves->blueCurve = Effects::NewCurve({KemraEngine::Keyframe::Make(0.0f, 2.0f)});
        curves->depthCurve = line();
        curves->depthRedCurve = line();
        curves->depthGreenCurve = line();
        curves->depthBlueCurve = line();
        return curves;
    }
    KemraEngine::Camera* m_Camera = nullptr;
};
}

TEST_F(ToneCurveTest, EachFixedOperatorHasItsPassAndTheExposureIsKeptAboveALeast)
{
    const struct
    {
        int32_t mode;
        float exposure;
        int32_t pass;
        float sent;
    } rows[] = {{0, 1.5f, 6, 1.5f}, {2, 0.0f, 5, 0.001f}, {3, 2.0f, 8, 2.0f}, {4, 1.5f, 7, 0.75f}};
    for (const auto& row : rows)
    {
        TonemappingEffect* tone = MakeTone(row.mode);
        tone->exposure = row.exposure;
        Watch({"f:_ExposureAdjustment"});
        const std::vector<Blit>& blits = RunChain(m_Camera);
        ASSERT_EQ(1u, blits.size()) << row.mode;
        EXPECT_EQ("Hidden/Tonemapper", blits[0].shader);
        EXPECT_EQ(row.pass, blits[0].pass) << row.mode;
        EXPECT_FLOAT_EQ(row.sent, blits[0].watched[0].x) << row.mode;
        // The lower limit is written back to the field, but the halving of mode 4 is not: its
        // field still holds 1.5.
        EXPECT_FLOAT_EQ(std::max(row.exposure, 0.001f), tone->exposure);
        EXPECT_TRUE(blits[0].intoChainDestination);
        m_Camera->get_gameObject()->set_active(false);
    }
}

TEST_F(ToneCurveTest, TheDefaultUserCurveSpansTwoAndIsBakedIntoItsTable)
{
    TonemappingEffect* tone = MakeTone(1);
    Watch({"f:_RangeScale"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ(4, blits[0].pass);
    // The scale is the inverse of the curve's time span: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, blits[0].watched[0].x);
    // The test assigns no curve, so the effect has made this one itself during the run.
    ASSERT_NE(nullptr, tone->userCurve);
    EXPECT_EQ(2, tone->userCurve->get_length());
    ASSERT_NE(nullptr, tone->curveTexture);
    EXPECT_EQ(256, tone->curveTexture->get_width());
    EXPECT_EQ(1, tone->curveTexture->get_height());
    // Texel 255 holds the curve at time 2, texel 0 at time 0.
    EXPECT_NEAR(1.0f, Texel(tone->curveTexture, 255, 0), 1.0f / 255.0f);
    EXPECT_NEAR(0.0f, Texel(tone->curveTexture, 0, 0), 1.0f / 255.0f);
}

TEST_F(ToneCurveTest, TheAdaptiveModeReducesItsSquareInEightLevelsAndCarriesTheWhitePoint)
{
    TonemappingEffect* tone = MakeTone(6);
    // Zero is below the least value allowed; the checks further down expect 0.001 both in the
    // field and in _HdrParams.
    tone->midGrey = 0.0f;
    Watch({"_HdrParams", "f:_AdaptionSpeed"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    std::vector<int32_t> sides;
    for (const auto& request : TemporaryRequests())
        sides.push_back(request.first);
    // The square itself comes first, then one target for each halving down to a single texel. 256
    // halves eight times, which is what LevelCount returns.
    EXPECT_EQ((std::vector<int32_t>{256, 128, 64, 32, 16, 8, 4, 2, 1}), sides);
    EXPECT_EQ(8, TonemappingEffect::LevelCount(256));
    // The copy into the square, the measure, seven reductions, the adaptation and the mapping.
    ASSERT_EQ(11u, blits.size());
    EXPECT_EQ("copy", blits[0].shader);
    EXPECT_EQ(256, blits[0].destWidth);
    EXPECT_EQ(1, blits[1].pass);
    // Mode 6 reduces with pass 9, where mode 5 uses a plain copy.
    for (size_t i = 2; i < 9; ++i)
        EXPECT_EQ(9, blits[i].pass) << i;
    // Adaptation goes from one texel to one texel, blending by the speed sent with it.
    EXPECT_EQ(2, blits[9].pass);
    EXPECT_EQ(1, blits[9].sourceWidth);
    EXPECT_EQ(1, blits[9].destWidth);
    EXPECT_FLOAT_EQ(1.5f, blits[9].watched[1].x);
    EXPECT_EQ(10, blits[10].pass);
    EXPECT_FLOAT_EQ(0.001f, tone->midGrey);
    EXPECT_FLOAT_EQ(4.0f, blits[10].watched[0].w);
    EXPECT_FLOAT_EQ(0.001f, blits[10].watched[0].x);
    EXPECT_TRUE(blits[10].intoChainDestination);
    // The adapted luminance persists; no temporary stays out.
    ASSERT_NE(nullptr, tone->adaptedLum);
    // False means nothing had to be created, as the target from the run is still there. Were it
    // rebuilt, the adapted value would be lost between frames.
    EXPECT_FALSE(tone->CreateAdaptedLuminance());
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(ToneCurveTest, ModeFiveCopiesBetweenLevelsAndASquareBelowTwoIsItsOwnMeasure)
{
    TonemappingEffect* tone = MakeTone(5);
    // 4 halves twice, so the targets are 4, 2 and 1. That makes five blits: the copy in, the
    // measure into 2, one copy into 1, the adaptation and the mapping.
    tone->adaptiveSize = 4;
    // Held by value, because the second run below is assigned to the same variable.
    std::vector<Blit> blits = RunChain(m_Camera);
    ASSERT_EQ(5u, blits.size());
    EXPECT_EQ(1, blits[1].pass);
    EXPECT_EQ("copy", blits[2].shader);
    EXPECT_EQ(2, blits[3].pass);
    EXPECT_EQ(0, blits[4].pass);

    // A square of one texel has no smaller level, so the measure and the reductions drop out. The
    // adaptation reads the square directly, leaving three blits.
    tone->adaptiveSize = 1;
    blits = RunChain(m_Camera);
    ASSERT_EQ(3u, blits.size());
    EXPECT_EQ("copy", blits[0].shader);
    EXPECT_EQ(2, blits[1].pass);
    EXPECT_EQ(1, blits[1].sourceWidth);
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(ToneCurveTest, AnUnknownAdaptiveModeLogsAnErrorAndPassesThePicture)
{
    MakeTone(7);
    // The capture has to exist before the chain runs, since the error is logged while rendering.
    LogCapture log;
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_FALSE(blits.empty());
    EXPECT_EQ("copy", blits.back().shader);
    EXPECT_TRUE(blits.back().intoChainDestination);
    EXPECT_EQ(1u, log.CountContaining("TonemappingEffect"));
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(ToneCurveTest, PlainCurvesAreOneBlitThroughTheSimpleMaterialWithTheirBakedTable)
{
    CurvesColorCorrectionEffect* curves = MakeCurves();
    RunFrames(1);
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ("Hidden/ColorCorrectionCurvesSimple", blits[0].shader);
    EXPECT_TRUE(blits[0].intoChainDestination);
    // A cleared flag means the tables match the curves.
    EXPECT_FALSE(curves->texturesDirty);
    ASSERT_NE(nullptr, curves->rgbTexture);
    EXPECT_EQ(4, curves->rgbTexture->get_height());
    // Row 2 holds the blue curve, clamped to 1; row 0 the red line.
    EXPECT_NEAR(1.0f, Texel(curves->rgbTexture, 0, 2), 1.0f / 255.0f);
    // On the straight red line, texel 128 holds 128 / 255, about 0.502. The tolerance is one step
    // of an 8-bit channel.
    EXPECT_NEAR(128.0f / 255.0f, Texel(curves->rgbTexture, 128, 0), 1.0f / 255.0f);
    EXPECT_NEAR(128.0f / 255.0f, Texel(curves->rgbDepthTexture, 128, 1), 1.0f / 255.0f);
    EXPECT_NEAR(1.0f, Texel(curves->depthCurveTexture, 255, 0), 1.0f / 255.0f);
    // The depth tables are baked even with depth correction off, but the camera is not asked for a
    // depth texture.
    EXPECT_EQ(0, static_cast<int32_t>(m_Camera->get_depthTextureMode()));
}

TEST_F(ToneCurveTest, SelectiveReplacementGoesThroughATemporaryAndDepthCurvesAskForDepth)
{
    CurvesColorCorrectionEffect* curves = MakeCurves();
    curves->selectiveEnabled = true;
    curves->depthCorrection = true;
    curves->selectiveFrom = KemraEngine::Color{1.0f, 0.0f, 0.0f, 1.0f};
    Watch({"_SelColor"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_EQ(2u, blits.size());
    EXPECT_EQ("Hidden/ColorCorrectionCurves", blits[0].shader);
    // The selective pass needs the corrected picture as its input, so the curves draw into a
    // temporary of camera width and the second blit fills the destination.
    EXPECT_FALSE(blits[0].intoChainDestination);
    EXPECT_EQ(64, blits[0].destWidth);
    EXPECT_EQ("Hidden/ColorCorrectionSelective", blits[1].shader);
    EXPECT_FLOAT_EQ(1.0f, blits[1].watched[0].x);
    EXPECT_FLOAT_EQ(0.0f, blits[1].watched[0].y);
    EXPECT_TRUE(blits[1].intoChainDestination);
    // The mode is a set of flags; the mask tests the depth bit alone.
    EXPECT_EQ(1, static_cast<int32_t>(m_Camera->get_depthTextureMode()) & 1);
    EXPECT_EQ(0u, OutstandingTemporaries());
    // Disabling releases the material and the table and clears the pointers, so nothing stale is
    // left to reuse.
    curves->set_enabled(false);
    EXPECT_EQ(nullptr, curves->curvesMaterial);
    EXPECT_EQ(nullptr, curves->rgbTexture);
}
}
