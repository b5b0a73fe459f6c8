/*
 * Runs the HDR bloom, the mobile bloom and the tonemapping effect over small cameras and checks
 * the blits that each run records. A test builds a camera with an effect, changes the effect's
 * fields, names the shader values to record with Watch, and then calls RunChain. A blit's watched
 * values stand in the order of the names given to Watch, so reordering those names means
 * renumbering the indices in the checks. Blits are addressed by their place in the chain, so an
 * added or dropped step shifts the later indices too.
 */
#include <gtest/gtest.h>

#include "Game/Effects/BloomEffects.h"
#include "Game/Effects/TonemappingEffects.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"

namespace posteffects
{
namespace
{
using KemraEngine::RenderTextureFormat;
using KemraEngine::Vector4;

// Compared with a blit's destFormat as a plain integer: the HDR test expects it, and the plain
// bloom test rules it out for the quarter-size steps.
constexpr int32_t kHalfFloat = 2;

// Each Make helper overwrites m_Camera, so in a loop RunChain(m_Camera) runs the effect that was
// made last.
class BloomTest : public PostEffectsTest
{
protected:
    HdrBloomEffect* MakeBloom(int32_t width, int32_t height, bool hdr = false)
    {
        // The hdr flag goes to the camera alone. The effect's own choice is hdrMode, which a test
        // sets afterwards.
        m_Camera = MakeCamera(width, height, hdr);
        auto* bloom = AddEffect<HdrBloomEffect>(m_Camera);
        // The flare shaders are assigned along with the basic ones, so a test can switch the
        // flares on through fields alone.
        bloom->mixShader = EffectShader("BloomMix.shader");
        bloom->ghostShader = EffectShader("BloomGhosts.shader");
        bloom->maskShader = EffectShader("BloomMask.shader");
        bloom->axisBlurShader = EffectShader("BloomAxisBlur.shader");
        bloom->addShader = EffectShader("BloomAdd.shader");
        bloom->streakShader = EffectShader("BloomStreaks.shader");
        bloom->brightPassShader = EffectShader("BloomBrightPass.shader");
        return bloom;
    }
    MobileBloomEffect* MakeMobile(int32_t width, int32_t height)
    {
        m_Camera = MakeCamera(width, height);
        auto* bloom = AddEffect<MobileBloomEffect>(m_Camera);
        // A static local, so the class is looked up on the first call and reused by later ones.
        static covane::Class* materialClass = covane::ClassFromFullName(KemraEngine::Material::kScriptTypeName);
        auto* material = static_cast<KemraEngine::Material*>(covane::NewObject(materialClass));
        material->ConstructWithShader(EffectShader("MobileBloom.shader"));
        bloom->mobileMaterial = material;
        return bloom;
    }
    // Joins shader and pass into one string such as "Hidden/BloomMix:2", so that a whole chain can
    // be compared, order included, in a single assertion. A pass of -1 appears as ":-1".
    static std::vector<std::string> Shaders(const std::vector<Blit>& blits)
    {
        std::vector<std::string> names;
        for (const Blit& blit : blits)
            names.push_back(blit.shader + ":" + std::to_string(blit.pass));
        return names;
    }
    KemraEngine::Camera* m_Camera = nullptr;
};

void ExpectVector(const Vector4& expected, const Vector4& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-5f) << what;
}
}

TEST_F(BloomTest, WithoutHdrTheBloomRunsItsStepsAtAQuarterOfTheSource)
{
    HdrBloomEffect* bloom = MakeBloom(64, 48);
    Watch({"_Threshold", "_Offsets"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    // Two shrinking steps, the bright pass, two blur pairs and the final blend. The indices used
    // below follow this order: 2 is the bright pass, 3 to 6 are the blurs.
    const std::vector<std::string> expected = {"Hidden/BloomMix:2", "Hidden/BloomMix:2", "Hidden/BloomBrightPass:-1",
        "Hidden/BloomAxisBlur:-1", "Hidden/BloomAxisBlur:-1", "Hidden/BloomAxisBlur:-1", "Hidden/BloomAxisBlur:-1",
        "Hidden/BloomMix:1"};
    ASSERT_EQ(expected, Shaders(blits));
    EXPECT_FALSE(bloom->usingHdr);
    EXPECT_EQ(32, blits[0].destWidth);
    EXPECT_EQ(24, blits[0].destHeight);
    // Skips the half-size first blit and the last one, which goes to the chain's destination,
    // leaving the steps that work at 64 / 4 by 48 / 4.
    for (size_t i = 1; i + 1 < blits.size(); ++i)
    {
        EXPECT_EQ(16, blits[i].destWidth) << i;
        EXPECT_EQ(12, blits[i].destHeight) << i;
        EXPECT_NE(kHalfFloat, blits[i].destFormat) << i;
    }
    // The second component is the rescale after the cut, 1 / (1 - 0.5) = 2.
    ExpectVector(Vector4{0.5f, 2.0f, 0.0f, 0.0f}, blits[2].watched[0], "threshold");
    // Spreads 1.5 and 2.25: vertical, then horizontal over the 4:3 ratio.
    ExpectVector(Vector4{0.0f, 1.5f / 512.0f, 0.0f, 0.0f}, blits[3].watched[1], "first vertical");
    // Dividing by the aspect ratio makes the horizontal step smaller: 1.5 / (4 / 3) = 1.125, over
    // 512.
    ExpectVector(Vector4{1.5f / (4.0f / 3.0f) / 512.0f, 0.0f, 0.0f, 0.0f}, blits[4].watched[1], "first horizontal");
    ExpectVector(Vector4{0.0f, 2.25f / 512.0f, 0.0f, 0.0f}, blits[5].watched[1], "second vertical");
    EXPECT_TRUE(blits.back().intoChainDestination);
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(BloomTest, ABloomInHdrWorksInHalfFloatWithTheUnscaledThreshold)
{
    HdrBloomEffect* bloom = MakeBloom(64, 48, true);
    bloom->hdrMode = 1;
    // With 0 asked for, the pass 1 expected at the end can come only from the HDR path replacing
    // the requested blend.
    bloom->finalBlendPass = 0;
    Watch({"_Threshold"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_EQ(8u, blits.size());
    EXPECT_TRUE(bloom->usingHdr);
    EXPECT_EQ(kHalfFloat, blits[1].destFormat);
    // In HDR the second component stays 1, where the same 0.5 threshold gives 2 without HDR.
    ExpectVector(Vector4{0.5f, 1.0f, 0.0f, 0.0f}, blits[2].watched[0], "threshold");
    EXPECT_EQ(1, blits.back().pass);
}

TEST_F(BloomTest, TheHdrDecisionFollowsTheModeTheSourceAndTheDevice)
{
    // Mode 1 turns HDR on although the camera is not HDR, but only where half float is supported.
    // Modes 0 and 2 leave it off for these cameras.
    const struct
    {
        int32_t mode;
        bool cameraHdr, halfFloat, expected;
    } rows[] = {
        {0, false, true, false}, {1, false, true, true}, {1, false, false, false}, {2, false, true, false},
    };
    for (const auto& row : rows)
    {
        // Format support is set before the effect is made and run, so it is in place when the
        // effect decides.
        SetFormat(RenderTextureFormat::ARGBHalf, row.halfFloat);
        HdrBloomEffect* bloom = MakeBloom(64, 48, row.cameraHdr);
        bloom->hdrMode = row.mode;
        bloom->finalBlendPass = 0;
        const std::vector<Blit>& blits = RunChain(m_Camera);
        EXPECT_EQ(row.expected, bloom->usingHdr) << row.mode << row.cameraHdr << row.halfFloat;
        ASSERT_FALSE(blits.empty());
        // The requested pass 0 survives without HDR and is replaced by 1 with it, so the last blit
        // confirms the usingHdr flag independently.
        EXPECT_EQ(row.expected ? 1 : 0, blits.back().pass) << row.mode;
    }
}

TEST_F(BloomTest, NoBlurPassesBecomeOneAndTheStreaksAddWithoutGhosts)
{
    HdrBloomEffect* bloom = MakeBloom(64, 48);
    // The run raises 0 to 1 and stores it back in the field, which leaves a single blur pair at
    // indices 3 and 4.
    bloom->bloomBlurPasses = 0;
    bloom->lensFlaresEnabled = true;
    bloom->streakBlurPasses = 1;
    Watch({"_Threshold", "_TintColor", "f:_StretchWidth"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    EXPECT_EQ(1, bloom->bloomBlurPasses);
    // The streak work sits between the bloom's blur and the final blend: 5 is the streak
    // threshold, 7 to 9 are the stretches, 10 and 11 are the one streak blur pair, and 12 adds the
    // result.
    const std::vector<std::string> expected = {"Hidden/BloomMix:2", "Hidden/BloomMix:2", "Hidden/BloomBrightPass:-1",
        "Hidden/BloomAxisBlur:-1", "Hidden/BloomAxisBlur:-1", "Hidden/BloomStreaks:2", "Hidden/BloomStreaks:3",
        "Hidden/BloomStreaks:1", "Hidden/BloomStreaks:1", "Hidden/BloomStreaks:1", "Hidden/BloomAxisBlur:-1",
        "Hidden/BloomAxisBlur:-1", "Hidden/BloomAdd:-1", "Hidden/BloomMix:1"};
    ASSERT_EQ(expected, Shaders(blits));
    // The same rescale as for the bloom, here with a threshold of 0.3: 1 / (1 - 0.3).
    ExpectVector(Vector4{0.3f, 1.0f / 0.7f, 0.0f, 0.0f}, blits[5].watched[0], "streak threshold");
    const float a = 0.75f;
    // The alpha is scaled by 0.75 like the colours, giving 0.3, 0.3, 0.6 and 0.5625.
    ExpectVector(Vector4{0.4f * a, 0.4f * a, 0.8f * a, a * a}, blits[5].watched[1], "tint");
    // The width doubles from stretch to stretch. A value watched with the "f:" prefix is a single
    // float and is read from x.
    EXPECT_FLOAT_EQ(3.5f, blits[7].watched[2].x);
    EXPECT_FLOAT_EQ(7.0f, blits[8].watched[2].x);
    EXPECT_FLOAT_EQ(14.0f, blits[9].watched[2].x);
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(BloomTest, GhostsAreMaskedAndTintedByTheFlareStrength)
{
    HdrBloomEffect* bloom = MakeBloom(64, 48);
    bloom->lensFlaresEnabled = true;
    // Mode 0 selects the ghosts; the streak test keeps the default mode and gets streaks.
    bloom->flareMode = 0;
    bloom->flareStrength = 2.0f;
    Watch({"_FlareColorD", "f:_Intensity"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    // The eight steps of the plain bloom plus three for the ghosts: a second bright pass at 7, the
    // mask at 8 and the ghosts at 9, just before the final blend.
    ASSERT_EQ(11u, blits.size());
    EXPECT_EQ("Hidden/BloomBrightPass", blits[7].shader);
    EXPECT_EQ("Hidden/BloomMask", blits[8].shader);
    EXPECT_FLOAT_EQ(0.975f, blits[8].watched[1].x);
    EXPECT_EQ("Hidden/BloomGhosts", blits[9].shader);
    // The strength of 2 scales the alpha as well as the colours: twice 0.8, 0.4, 0 and 0.75.
    ExpectVector(Vector4{1.6f, 0.8f, 0.0f, 1.5f}, blits[9].watched[0], "ghost D");
}

TEST_F(BloomTest, TheMobileBloomSendsItsParametersAndKeepsItsTwoBuffers)
{
    MobileBloomEffect* bloom = MakeMobile(64, 48);
    Watch({"_Parameter", "_OffsetsA", "_OffsetsB"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    const std::vector<std::string> expected = {
        "Hidden/MobileBloom:1", "Hidden/MobileBloom:2", "Hidden/MobileBloom:2", "Hidden/MobileBloom:0"};
    ASSERT_EQ(expected, Shaders(blits));
    ExpectVector(Vector4{0.0f, 0.0f, 0.75f, 2.8f}, blits[0].watched[0], "parameters");
    // One texel of the 64 by 48 source. The expected taps are multiples of it, not of the 16 by 12
    // buffers: the horizontal ones are 6 / 64 apart from the centre.
    const float x = 1.0f / 64.0f, y = 1.0f / 48.0f;
    ExpectVector(Vector4{1.5f * x, 1.5f * y, -1.5f * x, 1.5f * y}, blits[0].watched[1], "first taps");
    ExpectVector(Vector4{6.0f * x, 0.0f, -6.0f * x, 0.0f}, blits[1].watched[1], "horizontal taps");
    ExpectVector(Vector4{0.0f, 2.0f * y, 0.0f, -2.0f * y}, blits[2].watched[2], "vertical taps");
    EXPECT_EQ(16, blits[0].destWidth);
    EXPECT_EQ(12, blits[0].destHeight);
    EXPECT_TRUE(bloom->mobileSupported);
    // The second run must reuse this buffer, so it has to keep the same pointer and request no
    // temporaries. Disabling the effect is what gives both buffers up.
    KemraEngine::RenderTexture* kept = bloom->quarterA;
    RunChain(m_Camera);
    EXPECT_EQ(kept, bloom->quarterA);
    EXPECT_TRUE(TemporaryRequests().empty());
    bloom->set_enabled(false);
    EXPECT_EQ(nullptr, bloom->quarterA);
    EXPECT_EQ(nullptr, bloom->quarterB);
}

TEST_F(BloomTest, AMobileBloomWithoutAMaterialDisablesItselfAndCopies)
{
    MobileBloomEffect* bloom = MakeMobile(64, 48);
    // Undoes the helper's assignment before the first run. The picture must still get through, as
    // one plain copy, in the same run that disables the effect.
    bloom->mobileMaterial = nullptr;
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ("copy", blits[0].shader);
    EXPECT_FALSE(bloom->get_enabled());
}

// Sizes divided from a small source stay at a pixel or more, and the
// picture still reaches the chain's destination.
TEST_F(BloomTest, OnTinySourcesEveryTemporaryIsAtLeastAPixelAndTheDestinationIsWritten)
{
    // Integer division by four turns 1, 2 and 3 into 0, so these sizes exercise the lower limit of
    // one pixel.
    const int32_t sizes[][2] = {{1, 1}, {3, 2}};
    for (const auto& size : sizes)
    {
        // Effect 0 is the bloom with flares, 1 the mobile bloom, and 2 to 4 are tonemapping with
        // modes 1, 5 and 6.
        for (int32_t effect = 0; effect < 5; ++effect)
        {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " effect " + std::to_string(effect));
            if (effect == 0)
                MakeBloom(size[0], size[1])->lensFlaresEnabled = true;
            else if (effect == 1)
                MakeMobile(size[0], size[1]);
            else
            {
                m_Camera = MakeCamera(size[0], size[1], true);
                auto* tone = AddEffect<TonemappingEffect>(m_Camera);
                tone->toneShader = EffectShader("Tonemapping.shader");
                tone->toneMode = effect == 2 ? 1 : effect == 3 ? 5 : 6;
                tone->adaptiveSize = size[0] * 2;
            }
            const std::vector<Blit>& blits = RunChain(m_Camera);
            for (const auto& request : TemporaryRequests())
            {
                EXPECT_GE(request.first, 1);
                EXPECT_GE(request.second, 1);
            }
            // Rendering into a texture while sampling it gives undefined results, so source and
            // destination must differ even when small sizes collapse to the same dimensions.
            for (const Blit& blit : blits)
                EXPECT_FALSE(blit.sameTexture);
            ASSERT_FALSE(blits.empty());
            EXPECT_TRUE(blits.back().intoChainDestination);
            EXPECT_EQ(0u, OutstandingTemporaries());
            // Takes this camera out of play before the next round creates another.
            m_Camera->get_gameObject()->set_active(false);
        }
    }
}
}
