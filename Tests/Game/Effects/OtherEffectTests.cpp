/*
 * Puts camera effects through the image-filter chain and checks the blits, passes, temporary sizes
 * and vertices they ask for, rather than the pixels. A Make helper builds a camera on a screen of
 * the given size with one effect on it and fills in the shaders; the test then sets fields and
 * calls RunChain, which returns the recorded blits. RunChain empties the shared blit and temporary
 * lists before it draws, so results have to be read before the next run. The test of the filter
 * lists runs no chain and looks at the native camera instead.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Game/Effects/OtherPostEffects.h"
#include "Game/Effects/TonemappingEffects.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"

namespace posteffects
{
namespace
{
using KemraEngine::Vector4;

class OtherEffectTest : public PostEffectsTest
{
protected:
    // Leaves the new camera in m_Camera, so a second call loses the first one; loops switch the
    // old camera's object off before they come back here.
    template<class T>
    T* Make(int32_t width, int32_t height)
    {
        m_Camera = MakeCamera(width, height);
        return AddEffect<T>(m_Camera);
    }
    // AddComponent has already returned when the shaders are assigned, so a test may still replace
    // or clear one, as long as it does so before RunChain.
    FullscreenAntialiasingEffect* MakeAntialiasing(int32_t width, int32_t height)
    {
        auto* aa = Make<FullscreenAntialiasingEffect>(width, height);
        aa->aaShader0 = EffectShader("AntialiasingSimple.shader");
        aa->aaShader1 = EffectShader("AntialiasingEdge.shader");
        aa->aaShader2 = EffectShader("AntialiasingDiagonal.shader");
        aa->aaShader3 = EffectShader("AntialiasingDirectional.shader");
        aa->aaShader4 = EffectShader("AntialiasingNormals.shader");
        aa->aaShader5 = EffectShader("AntialiasingFast.shader");
        aa->aaShader6 = EffectShader("AntialiasingTwoPass.shader");
        return aa;
    }
    ContrastEnhanceEffect* MakeContrast(int32_t width, int32_t height)
    {
        auto* contrast = Make<ContrastEnhanceEffect>(width, height);
        contrast->enhanceCompositeShader = EffectShader("ContrastComposite.shader");
        contrast->enhanceBlurShader = EffectShader("ContrastBlur.shader");
        return contrast;
    }
    CreaseEffect* MakeCrease(int32_t width, int32_t height)
    {
        auto* crease = Make<CreaseEffect>(width, height);
        crease->creaseBlurShader = EffectShader("CreaseBlur.shader");
        crease->depthSampleShader = EffectShader("CreaseDepth.shader");
        crease->creaseMixShader = EffectShader("CreaseApply.shader");
        return crease;
    }
    VignetteAberrationEffect* MakeVignette(int32_t width, int32_t height)
    {
        auto* vignette = Make<VignetteAberrationEffect>(width, height);
        vignette->vignetteMixShader = EffectShader("VignetteMix.shader");
        vignette->vignetteBlurShader = EffectShader("VignetteBlur.shader");
        vignette->aberrationShader = EffectShader("ChromaticAberration.shader");
        return vignette;
    }
    NoiseAndGrainEffect* MakeGrain(int32_t width, int32_t height)
    {
        auto* grain = Make<NoiseAndGrainEffect>(width, height);
        grain->grainShader = EffectShader("NoiseAndGrain.shader");
        // The tile size of the grid follows from this 64 x 64 texture: a 640 x 320 screen gives 10
        // x 5 tiles.
        grain->grainNoise = KemraEngine::Texture2D::New(64, 64);
        return grain;
    }
    // Flattens blits to "shader:pass" so that a whole sequence compares in one expectation. A pass
    // of -1 stands for a blit that names no single pass, and a plain copy reads "copy:-1".
    static std::vector<std::string> Shaders(const std::vector<Blit>& blits)
    {
        std::vector<std::string> names;
        for (const Blit& blit : blits)
            names.push_back(blit.shader + ":" + std::to_string(blit.pass));
        return names;
    }
    KemraEngine::Camera* m_Camera = nullptr;
};
}

TEST_F(OtherEffectTest, AnAntialiasingModeWithoutItsMaterialGivesWayToTheNext)
{
    // In these rows mode n draws with aaShader n. Dropping mode 1's shader falls through to the
    // directional one, while dropping mode 4's, or asking for mode 9, ends in a plain copy.
    const struct
    {
        int32_t mode;
        bool dropChosen;
        std::vector<std::string> expected;
    } rows[] = {
        {1, false, {"Hidden/AntialiasingEdge:-1"}},
        {1, true, {"Hidden/AntialiasingDirectional:-1"}},
        {2, false, {"Hidden/AntialiasingDiagonal:-1"}},
        {6, false, {"Hidden/AntialiasingTwoPass:0", "Hidden/AntialiasingTwoPass:1"}},
        {4, false, {"Hidden/AntialiasingNormals:0"}},
        {4, true, {"copy:-1"}},
        {9, false, {"copy:-1"}},
    };
    for (const auto& row : rows)
    {
        FullscreenAntialiasingEffect* aa = MakeAntialiasing(64, 48);
        aa->aaMode = row.mode;
        // Only modes 1 and 4 have a row that drops the chosen shader; another mode with dropChosen
        // set would need its own line here.
        if (row.dropChosen && row.mode == 1)
            aa->aaShader1 = nullptr;
        if (row.dropChosen && row.mode == 4)
            aa->aaShader4 = nullptr;
        EXPECT_EQ(row.expected, Shaders(RunChain(m_Camera))) << row.mode;
        // CurrentMaterial does not follow the fallback: with mode 1 and its shader gone the chain
        // still draws the directional shader, yet this gives null. It is non-null just for modes 0
        // to 6 whose own shader is present.
        EXPECT_EQ(row.mode >= 0 && row.mode < 7 && !row.dropChosen, aa->CurrentMaterial() != nullptr) << row.mode;
        EXPECT_EQ(0u, OutstandingTemporaries());
        m_Camera->get_gameObject()->set_active(false);
    }
}

TEST_F(OtherEffectTest, AntialiasingWithoutItsFastShaderDisablesItself)
{
    FullscreenAntialiasingEffect* aa = MakeAntialiasing(64, 48);
    // One refused shader is enough: the other six are good, but the effect still makes a single
    // copy and switches itself off.
    aa->aaShader5 = UnsupportedShader();
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ("copy", blits[0].shader);
    EXPECT_FALSE(aa->get_enabled());
}

TEST_F(OtherEffectTest, TheFisheyeScalesItsStrengthsByTheAspect)
{
    auto* fish = Make<FisheyeEffect>(960, 640);
    fish->fishShader = EffectShader("Fisheye.shader");
    Watch({"_Intensity"});
    const std::vector<Blit>& blits = RunChain(m_Camera);
    ASSERT_EQ(1u, blits.size());
    const Vector4 sent = blits[0].watched[0];
    // x and z carry the aspect, y and w do not: 960 / 640 = 1.5, and 0.0078125 * 1.5 = 0.01171875.
    EXPECT_FLOAT_EQ(0.01171875f, sent.x);
    EXPECT_FLOAT_EQ(0.0078125f, sent.y);
    EXPECT_FLOAT_EQ(0.01171875f, sent.z);
    EXPECT_FLOAT_EQ(0.0078125f, sent.w);
}

TEST_F(OtherEffectTest, TheContrastEnhanceWorksAtAHalfAndAQuarterOfAnOddSource)
{
    // Odd sizes show that the division rounds down: 1001 x 601 halves to 500 x 300 and quarters to
    // 250 x 150. The quarter size is asked for twice, and the expected sequence is two copies, two
    // blurs and the composite.
    MakeContrast(1001, 601);
    const std::vector<Blit>& blits = RunChain(m_Camera);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{500, 300}, {250, 150}, {250, 150}}), TemporaryRequests());
    EXPECT_EQ((std::vector<std::string>{"copy:-1", "copy:-1", "Hidden/ContrastBlur:-1", "Hidden/ContrastBlur:-1",
                  "Hidden/ContrastComposite:-1"}),
        Shaders(blits));
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(OtherEffectTest, TheNoiseGridDrawsOneQuadANoiseTile)
{
    MakeGrain(640, 320);
    RunChain(m_Camera);
    // The whole grid goes out in one Begin, so this counts batches and not quads; the quads show
    // in the vertex count, 10 x 5 tiles of four vertices, 200 in all.
    EXPECT_EQ(1, QuadsBegun());
    ASSERT_EQ(4u * 10u * 5u, Vertices().size());
    // The first quad spans a tenth of the width and a fifth of the height.
    EXPECT_FLOAT_EQ(0.1f, Vertices()[1].x);
    // Vertex 1 is one tile to the right (64 / 640) and vertex 2 one tile up (64 / 320).
    EXPECT_FLOAT_EQ(0.2f, Vertices()[2].y);
    EXPECT_FLOAT_EQ(0.1f, Vertices()[0].z);
    // Unit 0 at a whole noise texel, unit 1 over the tile.
    const KemraEngine::Vector3 first = MultiTexCoords()[0];
    // Entries are (unit, u, v), so x is the texture unit and y is u.
    EXPECT_FLOAT_EQ(0.0f, first.x);
    // The offset into the noise is not pinned to a value, only to the grid: u must equal itself
    // rounded down to a multiple of 1/64, as 13/64 does.
    EXPECT_FLOAT_EQ(first.y, std::floor(first.y * 64.0f) / 64.0f);
    EXPECT_FLOAT_EQ(1.0f, MultiTexCoords()[5].x);
    EXPECT_FLOAT_EQ(1.0f, MultiTexCoords()[5].y);
}

TEST_F(OtherEffectTest, ACreaseWithoutSoftnessMixesTheUnblurredDepth)
{
    const struct
    {
        // Each step of softness costs two blur blits, so 3 gives 6, and 0 leaves just the depth
        // pass and the mix.
        int32_t softness;
        size_t blurs;
    } rows[] = {{0, 0}, {1, 2}, {3, 6}};
    for (const auto& row : rows)
    {
        CreaseEffect* crease = MakeCrease(64, 48);
        crease->creaseSoftness = row.softness;
        const std::vector<Blit>& blits = RunChain(m_Camera);
        const std::vector<std::string> names = Shaders(blits);
        EXPECT_EQ(row.blurs, size_t(std::count(names.begin(), names.end(), "Hidden/CreaseBlur:-1")));
        EXPECT_EQ("Hidden/CreaseDepth:-1", names.front());
        EXPECT_EQ("Hidden/CreaseApply:-1", names.back());
        m_Camera->get_gameObject()->set_active(false);
    }
}

TEST_F(OtherEffectTest, TheOverlayBlendsByItsPassAndTheVignetteRunsItsSteps)
{
    auto* overlay = Make<ScreenOverlayEffect>(64, 48);
    overlay->screenOverlayShader = EffectShader("ScreenOverlay.shader");
    overlay->overlayBlend = 0;
    overlay->overlayIntensity = 0.5f;
    // The "f:" prefix has the recorder read a float, which lands in x of the watched vector.
    Watch({"f:_Intensity"});
    // Held by value, because RunChain returns the shared list, which the second run below clears
    // and refills.
    std::vector<Blit> blits = RunChain(m_Camera);
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ(0, blits[0].pass);
    EXPECT_FLOAT_EQ(0.5f, blits[0].watched[0].x);
    m_Camera->get_gameObject()->set_active(false);

    MakeVignette(64, 48);
    // Stops the recorder from reading _Intensity off the vignette's materials, since the watch
    // list outlives a chain.
    Watch({});
    blits = RunChain(m_Camera);
    EXPECT_EQ((std::vector<std::string>{"Hidden/ChromaticAberration:0", "copy:-1", "Hidden/VignetteBlur:-1",
                  "Hidden/VignetteBlur:-1", "Hidden/VignetteBlur:-1", "Hidden/VignetteBlur:-1",
                  "Hidden/VignetteMix:-1", "Hidden/ChromaticAberration:1"}),
        Shaders(blits));
    // The aberration shader frames the sequence: pass 0 opens it and pass 1 has to be the blit
    // that reaches the chain's destination.
    EXPECT_TRUE(blits.back().intoChainDestination);
    EXPECT_EQ(0u, OutstandingTemporaries());
}

// The class marks reach the camera's filter lists: the edges run after the
// opaque geometry, and the tonemapper leaves the picture in low range.
TEST_F(OtherEffectTest, TheEdgesRunAfterOpaqueGeometryAndTheTonemapperLeavesHdr)
{
    // No chain is run here: adding the components is enough to fill the native camera's lists.
    m_Camera = MakeCamera(64, 48);
    AddEffect<GeometryEdgeDetectEffect>(m_Camera);
    AddEffect<TonemappingEffect>(m_Camera);
    ::Camera& native = *static_cast<::Camera*>(ScriptingObjectGetCachedPtr(m_Camera));
    const ImageFilters& filters = native.GetRenderLoop().imageFilters;
    // Each list must hold exactly one filter, which also shows that neither effect was entered in
    // both; the size is asserted before element 0 is read.
    ASSERT_EQ(1u, filters.GetAfterOpaqueFilters().size());
    EXPECT_TRUE(filters.GetAfterOpaqueFilters()[0].afterOpaque);
    ASSERT_EQ(1u, filters.GetAfterEverythingFilters().size());
    EXPECT_TRUE(filters.GetAfterEverythingFilters()[0].transformsToLDR);
}

TEST_F(OtherEffectTest, OnTinySourcesEveryTemporaryIsAtLeastAPixel)
{
    // Both sizes reach zero under plain integer division: 1 / 2 is 0, and 3 / 4 and 2 / 4 are 0 as
    // well, so the effects have to clamp what they request.
    const int32_t sizes[][2] = {{1, 1}, {3, 2}};
    for (const auto& size : sizes)
    {
        for (int32_t effect = 0; effect < 5; ++effect)
        {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " effect " + std::to_string(effect));
            if (effect == 0)
                MakeContrast(size[0], size[1]);
            else if (effect == 1)
                MakeCrease(size[0], size[1]);
            else if (effect == 2)
                MakeVignette(size[0], size[1]);
            else if (effect == 3)
                MakeAntialiasing(size[0], size[1])->aaMode = 6;
            else
                MakeGrain(size[0], size[1]);
            const std::vector<Blit>& blits = RunChain(m_Camera);
            for (const auto& request : TemporaryRequests())
            {
                EXPECT_GE(request.first, 1);
                EXPECT_GE(request.second, 1);
            }
            // The grain draws its quads through GL calls, which are recorded as vertices and not
            // as blits, so it may leave the list empty. For the others the list is checked first,
            // as back() on an empty vector is undefined.
            if (effect != 4)
            {
                ASSERT_FALSE(blits.empty());
                EXPECT_TRUE(blits.back().intoChainDestination);
            }
            EXPECT_EQ(0u, OutstandingTemporaries());
            m_Camera->get_gameObject()->set_active(false);
        }
    }
}
}
