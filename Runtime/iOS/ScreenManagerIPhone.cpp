/*
 * Holds the screen's size and orientation in one shared state and passes it between the engine's
 * screen manager and the shell. Scripts' requests arrive through ScreenManagerIPhone and are
 * stored as requested values; the shell reads them through the extern "C" entries, builds its
 * surface and reports the result to KemraUpdateSurfaceSize, which settles the current orientation
 * and screen size. A requested size is turned to fit the orientation whenever either changes. The
 * state has no lock.
 */
#include "Runtime/iOS/ScreenManagerIPhone.h"

#include <utility>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Runtime/iOS/IOSUtilities.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
ScreenOrientationState s_State = {};
constexpr int kAutorotation = 5;

// Autorotation is a request, not a direction, so it is replaced by the orientation the screen has
// now.
int OrientationOrCurrent(int orientation)
{
    return orientation == kAutorotation ? s_State.currentOrientation : orientation;
}

// A portrait orientation on a wide surface, or a landscape one on a tall
// surface, is the other kind of the same side.
int CorrectedOrientation(int width, int height, int orientation)
{
    // A square surface matches neither test and keeps its orientation.
    if (height < width && (orientation == 1 || orientation == 2))
        return orientation == 1 ? 3 : 4;
    if (width < height && (orientation == 3 || orientation == 4))
        return orientation == 3 ? 2 : 1;
    return orientation;
}
}

ScreenOrientationState& GetScreenOrientationState()
{
    return s_State;
}

void ResetScreenOrientationState()
{
    s_State = {};
}

// The references make the swap act on the stored request: 640 x 960 with orientation 3 becomes 960
// x 640. A request with a side of 0 or less counts as none and is left alone, as is the size for
// an orientation outside 1 to 4.
void ApplyRequestedSizeShape(int orientation)
{
    int& width = s_State.requestedWidth;
    int& height = s_State.requestedHeight;
    if (width <= 0 || height <= 0)
        return;
    const bool portrait = orientation == 1 || orientation == 2;
    const bool landscape = orientation == 3 || orientation == 4;
    if ((portrait && width > height) || (landscape && width < height))
        std::swap(width, height);
}

// Orientation 0 records the surface but leaves the request and the screen size untouched.
// Otherwise the surface's shape wins: 1024 x 768 reported with orientation 1 is stored and
// returned as 3.
int UpdateSurfaceSizeAndOrientation(int width, int height, int orientation)
{
    s_State.surfaceWidth = width;
    s_State.surfaceHeight = height;
    s_State.currentOrientation = orientation;
    if (orientation == 0)
        return 0;
    s_State.currentOrientation = CorrectedOrientation(width, height, orientation);
    ApplyRequestedSizeShape(s_State.currentOrientation);
    // A fixed request follows what the surface really got; autorotation has to survive, or the
    // first rotation would end it.
    if (s_State.requestedOrientation != kAutorotation)
        s_State.requestedOrientation = s_State.currentOrientation;
    // Read after the shape was applied, so the screen size already has its sides the right way
    // round.
    s_State.screenWidth = s_State.requestedWidth > 0 ? s_State.requestedWidth : width;
    s_State.screenHeight = s_State.requestedHeight > 0 ? s_State.requestedHeight : height;
    return s_State.currentOrientation;
}

void SetScreenSizeAndUpdateCameras(int width, int height)
{
    // The cameras' automatic aspect follows once a render manager keeps them.
    s_State.screenWidth = width;
    s_State.screenHeight = height;
}

bool IsAutorotationRequested()
{
    return s_State.requestedOrientation == kAutorotation;
}

ScreenManager* ScreenManagerIPhone::Create()
{
    return KEMRA_NEW(ScreenManagerIPhone, kMemManager)();
}

// Only the request is stored here; the screen size changes when the shell next reports a surface.
void ScreenManagerIPhone::RequestResolution(int width, int height, int fullScreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    s_State.requestedWidth = width;
    s_State.requestedHeight = height;
    ApplyRequestedSizeShape(OrientationOrCurrent(s_State.requestedOrientation));
}

ScreenManager::Resolution ScreenManagerIPhone::GetCurrentResolution() const
{
    return Resolution{s_State.screenWidth, s_State.screenHeight, kRefreshRate};
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    return IsScreenSleepAllowed() ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int seconds)
{
    // Only -1 keeps the screen awake; other values are not stored, and the getter then reports 15.
    SetScreenSleepAllowed(seconds != -1);
}

int ScreenManagerIPhone::GetWidth() const
{
    return s_State.screenWidth;
}

int ScreenManagerIPhone::GetHeight() const
{
    return s_State.screenHeight;
}

float ScreenManagerIPhone::GetDPI() const
{
    return KemraGetScreenDPI();
}

void ScreenManagerIPhone::SetRequestedOrientation(int orientation)
{
    ScreenManager::SetRequestedOrientation(orientation);
    s_State.requestedOrientation = orientation;
    ApplyRequestedSizeShape(OrientationOrCurrent(orientation));
}

int ScreenManagerIPhone::GetScreenOrientation() const
{
    return s_State.currentOrientation;
}

void ScreenManagerIPhone::ReevaluateOrientation()
{
    KemraAttemptRotationToDeviceOrientation();
}

void ScreenManagerIPhone::SetScreenOrientation(int)
{
    ConsolePrintf("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

extern "C" int KemraUpdateSurfaceSize(int width, int height, int orientation)
{
    return UpdateSurfaceSizeAndOrientation(width, height, orientation);
}

extern "C" int KemraGetRequestedOrientation(void)
{
    return OrientationOrCurrent(s_State.requestedOrientation);
}

extern "C" int KemraIsAutorotating(void)
{
    return IsAutorotationRequested() ? 1 : 0;
}

extern "C" int KemraIsOrientationAllowed(int orientation)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || orientation < 1 || orientation > 4)
        return 0;
    // Orientation n is bit n - 1 of the mask: 3 tests bit 2, so a mask of 4 allows only that one.
    return (screen->GetAllowedOrientations() >> (orientation - 1)) & 1;
}

// Each side falls back to the current screen size on its own, and either pointer may be null.
extern "C" void KemraGetRequestedSurfaceSize(int* width, int* height)
{
    if (width != nullptr)
        *width = s_State.requestedWidth > 0 ? s_State.requestedWidth : s_State.screenWidth;
    if (height != nullptr)
        *height = s_State.requestedHeight > 0 ? s_State.requestedHeight : s_State.screenHeight;
}
