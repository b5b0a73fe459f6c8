#pragma once

// The platform screen: the current resolution, the pending resolution
// request, orientation, sleep timeout, the pointer-inside flag and the cursor
// state. The base is the headless screen: 1024 x 768 at 60 Hz unless a
// request changed it; a platform installs its subclass at start-up through
// the player's platform seam.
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

    static constexpr int kDefaultWidth = 1024;
    static constexpr int kDefaultHeight = 768;
    static constexpr int kRefreshRate = 60;

    ScreenManager();
    virtual ~ScreenManager() {}
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // A request for none of these values is -1 in every field.
    struct ResolutionRequest
    {
        int width;
        int height;
        int fullScreen;
        int refreshRate;
    };

    virtual Resolution GetCurrentResolution() const { return Resolution{m_Width, m_Height, kRefreshRate}; }
    // Stores the pending request and applies it (ApplyPendingResolution).
    virtual void RequestResolution(int width, int height, bool fullScreen, int preferredRefreshRate);
    // Switches the screen to the size; true when done. The headless screen
    // has no mode to switch and takes the size at once.
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int preferredRefreshRate);
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual float GetDPI() const { return 0.0f; }
    // Seconds of inactivity before the screen dims; -1 never.
    virtual int GetSleepTimeout() const { return m_SleepTimeout; }
    virtual void SetSleepTimeout(int seconds) { m_SleepTimeout = seconds; }
    bool IsFullScreen() const { return m_FullScreen; }
    // The pending request passed to SetResolutionImmediate, cleared when
    // that succeeded. Nothing happens without a request.
    void ApplyPendingResolution();
    const ResolutionRequest& GetPendingResolution() const { return m_Pending; }

    // The auto-rotation mask (bits 1 portrait, 2 upside down, 4 landscape
    // left, 8 landscape right) and the requested orientation (0: none; 1
    // portrait, 2 upside down, 3 landscape left, 4 landscape right, 5
    // auto-rotation).
    void SetAllowedOrientations(int mask) { m_AllowedOrientations = mask; }
    // Sets or clears one mask bit.
    void SetAllowedOrientation(int bit, bool allowed);
    int GetAllowedOrientations() const { return m_AllowedOrientations; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    // The orientation the screen is in; the headless screen is in the one
    // last set.
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }

    void SetIsFocused(bool focused) { m_IsFocused = focused; }
    bool IsFocused() const { return m_IsFocused; }
    // Whether the pointer is inside the screen; the cursor lock follows it.
    void SetCursorInsideWindow(bool inside) { m_CursorInside = inside; }
    bool GetCursorInsideWindow() const { return m_CursorInside; }
    // Unlocks and shows the cursor.
    void ResetCursorState();
    bool GetCursorLocked() const { return m_CursorLocked; }
    void SetCursorLocked(bool locked) { m_CursorLocked = locked; }
    bool GetShowCursor() const { return m_ShowCursor; }
    void SetShowCursor(bool show) { m_ShowCursor = show; }

protected:
    void StorePendingResolution(int width, int height, bool fullScreen, int preferredRefreshRate);
    void SetRequestedOrientationField(int orientation) { m_RequestedOrientation = orientation; }

private:
    ResolutionRequest m_Pending = {-1, -1, -1, -1};
    int m_SleepTimeout = -1;
    int m_ScreenOrientation = 0;
    int m_Width;
    int m_Height;
    bool m_FullScreen;
    int m_AllowedOrientations;
    int m_RequestedOrientation;
    bool m_IsFocused;
    bool m_CursorInside;
    bool m_CursorLocked;
    bool m_ShowCursor;
};

// Created by the engine's initialisation (by `create` when given, which
// allocates under the Manager label; else the headless screen), released at
// its clean-up.
void InitScreenManager(ScreenManager* (*create)() = nullptr);
void ReleaseScreenManager();
ScreenManager& GetScreenManager();
// Null before InitScreenManager and after ReleaseScreenManager.
ScreenManager* GetScreenManagerPtr();
