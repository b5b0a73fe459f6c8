#include "Platform/Metal/MTLCommandQueue.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include <pthread.h>

#include "Platform/Metal/MTLCommandEncoder.h"

namespace
{
std::atomic<int> s_LiveQueues{0};
std::atomic<int> s_LiveBuffers{0};
std::atomic<uint64_t> s_NextSerial{1};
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

    void Enqueue(MTLCommandBuffer* buffer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
        m_Queue.push_back(buffer);
        m_Changed.notify_all();
    }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = hold;
        m_ReleasedUpTo = 0;
        m_Changed.notify_all();
    }

    void ReleaseUpTo(uint64_t serial)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ReleasedUpTo = serial > m_ReleasedUpTo ? serial : m_ReleasedUpTo;
        m_Changed.notify_all();
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return !m_Busy && (m_Queue.empty() || !MayComplete(m_Queue.front())); });
    }

    ~MTLCompletionThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
            m_Held = false;
            m_Changed.notify_all();
        }
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    bool MayComplete(const MTLCommandBuffer* buffer) const { return !m_Held || buffer->GetSerial() <= m_ReleasedUpTo; }

    void Run()
    {
        pthread_setname_np(pthread_self(), "MTLCompletion");
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Changed.wait(lock, [this] { return (!m_Queue.empty() && MayComplete(m_Queue.front())) || m_Stopping; });
            if (m_Queue.empty() || !MayComplete(m_Queue.front()))
                return;
            MTLCommandBuffer* buffer = m_Queue.front();
            m_Queue.pop_front();
            m_Busy = true;
            lock.unlock();
            buffer->Complete();
            buffer->Release();
            lock.lock();
            m_Busy = false;
            m_Changed.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<MTLCommandBuffer*> m_Queue;
    std::thread m_Thread;
    bool m_Held = false;
    bool m_Busy = false;
    bool m_Stopping = false;
    uint64_t m_ReleasedUpTo = 0;
};

MTLCommandBuffer::MTLCommandBuffer() : m_Serial(s_NextSerial.fetch_add(1))
{
    s_LiveBuffers.fetch_add(1);
}

MTLCommandBuffer::~MTLCommandBuffer()
{
    for (MTLDrawable* drawable : m_Drawables)
        drawable->Release();
    for (MTLCommandEncoder* encoder : m_Encoders)
    {
        encoder->DetachFromCommandBuffer();
        encoder->Release();
    }
    for (MTLObject* object : m_Kept)
        object->Release();
    s_LiveBuffers.fetch_sub(1);
}

int MTLCommandBuffer::GetLiveCount()
{
    return s_LiveBuffers.load();
}

void MTLCommandBuffer::PresentDrawable(MTLDrawable* drawable)
{
    if (drawable == nullptr || IsCommitted())
        return;
    drawable->Retain();
    m_Drawables.push_back(drawable);
}

void MTLCommandBuffer::AddCompletedHandler(std::function<void(MTLCommandBuffer*)> handler)
{
    if (!IsCommitted() && handler)
        m_Handlers.push_back(std::move(handler));
}

void MTLCommandBuffer::Commit()
{
    if (IsCommitted())
        return;
    m_Status.store(kStatusCommitted, std::memory_order_release);
    for (MTLDrawable* drawable : m_Drawables)
        drawable->Present();
    // The completion thread's reference, dropped when it completed the buffer.
    Retain();
    MTLCompletionThread::Get().Enqueue(this);
}

void MTLCommandBuffer::Complete()
{
    for (auto& handler : m_Handlers)
        handler(this);
    m_Handlers.clear();
    std::vector<MTLObject*> kept;
    {
        std::lock_guard<std::mutex> lock(m_KeptMutex);
        kept.swap(m_Kept);
    }
    for (MTLObject* object : kept)
        object->Release();
    m_Status.store(kStatusCompleted, std::memory_order_release);
    m_Status.notify_all();
}

void MTLCommandBuffer::WaitUntilCompleted()
{
    for (Status status = GetStatus(); status != kStatusCompleted; status = GetStatus())
    {
        if (status == kStatusNotEnqueued)
            return;
        m_Status.wait(status, std::memory_order_acquire);
    }
}

void MTLCommandBuffer::KeepUntilCompleted(MTLObject* object)
{
    if (object == nullptr || GetStatus() == kStatusCompleted)
        return;
    object->Retain();
    std::lock_guard<std::mutex> lock(m_KeptMutex);
    m_Kept.push_back(object);
}

size_t MTLCommandBuffer::GetKeptObjectCount() const
{
    std::lock_guard<std::mutex> lock(m_KeptMutex);
    return m_Kept.size();
}

MTLRenderCommandEncoder* MTLCommandBuffer::RenderCommandEncoder(const MTLRenderPassDescriptor& descriptor)
{
    MTLRenderCommandEncoder* encoder = new MTLRenderCommandEncoder(this, descriptor);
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
    MTLCompletionThread::Get().WaitIdle();
}
