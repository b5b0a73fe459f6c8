/*
 * Exercises the debug view that shows a GI system's data as a texture. GIRealtimeState says which
 * renderer, system and texture type to watch, and GIRealtimeCameraUpdate, called per camera with
 * the time, rebuilds the texture when its source changed and steps through systems while cycling.
 * State and manager belong to the module rather than to a test, so SetUp saves or fills them and
 * TearDown restores or empties them. Other tests cover the overlay's size, the decode values and
 * selecting a renderer.
 */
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
        // Saved by value, then replaced with a default state, so that nothing watched earlier
        // leaks into a test.
        m_Saved = GetGIRealtimeState();
        GetGIRealtimeState() = GIRealtimeState();
        ASSERT_TRUE(HasEnlightenRuntimeManager());
        WriteSystem(system);
        MapSystems({system});
        GetEnlightenRuntimeManager()->LoadGIData(folder.c_str());
        GetEnlightenRuntimeManager()->SetAlbedoRenderer(&UniformAlbedo);
    }
    // The texture is deleted before the saved state returns, because that assignment overwrites
    // the reference to it. Loading an empty folder with nothing mapped then drops the test's
    // system from the shared manager.
    void TearDown() override
    {
        GIRealtimeState& state = GetGIRealtimeState();
        if (state.debugTexture.Dereference() != nullptr)
            DeleteObject(state.debugTexture.Dereference());
        state = m_Saved;
        MapSystems({});
        GetEnlightenRuntimeManager()->LoadGIData("");
        GetEnlightenRuntimeManager()->SetAlbedoRenderer(nullptr);
        // The frames made atlas textures; the next test starts without them.
        GetEnlightenRuntimeManager()->Reset();
        GIFixture::TearDown();
    }
    // Update queues work and the flush follows it, so a test can look at the results straight
    // away. The tests run two frames where they need fresh output.
    void Frame()
    {
        EnlightenRuntimeManager& manager = *GetEnlightenRuntimeManager();
        manager.Update();
        manager.GetUpdateManager()->FlushQueue();
    }
    // The settings object only lends its instance ID: the view needs a renderer to be set, and
    // this is a live object at hand.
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
    // Updating the camera with no renderer set must leave both the texture and its key empty, even
    // though a frame has run.
    GIRealtimeCameraUpdate(state, 1.0);
    EXPECT_EQ(state.debugTexture.Dereference(), nullptr);
    EXPECT_FALSE(state.textureKey.IsValid());
}

TEST_F(GIRealtimeDebugTests, AnUploadRebuildsIrradianceButNotAlbedo)
{
    Frame();
    Frame();
    GIRealtimeState& state = Watch(kGITextureIrradiance);
    GIRealtimeCameraUpdate(state, 1.0);
    ASSERT_NE(state.debugTexture.Dereference(), nullptr);
    // The name carries the texture type and the size, here type 3, irradiance, at 4 by 2.
    EXPECT_STREQ(state.debugTexture.Dereference()->GetName(), "Kemra GI textype:3 (4x2)");
    const int32_t irradiance = state.debugTexture.Dereference()->GetInstanceID();
    // No frame ran in between, so the same texture is kept. Instance IDs are compared because a
    // new texture could be given the address of a deleted one.
    GIRealtimeCameraUpdate(state, 1.0);
    EXPECT_EQ(state.debugTexture.Dereference()->GetInstanceID(), irradiance);
    Frame();
    Frame();
    GIRealtimeCameraUpdate(state, 1.0);
    EXPECT_NE(state.debugTexture.Dereference()->GetInstanceID(), irradiance);

    state.textureType = kGITextureAlbedo;
    GIRealtimeCameraUpdate(state, 1.0);
    ASSERT_NE(state.debugTexture.Dereference(), nullptr);
    EXPECT_EQ(state.debugTexture.Dereference()->GetRawImageData()[0], 128);
    // The frames below upload new irradiance but leave the albedo alone, so its texture has to
    // survive them.
    const int32_t albedo = state.debugTexture.Dereference()->GetInstanceID();
    Frame();
    Frame();
    GIRealtimeCameraUpdate(state, 1.0);
    EXPECT_EQ(state.debugTexture.Dereference()->GetInstanceID(), albedo);
}

TEST_F(GIRealtimeDebugTests, CyclingStepsOncePerInterval)
{
    GIRealtimeState& state = GetGIRealtimeState();
    state.cycling = true;
    state.interval = 2.0f;
    GIRealtimeCameraUpdate(state, 10.0);
    // The first update steps at once and sets the next step to 10 + 2.
    EXPECT_EQ(state.nextStep, 12.0);
    EXPECT_EQ(state.systemHash, system.input);
    // More cameras in the same interval step no further.
    for (double now : {10.5, 11.0, 11.9})
        GIRealtimeCameraUpdate(state, now);
    EXPECT_EQ(state.nextStep, 12.0);
    GIRealtimeCameraUpdate(state, 12.5);
    // Counted from the time of the call, 12.5 + 2, not from the missed 12, so a late camera does
    // not cause a burst of steps.
    EXPECT_EQ(state.nextStep, 14.5);
    // While paused, even a time far past the next step leaves it unchanged.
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
    // The caller owns the texture built here and deletes it at the end.
    Texture2D* texture = BuildGIDebugTexture(*GetEnlightenRuntimeManager(), system.input, kGITextureInputLighting);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Kemra GI textype:7 (2x5)");
    ASSERT_EQ(texture->GetDataWidth(), 2);
    ASSERT_EQ(texture->GetDataHeight(), 5);
    const uint8_t* pixels = texture->GetRawImageData();
    // Eight points fill four rows of two. The fifth row holds pixels 8 and 9, which have alpha 0,
    // while unlit points are black with full alpha.
    for (int i = 0; i < 10; ++i)
    {
        const uint8_t lit = i < 4 ? 255 : 0, alpha = i < 8 ? 255 : 0;
        EXPECT_EQ(pixels[i * 4], lit) << "point " << i;
        EXPECT_EQ(pixels[i * 4 + 2], lit) << "point " << i;
        EXPECT_EQ(pixels[i * 4 + 3], alpha) << "point " << i;
    }
    DeleteObject(texture);
}
// The overlay's size: the texture's own at a scale not above 0, else as tall
// as the screen less 10 pixels allows at the texture's aspect.
TEST(GIRealtimeDebugOverlayTests, TheOverlayFitsTheScreenAtTheTexturesAspect)
{
    struct Row
    {
        int textureWidth, textureHeight, screenWidth, screenHeight;
        float scale;
        int width, height;
    };
    // The first row is limited by width: 96 - 10 = 86, and half of that is the height. The third
    // is limited by height: 48 - 10 = 38, so 19 wide. At scale 0.5 the height 21.5 is cut to 21
    // and the width follows from it, 42 rather than 43.
    const Row rows[] = {
        {32, 16, 96, 96, 1.0f, 86, 43},
        {16, 16, 96, 96, 1.0f, 86, 86},
        {16, 32, 96, 48, 1.0f, 19, 38},
        {32, 16, 96, 96, 0.5f, 42, 21},
        {32, 16, 96, 96, 0.0f, 32, 16},
        {32, 16, 96, 96, -1.0f, 32, 16},
    };
    for (const Row& row : rows)
    {
        const GIOverlayRect rect =
            GIDebugOverlayRect(row.textureWidth, row.textureHeight, row.screenWidth, row.screenHeight, row.scale);
        EXPECT_EQ(rect.width, row.width) << row.textureWidth << "x" << row.textureHeight << " at " << row.scale;
        EXPECT_EQ(rect.height, row.height) << row.textureWidth << "x" << row.textureHeight << " at " << row.scale;
    }
    const struct
    {
        int type;
        float range;
    } decodes[] = {{1, -1.0f}, {2, 97.0f}, {3, 5.0f}, {4, -1.0f}, {5, 5.0f}, {7, -1.0f}};
    // The range goes in x and y stays 1. Type 3, irradiance, has a range of 5; type 7, the input
    // lighting, has -1.
    for (const auto& decode : decodes)
    {
        const Vector4f instructions = GIDebugDecodeInstructions(decode.type);
        EXPECT_EQ(instructions.x, decode.range) << decode.type;
        EXPECT_EQ(instructions.y, 1.0f) << decode.type;
    }
}

TEST_F(GIRealtimeDebugTests, SelectingAMappedRendererWatchesItsSystem)
{
    // This system is mapped but never written to disk: selecting looks at the mapping alone.
    const TestSystem second{MakeHash(0x12, 3), MakeHash(0x40, 4)};
    // Plain textures serve as renderers here, since only their instance IDs matter to the mapping.
    Object* first = CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Object* other = CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    // Objects and systems pair up by position, so the second object leads to index 1 and the
    // second system.
    MapSystems({system, second}, 8, {first, other});
    GIRealtimeState& state = GetGIRealtimeState();
    ASSERT_TRUE(SelectGIRealtimeRenderer(state, other->GetInstanceID()));
    EXPECT_EQ(state.renderer, other->GetInstanceID());
    EXPECT_EQ(state.index, 1);
    EXPECT_EQ(state.systemHash, second.input);
    // One the mapping does not list leaves the state as it was.
    EXPECT_FALSE(SelectGIRealtimeRenderer(state, settings->GetInstanceID()));
    // Zero, the ID of no object, is refused in the same way as an ID that is not listed.
    EXPECT_FALSE(SelectGIRealtimeRenderer(state, 0));
    EXPECT_EQ(state.renderer, other->GetInstanceID());
    EXPECT_EQ(state.systemHash, second.input);
    DeleteObject(first);
    DeleteObject(other);
}
}  // namespace
