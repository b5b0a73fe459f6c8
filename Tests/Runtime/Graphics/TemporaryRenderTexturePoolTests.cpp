/*
 * Tests the pool that lends out render textures for short use. A request takes a free texture with
 * the same description or makes a new one; a release moves the texture to the free list, where
 * collections age it until it is destroyed. The fixture gives each test a new pool and a simulated
 * camera that a static flag switches on. Where a texture may be gone, tests follow it by instance
 * ID.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Tests/Runtime/Graphics/RenderTextureFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
bool s_HasCamera = false;

// Returning false reports that there is no current camera and leaves the rectangle as it was.
bool CameraRect(RectInt& rect)
{
    if (!s_HasCamera)
        return false;
    rect = RectInt(0, 0, 1024, 768);
    return true;
}

const RenderTextureCameraHooks kCameraHooks = {&CameraRect, nullptr, nullptr};

class TemporaryRenderTexturePoolTests : public RenderTextureFixture
{
protected:
    void SetUp() override
    {
        RenderTextureFixture::SetUp();
        TemporaryRenderTexturePool::Create();
        SetRenderTextureCameraHooks(&kCameraHooks);
        s_HasCamera = false;
    }
    // Undoes SetUp backwards: the textures go while the pool still exists, then the pool, then the
    // base fixture.
    void TearDown() override
    {
        Pool().ReleaseAll();
        TemporaryRenderTexturePool::Destroy();
        RenderTextureFixture::TearDown();
    }
    static TemporaryRenderTexturePool& Pool() { return *GetTemporaryRenderTexturePool(); }
    static RenderTexture* Get(int width, int height, uint32_t flags = 0, int readWrite = 1, int antiAliasing = 1)
    {
        return Pool().GetTexture(width, height, 2, 0, flags, readWrite, antiAliasing);
    }
    // Looks the ID up instead of touching a pointer that may refer to a destroyed texture.
    static bool Alive(int32_t instanceID) { return PPtr<RenderTexture>::FromInstanceID(instanceID).Dereference() != nullptr; }
};
} // namespace

TEST_F(TemporaryRenderTexturePoolTests, CameraRelativeSizesNeedACurrentCamera)
{
    EXPECT_EQ(nullptr, Get(-2, -2));
    s_HasCamera = true;
    // A negative size divides the camera's: -2 gives 1024 / 2 = 512 and 768 / 2 = 384.
    RenderTexture* half = Get(-2, -2);
    ASSERT_NE(nullptr, half);
    EXPECT_EQ(512, half->GetWidth());
    EXPECT_EQ(384, half->GetHeight());
    // One camera-relative side takes both sides from the camera, so the 100 is ignored and the
    // height is 768.
    RenderTexture* full = Get(-1, 100);
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(1024, full->GetWidth());
    EXPECT_EQ(768, full->GetHeight());
    // A cube map never takes the camera's size.
    EXPECT_EQ(nullptr, Get(0, 0, TemporaryRenderTexturePool::kCubeMap));
}

TEST_F(TemporaryRenderTexturePoolTests, InvalidRequestsGiveNullWithoutAMessage)
{
    LogCapture log;
    // 300 is not a power of two and 256 by 128 is not square, while a 256 square passes below with
    // the same flag. The third request fails on its sample count of 3.
    EXPECT_EQ(nullptr, Get(300, 300, TemporaryRenderTexturePool::kCubeMap));
    EXPECT_EQ(nullptr, Get(256, 128, TemporaryRenderTexturePool::kCubeMap));
    EXPECT_EQ(nullptr, Get(64, 64, 0, 1, 3));
    EXPECT_EQ(0u, log.Count());
    RenderTexture* cube = Get(256, 256, TemporaryRenderTexturePool::kCubeMap);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(4, cube->GetDimension());
}

TEST_F(TemporaryRenderTexturePoolTests, ANewTextureIsNamedHiddenSetUpAndCreatedUnlessItsContentsAreNotNeeded)
{
    RenderTexture* first = Pool().GetTexture(256, 256, 1, 7, TemporaryRenderTexturePool::kDepthSurfaceOption, 1, 2);
    ASSERT_NE(nullptr, first);
    // The number counts the textures this pool has made, so it starts at 1 in each test.
    EXPECT_STREQ("TempBuffer 1 256x256", first->GetName());
    EXPECT_EQ(61, first->GetHideFlags());
    EXPECT_EQ(m_Device.GetDefaultRTFormat(), first->GetColorFormat());
    EXPECT_EQ(1, first->GetDepthFormat());
    EXPECT_EQ(2, first->GetAntiAliasing());
    EXPECT_TRUE(first->GetDepthSurfaceOption());
    EXPECT_TRUE(first->IsCreated());
    EXPECT_TRUE(first->IsInRenderTextureList());
    RenderTexture* lazy = Get(64, 32, TemporaryRenderTexturePool::kContentsNotNeeded);
    EXPECT_STREQ("TempBuffer 2 64x32", lazy->GetName());
    EXPECT_FALSE(lazy->IsCreated());
    EXPECT_EQ(2u, Pool().GetInUseCount());
}

TEST_F(TemporaryRenderTexturePoolTests, AReleasedTextureIsHandedOutAgainWithItsSettingsReset)
{
    RenderTexture* texture = Get(128, 128);
    // These differ from the values expected after reuse, so the checks below can tell a reset from
    // untouched settings.
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_Aniso = 5;
    texture->GetSettings().m_WrapMode = 0;
    Pool().Release(texture);
    EXPECT_EQ(1u, Pool().GetFreeCount());
    // The flag differs from the first request, yet the same texture comes back: whether contents
    // are needed is not part of the description.
    RenderTexture* again = Get(128, 128, TemporaryRenderTexturePool::kContentsNotNeeded);
    EXPECT_EQ(texture, again);
    EXPECT_EQ(1, again->GetSettings().m_FilterMode);
    EXPECT_EQ(0, again->GetSettings().m_Aniso);
    EXPECT_EQ(1, again->GetSettings().m_WrapMode);
    // Reused with flag 2: its contents were discarded.
    EXPECT_EQ(2u, m_Device.discarded.size());
    EXPECT_EQ(0u, Pool().GetFreeCount());
    // Any other item of the description gives a new texture.
    Pool().Release(again);
    RenderTexture* other = Get(128, 128, 0, 1, 2);
    EXPECT_NE(texture, other);
    SetActiveColorSpaceHook(&LinearColorSpace);
    RenderTexture* sRGB = Get(128, 128, 0, 2);
    EXPECT_NE(texture, sRGB);
    EXPECT_TRUE(sRGB->GetSRGB());
}

TEST_F(TemporaryRenderTexturePoolTests, AGammaSpaceSRGBRequestFindsTheTextureItMade)
{
    SetActiveColorSpaceHook(&GammaColorSpace);
    RenderTexture* texture = Get(64, 64, 0, 2);
    // Gamma space turns the requested sRGB off. The pool has to search by this resolved setting;
    // searching by the raw request would miss the free texture and create another.
    EXPECT_FALSE(texture->GetSRGB());
    Pool().Release(texture);
    EXPECT_EQ(texture, Get(64, 64, 0, 2));
    EXPECT_EQ(1, Pool().GetCreatedCount());
}

TEST_F(TemporaryRenderTexturePoolTests, ReleasingWhatWasNotHandedOutLogsAndChangesNothing)
{
    RenderTexture* own = Make(16, 16);
    RenderTexture* texture = Get(16, 16);
    LogCapture log;
    Pool().Release(nullptr);
    EXPECT_EQ(0u, log.Count());
    Pool().Release(own);
    EXPECT_EQ(1u, log.CountContaining("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(own->GetInstanceID(), log.Entries()[0].instanceID);
    Pool().Release(texture);
    // The first release ended the loan, so the second is refused like a foreign texture. If it
    // were accepted, the texture would be free twice and could go to two callers at once.
    Pool().Release(texture);
    EXPECT_EQ(2u, log.CountContaining("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(1u, Pool().GetFreeCount());
}

TEST_F(TemporaryRenderTexturePoolTests, AFreeTextureDiesAtTheSixteenthCollection)
{
    RenderTexture* texture = Get(32, 32);
    const int32_t id = texture->GetInstanceID();
    Pool().Release(texture);
    // Fifteen collections bring the texture to the limit of 15, which it survives; the sixteenth
    // goes past it.
    for (int i = 0; i < 15; ++i)
        Pool().GarbageCollect(15);
    EXPECT_TRUE(Alive(id));
    Pool().GarbageCollect(15);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(0u, Pool().GetFreeCount());
    // A Get in between keeps it.
    RenderTexture* kept = Get(32, 32);
    const int32_t keptID = kept->GetInstanceID();
    Pool().Release(kept);
    // In all 10 + 15 = 25 collections pass, but the second release starts the count again, so the
    // texture ends at 15 and lives.
    for (int i = 0; i < 10; ++i)
        Pool().GarbageCollect(15);
    EXPECT_EQ(kept, Get(32, 32));
    Pool().Release(kept);
    for (int i = 0; i < 15; ++i)
        Pool().GarbageCollect(15);
    EXPECT_TRUE(Alive(keptID));
    // The unused-asset collection's age 0 takes every texture released before it.
    Pool().GarbageCollect(0);
    EXPECT_FALSE(Alive(keptID));
}

TEST_F(TemporaryRenderTexturePoolTests, DestroyedBehindThePoolsBackIsSkippedAndCollected)
{
    RenderTexture* texture = Get(32, 32);
    Pool().Release(texture);
    DeleteObject(texture);
    // The free entry no longer resolves to an object, so the pool passes over it and makes a
    // second texture. The dead entry stays in the free count until a collection drops it.
    RenderTexture* fresh = Get(32, 32);
    EXPECT_NE(nullptr, fresh);
    EXPECT_EQ(2, Pool().GetCreatedCount());
    EXPECT_EQ(1u, Pool().GetFreeCount());
    Pool().GarbageCollect(0);
    EXPECT_EQ(0u, Pool().GetFreeCount());
}

TEST_F(TemporaryRenderTexturePoolTests, ReleaseAllDestroysHandedOutAndFreeTextures)
{
    const int32_t out = Get(16, 16)->GetInstanceID();
    RenderTexture* free = Get(32, 32);
    const int32_t freeID = free->GetInstanceID();
    Pool().Release(free);
    Pool().ReleaseAll();
    EXPECT_FALSE(Alive(out));
    EXPECT_FALSE(Alive(freeID));
    EXPECT_EQ(0u, Pool().GetFreeCount());
    EXPECT_EQ(0u, Pool().GetInUseCount());
}

TEST_F(TemporaryRenderTexturePoolTests, SteadyGetAndReleaseAllocateNothing)
{
    RenderTexture* warm[4];
    // Holding four at once forces four textures and lets the pool's lists grow before counting
    // starts.
    for (RenderTexture*& texture : warm)
        texture = Get(64, 64);
    for (RenderTexture* texture : warm)
        Pool().Release(texture);
    // Read after the releases, as they may grow a list too. The loop then holds two textures at a
    // time, within the four already made.
    const uint64_t before = GetMemoryManager().GetAllocationRequestCount();
    for (int i = 0; i < 1000; ++i)
    {
        RenderTexture* a = Get(64, 64);
        RenderTexture* b = Get(64, 64);
        Pool().Release(a);
        Pool().Release(b);
    }
    EXPECT_EQ(before, GetMemoryManager().GetAllocationRequestCount());
    EXPECT_EQ(4, Pool().GetCreatedCount());
}
