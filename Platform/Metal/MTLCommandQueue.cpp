#include "Platform/Metal/MTLCommandQueue.h"

namespace
{
std::atomic<int> s_LiveQueues{0};
}

void MTLCommandBuffer::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

MTLCommandBuffer::~MTLCommandBuffer()
{
    for (MTLDrawable* drawable : m_Drawables)
        drawable->Release();
}

void MTLCommandBuffer::PresentDrawable(MTLDrawable* drawable)
{
    if (drawable == nullptr || m_Committed)
        return;
    drawable->Retain();
    m_Drawables.push_back(drawable);
}

void MTLCommandBuffer::Commit()
{
    if (m_Committed)
        return;
    m_Committed = true;
    for (MTLDrawable* drawable : m_Drawables)
        drawable->Present();
}

MTLCommandBuffer* MTLCommandQueue::CommandBuffer()
{
    ++m_Buffers;
    return new MTLCommandBuffer();
}

void MTLCommandQueue::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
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
