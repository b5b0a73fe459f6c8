#pragma once

#include "Runtime/Core/dynamic_array.h"

class BaseRenderer;

// The renderers the cull sees. Scene nodes join when renderers register with
// the render loop and intermediate renderers when code draws a mesh for one
// frame; until those exist both sets stay empty. Each entry point counts its
// calls so the frame's order can be checked.
// Thread safety: main thread only.
class CullingScene
{
public:
    CullingScene();

    // Tells each renderer whose visibility changed since the last cull.
    void NotifyVisibility();
    // Forgets the frame's intermediate renderers.
    void ClearIntermediateRenderers();
    // Brings the renderers queued for an update up to date before the cull.
    void UpdateRenderersBeforeCulling();

    size_t GetIntermediateRendererCount() const { return m_IntermediateRenderers.size(); }
    int GetNotifyVisibilityCallCount() const { return m_NotifyVisibilityCalls; }
    int GetClearIntermediateCallCount() const { return m_ClearIntermediateCalls; }
    int GetUpdateBeforeCullingCallCount() const { return m_UpdateBeforeCullingCalls; }

private:
    dynamic_array<BaseRenderer*> m_IntermediateRenderers;
    int m_NotifyVisibilityCalls;
    int m_ClearIntermediateCalls;
    int m_UpdateBeforeCullingCalls;
};

CullingScene& GetCullingScene();

// The renderers queued in the renderer update list, before culling.
void UpdateRenderersBeforeCulling();
