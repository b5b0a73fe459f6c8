#pragma once

#include <atomic>
#include <vector>

// What a command buffer presents: the window system's drawables.
class MTLDrawable
{
public:
    virtual ~MTLDrawable() = default;
    virtual void Retain() = 0;
    virtual void Release() = 0;
    // Called when the command buffer that was told to present it commits.
    virtual void Present() = 0;
};

// A command buffer of the recording layer: it keeps the drawables it is told
// to present (with a reference each) and presents them when committed.
// Thread safety: one thread at a time.
class MTLCommandBuffer
{
public:
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    void PresentDrawable(MTLDrawable* drawable);
    // Presents the recorded drawables; a second commit does nothing.
    void Commit();
    bool IsCommitted() const { return m_Committed; }
    const std::vector<MTLDrawable*>& GetPresentedDrawables() const { return m_Drawables; }

private:
    friend class MTLCommandQueue;
    MTLCommandBuffer() = default;
    ~MTLCommandBuffer();
    std::vector<MTLDrawable*> m_Drawables;
    bool m_Committed = false;
    std::atomic<int> m_References{1};
};

// A command queue: makes command buffers and counts them.
// Thread safety: Retain and Release from any thread.
class MTLCommandQueue
{
public:
    MTLCommandQueue();
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // A new buffer with one reference, owned by the caller.
    MTLCommandBuffer* CommandBuffer();
    int GetCommandBufferCount() const { return m_Buffers; }

    static int GetLiveCount();

private:
    ~MTLCommandQueue();
    std::atomic<int> m_References{1};
    int m_Buffers = 0;
};
