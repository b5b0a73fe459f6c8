// The deferred shading path's G-buffers: what the pool gives, the slots they
// fill, the camera's own target standing in for the lighting buffer in HDR
// (never given to the pool), a pool that fails part way, and the stencil
// bits a node's G-buffer passes write.
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/DeferredLights.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/LegacyDeferred.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Tests/Runtime/Camera/DeferredTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
int s_Requests = 0;
// The pool, failing on the third request.
RenderTexture* FailingOnTheThird(int format, int readWrite)
{
    return ++s_Requests == 3 ? nullptr : GetPooledGBufferTexture(format, readWrite);
}
}

TEST_F(DeferredPathTest, FourTemporariesOfTheCameraSizeFillSlotsTenToThirteen)
{
    for (bool wideSupported : {true, false})
    {
        GetGraphicsCaps().supportsRenderTextureFormat[8] = wideSupported;
        const size_t before = InUse();
        RenderTexture* gbuffers[kGBufferCount];
        ASSERT_TRUE(GetGBufferTextures(*m_Loop, false, gbuffers));
        EXPECT_EQ(before + 4, InUse());
        for (int i = 0; i < kGBufferCount; ++i)
        {
            ASSERT_NE(nullptr, gbuffers[i]) << i;
            EXPECT_EQ(gbuffers[i], RenderLoop::GetBuiltinTexture(*m_Loop, 10 + i)) << i;
            EXPECT_STREQ("Deferred GBuffer", gbuffers[i]->GetName()) << i;
            EXPECT_EQ(64, gbuffers[i]->GetWidth()) << i;
            EXPECT_EQ(32, gbuffers[i]->GetHeight()) << i;
            EXPECT_EQ(0, gbuffers[i]->GetDepthFormat()) << i;
            EXPECT_EQ(i >= 2 && wideSupported ? 8 : 0, gbuffers[i]->GetColorFormat()) << i;
            EXPECT_EQ(0, gbuffers[i]->GetSettings().m_FilterMode) << i;
        }
        RenderLoop::ReleaseBuiltinTextures(*m_Loop);
        EXPECT_EQ(before, InUse()) << wideSupported;
    }
}

// In HDR the lighting buffer is the camera's current target: a temporary of
// the image filters' (still theirs after the loop lets go of its slots) or
// the camera's own target texture (which the pool never saw).
TEST_F(DeferredPathTest, InHDRTheCamerasTargetIsTheLightingBufferAndStaysItsOwners)
{
    TemporaryRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
    RenderTexture* filtersTarget = pool.GetTexture(64, 32, 2, 2, 0, 0, 1);
    RenderTexture* ownTarget = &MakeTexture(64, 32);
    for (RenderTexture* target : {filtersTarget, ownTarget})
    {
        m_Camera->SetCurrentTargetTexture(target);
        const size_t before = InUse();
        RenderTexture* gbuffers[kGBufferCount];
        ASSERT_TRUE(GetGBufferTextures(*m_Loop, true, gbuffers));
        EXPECT_EQ(before + 3, InUse());
        EXPECT_EQ(target, gbuffers[3]);
        EXPECT_EQ(target, RenderLoop::GetBuiltinTexture(*m_Loop, 13));
        LogCapture log;
        RenderLoop::ReleaseBuiltinTextures(*m_Loop);
        EXPECT_EQ(before, InUse());
        EXPECT_EQ(0u, log.CountContaining("not gotten as a temp buffer"));
        EXPECT_EQ(nullptr, RenderLoop::GetBuiltinTexture(*m_Loop, 13));
    }
    // The filters give their target back themselves, once.
    LogCapture log;
    pool.Release(filtersTarget);
    EXPECT_EQ(0u, log.CountContaining("not gotten as a temp buffer"));
    m_Camera->SetCurrentTargetTexture(nullptr);
}

// A pool that answers null part way: the ones got go back, no slot is
// filled, and the camera warns once, however many frames fail.
TEST_F(DeferredPathTest, APoolFailingOnTheThirdRequestLeavesNothingHeld)
{
    const size_t before = InUse();
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
    {
        s_Requests = 0;
        RenderTexture* gbuffers[kGBufferCount];
        EXPECT_FALSE(GetGBufferTextures(*m_Loop, false, gbuffers, &FailingOnTheThird));
        EXPECT_EQ(3, s_Requests);
        EXPECT_EQ(before, InUse());
        for (int i = 0; i < kGBufferCount; ++i)
        {
            EXPECT_EQ(nullptr, gbuffers[i]) << i;
            EXPECT_EQ(nullptr, RenderLoop::GetBuiltinTexture(*m_Loop, 10 + i)) << i;
        }
    }
    EXPECT_EQ(1u, log.CountContaining("Deferred shading: the G-buffers of camera Deferred"));

    // HDR without a current target fails the same way.
    m_Camera->SetCurrentTargetTexture(nullptr);
    RenderTexture* gbuffers[kGBufferCount];
    EXPECT_FALSE(GetGBufferTextures(*m_Loop, true, gbuffers));
    EXPECT_EQ(before, InUse());
}

TEST(DeferredShadingTests, GBufferPassesMarkDrawnUnlightmappedFarAndLayerBits)
{
    LayerStencilTable table;
    const int32_t masks[] = {~(1 << 3), ~(1 << 5)};
    BuildLayerStencilTable(masks, 2, table);
    const struct
    {
        const char* what;
        bool lightmappedOrProbeLit, withinShadowRange;
        int layer;
        uint32_t reference;
    } cases[] = {
        {"plain, near", false, true, 0, 0xC0},
        {"lightmapped or probe-lit", true, true, 0, 0x80},
        {"beyond the shadow distance", false, false, 0, 0xE0},
        {"a layer a light excludes", false, true, 3, 0xC8},
        {"the second excluded layer, far, lightmapped", true, false, 5, 0xA4},
        {"a layer out of range", false, true, 40, 0xC0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.reference, GBufferStencilReference(row.lightmappedOrProbeLit, row.withinShadowRange, row.layer,
                                     table))
            << row.what;
    // The marking bit stays the light volumes' own.
    for (const auto& row : cases)
        EXPECT_EQ(0u, GBufferStencilReference(row.lightmappedOrProbeLit, row.withinShadowRange, row.layer, table) & 0x10u);
}

TEST_F(DeferredPathTest, WithoutItsShaderOrATargetADeferredCameraDrawsForward)
{
    // No shader of either deferred path is loaded here, and the camera has
    // not set up a current target: both loops draw nothing, take no
    // temporaries and ask for the forward frame.
    dynamic_array<RenderNode> nodes(kMemTempAlloc), leftovers(kMemTempAlloc);
    RenderTexture* depth = nullptr;
    bool resolved = true;
    const size_t before = InUse();
    EXPECT_FALSE(DoDeferredShadingRenderLoop(*m_Loop, nodes, leftovers, depth, resolved));
    EXPECT_EQ(nullptr, depth);
    EXPECT_FALSE(resolved);
    resolved = true;
    EXPECT_FALSE(DoLegacyDeferredRenderLoop(*m_Loop, nodes, leftovers, depth, resolved));
    EXPECT_EQ(nullptr, depth);
    EXPECT_FALSE(resolved);
    EXPECT_TRUE(leftovers.empty());
    EXPECT_EQ(before, InUse());
    EXPECT_TRUE(m_Device.calls.empty());
}

TEST_F(DeferredPathTest, TheStencilIsClearedAfterLightingOnlyWhenTheCameraAsks)
{
    for (bool asked : {false, true})
    {
        m_Device.clears.clear();
        m_Camera->SetClearStencilAfterLighting(asked);
        ClearStencilAfterLightingIfAsked(*m_Camera);
        ASSERT_EQ(asked ? 1u : 0u, m_Device.clears.size()) << asked;
        if (!asked)
            continue;
        // Stencil alone: the lit colour and the depth the forward leftovers test against stay.
        const RecordingGfxDevice::ClearRecord& clear = m_Device.clears[0];
        EXPECT_EQ(uint32_t(kGfxClearStencil), clear.flags);
        EXPECT_EQ(0, clear.stencil);
        EXPECT_FLOAT_EQ(1.0f, clear.depth);
        for (float channel : clear.color)
            EXPECT_EQ(0.0f, channel);
    }
}

namespace
{
int LinearSpace()
{
    return kLinearColorSpace;
}
int GammaSpace()
{
    return kGammaColorSpace;
}
void StandInLightingValues(const Camera&, DeferredLightingValues& out)
{
    out.shadowFadeCenterAndType = Vector4f(1.0f, 2.0f, 3.0f, 1.0f);
    out.shadowFade = Vector4f(0.0f, 12.5f, 0.25f, -7.0f);
    out.ambient = ColorRGBAf(0.5f, 0.02f, 1.0f, 0.75f);
}
Vector4f BuiltinVector(GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
    return index >= 0 ? device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f(-1, -1, -1, -1);
}
}

TEST_F(DeferredPathTest, TheLightingModulesFadeCentreAndAmbientBecomeBuiltinValues)
{
    const CameraLightingHooks saved = GetCameraLightingHooks();
    CameraLightingHooks hooks = saved;
    hooks.deferredLightingValues = nullptr;
    SetCameraLightingHooks(&hooks);
    DeferredLightingValues values;
    const Vector4f untouched(9.0f, 9.0f, 9.0f, 9.0f);
    int ambientIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("kemra_Ambient", ambientIndex));
    m_Device.GetBuiltinParamValues().GetVectorParam(ambientIndex) = untouched;
    EXPECT_FALSE(SendDeferredLightingValues(*m_Camera, values));
    EXPECT_EQ(untouched, BuiltinVector(m_Device, "kemra_Ambient"));

    hooks.deferredLightingValues = &StandInLightingValues;
    SetCameraLightingHooks(&hooks);
    struct Case
    {
        ActiveColorSpaceHook space;
        Vector4f ambient;
    };
    // Linear space converts each channel from sRGB: the straight segment, the 2.4 power, 1 kept; alpha as stored.
    const Case cases[] = {{&GammaSpace, Vector4f(0.5f, 0.02f, 1.0f, 0.75f)},
        {&LinearSpace, Vector4f(0.21404114f, 0.02f / 12.92f, 1.0f, 0.75f)}};
    for (const Case& c : cases)
    {
        SetActiveColorSpaceHook(c.space);
        EXPECT_TRUE(SendDeferredLightingValues(*m_Camera, values));
        const Vector4f ambient = BuiltinVector(m_Device, "kemra_Ambient");
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.ambient[i], ambient[i], 1e-6f) << i;
        EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 1.0f), BuiltinVector(m_Device, "kemra_ShadowFadeCenterAndType"));
        EXPECT_EQ(Vector4f(0.0f, 12.5f, 0.25f, -7.0f), values.shadowFade);
    }
    SetActiveColorSpaceHook(nullptr);
    SendLightmapFade(values.shadowFade);
    EXPECT_EQ(values.shadowFade, BuiltinVector(m_Device, "kemra_LightmapFade"));
    SetCameraLightingHooks(&saved);
}
