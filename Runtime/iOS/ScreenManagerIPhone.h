#pragma once

#include "Runtime/Graphics/ScreenManager.h"

// What the shell last reported of the main view and what scripts requested:
// one module-wide record, every field 0 at start.
struct ScreenOrientationState
{
    int surfaceWidth;
    int surfaceHeight;
    // What the engine reports as the screen: a positive requested value,
    // else the surface's.
    int screenWidth;
    int screenHeight;
    // The rendering size scripts requested; 0 or less for none.
    int requestedWidth;
    int requestedHeight;
    int currentOrientation;
    int requestedOrientation;
};
ScreenOrientationState& GetScreenOrientationState();
// Host only, for tests: every field back to 0.
void ResetScreenOrientationState();

// The device's screen: sizes and orientation follow the shell's view, and the
// operating system turns the interface within the allowed set; the engine
// records what the shell reports and what scripts request.
// Thread safety: main thread only.
class ScreenManagerIPhone : public ScreenManager
{
public:
    ScreenManagerIPhone() = default;

    void RequestResolution(int width, int height, int fullScreen, int refreshRate) override;
    // Nothing to switch: the request completes at once.
    bool SetResolutionImmediate(int, int, bool, int) override { return true; }
    Resolution GetCurrentResolution() const override;
    // 15 while the idle timer runs, -1 while it is off.
    int GetSleepTimeout() const override;
    // -1 turns the idle timer off, anything else on.
    void SetSleepTimeout(int seconds) override;
    int GetWidth() const override;
    int GetHeight() const override;
    float GetDPI() const override;
    void SetRequestedOrientation(int orientation) override;
    int GetScreenOrientation() const override;
    // The operating system owns the interface's orientation: only a console line.
    void SetScreenOrientation(int orientation) override;

    // Made under the Manager label, for the player's start-up.
    static ScreenManager* Create();

protected:
    // The shell's attempt-rotation entry; nothing without a window.
    void ReevaluateOrientation() override;
};

// A requested size takes the shape of `orientation`: portrait (1, 2) tall,
// landscape (3, 4) wide; only with both requested sides positive.
void ApplyRequestedSizeShape(int orientation);
// The shell's view laid out: records the size, corrects an orientation that
// does not fit the surface's shape and answers the orientation recorded.
int UpdateSurfaceSizeAndOrientation(int width, int height, int orientation);
void SetScreenSizeAndUpdateCameras(int width, int height);
bool IsAutorotationRequested();

extern "C" {
int KemraUpdateSurfaceSize(int width, int height, int orientation);
// The requested orientation, or the current one while auto-rotation is requested.
int KemraGetRequestedOrientation(void);
int KemraIsAutorotating(void);
// Bit (orientation - 1) of the auto-rotation mask; false outside 1-4.
int KemraIsOrientationAllowed(int orientation);
void KemraGetRequestedSurfaceSize(int* width, int* height);
}
