#pragma once

#include <cstdint>
#include <vector>

class LowerResBlitTexture;

// The engine's one view of the screen: its size, the resolution scripts
// request (kept pending until the player loop applies it once per frame),
// orientation and the orientations the application may rotate to, the sleep
// timeout, the cursor hooks and the lower-resolution blit texture of the
// final copy to the display. The base answers the fixed values of a screen
// that can do nothing; a platform installs its subclass at start-up through
// the player's platform seam, and the headless screen below stands in
// without one.
// Thread safety: main thread only.
class ScreenManager
{
public:
    struct Resolution
    {
        int width;
        int height;
        int refreshRate;
    };

    // A request for none of these values is -1 in every field.
    struct ResolutionRequest
    {
        int width;
        int height;
        // -1 keep, 1 full screen, any other value windowed.
        int fullScreen;
        int refreshRate;
    };

    static constexpr int kDefaultWidth = 1024;
    static constexpr int kDefaultHeight = 768;
    static constexpr int kRefreshRate = 60;
    // Requested orientation only: the interface turns with the device.
    static constexpr int kAutorotation = 5;

    ScreenManager() = default;
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the request; ApplyRequestedResolution applies it.
    virtual void RequestResolution(int width, int height, int fullScreen, int refreshRate);
    // The pending request (the current value where -1) passed to
    // SetResolutionImmediate and cleared; false without a request.
    virtual bool ApplyRequestedResolution();
    // Switches the screen to the size; true when done.
    virtual bool SetResolutionImmediate(int, int, bool, int) { return false; }
    // The display's turn to present (multiple displays); nothing here.
    virtual void ActivateDisplay(int) {}
    virtual std::vector<Resolution> GetResolutions() const { return {}; }
    Resolution GetMainDisplayResolution() const { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() const { return Resolution{GetWidth(), GetHeight(), 0}; }

    // The cursor hooks: whether the cursor may be captured with the pointer
    // inside or not (1 yes), capturing it, its lock and its visibility.
    virtual int ShouldCaptureCursor(bool) { return 1; }
    virtual void SetCursorCaptured(bool) {}
    virtual bool IsCursorLocked() const { return false; }
    virtual void SetCursorLocked(bool) {}
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}

    // Seconds of inactivity before the screen dims; -1 never.
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool IsFocused() const { return true; }
    virtual void SetIsFocused(bool) {}

    virtual bool GetPointerInsideScreen() const { return m_PointerInsideScreen; }
    // Stores the flag and captures the cursor when the first hook allows
    // it and the cursor is not locked.
    virtual void SetPointerInsideScreen(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The current request (current values where -1) requested again: the
    // next ApplyRequestedResolution re-applies it. Nothing is cleared.
    virtual void ReapplyResolution();
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    // Asked by cameras and frame rendering.
    virtual bool IsStereoscopic() const { return false; }
    // The display the engine draws into.
    virtual int GetTargetDisplay() const { return 0; }

    // Orientations: 1 and 2 portrait, 3 and 4 landscape, 5 automatic
    // rotation (requested only).
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Sets (allowed) or clears the orientation's bit, 1 << (orientation - 1),
    // then asks the platform to re-evaluate the interface orientation.
    virtual void SetAllowedAutorotation(int bit, bool allowed);
    // A presentation hint of the display; nothing here.
    virtual void SetPresentationHint(int) {}

    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetAllowedOrientations() const { return m_AllowedAutorotation; }
    void SetAllowedOrientations(int mask) { m_AllowedAutorotation = mask; }
    const ResolutionRequest& GetPendingResolution() const { return m_Requested; }

    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // Stores it; false unlocks the cursor.
    void SetAllowCursorLock(bool allow);
    // The player's pause: the pointer leaves and the cursor may not lock.
    void ReleaseCursorForPause();
    // The player's shut-down: the cursor captured for the last time, the
    // pointer out, unlocked and no lock allowed any more.
    void ReleaseCursorForShutdown();

    // The player settings' autorotation flags (portrait, upside down,
    // landscape right, landscape left) as the allowed bits 1, 2, 8, 4.
    void SetAutorotationFromPlayerSettings(const bool flags[4]);
    // Default orientations 0-3 request 1, 2, 4, 3; others change nothing.
    void SetDefaultOrientationFromPlayerSettings(int value);

    // Made on first use (run-time object, hidden and never saved), kept
    // until the screen goes.
    LowerResBlitTexture* GetLowerResBlitTexture();

protected:
    // The platform's re-evaluation of the interface orientation after the
    // allowed set changed; nothing without a platform.
    virtual void ReevaluateOrientation() {}
    void SetFullScreenField(bool fullScreen) { m_FullScreen = fullScreen; }
    // The request with every -1 replaced by the current value.
    ResolutionRequest ResolvedRequest() const;

private:
    ResolutionRequest m_Requested = {-1, -1, -1, -1};
    bool m_AllowCursorLock = true;
    bool m_PointerInsideScreen = false;
    bool m_FullScreen = false;
    int m_AllowedAutorotation = 0;
    int m_ScreenOrientation = 1;
    int m_RequestedOrientation = 0;
    LowerResBlitTexture* m_LowerResBlitTexture = nullptr;
    int32_t m_LowerResBlitTextureID = 0;
};

// The screen without a platform: 1024 x 768 at 60 Hz, full screen, until a
// resolution is applied; its cursor lock is stored.
class HeadlessScreenManager : public ScreenManager
{
public:
    HeadlessScreenManager() { SetFullScreenField(true); }

    // Takes any positive size at once.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    Resolution GetCurrentResolution() const override { return Resolution{m_Width, m_Height, kRefreshRate}; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool IsCursorLocked() const override { return m_CursorLocked; }
    void SetCursorLocked(bool locked) override { m_CursorLocked = locked; }

private:
    int m_Width = kDefaultWidth;
    int m_Height = kDefaultHeight;
    bool m_CursorLocked = false;
};

// Created by the engine's initialisation (by `create` when given, which
// allocates under the Manager label; else the headless screen), released at
// its clean-up.
void InitScreenManager(ScreenManager* (*create)() = nullptr);
void ReleaseScreenManager();
ScreenManager& GetScreenManager();
// Null before InitScreenManager and after ReleaseScreenManager.
ScreenManager* GetScreenManagerPtr();
