/*
 * Keeps a list of command buffers for each camera event and runs them in the order they were
 * added. Each list entry owns one reference, taken on adding and released on removal or
 * destruction. The free functions create, destroy, copy and walk these lists through the public
 * methods.
 */
#include "Runtime/Camera/CommandBufferEventLists.h"

#include <algorithm>

#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/MemoryManager.h"

// The clamp keeps accepted event indices below kCameraEventCount; a count of -3 becomes 0, and
// every add is then refused.
CommandBufferEventLists::CommandBufferEventLists(int eventCount)
    : m_EventCount(std::clamp(eventCount, 0, kCameraEventCount))
{
    for (dynamic_array<RenderingCommandBuffer*>& list : m_Lists)
        list.set_memory_label(kMemRenderer);
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    RemoveAllCommandBuffers();
}

const dynamic_array<RenderingCommandBuffer*>& CommandBufferEventLists::GetList(int event) const
{
    // A shared empty list lets callers loop over an out-of-range event without checking it first.
    static const dynamic_array<RenderingCommandBuffer*> kNone;
    return event >= 0 && event < m_EventCount ? m_Lists[event] : kNone;
}

bool CommandBufferEventLists::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (buffer == nullptr || event < 0 || event >= m_EventCount)
        return false;
    // Adding the same buffer twice takes two references, one for each entry.
    buffer->AddRef();
    m_Lists[event].push_back(buffer);
    return true;
}

// Removes every occurrence, releasing one reference for each, and closes the gaps in place without
// changing the order. Removing A from A, B, A moves B to index 0 and leaves kept at 1.
void CommandBufferEventLists::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= m_EventCount)
        return;
    dynamic_array<RenderingCommandBuffer*>& list = m_Lists[event];
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == buffer)
            buffer->Release(kMemRenderer);
        else
            list[kept++] = list[i];
    }
    list.resize_uninitialized(kept);
}

void CommandBufferEventLists::RemoveCommandBuffers(int event)
{
    if (event < 0 || event >= m_EventCount)
        return;
    for (RenderingCommandBuffer* buffer : m_Lists[event])
        buffer->Release(kMemRenderer);
    m_Lists[event].clear_dealloc();
}

void CommandBufferEventLists::RemoveAllCommandBuffers()
{
    // Indices from m_EventCount up return early in RemoveCommandBuffers; their lists are empty
    // because AddCommandBuffer refuses them.
    for (int event = 0; event < kCameraEventCount; ++event)
        RemoveCommandBuffers(event);
}

size_t CommandBufferEventLists::GetCommandBufferCount() const
{
    size_t count = 0;
    for (int event = 0; event < m_EventCount; ++event)
        count += m_Lists[event].size();
    return count;
}

CommandBufferEventLists* CreateCommandBufferEventLists(int eventCount)
{
    return KEMRA_NEW(CommandBufferEventLists, kMemRenderer)(eventCount);
}

void DestroyCommandBufferEventLists(CommandBufferEventLists* lists)
{
    if (lists != nullptr)
        KEMRA_DELETE(lists, kMemRenderer);
}

CommandBufferEventLists* CopyCommandBufferEventLists(const CommandBufferEventLists& lists)
{
    CommandBufferEventLists* copy = CreateCommandBufferEventLists(lists.GetEventCount());
    for (int event = 0; event < lists.GetEventCount(); ++event)
    {
        for (RenderingCommandBuffer* buffer : lists.GetList(event))
        {
            // The buffers themselves are duplicated, not shared with the source. The new list
            // entry takes its own reference, so the creating one is released afterwards and the
            // copy is left as owner.
            RenderingCommandBuffer* duplicate = KEMRA_NEW(RenderingCommandBuffer, kMemRenderer)(*buffer);
            copy->AddCommandBuffer(event, duplicate);
            duplicate->Release(kMemRenderer);
        }
    }
    return copy;
}

void ExecuteCommandBuffersForEvent(const CommandBufferEventLists& lists, int event, ShaderPassContext& context)
{
    for (RenderingCommandBuffer* buffer : lists.GetList(event))
        buffer->Execute(context);
}

// Covers all events, unlike execution, which handles one; the lists keep their entries.
void ReleaseCommandBufferTemporaries(const CommandBufferEventLists& lists)
{
    for (int event = 0; event < lists.GetEventCount(); ++event)
    {
        for (RenderingCommandBuffer* buffer : lists.GetList(event))
            buffer->ReleaseTemporaries();
    }
}
