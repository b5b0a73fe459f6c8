#include "Runtime/Camera/CommandBufferEventLists.h"

#include "Runtime/Core/MemoryManager.h"

CommandBufferEventLists::CommandBufferEventLists()
{
    for (dynamic_array<RenderingCommandBuffer*>& list : m_Lists)
        list.set_memory_label(kMemRenderer);
}

void CommandBufferEventLists::RemoveAllCommandBuffers()
{
    for (dynamic_array<RenderingCommandBuffer*>& list : m_Lists)
        list.clear_dealloc();
}

CommandBufferEventLists* CreateCommandBufferEventLists()
{
    return KEMRA_NEW(CommandBufferEventLists, kMemRenderer)();
}

void DestroyCommandBufferEventLists(CommandBufferEventLists* lists)
{
    if (lists != nullptr)
        KEMRA_DELETE(lists, kMemRenderer);
}
