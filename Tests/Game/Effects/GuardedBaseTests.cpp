/*
 * Checks how an effect base guards its effect: it makes materials from shaders the device can run,
 * tests the hardware for what the effect needs, and turns the effect off when something is
 * missing. The tests call these methods directly or run a camera's image chain, after switching
 * single capabilities off through the fixture. Results are read from the effect's flags, the
 * captured log, and the recorded blits and vertices.
 */
#include <gtest/gtest.h>

#include "Game/Effects/TonemappingEffects.h"
#include "Game/ScriptCalls.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"
#include "Tests/Support/LogCapture.h"

namespace posteffects
{
namespace
{
using KemraEngine::DepthTextureMode;
using KemraEngine::RenderTextureFormat;

class GuardedBaseTest : public PostEffectsTest
{
protected:
    // A plain base on a camera: its PrepareResources is the base's own.
    GuardedEffectBase* MakeBase()
    {
        // Each call makes a new camera, and m_Camera keeps the latest one.
        m_Camera = MakeCamera(64, 48);
        return AddEffect<GuardedEffectBase>(m_Camera);
    }
    KemraEngine::Camera* m_Camera = nullptr;
};
}

TEST_F(GuardedBaseTest, EnsureMaterialDisablesOnAMissingShaderAndMakeMaterialDoesNot)
{
    GuardedEffectBase* effect = MakeBase();
    LogCapture log;
    // MakeMaterial goes first because EnsureMaterial switches the effect off, which would hide
    // that MakeMaterial leaves it on. Both log the missing shader, hence the count of two.
    EXPECT_EQ(nullptr, effect->MakeMaterial(nullptr, nullptr));
    EXPECT_TRUE(effect->get_enabled());
    EXPECT_EQ(nullptr, effect->EnsureMaterial(nullptr, nullptr));
    EXPECT_FALSE(effect->get_enabled());
    EXPECT_EQ(2u, log.CountContaining("Missing shader in GuardedEffectBase"));
}

TEST_F(GuardedBaseTest, AMaterialIsMadeOnceNotSavedAndKeptForItsShader)
{
    GuardedEffectBase* effect = MakeBase();
    KemraEngine::Shader* shader = EffectShader("BloomAdd.shader");
    ASSERT_TRUE(shader->get_isSupported());
    KemraEngine::Material* made = effect->EnsureMaterial(shader, nullptr);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(52, static_cast<int32_t>(static_cast<::Object*>(ScriptingObjectGetCachedPtr(made))->GetHideFlags()));
    // The second argument is the material made earlier. It comes back unchanged when its shader is
    // the one asked for, so repeated calls make nothing new.
    EXPECT_EQ(made, effect->EnsureMaterial(shader, made));
    EXPECT_EQ(made, effect->MakeMaterial(shader, made));
    // A material of another shader is replaced.
    KemraEngine::Material* other = effect->EnsureMaterial(EffectShader("BloomMask.shader"), made);
    EXPECT_NE(made, other);
    EXPECT_TRUE(effect->get_enabled());
}

TEST_F(GuardedBaseTest, AnUnsupportedShaderDisablesTheEffectAndNamesShaderAndEffect)
{
    GuardedEffectBase* effect = MakeBase();
    KemraEngine::Shader* refused = UnsupportedShader();
    ASSERT_FALSE(refused->get_isSupported());
    EXPECT_EQ(nullptr, effect->MakeMaterial(refused, nullptr));
    EXPECT_TRUE(effect->get_enabled());
    // The capture starts after MakeMaterial, so the counts below cover EnsureMaterial alone.
    LogCapture log;
    EXPECT_EQ(nullptr, effect->EnsureMaterial(refused, nullptr));
    EXPECT_FALSE(effect->get_enabled());
    EXPECT_FALSE(effect->effectSupported);
    EXPECT_EQ(1u, log.CountContaining("Hidden/Refused"));
    EXPECT_EQ(1u, log.CountContaining("GuardedEffectBase"));
}

TEST_F(GuardedBaseTest, TheDepthCheckSetsTheDepthBitAndKeepsTheOthers)
{
    GuardedEffectBase* effect = MakeBase();
    m_Camera->set_depthTextureMode(DepthTextureMode::DepthNormals);
    EXPECT_TRUE(effect->CheckHardware(true));
    // DepthNormals is 2 and Depth is 1, so adding the depth bit gives 2 | 1 = 3; a plain
    // assignment would have left 1.
    EXPECT_EQ(3, static_cast<int32_t>(m_Camera->get_depthTextureMode()));
    EXPECT_TRUE(effect->hdrSupported);
    EXPECT_TRUE(effect->CheckHardwareWithHdr(false, true));
}

TEST_F(GuardedBaseTest, EachMissingCapabilityDisablesTheEffect)
{
    const struct
    {
        const char* what;
        bool renderTextures, depth, half;
        bool needDepth, needHdr;
    } rows[] = {
        {"no render textures", false, true, true, false, false},
        {"no depth format", true, false, true, true, false},
        {"no half-float format", true, true, false, false, true},
    };
    for (const auto& row : rows)
    {
        // A failed check leaves its effect disabled and marked unsupported, so each row needs a
        // new one.
        GuardedEffectBase* effect = MakeBase();
        SetRenderTextures(row.renderTextures);
        SetFormat(RenderTextureFormat::Depth, row.depth);
        SetFormat(RenderTextureFormat::ARGBHalf, row.half);
        EXPECT_FALSE(effect->CheckHardwareWithHdr(row.needDepth, row.needHdr)) << row.what;
        EXPECT_FALSE(effect->get_enabled()) << row.what;
        EXPECT_FALSE(effect->effectSupported) << row.what;
        // Without render textures no format renders.
        EXPECT_EQ(row.half && row.renderTextures, effect->hdrSupported) << row.what;
        // Everything is switched on again so that the next row lacks its own capability alone.
        SetRenderTextures(true);
        SetFormat(RenderTextureFormat::Depth, true);
        SetFormat(RenderTextureFormat::ARGBHalf, true);
    }
}

TEST_F(GuardedBaseTest, TheBasesOwnCheckWarnsAndTheEnableSetsSupport)
{
    GuardedEffectBase* effect = MakeBase();
    // Cleared by hand, so that the true result of the check below depends on OnEnable setting it
    // again.
    effect->effectSupported = false;
    effect->OnEnable();
    LogCapture log;
    EXPECT_TRUE(effect->CallPrepareResources());
    EXPECT_EQ(1u, log.CountContaining("GuardedEffectBase should be"));
    // ReportShader returns false for a supported shader as well, so its result does not tell the
    // two cases apart; the unsupported one is known by the effect being disabled.
    EXPECT_FALSE(effect->ReportShader(EffectShader("BloomAdd.shader")));
    EXPECT_TRUE(effect->get_enabled());
    EXPECT_FALSE(effect->ReportShader(UnsupportedShader()));
    EXPECT_FALSE(effect->get_enabled());
}

TEST_F(GuardedBaseTest, AnEffectWhoseCheckFailsPassesThePictureUnchangedAndReturnsItsTemporaries)
{
    KemraEngine::Camera* camera = MakeCamera(64, 48);
    auto* tone = AddEffect<TonemappingEffect>(camera);
    tone->toneShader = EffectShader("Tonemapping.shader");
    // Taking the half-float format away makes the effect's check fail during the chain. The one
    // recorded blit is then a plain copy into the chain's destination, so the picture still
    // arrives.
    SetFormat(RenderTextureFormat::ARGBHalf, false);
    const std::vector<Blit>& blits = RunChain(camera);
    ASSERT_EQ(1u, blits.size());
    EXPECT_EQ("copy", blits[0].shader);
    EXPECT_TRUE(blits[0].intoChainDestination);
    EXPECT_FALSE(tone->get_enabled());
    EXPECT_EQ(0u, OutstandingTemporaries());
}

TEST_F(GuardedBaseTest, APassOfATextureOntoItselfReadsAPooledCopy)
{
    MakeCamera(64, 48);
    GuardedEffectBase* effect = MakeBase();
    KemraEngine::Material* material = effect->EnsureMaterial(EffectShader("BloomMask.shader"), nullptr);
    KemraEngine::RenderTexture* texture = Effects::Temporary(20, 10);
    Effects::BlitOntoItself(texture, material, 0);
    // The first blit copies the texture into a pooled one of the same width, and the second draws
    // from that copy with the material, so neither reads the texture it writes.
    ASSERT_EQ(2u, Blits().size());
    for (const Blit& blit : Blits())
    {
        EXPECT_FALSE(blit.sameTexture);
        EXPECT_EQ(20, blit.sourceWidth);
        EXPECT_EQ(20, blit.destWidth);
    }
    EXPECT_EQ("copy", Blits()[0].shader);
    EXPECT_EQ("Hidden/BloomMask", Blits()[1].shader);
    EXPECT_EQ(0, Blits()[1].pass);
    KemraEngine::RenderTexture::ReleaseTemporary(texture);
    // The test released its own temporary just above, so zero also shows that the pooled copy was
    // given back.
    EXPECT_EQ(0u, OutstandingTemporaries());
}
}

namespace posteffects
{
TEST_F(GuardedBaseTest, TheEdgeFrameIsFourOneTexelQuadsAPassAtDepthOneTenth)
{
    GuardedEffectBase* effect = MakeBase();
    // Two passes: the frame is drawn twice.
    KemraEngine::Material* material = effect->EnsureMaterial(EffectShader("BloomMix.shader"), nullptr);
    ASSERT_EQ(4, material->get_passCount());
    KemraEngine::RenderTexture* target = Effects::Temporary(20, 10);
    effect->DrawEdgeFrame(target, material);
    KemraEngine::RenderTexture::ReleaseTemporary(target);
    EXPECT_EQ(4, QuadsBegun());
    // Each of the 4 passes draws 4 quads of 4 vertices, so 4 x 16 = 64 vertices are recorded.
    ASSERT_EQ(4u * 16u, Vertices().size());
    const float x = 1.0f / 20.0f, y = 1.0f / 10.0f;
    // One texel of the 20 x 10 target is 0.05 wide and 0.1 high. The strips are the left up to
    // 0.05, the right from 0.95, the bottom up to 0.1 and the top from 0.9.
    const float expected[16][2] = {{0, 0}, {x, 0}, {x, 1}, {0, 1}, {1 - x, 0}, {1, 0}, {1, 1}, {1 - x, 1},
        {0, 0}, {1, 0}, {1, y}, {0, y}, {0, 1 - y}, {1, 1 - y}, {1, 1}, {0, 1}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (size_t i = 0; i < Vertices().size(); ++i)
    {
        // Positions repeat every 16 vertices, once a pass, and texture coordinates every 4, since
        // each quad spans the whole texture. Vertex 37 is checked against position 5, (1, 0), and
        // coordinate 1, (1, 1).
        EXPECT_FLOAT_EQ(expected[i % 16][0], Vertices()[i].x) << i;
        EXPECT_FLOAT_EQ(expected[i % 16][1], Vertices()[i].y) << i;
        EXPECT_FLOAT_EQ(0.1f, Vertices()[i].z) << i;
        EXPECT_FLOAT_EQ(uv[i % 4][0], TexCoords()[i].x) << i;
        EXPECT_FLOAT_EQ(uv[i % 4][1], TexCoords()[i].y) << i;
    }
}
}
