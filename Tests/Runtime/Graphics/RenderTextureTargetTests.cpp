/*
 * Checks how a render target is chosen, described to the device and left again. The tests make a
 * texture, bind it through SetActive or SetActiveSurfaces, then read what the recording device
 * kept: the last target setup, the viewport, and the lists of calls, resolves and discards. Camera
 * behaviour comes in through RenderTextureCameraHooks, whose callbacks share the file-level
 * statics, so a test sets or clears those before the call that uses them. Call counts are compared
 * with a baseline taken just before the step under test, because earlier binds are recorded too.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/ScreenManager.h"
#include "Tests/Runtime/Graphics/RenderTextureFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class RenderTextureTargetTests : public RenderTextureFixture
{
protected:
    // Refers to the device's own record, so what it shows changes with the next SetRenderTargets;
    // read it again after each switch.
    const RenderTargetSetup& Active() const { return m_Device.lastRenderTargets; }
};

// Rectangle that RenderingViewport hands out while s_CameraRendering is true.
RectInt s_CameraViewport;
bool s_CameraRendering = false;
// Surfaces in the order the release hook reported them. It outlives a single test, so clear it
// before comparing.
std::vector<RenderSurfaceHandle> s_Released;

// Viewport hook. False leaves rect untouched and tells the caller that no camera is rendering,
// which makes it fall back to the screen size.
bool RenderingViewport(RectInt& rect)
{
    if (!s_CameraRendering)
        return false;
    rect = s_CameraViewport;
    return true;
}

// Release hook. It gets no context pointer, so it can only record into a static.
void Released(RenderSurfaceHandle surface, RenderTexture*)
{
    s_Released.push_back(surface);
}
} // namespace

TEST_F(RenderTextureTargetTests, GetActiveNamesTheActiveTextureAndNullForTheBackBuffer)
{
    RenderTexture* texture = Make(32, 32);
    EXPECT_TRUE(RenderTexture::SetActive(texture));
    // The test never calls Create itself: SetActive has to leave the texture with surfaces to
    // bind.
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    EXPECT_EQ(texture->GetColorSurfaceHandle(), Active().color[0]);
    EXPECT_EQ(texture->GetDepthSurfaceHandle(), Active().depth);
    EXPECT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    EXPECT_EQ(m_Device.GetBackBufferColorSurface(), Active().color[0]);
    // A depth-only target is found through its depth surface.
    RenderTargetSetup depthOnly = {};
    depthOnly.depth = texture->GetDepthSurfaceHandle();
    // The target is set on the device directly, after SetActive(nullptr). GetActive can only
    // answer correctly by looking at what the device has bound, not at the last texture passed to
    // SetActive.
    m_Device.SetRenderTargets(depthOnly);
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
}

TEST_F(RenderTextureTargetTests, AVolumeTargetIsRefusedOnceWithItsMessage)
{
    RenderTexture* volume = Make(16, 16);
    volume->SetDimension(3);
    RenderTexture::SetActive(nullptr);
    // Counted after the back buffer is bound, so that switch is not mistaken for one made by the
    // refused calls.
    const size_t switches = m_Device.CountOf("SetRenderTargets");
    LogCapture log;
    EXPECT_FALSE(RenderTexture::SetActive(volume));
    // An assertion rather than an expectation, because the first entry is read next.
    ASSERT_EQ(1u, log.Count());
    // The log-once variant: no file or line, the texture's instance ID.
    const LogCapture::Entry entry = log.Entries()[0];
    EXPECT_EQ("3D RenderTexture cannot be set as active render target", entry.message);
    EXPECT_EQ("", entry.file);
    EXPECT_EQ(0, entry.line);
    EXPECT_EQ(volume->GetInstanceID(), entry.instanceID);
    EXPECT_NE(0, entry.mode & kLogModeError);
    EXPECT_FALSE(RenderTexture::SetActive(volume));
    // Neither refusal may reach the device, so the back buffer stays bound.
    EXPECT_EQ(switches, m_Device.CountOf("SetRenderTargets"));
    EXPECT_EQ(m_Device.GetBackBufferColorSurface(), Active().color[0]);
}

TEST_F(RenderTextureTargetTests, ReleasingTheActiveTextureActivatesTheBackBuffer)
{
    SetRenderTextureCameraHooks(nullptr);
    RenderTextureCameraHooks hooks = {nullptr, nullptr, &Released};
    SetRenderTextureCameraHooks(&hooks);
    s_Released.clear();
    RenderTexture* texture = Make(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    // The handles are read while the texture still has its surfaces; after the release they could
    // not be asked for.
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    RenderSurfaceHandle depth = texture->GetDepthSurfaceHandle();
    LogCapture log;
    texture->DeactivateIfActive();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(m_Device.GetBackBufferColorSurface(), Active().color[0]);
    EXPECT_FALSE(texture->IsCreated());
    // Order matters here: the colour surface is reported before the depth surface.
    EXPECT_EQ((std::vector<RenderSurfaceHandle>{color, depth}), s_Released);
    // Not active: released without a message.
    ASSERT_TRUE(texture->Create());
    // The capture still holds the message from the first release, which would spoil the count of
    // zero.
    log.Clear();
    texture->DeactivateIfActive();
    EXPECT_EQ(0u, log.Count());
    EXPECT_FALSE(texture->IsCreated());
}

TEST_F(RenderTextureTargetTests, AColourCountOutsideOneToEightChangesNothing)
{
    RenderTexture::SetActive(nullptr);
    const size_t switches = m_Device.CountOf("SetRenderTargets");
    // Nine entries, so the array is as long as the largest count tried.
    RenderSurfaceHandle colors[9] = {};
    // Zero and nine sit just outside the accepted range, and -1 covers negative counts.
    for (int count : {0, -1, 9})
    {
        // A fresh capture for each count, so one message is expected each time and not a running
        // total.
        LogCapture log;
        EXPECT_FALSE(RenderTexture::SetActiveSurfaces(count, colors, nullptr, nullptr, 0, -1, 0)) << count;
        EXPECT_EQ(1u, log.Count()) << count;
    }
    EXPECT_EQ(switches, m_Device.CountOf("SetRenderTargets"));
}

TEST_F(RenderTextureTargetTests, TheSetupCarriesForcedLoadsMappedFlagsAndAClampedMip)
{
    RenderTexture* texture = Make(64, 32);
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    // Both actions are set on the surfaces by hand, to show which survive into the setup and which
    // the call overrides.
    texture->GetColorSurfaceHandle()->storeAction = 1;
    texture->GetDepthSurfaceHandle()->loadAction = 0;
    ASSERT_TRUE(RenderTexture::SetActive(texture, 9, 2, 4 | 8 | 2 | 16));
    EXPECT_EQ(2, Active().colorLoadAction[0]);
    EXPECT_EQ(1, Active().colorStoreAction[0]);
    // The depth surface asked for 0, yet 2 arrives: the flags of the call win over the surface's
    // own load action.
    EXPECT_EQ(2, Active().depthLoadAction);
    // The store action was carried into the setup and then reset on the surface, so it applies to
    // one bind only.
    EXPECT_EQ(0, texture->GetColorSurfaceHandle()->storeAction);
    // The flags are translated, not copied: 2, 4, 8 and 16 go in (30), while 1, 2, 8 and 16 come
    // out (27).
    EXPECT_EQ(1u | 2u | 8u | 16u, Active().flags);
    // 64 x 32 has seven levels: 9 becomes 6.
    EXPECT_EQ(6, Active().mipLevel);
    EXPECT_EQ(2, Active().cubemapFace);
    // The viewport is the size of the clamped level: 64 >> 6 is 1 and 32 >> 6 is 0, with no
    // minimum of one.
    EXPECT_EQ(RectInt(0, 0, 1, 0), m_Device.GetViewport());
    // A negative level is clamped at the other end, to 0, which brings back the full 64 by 32
    // viewport.
    ASSERT_TRUE(RenderTexture::SetActive(texture, -3, -1, 0));
    EXPECT_EQ(0, Active().mipLevel);
    EXPECT_EQ(0u, Active().flags);
    EXPECT_EQ(RectInt(0, 0, 64, 32), m_Device.GetViewport());
    // A texture without mips never renders into another level.
    RenderTexture* plain = Make(64, 32);
    ASSERT_TRUE(RenderTexture::SetActive(plain, 3, -1, 0));
    EXPECT_EQ(0, Active().mipLevel);
}

TEST_F(RenderTextureTargetTests, TheViewportAndFlipFollowTheTarget)
{
    RenderTexture* texture = Make(40, 20);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    // The flip is expected to be the last call recorded, so a recorded call added after it in
    // SetActive would fail this check.
    EXPECT_EQ("SetInvertProjectionMatrix(1)", m_Device.calls.back());
    EXPECT_EQ(RectInt(0, 0, 40, 20), m_Device.GetViewport());
    // The back buffer: the rendering camera's viewport, else the screen.
    RenderTextureCameraHooks hooks = {nullptr, &RenderingViewport, nullptr};
    SetRenderTextureCameraHooks(&hooks);
    // An offset origin keeps this rectangle distinct from a full-target viewport, which starts at
    // 0, 0.
    s_CameraViewport = RectInt(5, 6, 70, 80);
    s_CameraRendering = true;
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(RectInt(5, 6, 70, 80), m_Device.GetViewport());
    EXPECT_EQ("SetInvertProjectionMatrix(0)", m_Device.calls.back());
    s_CameraRendering = false;
    // Binding the texture first replaces the camera's rectangle with 40 by 20, so the screen size
    // checked next cannot be a leftover.
    RenderTexture::SetActive(texture);
    RenderTexture::SetActive(nullptr);
    // There may be no screen manager, in which case an empty rectangle is expected.
    const ScreenManager* screen = GetScreenManagerPtr();
    EXPECT_EQ(RectInt(0, 0, screen != nullptr ? screen->GetWidth() : 0, screen != nullptr ? screen->GetHeight() : 0),
        m_Device.GetViewport());
    // Flag 1 leaves the viewport alone; GL-convention devices flip nothing.
    m_Device.SetViewport(RectInt(1, 2, 3, 4));
    GetGraphicsCaps().renderTexturesFollowGLConvention = true;
    // Flips from the earlier binds are already recorded, so only an increase would count.
    const size_t flips = m_Device.CountOf("SetInvertProjectionMatrix(1)");
    RenderTexture::SetActive(texture, 0, -1, 1);
    EXPECT_EQ(RectInt(1, 2, 3, 4), m_Device.GetViewport());
    EXPECT_EQ(flips, m_Device.CountOf("SetInvertProjectionMatrix(1)"));
}

TEST_F(RenderTextureTargetTests, MultisampledTargetsResolveWhenLeft)
{
    RenderTexture* msaa = Make(32, 32);
    msaa->SetAntiAliasing(4);
    RenderTexture* other = Make(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    // Binding a texture with 4 samples also makes a second colour surface to resolve into.
    ASSERT_NE(nullptr, msaa->GetResolvedColorSurfaceHandle());
    // Staying bound without flag 8: no resolve.
    RenderTexture::SetActive(msaa);
    EXPECT_TRUE(m_Device.resolves.empty());
    // Flag 8 resolves even though the same texture stays bound.
    RenderTexture::SetActive(msaa, 0, -1, 8);
    EXPECT_EQ(1u, m_Device.resolves.size());
    RenderTexture::SetActive(other);
    ASSERT_EQ(2u, m_Device.resolves.size());
    // Each pair holds the multisampled source first and the resolved destination second.
    EXPECT_EQ(msaa->GetColorSurfaceHandle(), m_Device.resolves[1].first);
    EXPECT_EQ(msaa->GetResolvedColorSurfaceHandle(), m_Device.resolves[1].second);
    RenderTexture::SetActive(nullptr);
    // The texture being left was never given antialiasing, so the count stays at 2.
    EXPECT_EQ(2u, m_Device.resolves.size());
}

TEST_F(RenderTextureTargetTests, WithoutRenderTexturesEveryTargetIsTheBackBuffer)
{
    RenderTexture* texture = Make(32, 32);
    ASSERT_TRUE(texture->Create());
    // Switched off only after Create, so the surfaces passed below are real ones that must be
    // ignored.
    GetGraphicsCaps().hasRenderToTexture = false;
    RenderSurfaceHandle colors[2] = {texture->GetColorSurfaceHandle(), texture->GetColorSurfaceHandle()};
    RenderTexture* textures[2] = {texture, texture};
    ASSERT_TRUE(RenderTexture::SetActiveSurfaces(2, colors, texture->GetDepthSurfaceHandle(), textures, 0, -1, 0));
    // Two colours were asked for, but the back buffer supplies just one.
    EXPECT_EQ(1, Active().colorCount);
    EXPECT_EQ(m_Device.GetBackBufferColorSurface(), Active().color[0]);
    EXPECT_EQ(m_Device.GetBackBufferDepthSurface(), Active().depth);
}

TEST_F(RenderTextureTargetTests, DiscardsReachTheSurfacesAsked)
{
    RenderTexture* texture = Make(32, 32);
    texture->DiscardAllContents();
    // Before Create there are no surfaces, so nothing is passed to the device.
    EXPECT_TRUE(m_Device.discarded.empty());
    ASSERT_TRUE(texture->Create());
    // The first argument selects colour and the second depth.
    texture->DiscardContents(false, true);
    EXPECT_EQ(std::vector<RenderSurfaceHandle>{texture->GetDepthSurfaceHandle()}, m_Device.discarded);
    m_Device.discarded.clear();
    // A null texture means the back buffer, whose colour surface is discarded first.
    RenderTexture::DiscardSurfaces(nullptr, true, true);
    EXPECT_EQ((std::vector<RenderSurfaceHandle>{m_Device.GetBackBufferColorSurface(), m_Device.GetBackBufferDepthSurface()}),
        m_Device.discarded);
}

TEST_F(RenderTextureTargetTests, ReleaseAllReleasesEveryListedTexture)
{
    RenderTexture* first = Make(16, 16);
    RenderTexture* second = Make(16, 16);
    // One texture is active and the other merely created, so both states are covered.
    ASSERT_TRUE(RenderTexture::SetActive(first));
    ASSERT_TRUE(second->Create());
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(first->IsCreated());
    EXPECT_FALSE(second->IsCreated());
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    // Released textures come back on next use.
    ASSERT_TRUE(RenderTexture::SetActive(first));
    EXPECT_TRUE(first->IsCreated());
}

TEST_F(RenderTextureTargetTests, TheSurfaceRegistryKeepsTheLastRegistration)
{
    RenderTexture* first = Make(16, 16);
    RenderTexture* second = Make(16, 16);
    RenderSurfaceBase surface = {};
    RegisterRenderSurface(&surface, first);
    RegisterRenderSurface(&surface, second);
    EXPECT_EQ(second, FindRenderTextureForSurface(&surface));
    const size_t size = GetRenderSurfaceRegistrySize();
    // Both surfaces are zero-filled, so only their addresses tell them apart. Removing one that
    // was never registered must change nothing.
    RenderSurfaceBase never = {};
    UnregisterRenderSurface(&never);
    EXPECT_EQ(size, GetRenderSurfaceRegistrySize());
    RegisterRenderSurface(nullptr, first);
    EXPECT_EQ(size, GetRenderSurfaceRegistrySize());
    EXPECT_EQ(nullptr, FindRenderTextureForSurface(nullptr));
    // The table's own marks are never entered.
    RegisterRenderSurface(reinterpret_cast<RenderSurfaceHandle>(~uintptr_t(0)), first);
    RegisterRenderSurface(reinterpret_cast<RenderSurfaceHandle>(~uintptr_t(0) - 1), first);
    EXPECT_EQ(size, GetRenderSurfaceRegistrySize());
    // The surface is a local, so its entry has to go before the test ends or the registry would
    // keep a dead address.
    UnregisterRenderSurface(&surface);
    // The second registration replaced the first, so removing it does not bring the first texture
    // back.
    EXPECT_EQ(nullptr, FindRenderTextureForSurface(&surface));
    // The back buffer's surfaces are never registered.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(nullptr, FindRenderTextureForSurface(m_Device.GetBackBufferColorSurface()));
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
}
