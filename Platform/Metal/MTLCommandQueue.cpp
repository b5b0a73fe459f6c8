/*
 * Carries command buffers from recording to completion. A buffer collects encoders, drawables,
 * handlers and references to used objects; Commit writes the trace, marks the buffer committed,
 * presents the drawables and hands the shared Completion to a single worker thread. The worker
 * takes completions in commit order, runs the handlers, drops the kept references and then wakes
 * waiters. Because the Completion is shared, a command buffer may be destroyed before its work
 * completes. Completion can be held back and released by serial number, so callers can decide when
 * committed work counts as finished.
 */
#include "Platform/Metal/MTLCommandQueue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include <pthread.h>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Platform/Metal/MTLTexture.h"

namespace
{
std::atomic<int> s_LiveQueues{0};
std::atomic<int> s_LiveBuffers{0};
// Starts at 1, so that a released serial of 0 lies below each buffer's serial and lets none
// through while completion is held.
std::atomic<uint64_t> s_NextSerial{1};
}

namespace
{
// $KEMRA_METAL_TRACE names a file that receives one line per command of
// every committed buffer, written at commit: the file is begun anew by the
// first commit of the process.
class MetalTrace
{
public:
    static MetalTrace& Get()
    {
        static MetalTrace s_Trace;
        return s_Trace;
    }

    void Write(const MTLCommandBuffer& buffer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Opened)
        {
            // Set before the open is tried, so an unset variable or a failed open turns tracing
            // off for the rest of the process.
            m_Opened = true;
            const char* path = std::getenv("KEMRA_METAL_TRACE");
            if (path != nullptr && *path != '\0')
                m_File = std::fopen(path, "w");
        }
        if (m_File == nullptr)
            return;
        for (const MTLCommandEncoder* encoder : buffer.GetEncoders())
            WriteEncoder(*encoder);
        for (size_t i = 0; i < buffer.GetPresentedDrawables().size(); ++i)
            std::fputs("present\n", m_File);
        // The layer's validation messages since the last commit; a cleared
        // list starts again.
        const std::vector<std::string> messages = MTLGetValidationMessages();
        if (messages.size() < m_MessagesWritten)
            m_MessagesWritten = 0;
        for (size_t i = m_MessagesWritten; i < messages.size(); ++i)
            std::fprintf(m_File, "validation %s\n", messages[i].c_str());
        m_MessagesWritten = messages.size();
        std::fprintf(m_File, "commit %llu\n", static_cast<unsigned long long>(buffer.GetSerial()));
        std::fflush(m_File);
    }

    ~MetalTrace()
    {
        if (m_File != nullptr)
            std::fclose(m_File);
    }

private:
    void WriteEncoder(const MTLCommandEncoder& encoder)
    {
        if (const auto* pass = dynamic_cast<const MTLRenderCommandEncoder*>(&encoder))
        {
            const MTLTexture* color = pass->GetDescriptor().colorAttachments[0].texture;
            std::fprintf(m_File, "pass %dx%d format %d load %d\n", color != nullptr ? color->GetWidth() : 0,
                color != nullptr ? color->GetHeight() : 0, color != nullptr ? color->GetPixelFormat() : 0,
                pass->GetDescriptor().colorAttachments[0].loadAction);
        }
        else
            std::fputs("blit\n", m_File);
        // What each stage's buffer 0 holds at its draws: shader constants.
        const MTLRecordedCall* stageBuffers[2] = {nullptr, nullptr};
        // stageBuffers keeps pointers to elements of this list, which works because GetCalls
        // returns a reference and the list does not change during the loop.
        for (const MTLRecordedCall& call : encoder.GetCalls())
        {
            const std::string& m = call.message;
            const char* ignored = call.ignored ? " ignored" : "";
            const bool drawn = m.rfind("drawPrimitives:", 0) == 0 || m.rfind("drawIndexedPrimitives:", 0) == 0;
            if (m.rfind("drawPrimitives:", 0) == 0 && call.values.size() == 3)
                std::fprintf(m_File, "draw type %d start %d count %d%s\n", int(call.values[0]), int(call.values[1]),
                    int(call.values[2]), ignored);
            else if (m.rfind("drawIndexedPrimitives:", 0) == 0 && call.values.size() == 4)
                std::fprintf(m_File, "drawIndexed type %d count %d offset %d%s\n", int(call.values[0]),
                    int(call.values[1]), int(call.values[3]), ignored);
            else if ((m == "setVertexBuffer:offset:atIndex:" || m == "setFragmentBuffer:offset:atIndex:") &&
                call.values.size() == 2 && call.values[1] == 0.0)
                stageBuffers[m.rfind("setVertex", 0) == 0 ? 0 : 1] = &call;
            else if (m == "setRenderPipelineState:")
            {
                const auto* pipeline = static_cast<const MTLRenderPipelineState*>(call.object);
                std::fprintf(m_File, "pipeline %s\n", pipeline != nullptr ? pipeline->GetLabel().c_str() : "nil");
            }
            else if (m.rfind("copyFromTexture:", 0) == 0)
                std::fputs("copy\n", m_File);
            else if (m == "generateMipmapsForTexture:")
                std::fputs("mipmaps\n", m_File);
            if (drawn && !call.ignored)
                WriteStageBuffers(stageBuffers);
        }
    }

    // "vertexBuffer0 N v1 .. vN": up to 16 floats from the bound offset, as
    // far as the buffer reaches. The buffers are kept until the work completes.
    void WriteStageBuffers(const MTLRecordedCall* const stageBuffers[2])
    {
        static const char* const kNames[2] = {"vertexBuffer0", "fragmentBuffer0"};
        for (int stage = 0; stage < 2; ++stage)
        {
            const MTLRecordedCall* call = stageBuffers[stage];
            const auto* buffer = call != nullptr ? static_cast<const MTLBuffer*>(call->object) : nullptr;
            if (buffer == nullptr || call->values[0] < 0.0)
                continue;
            const size_t offset = size_t(call->values[0]);
            // An offset at or past the end gives 0, which also keeps the subtraction from
            // wrapping. A 40-byte buffer bound at 16 gives 24 / 4 = 6 floats; 256 bytes at 0 are
            // cut to 16.
            const size_t count = offset < buffer->Length() ? std::min<size_t>(16, (buffer->Length() - offset) / 4) : 0;
            std::fprintf(m_File, "%s %zu", kNames[stage], count);
            for (size_t i = 0; i < count; ++i)
            {
                float value;
                std::memcpy(&value, static_cast<const uint8_t*>(buffer->Contents()) + offset + i * 4, sizeof(value));
                std::fprintf(m_File, " %.9g", double(value));
            }
            std::fputc('\n', m_File);
        }
    }

    std::mutex m_Mutex;
    std::FILE* m_File = nullptr;
    bool m_Opened = false;
    size_t m_MessagesWritten = 0;
};
}

// The layer's one completion thread: completes committed buffers in commit
// order, holding back those above the released serial while held.
class MTLCompletionThread
{
public:
    static MTLCompletionThread& Get()
    {
        static MTLCompletionThread s_Thread;
        return s_Thread;
    }

    void Enqueue(std::shared_ptr<MTLCommandBuffer::Completion> buffer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The thread starts with the first commit. It then blocks on m_Mutex until this method
        // returns, by which time the buffer is queued.
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
        m_Queue.push_back(std::move(buffer));
        m_Changed.notify_all();
    }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = hold;
        // Each call forgets earlier releases, so a new hold starts with nothing let through.
        m_ReleasedUpTo = 0;
        m_Changed.notify_all();
    }

    void ReleaseUpTo(uint64_t serial)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The limit only rises during a hold. With serials 5, 6 and 7 queued in that order,
        // releasing up to 6 completes the first two, and a later 5 changes nothing.
        m_ReleasedUpTo = serial > m_ReleasedUpTo ? serial : m_ReleasedUpTo;
        m_Changed.notify_all();
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Idle includes a queue whose front is held back. A completed handler must not call this:
        // m_Busy is set while it runs, so the wait would not end.
        m_Changed.wait(lock, [this] { return !m_Busy && (m_Queue.empty() || !MayComplete(m_Queue.front())); });
    }

    ~MTLCompletionThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
            // Lifting the hold lets Run finish the whole queue before it returns. The lock is
            // released before the join, as Run needs it to leave its wait.
            m_Held = false;
            m_Changed.notify_all();
        }
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    bool MayComplete(const std::shared_ptr<MTLCommandBuffer::Completion>& buffer) const
    {
        // Callers test only the front of the queue, so a held buffer also blocks lower serials
        // committed after it.
        return !m_Held || buffer->serial <= m_ReleasedUpTo;
    }

    void Run()
    {
        pthread_setname_np(pthread_self(), "MTLCompletion");
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Changed.wait(lock, [this] { return (!m_Queue.empty() && MayComplete(m_Queue.front())) || m_Stopping; });
            if (m_Queue.empty() || !MayComplete(m_Queue.front()))
                return;
            std::shared_ptr<MTLCommandBuffer::Completion> buffer = std::move(m_Queue.front());
            m_Queue.pop_front();
            // Set under the same lock that pops the buffer, so WaitIdle cannot see an empty queue
            // while work runs. The lock is dropped for Complete because handlers may commit, hold
            // or release, which take m_Mutex.
            m_Busy = true;
            lock.unlock();
            buffer->Complete();
            buffer.reset();
            lock.lock();
            m_Busy = false;
            m_Changed.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::shared_ptr<MTLCommandBuffer::Completion>> m_Queue;
    std::thread m_Thread;
    bool m_Held = false;
    bool m_Busy = false;
    bool m_Stopping = false;
    uint64_t m_ReleasedUpTo = 0;
};

MTLCommandBuffer::MTLCommandBuffer() : m_Completion(std::make_shared<Completion>())
{
    m_Completion->serial = s_NextSerial.fetch_add(1);
    s_LiveBuffers.fetch_add(1);
}

MTLCommandBuffer::~MTLCommandBuffer()
{
    for (MTLDrawable* drawable : m_Drawables)
        drawable->Release();
    for (MTLCommandEncoder* encoder : m_Encoders)
    {
        // The caller may still hold the encoder, so its pointer to this buffer is cleared before
        // it dangles.
        encoder->DetachFromCommandBuffer();
        encoder->Release();
    }
    // Never committed: what it held goes with it.
    if (GetStatus() == kStatusNotEnqueued)
    {
        for (MTLObject* object : m_Completion->kept)
            object->Release();
        m_Completion->kept.clear();
    }
    s_LiveBuffers.fetch_sub(1);
}

int MTLCommandBuffer::GetLiveCount()
{
    return s_LiveBuffers.load();
}

MTLCommandBuffer::Status MTLCommandBuffer::GetStatus() const
{
    return m_Completion->status.load(std::memory_order_acquire);
}

uint64_t MTLCommandBuffer::GetSerial() const
{
    return m_Completion->serial;
}

void MTLCommandBuffer::PresentDrawable(MTLDrawable* drawable)
{
    if (drawable == nullptr || IsCommitted())
        return;
    drawable->Retain();
    m_Drawables.push_back(drawable);
}

void MTLCommandBuffer::AddCompletedHandler(std::function<void()> handler)
{
    // The worker walks the handlers without a lock, so none is added after commit. An empty
    // function is dropped, since calling it would throw.
    if (!IsCommitted() && handler)
        m_Completion->handlers.push_back(std::move(handler));
}

void MTLCommandBuffer::Commit()
{
    if (IsCommitted())
        return;
    // The trace reads buffer contents through recorded pointers, so it has to run before Enqueue,
    // after which the worker may release the objects.
    MetalTrace::Get().Write(*this);
    // Stored before Enqueue: the worker could otherwise set kStatusCompleted first and have it
    // overwritten, leaving waiters stuck.
    m_Completion->status.store(kStatusCommitted, std::memory_order_release);
    for (MTLDrawable* drawable : m_Drawables)
        drawable->Present();
    MTLCompletionThread::Get().Enqueue(m_Completion);
}

void MTLCommandBuffer::Completion::Complete()
{
    // Handlers run before the status changes, so one that waits for its own buffer would not
    // return.
    for (auto& handler : handlers)
        handler();
    handlers.clear();
    std::vector<MTLObject*> released;
    {
        // The list is swapped out so that Release, which can run destructors, happens without
        // keptMutex held.
        std::lock_guard<std::mutex> lock(keptMutex);
        released.swap(kept);
    }
    for (MTLObject* object : released)
        object->Release();
    // Set last: a thread that sees kStatusCompleted through the acquiring load also sees the
    // handlers' effects and the emptied list.
    status.store(kStatusCompleted, std::memory_order_release);
    status.notify_all();
}

void MTLCommandBuffer::WaitUntilCompleted()
{
    for (Status status = GetStatus(); status != kStatusCompleted; status = GetStatus())
    {
        // An uncommitted buffer has no completion on its way to wake the waiter, so the wait ends
        // at once.
        if (status == kStatusNotEnqueued)
            return;
        // Blocks only while the status still equals the value just read, so a completion between
        // the two steps is not missed.
        m_Completion->status.wait(status, std::memory_order_acquire);
    }
}

void MTLCommandBuffer::KeepUntilCompleted(MTLObject* object)
{
    if (object == nullptr || GetStatus() != kStatusNotEnqueued)
        return;
    // One reference per call, with no check for duplicates: an object named three times is
    // retained and released three times.
    object->Retain();
    std::lock_guard<std::mutex> lock(m_Completion->keptMutex);
    m_Completion->kept.push_back(object);
}

size_t MTLCommandBuffer::GetKeptObjectCount() const
{
    std::lock_guard<std::mutex> lock(m_Completion->keptMutex);
    return m_Completion->kept.size();
}

MTLRenderCommandEncoder* MTLCommandBuffer::RenderCommandEncoder(const MTLRenderPassDescriptor& descriptor)
{
    MTLRenderCommandEncoder* encoder = new MTLRenderCommandEncoder(this, descriptor);
    // The list's own reference, dropped in ~MTLCommandBuffer, so the encoder stays valid here
    // after the caller's Release.
    encoder->Retain();
    m_Encoders.push_back(encoder);
    return encoder;
}

MTLBlitCommandEncoder* MTLCommandBuffer::BlitCommandEncoder()
{
    MTLBlitCommandEncoder* encoder = new MTLBlitCommandEncoder(this);
    encoder->Retain();
    m_Encoders.push_back(encoder);
    return encoder;
}

MTLCommandBuffer* MTLCommandQueue::CommandBuffer()
{
    ++m_Buffers;
    // The new buffer gets no pointer to the queue, so it may outlive it.
    return new MTLCommandBuffer();
}

MTLCommandQueue::MTLCommandQueue()
{
    s_LiveQueues.fetch_add(1);
}

MTLCommandQueue::~MTLCommandQueue()
{
    s_LiveQueues.fetch_sub(1);
}

int MTLCommandQueue::GetLiveCount()
{
    return s_LiveQueues.load();
}

void MTLHoldCompletion(bool hold)
{
    MTLCompletionThread::Get().Hold(hold);
}

void MTLReleaseCompletionUpTo(uint64_t serial)
{
    MTLCompletionThread::Get().ReleaseUpTo(serial);
}

void MTLWaitForCompletionIdle()
{
    // Returns at once if nothing was committed, as the queue is then empty and m_Busy is false.
    MTLCompletionThread::Get().WaitIdle();
}
