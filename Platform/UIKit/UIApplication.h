#pragma once

class UIWindow;

// The shared application object of the window system, as far as the engine
// asks it: the idle timer that dims the screen after inactivity, and the key
// window. On this host nothing dims; the switch is kept so the engine reads
// back what it set.
// Thread safety: main thread only.
class UIApplication
{
public:
    static UIApplication& Shared();

    bool IsIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void SetIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

    // The window that receives the keyboard and the engine's own views, or
    // null before one was made key. Retained while key; null (at the shell's
    // end) lets it go.
    UIWindow* GetKeyWindow() const { return m_KeyWindow; }
    void SetKeyWindow(UIWindow* window);

private:
    UIApplication() = default;
    bool m_IdleTimerDisabled = false;
    UIWindow* m_KeyWindow = nullptr;
};
