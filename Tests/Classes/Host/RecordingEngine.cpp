/*
 * Implements the engine's C entries as functions that append their name to one shared call list,
 * answer from fields a test has set, or do nothing. Entries and tests meet in the single object
 * that Get returns: a test resets it, sets the answers, drives the shell and then reads the list
 * or the counters. Graphics start-up and the player loop also call back into the shell, so one
 * call can lead to more records. The surface entries allocate real surface objects and keep a
 * count of those alive.
 */
#include "Tests/Classes/Host/RecordingEngine.h"

#include <cstdarg>

#include <GLES3/gl3.h>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraFrameCallbacks.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Platform/UIKit/UITouch.h"
#include "Runtime/iOS/IOSInput.h"
#include "Runtime/iOS/IOSNotifications.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/KemraShellEntries.h"
#include "Runtime/iOS/KemraWWWCallbacks.h"
#include "Runtime/iOS/MainDisplayEntries.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/RenderingAPIs.h"
#include "Runtime/iOS/ScreenshotCapture.h"

// The object is built at the first call and lives until the process ends, so its state carries
// over from one test to the next unless Reset runs between them.
RecordingEngine& RecordingEngine::Get()
{
    static RecordingEngine s_Engine;
    return s_Engine;
}

// Assigning a fresh object puts every field back to its initialiser in the header, for example
// renderingAPIs to {2}. Surfaces should be destroyed before this: the live count restarts at 0,
// and destroying an older surface afterwards would take it to -1.
void RecordingEngine::Reset()
{
    *this = RecordingEngine();
}

// `from` is an index into calls, normally the size noted before the action under test. With calls
// A, B, C and from 1 the result is "B, C"; an index at or past the end gives an empty string.
std::string RecordingEngine::CallsSince(size_t from) const
{
    std::string text;
    // The separator test compares with `from`, not with 0, so a list that starts in the middle
    // gets no leading comma.
    for (size_t i = from; i < calls.size(); ++i)
        text += (i > from ? ", " : "") + calls[i];
    return text;
}

namespace
{
void Record(const std::string& call)
{
    RecordingEngine::Get().calls.push_back(call);
}
}

extern "C" {
// The bundle names no launch storyboard: the splash shows launch images.
const char* KemraGetLaunchStoryboardName(void)
{
    return nullptr;
}

void KemraSetupCommandLine(int, const char**)
{
    Record("KemraSetupCommandLine");
}

void KemraSetLogEntryHandler(KemraConsolePrintHook)
{
    Record("KemraSetLogEntryHandler");
}

void KemraInitEngineNoGraphics(const char*)
{
    Record("KemraInitEngineNoGraphics");
}

// Returns how many values were written, not how many exist: with {2, 3} and a capacity of 1 it
// writes 2 and returns 1. A capacity of 0 never touches the list.
int KemraGetRenderingAPIs(int capacity, int* list)
{
    Record("KemraGetRenderingAPIs");
    const std::vector<int>& apis = RecordingEngine::Get().renderingAPIs;
    int count = 0;
    for (int api : apis)
    {
        if (count < capacity)
            list[count++] = api;
    }
    return count;
}

void KemraInitEngineGraphics(void)
{
    // Recorded before the shell is notified, so whatever the notice causes to be recorded follows
    // this name in the list.
    Record("KemraInitEngineGraphics");
    // As the engine's device creation does before it returns.
    KemraNotifyGfxInited();
}

void KemraUpdateDisplayList(void)
{
    Record("KemraUpdateDisplayList");
}

void KemraLoadFirstLevel(void)
{
    Record("KemraLoadFirstLevel");
}

// Answers 0 after an ordinary frame and 1 after the quit path, which hands no frame to the shell.
int KemraPlayerLoop(void)
{
    Record("KemraPlayerLoop");
    RecordingEngine& engine = RecordingEngine::Get();
    if (!engine.quitInNextLoop)
    {
        // The frame's end hands it to the shell, as the engine's does.
        const KemraFrameStats stats = {};
        KemraNotifyPresent(&stats);
        return 0;
    }
    // Cleared before the callbacks, so one request quits once and the next loop is an ordinary
    // frame again.
    engine.quitInNextLoop = false;
    KemraNotifyApplicationQuit();
    // The clean-up comes between the quit notice and KemraQuitApplication, so cleanedUp is still
    // unchanged while the notice runs and already true when the application is told to quit.
    KemraCleanupEngine();
    KemraQuitApplication();
    return 1;
}

void KemraCleanupEngine(void)
{
    Record("KemraCleanupEngine");
    RecordingEngine::Get().cleanedUp = true;
}

void KemraPause(int paused)
{
    // The list keeps the raw argument while the stored flag is reduced to true or false:
    // KemraPause(2) is recorded with its 2, and KemraIsPaused then answers 1.
    Record("KemraPause(" + std::to_string(paused) + ")");
    RecordingEngine::Get().paused = paused != 0;
}

int KemraIsPaused(void)
{
    return RecordingEngine::Get().paused ? 1 : 0;
}

void KemraWillResignActive(void)
{
    Record("KemraWillResignActive");
}

void KemraDidBecomeActive(void)
{
    Record("KemraDidBecomeActive");
}

void KemraNotifyFocusChanged(int focused)
{
    Record("KemraNotifyFocusChanged(" + std::to_string(focused) + ")");
}

// Leaves no trace in the list, so an expected call sequence must not name it.
void KemraShowKeyboardIfRequested(void)
{
}

void KemraUpdateInput(void)
{
    Record("KemraUpdateInput");
}

int KemraGetAppInBackgroundBehavior(void)
{
    return RecordingEngine::Get().backgroundBehaviour;
}

int KemraGetTargetFrameRate(void)
{
    return RecordingEngine::Get().targetFrameRate;
}

void KemraStartFrameOnMainDisplay(void*, void*)
{
    Record("KemraStartFrameOnMainDisplay");
}

void KemraCommitMetalCommandBuffer(void)
{
    Record("KemraCommitMetalCommandBuffer");
}

void LocalNotificationCreateFromDictionary(const UILocalNotification*)
{
    Record("LocalNotificationCreateFromDictionary");
}

void RemoteNotificationCreateFromDictionary(const PropertyListValue*)
{
    Record("RemoteNotificationCreateFromDictionary");
}

// Only the length is recorded; the token's bytes are not read, so a test can pass any pointer.
void KemraRegisteredForRemoteNotifications(const char*, int length)
{
    Record("KemraRegisteredForRemoteNotifications(" + std::to_string(length) + ")");
}

void KemraFailedToRegisterForRemoteNotifications(const NSError*)
{
    Record("KemraFailedToRegisterForRemoteNotifications");
}

void KemraSendTouchesBegin(const UITouchSet*, const UIEvent*)
{
    Record("KemraSendTouchesBegin");
}

void KemraSendTouchesMoved(const UITouchSet*, const UIEvent*)
{
    Record("KemraSendTouchesMoved");
}

void KemraSendTouchesEnded(const UITouchSet*, const UIEvent*)
{
    Record("KemraSendTouchesEnded");
}

void KemraSendTouchesCancelled(const UITouchSet*, const UIEvent*)
{
    Record("KemraSendTouchesCancelled");
}

// The keyboard's toolbars and the ad views keep their touches; nothing to record.
void KemraSetViewTouchMode(UIView*, int)
{
}

void KemraRemoveViewTouchMode(UIView*)
{
}

// The ad banner's reports (the ads link into the application).
void KemraADBannerLoaded()
{
    Record("KemraADBannerLoaded");
}

void KemraADBannerFailedToLoad()
{
    Record("KemraADBannerFailedToLoad");
}

void KemraADBannerActionFinished()
{
    Record("KemraADBannerActionFinished");
}

// The render-surface entries: records of the size asked, nothing drawn.
int KemraHasGLESExtension(const char*)
{
    return 0;
}

// No render thread here: the shell's context is its own.
int KemraBorrowGLESDeviceContext()
{
    return 0;
}

void KemraReturnGLESDeviceContext(int)
{
}

// Kind 0 binds for drawing and kind 1 for reading. Any other value uses GL_FRAMEBUFFER, which
// replaces both bindings at once.
void KemraBindGLFramebuffer(int kind, uint32_t framebuffer)
{
    // The shell's buffers are real: their attachments need the binding.
    glBindFramebuffer(kind == 0 ? GL_DRAW_FRAMEBUFFER : (kind == 1 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER), framebuffer);
}

// The three unnamed numbers are ignored, so a surface made here differs from a Metal one in
// nothing but the colour flag and size it was given.
RenderSurfaceBase* KemraCreateRenderSurfaceGLES(
    RenderSurfaceBase* surface, int color, uint32_t, uint32_t, uint32_t, const SurfaceSizeDesc* desc)
{
    return KemraCreateOrResetRenderSurface(surface, color, desc);
}

// A null surface is allocated and counted; an existing one is changed in place and returned, so
// pointers held by the shell stay valid and the count does not move. The caller owns the result
// and gives it back through KemraDestroyRenderSurface.
RenderSurfaceBase* KemraCreateOrResetRenderSurface(RenderSurfaceBase* surface, int color, const SurfaceSizeDesc* desc)
{
    if (surface == nullptr)
    {
        surface = new DisplayRenderSurface();
        ++RecordingEngine::Get().liveRenderSurfaces;
    }
    surface->colorSurface = color != 0 ? 1 : 0;
    // Without a description the surface becomes 0 by 0, also when it had a size before.
    surface->width = desc != nullptr ? int32_t(desc->width) : 0;
    surface->height = desc != nullptr ? int32_t(desc->height) : 0;
    return surface;
}

// Null is accepted and leaves the count alone. Any other pointer must come from
// KemraCreateOrResetRenderSurface and be passed once, as it is deleted here.
void KemraDestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The cast goes back to the type that was allocated, so the delete matches the new.
    delete static_cast<DisplayRenderSurface*>(surface);
    --RecordingEngine::Get().liveRenderSurfaces;
}

void KemraSetRenderTargetGLES(RenderSurfaceBase*, RenderSurfaceBase*, uint32_t)
{
}

void KemraReplaceMainDisplaySurfaces(RenderSurfaceBase*, RenderSurfaceBase*)
{
    Record("KemraReplaceMainDisplaySurfaces");
}

void KemraDetachSurfaceFromCameras(RenderSurfaceBase*, RenderSurfaceBase*)
{
}

int KemraSetPresentBlitTarget(RenderSurfaceBase*, RenderSurfaceBase*)
{
    return 0;
}

void KemraBlitToSystemBuffer(RenderSurfaceBase*, RenderSurfaceBase*, RenderSurfaceBase*)
{
}

// The shell's initial context doubles as the engine's master context; no second one is created
// here.
EAGLContext* GLESGetMasterContext(void)
{
    return static_cast<EAGLContext*>(KemraGetInitialGLESContext());
}

void* KemraCurrentMetalCommandBuffer(void)
{
    return nullptr;
}

// Both textures are ignored. The colour and depth variants share one allocation path and differ in
// the flag they pass, 1 here and 0 for depth.
RenderSurfaceBase* KemraCreateColorSurfaceMTL(RenderSurfaceBase* surface, MTLTexture*, MTLTexture*,
    const SurfaceSizeDesc* desc)
{
    return KemraCreateOrResetRenderSurface(surface, 1, desc);
}

RenderSurfaceBase* KemraCreateDepthSurfaceMTL(RenderSurfaceBase* surface, MTLTexture*, MTLTexture*,
    const SurfaceSizeDesc* desc)
{
    return KemraCreateOrResetRenderSurface(surface, 0, desc);
}

int KemraIsCapturingScreenshot(void)
{
    ++RecordingEngine::Get().screenshotQueries;
    return 0;
}

void KemraCaptureScreenshot(void)
{
}

void KemraSetScreenshotTileResolver(void (*)(void*), void*)
{
}

int KemraDisableDepthAndStencilBuffers(void)
{
    return RecordingEngine::Get().disableDepthAndStencil;
}

// Keeps the values exactly as reported, even when the answer differs: an orientation of 0 is
// stored as 0 but answered with 3.
int KemraUpdateSurfaceSize(int width, int height, int orientation)
{
    RecordingEngine& engine = RecordingEngine::Get();
    engine.reportedWidth = width;
    engine.reportedHeight = height;
    engine.reportedOrientation = orientation;
    ++engine.surfaceReports;
    // The screen manager's answer: a landscape default for a view without one.
    return orientation != 0 ? orientation : 3;
}

// Width and height fall back separately. With 1024 by 0 wanted and 2048 by 1536 reported, the
// answer is 1024 by 1536. Both pointers are written without a check and must not be null.
void KemraGetRequestedSurfaceSize(int* width, int* height)
{
    const RecordingEngine& engine = RecordingEngine::Get();
    *width = engine.wantedWidth > 0 ? engine.wantedWidth : engine.reportedWidth;
    *height = engine.wantedHeight > 0 ? engine.wantedHeight : engine.reportedHeight;
}

// A setting of 0 or less lets the caller's own sample count through, so the default field value
// changes nothing.
int KemraGetTargetAntiAliasing(int defaultSamples)
{
    const int samples = RecordingEngine::Get().antiAliasing;
    return samples > 0 ? samples : defaultSamples;
}

int KemraIsLinearColorSpace(void)
{
    return RecordingEngine::Get().linearColorSpace;
}

int KemraUseOSAutorotation(void)
{
    return 1;
}

void KemraPrepareOrientationChange(int orientation)
{
    Record("KemraPrepareOrientationChange(" + std::to_string(orientation) + ")");
}

int KemraIsAutorotating(void)
{
    return RecordingEngine::Get().autorotating ? 1 : 0;
}

int KemraGetRequestedOrientation(void)
{
    return RecordingEngine::Get().requestedOrientation;
}

int KemraIsOrientationAllowed(int)
{
    return 1;
}
}

// The connections the controller installs answer through the engine's web
// callbacks; no test here loads a URL, so each is only recorded.
extern "C" {
void KemraWWWReceivedResponse(void*, int, uint32_t, const char*)
{
    Record("KemraWWWReceivedResponse");
}

void KemraWWWSetError(void*, int, const char*)
{
    Record("KemraWWWSetError");
}

void KemraWWWReceivedData(void*, const void*, uint32_t, uint32_t)
{
    Record("KemraWWWReceivedData");
}

void KemraWWWSentData(void*, uint32_t, uint32_t)
{
    Record("KemraWWWSentData");
}

void KemraWWWFinished(void*)
{
    Record("KemraWWWFinished");
}
}
