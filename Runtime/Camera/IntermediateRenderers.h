#pragma once

#include "Runtime/Core/dynamic_array.h"

class BaseRenderer;

// The renderers code asks a camera (or the whole scene) to draw for one
// frame, as borrowed pointers; the list is cleared every frame. The pooled
// kinds that own such renderers are not built yet.
// Thread safety: main thread only.
class IntermediateRenderers
{
public:
    IntermediateRenderers() : m_Renderers(kMemDynamicArray) {}

    void Add(BaseRenderer* renderer) { m_Renderers.push_back(renderer); }
    void Clear() { m_Renderers.clear_dealloc(); }
    size_t GetRendererCount() const { return m_Renderers.size(); }
    BaseRenderer* GetRenderer(size_t index) const { return m_Renderers[index]; }

private:
    dynamic_array<BaseRenderer*> m_Renderers;
};
