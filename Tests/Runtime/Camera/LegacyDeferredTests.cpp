// The legacy deferred path's light buffer: made and cleared once, on the
// first light, and made active again for every light after; when it cannot
// be made no light draws and the final pass gets the 16 x 16 fake buffer;
// without lights the fake buffer too, white in LDR and black in HDR.
#include <gtest/gtest.h>

#include "Runtime/Camera/LegacyDeferred.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Runtime/Camera/DeferredTestSupport.h"

namespace
{
// The pool, refusing the camera-sized light buffer.
RenderTexture* RefusingTheLightBuffer(int size, int format)
{
    return size == -1 ? nullptr : GetPooledLightBuffer(size, format);
}

class LegacyDeferredTest : public DeferredPathTest
{
protected:
    RenderSurfaceHandle Depth() const { return m_Camera->GetTargetTexture()->GetDepthSurfaceHandle(); }
};
}

TEST_F(LegacyDeferredTest, TheFirstLightMakesAndClearsTheBufferAndLaterLightsDrawIntoItAgain)
{
    for (bool hdr : {false, true})
    {
        m_Device.clears.clear();
        const size_t before = InUse();
        LegacyLightBuffer lights(*m_Loop, hdr, Depth());
        RenderTexture* first = lights.BeginLight();
        ASSERT_NE(nullptr, first);
        EXPECT_STREQ("Light Buffer", first->GetName());
        EXPECT_EQ(64, first->GetWidth());
        EXPECT_EQ(32, first->GetHeight());
        EXPECT_EQ(hdr ? GetGfxDevice().GetDefaultHDRRTFormat() : 0, first->GetColorFormat());
        ASSERT_EQ(1u, m_Device.clears.size());
        EXPECT_EQ(uint32_t(kGfxClearColor), m_Device.clears[0].flags);
        EXPECT_EQ(hdr ? 0.0f : 1.0f, m_Device.clears[0].color[0]);
        EXPECT_EQ(first->GetColorSurfaceHandle(), m_Device.clears[0].colorSurface);

        // A shadow map takes the target between two lights.
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(first, lights.BeginLight());
        EXPECT_EQ(first, RenderTexture::GetActive());
        EXPECT_EQ(1u, m_Device.clears.size());
        EXPECT_EQ(first, lights.Finish());
        EXPECT_EQ(first, RenderLoop::GetBuiltinTexture(*m_Loop, kLightBufferSlot));
        EXPECT_EQ(before + 1, InUse());
        RenderTexture::SetActive(nullptr);
        RenderLoop::ReleaseBuiltinTextures(*m_Loop);
        EXPECT_EQ(before, InUse());
    }
}

// A light buffer the pool refuses: no light gets a target (before, the first
// light activated null and later ones drew into the camera's target), and the
// fake buffer stands in at the end.
TEST_F(LegacyDeferredTest, ARefusedLightBufferDrawsNoLightAndTheFakeOneStandsIn)
{
    RenderTexture* cameraTarget = m_Camera->GetTargetTexture();
    RenderTexture::SetActive(cameraTarget);
    LegacyLightBuffer lights(*m_Loop, false, Depth(), &RefusingTheLightBuffer);
    EXPECT_EQ(nullptr, lights.BeginLight());
    EXPECT_EQ(nullptr, lights.BeginLight());
    EXPECT_TRUE(m_Device.clears.empty());
    EXPECT_EQ(cameraTarget, RenderTexture::GetActive());
    RenderTexture* fake = lights.Finish();
    ASSERT_NE(nullptr, fake);
    EXPECT_STREQ("Fake Light Buffer", fake->GetName());
    EXPECT_EQ(kFakeLightBufferSize, fake->GetWidth());
    EXPECT_EQ(kFakeLightBufferSize, fake->GetHeight());
    EXPECT_EQ(fake, RenderLoop::GetBuiltinTexture(*m_Loop, kLightBufferSlot));
    ASSERT_EQ(1u, m_Device.clears.size());
    EXPECT_EQ(1.0f, m_Device.clears[0].color[3]);
}

TEST_F(LegacyDeferredTest, WithoutLightsTheFakeBufferIsWhiteInLDRAndBlackInHDR)
{
    for (bool hdr : {false, true})
    {
        m_Device.clears.clear();
        LegacyLightBuffer lights(*m_Loop, hdr, Depth());
        RenderTexture* fake = lights.Finish();
        ASSERT_NE(nullptr, fake);
        EXPECT_STREQ("Fake Light Buffer", fake->GetName());
        EXPECT_EQ(0, fake->GetColorFormat());
        ASSERT_EQ(1u, m_Device.clears.size());
        for (float channel : m_Device.clears[0].color)
            EXPECT_EQ(hdr ? 0.0f : 1.0f, channel) << hdr;
        RenderTexture::SetActive(nullptr);
        RenderLoop::ReleaseBuiltinTextures(*m_Loop);
    }
}
