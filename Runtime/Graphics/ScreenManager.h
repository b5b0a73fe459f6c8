#pragma once

// The platform screen: the current resolution, the pending resolution
// request, the pointer-inside flag and the cursor state. On this host the
// screen is headless: 1024 x 768 at 60 Hz unless a request changed it.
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

    virtual Resolution GetCurrentResolution() const { return Resolution{m_Width, m_Height, kRefreshRate}; }
    // Recorded and applied at once: a headless screen has no mode to switch.
    virtual void RequestResolution(int width, int height, bool fullScreen, int preferredRefreshRate);
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual float GetDPI() const { return 0.0f; }
    bool IsFullScreen() const { return m_FullScreen; }

    // The auto-rotation mask (bits 1 portrait, 2 upside down, 4 landscape
    // left, 8 landscape right) and the requested orientation (0: none).
    void SetAllowedOrientations(int mask) { m_AllowedOrientations = mask; }
    int GetAllowedOrientations() const { return m_AllowedOrientations; }
    void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }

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

private:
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

// Created by the engine's initialisation, released at its clean-up.
void InitScreenManager();
void ReleaseScreenManager();
ScreenManager& GetScreenManager();
// Null before InitScreenManager and after ReleaseScreenManager.
ScreenManager* GetScreenManagerPtr();
