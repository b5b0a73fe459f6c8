#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Metal/MTLObject.h"

class MTLCommandEncoder;
class MTLRenderCommandEncoder;
class MTLBlitCommandEncoder;
struct MTLRenderPassDescriptor;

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
// to present (presenting them when committed), the encoders made on it with
// every call they recorded, and a reference to every object those calls
// named until it has completed, so that its makers may let go at once.
// Committed buffers complete in commit order on the layer's completion
// thread ("MTLCompletion"), which runs their completed handlers; the buffer
// itself may be let go before it completed.
// Thread safety: recording and committing on one thread; completion on the
// completion thread; the status may be read anywhere.
class MTLCommandBuffer : public MTLObject
{
public:
    enum Status
    {
        kStatusNotEnqueued = 0,
        kStatusCommitted = 2,
        kStatusCompleted = 4,
    };

    void PresentDrawable(MTLDrawable* drawable);
    // Presents the recorded drawables and queues the buffer for completion;
    // a second commit does nothing.
    void Commit();
    bool IsCommitted() const { return GetStatus() >= kStatusCommitted; }
    Status GetStatus() const;
    // Blocks until the completion thread completed the buffer.
    void WaitUntilCompleted();
    const std::vector<MTLDrawable*>& GetPresentedDrawables() const { return m_Drawables; }
    // Run on the completion thread, in the order added; only before commit.
    void AddCompletedHandler(std::function<void()> handler);
    // The order of making among all command buffers of the process, from 1.
    uint64_t GetSerial() const;

    // Encoders with one reference for the caller; the buffer keeps one too.
    MTLRenderCommandEncoder* RenderCommandEncoder(const MTLRenderPassDescriptor& descriptor);
    MTLBlitCommandEncoder* BlitCommandEncoder();
    const std::vector<MTLCommandEncoder*>& GetEncoders() const { return m_Encoders; }
    // Held until completion (encoders call it for what they are told).
    void KeepUntilCompleted(MTLObject* object);
    size_t GetKeptObjectCount() const;

    static int GetLiveCount();

    // What completion needs of a committed buffer, which outlives the buffer
    // when its maker lets go first.
    struct Completion
    {
        std::vector<std::function<void()>> handlers;
        std::mutex keptMutex;
        std::vector<MTLObject*> kept;
        std::atomic<Status> status{kStatusNotEnqueued};
        uint64_t serial = 0;
        void Complete();
    };

private:
    friend class MTLCommandQueue;
    MTLCommandBuffer();
    ~MTLCommandBuffer() override;

    std::vector<MTLDrawable*> m_Drawables;
    std::vector<MTLCommandEncoder*> m_Encoders;
    std::shared_ptr<Completion> m_Completion;
};

// A command queue: makes command buffers and counts them.
// Thread safety: Retain and Release from any thread.
class MTLCommandQueue : public MTLObject
{
public:
    MTLCommandQueue();
    // A new buffer with one reference, owned by the caller.
    MTLCommandBuffer* CommandBuffer();
    int GetCommandBufferCount() const { return m_Buffers; }

    static int GetLiveCount();

private:
    ~MTLCommandQueue() override;
    int m_Buffers = 0;
};

// For tests: while held, committed buffers complete only up to the serial
// released (MTLReleaseCompletionUpTo); letting go of the hold completes the
// rest. MTLWaitForCompletionIdle blocks until every buffer that may
// complete has completed.
void MTLHoldCompletion(bool hold);
void MTLReleaseCompletionUpTo(uint64_t serial);
void MTLWaitForCompletionIdle();
