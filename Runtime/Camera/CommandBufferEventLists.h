#pragma once

#include "Runtime/Core/dynamic_array.h"

class RenderingCommandBuffer;

// The command buffers attached to each of a camera's 23 render events. The
// command buffers themselves are not built yet, so every list stays empty.
// Thread safety: main thread only.
class CommandBufferEventLists
{
public:
    static constexpr int kCameraEventCount = 23;

    CommandBufferEventLists();

    const dynamic_array<RenderingCommandBuffer*>& GetList(int cameraEvent) const { return m_Lists[cameraEvent]; }
    // Empties every event's list.
    void RemoveAllCommandBuffers();

private:
    dynamic_array<RenderingCommandBuffer*> m_Lists[kCameraEventCount];
};

CommandBufferEventLists* CreateCommandBufferEventLists();
void DestroyCommandBufferEventLists(CommandBufferEventLists* lists);
