#pragma once

// The shared application object of the window system, as far as the engine
// asks it: the idle timer that dims the screen after inactivity. On this host
// nothing dims; the switch is kept so the engine reads back what it set.
// Thread safety: main thread only.
class UIApplication
{
public:
    static UIApplication& Shared();

    bool IsIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void SetIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

private:
    UIApplication() = default;
    bool m_IdleTimerDisabled = false;
};
