#pragma once

#include <atomic>

// Reference counting of the window system's objects: made with a count of
// one, deleted with the last Release. The live count lets tests see that
// nothing is kept.
// Thread safety: Retain and Release from any thread.
class UIObject
{
public:
    UIObject(const UIObject&) = delete;
    UIObject& operator=(const UIObject&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRetainCount() const { return m_References.load(std::memory_order_relaxed); }

    // Objects alive in the process.
    static int GetLiveCount();

protected:
    UIObject();
    virtual ~UIObject();

private:
    std::atomic<int> m_References{1};
};
