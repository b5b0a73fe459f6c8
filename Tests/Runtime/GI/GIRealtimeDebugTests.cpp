#include <gtest/gtest.h>

#include "Runtime/GI/GIRealtimeDebug.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/GI/GITestSupport.h"

namespace
{
using namespace gitests;

// The debug view reads the module's manager: the fixture's manager stands
// in for it while a test runs.
class GIRealtimeDebugTests : public GIFixture
{
protected:
    TestSystem system{MakeHash(0x11, 1), MakeHash(0x3f, 2)};
    Kemra::GameObject* rendererObject = nullptr;

    void SetUp() override
    {
        GIFixture::SetUp();
        ASSERT_TRUE(HasGIRealtimeState());
        m_Saved = GetGIRealtimeState();
        GetGIRealtimeState() = GIRealtimeState();
        ASSERT_TRUE(HasEnlightenRuntimeManager());
        WriteSystem(system);
        MapSystems({system});
        GetEnlightenRuntimeManager()->LoadGIData(folder.c_str());
        GetEnlightenRuntimeManager()->SetAlbedoRenderer(&UniformAlbedo);
    }
    void TearDown() override
    {
        GIRealtimeState& state = GetGIRealtimeState();
        if (state.debugTexture != nullptr)
            DeleteObject(state.debugTexture);
        state = m_Saved;
        MapSystems({});
        GetEnlightenRuntimeManager()->LoadGIData("");
        GetEnlightenRuntimeManager()->SetAlbedoRenderer(nullptr);
        // The frames made atlas textures; the next test starts without them.
        GetEnlightenRuntimeManager()->Reset();
        GIFixture::TearDown();
    }
    void Frame()
    {
        EnlightenRuntimeManager& manager = *GetEnlightenRuntimeManager();
        manager.Update();
        manager.GetUpdateManager()->FlushQueue();
    }
    GIRealtimeState& Watch(int type)
    {
        GIRealtimeState& state = GetGIRealtimeState();
        state.renderer = settings->GetInstanceID();
        state.systemHash = system.input;
        state.textureType = type;
        return state;
    }

private:
    GIRealtimeState m_Saved;
};

TEST_F(GIRealtimeDebugTests, WithoutARendererNothingIsBuilt)
{
    Frame();
    GIRealtimeState& state = GetGIRealtimeState();
    GIRealtimeCameraUpdate(state, 1.0);
    EXPECT_EQ(state.debugTexture, nullptr);
    EXPECT_FALSE(state.textureKey.IsValid());
}

TEST_F(GIRealtimeDebugTests, AnUploadRebuildsIrradianceButNotAlbedo)
{
    Frame();
    Frame();
    GIRealtimeState& state = Watch(kGITextureIrradiance);
    GIRealtimeCameraUpdate(state, 1.0);
    ASSERT_NE(state.debugTexture, nullptr);
    EXPECT_STREQ(state.debugTexture->GetName(), "Kemra GI textype:3 (4x2)");
    const int32_t irradiance = state.debugTexture->GetInstanceID();
    GIRealtimeCameraUpdate(state, 1.0);
    EXPECT_EQ(state.debugTexture->GetInstanceID(), irradiance);
    Frame();
    Frame();
    GIRealtimeCameraUpdate(state, 1.0);
    EXPECT_NE(state.debugTexture->GetInstanceID(), irradiance);

    state.textureType = kGITextureAlbedo;
    GIRealtimeCameraUpdate(state, 1.0);
    ASSERT_NE(state.debugTexture, nullptr);
    EXPECT_EQ(state.debugTexture->GetRawImageData()[0], 128);
    const int32_t albedo = state.debugTexture->GetInstanceID();
    Frame();
    Frame();
    GIRealtimeCameraUpdate(state, 1.0);
    EXPECT_EQ(state.debugTexture->GetInstanceID(), albedo);
}

TEST_F(GIRealtimeDebugTests, CyclingStepsOncePerInterval)
{
    GIRealtimeState& state = GetGIRealtimeState();
    state.cycling = true;
    state.interval = 2.0f;
    GIRealtimeCameraUpdate(state, 10.0);
    EXPECT_EQ(state.nextStep, 12.0);
    EXPECT_EQ(state.systemHash, system.input);
    // More cameras in the same interval step no further.
    for (double now : {10.5, 11.0, 11.9})
        GIRealtimeCameraUpdate(state, now);
    EXPECT_EQ(state.nextStep, 12.0);
    GIRealtimeCameraUpdate(state, 12.5);
    EXPECT_EQ(state.nextStep, 14.5);
    state.paused = true;
    GIRealtimeCameraUpdate(state, 20.0);
    EXPECT_EQ(state.nextStep, 14.5);
}

// The lit input points: the sun lights quad 1's four points fully and none
// of quad 2's; 8 points make rows of 2, 5 rows, the last two pixels empty.
TEST_F(GIRealtimeDebugTests, TheInputLightingShowsEachPointLitByTheLights)
{
    SunDown();
    Frame();
    Frame();
    Texture2D* texture = BuildGIDebugTexture(*GetEnlightenRuntimeManager(), system.input, kGITextureInputLighting);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Kemra GI textype:7 (2x5)");
    ASSERT_EQ(texture->GetDataWidth(), 2);
    ASSERT_EQ(texture->GetDataHeight(), 5);
    const uint8_t* pixels = texture->GetRawImageData();
    for (int i = 0; i < 10; ++i)
    {
        const uint8_t lit = i < 4 ? 255 : 0, alpha = i < 8 ? 255 : 0;
        EXPECT_EQ(pixels[i * 4], lit) << "point " << i;
        EXPECT_EQ(pixels[i * 4 + 2], lit) << "point " << i;
        EXPECT_EQ(pixels[i * 4 + 3], alpha) << "point " << i;
    }
    DeleteObject(texture);
}
}  // namespace
