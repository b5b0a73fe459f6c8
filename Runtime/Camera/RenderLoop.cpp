#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>

#include "Runtime/Core/MemoryManager.h"

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return KEMRA_NEW(RenderLoop, kMemRenderer)(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop != nullptr)
        KEMRA_DELETE(loop, kMemRenderer);
}
