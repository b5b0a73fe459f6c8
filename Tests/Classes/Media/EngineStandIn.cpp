#include "Tests/Classes/Media/EngineStandIn.h"

#include <algorithm>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/KemraShellEntries.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/ScreenshotCapture.h"

// The engine's pause entries for the media tests: the calls in order, and
// the state they leave.
EngineStandIn& EngineStandIn::Get()
{
    static EngineStandIn engine;
    return engine;
}

extern "C" void KemraPause(int paused)
{
    EngineStandIn::Get().pauses.push_back(paused);
    EngineStandIn::Get().paused = paused != 0;
}

extern "C" int KemraIsPaused(void)
{
    return EngineStandIn::Get().paused ? 1 : 0;
}

extern "C" void KemraADBannerActionFinished(void)
{
    EngineStandIn::Get().reports.push_back("ADBannerActionFinished");
}
extern "C" void KemraADBannerLoaded(void)
{
    EngineStandIn::Get().reports.push_back("ADBannerLoaded");
}
extern "C" void KemraADBannerFailedToLoad(void)
{
    EngineStandIn::Get().reports.push_back("ADBannerFailedToLoad");
}
extern "C" void KemraInterstitialAdLoaded(void)
{
    EngineStandIn::Get().reports.push_back("InterstitialAdLoaded");
}
extern "C" void KemraInterstitialAdActionBegan(void)
{
    EngineStandIn::Get().reports.push_back("InterstitialAdActionBegan");
}

extern "C" void KemraSetViewTouchMode(UIView* view, int mode)
{
    EngineStandIn::Get().touchModes.emplace_back(view, mode);
}

extern "C" void KemraRemoveViewTouchMode(UIView* view)
{
    auto& modes = EngineStandIn::Get().touchModes;
    modes.erase(std::remove_if(modes.begin(), modes.end(), [view](const auto& m) { return m.first == view; }), modes.end());
}

// As the engine's does, less the device's registration: the record keeps
// the newest frame's texture and flags it new.
extern "C" void KemraWebCamFrameArrived(void* nativeTexture, WebCamFrameRecord* record)
{
    EngineStandIn::Get().webCamFrames.push_back(nativeTexture);
    if (record == nullptr)
        return;
    record->latestFrame = nativeTexture;
    record->newFrame = 1;
}

// The display surfaces' entries, which the video sampling's helpers link
// with and the media classes never reach: inert.
extern "C" int KemraHasGLESExtension(const char*)
{
    return 0;
}
extern "C" void KemraBindGLFramebuffer(int, uint32_t) {}
extern "C" RenderSurfaceBase* KemraCreateRenderSurfaceGLES(
    RenderSurfaceBase*, int, uint32_t, uint32_t, uint32_t, const SurfaceSizeDesc*)
{
    return nullptr;
}
extern "C" RenderSurfaceBase* KemraCreateOrResetRenderSurface(RenderSurfaceBase*, int, const SurfaceSizeDesc*)
{
    return nullptr;
}
extern "C" void KemraDestroyRenderSurface(RenderSurfaceBase*) {}
extern "C" void KemraSetRenderTargetGLES(RenderSurfaceBase*, RenderSurfaceBase*, uint32_t) {}
extern "C" void KemraBlitToSystemBuffer(RenderSurfaceBase*, RenderSurfaceBase*, RenderSurfaceBase*) {}
extern "C" int KemraIsCapturingScreenshot(void)
{
    return 0;
}
extern "C" void KemraCaptureScreenshot(void) {}
extern "C" void KemraSetScreenshotTileResolver(void (*)(void*), void*) {}
// No render thread here: the shell's context is its own.
extern "C" int KemraBorrowGLESDeviceContext(void)
{
    return 0;
}
extern "C" void KemraReturnGLESDeviceContext(int) {}
