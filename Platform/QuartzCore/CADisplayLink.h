#pragma once

#include <cstdint>
#include <functional>

class NSRunLoop;

// A display link: calls its action every `frameInterval` display refreshes
// while it is added to a run loop and not paused. The window system's back
// end reports each refresh (CADisplayLinkRefresh); a link counts refreshes
// from the one after it was added.
// Thread safety: main thread only.
class CADisplayLink
{
public:
    typedef std::function<void(CADisplayLink& link)> Action;

    // Owned by the caller; destroying it takes it off the run loop.
    explicit CADisplayLink(Action action);
    ~CADisplayLink();
    CADisplayLink(const CADisplayLink&) = delete;
    CADisplayLink& operator=(const CADisplayLink&) = delete;

    // Values below 1 count as 1, as the system does.
    void SetFrameInterval(int interval) { m_FrameInterval = interval < 1 ? 1 : interval; }
    int GetFrameInterval() const { return m_FrameInterval; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    // Runs in the run loop's common modes; once only.
    void AddToRunLoop(NSRunLoop& runLoop);
    void Invalidate();
    bool IsAdded() const { return m_Added; }
    // Actions called so far.
    int64_t GetTickCount() const { return m_Ticks; }

    // Called on every refresh by the back end: fires the links that are due.
    static void Refresh();
    // Called just before each action with the number that tick has (from 1):
    // the back end delivers its scripted events there. An answer of false
    // skips the action of that tick (the application is terminating). Null:
    // no observer.
    typedef bool (*TickObserver)(int64_t tick, void* context);
    static void SetTickObserver(TickObserver observer, void* context);
    static int GetActiveLinkCount();

private:
    void OnRefresh();
    Action m_Action;
    int m_FrameInterval = 1;
    int m_Refreshes = 0;
    int64_t m_Ticks = 0;
    bool m_Paused = false;
    bool m_Added = false;
};
