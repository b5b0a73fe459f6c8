#include "Runtime/Camera/RenderManager.h"

RenderManager::RenderManager()
    : m_Cameras(kMemRenderer),
      m_OffScreenCameras(kMemRenderer),
      m_RenderOffscreenCalls(0),
      m_RenderCamerasCalls(0),
      m_BatchModeCalls(0),
      m_LastDisplay(-1)
{
}

void RenderManager::RenderOffscreenCameras()
{
    ++m_RenderOffscreenCalls;
}

void RenderManager::RenderCameras(int display)
{
    ++m_RenderCamerasCalls;
    m_LastDisplay = display;
    InvokeOnRenderObjectCallbacks();
}

void RenderManager::UpdateCamerasWithoutRendering()
{
    ++m_BatchModeCalls;
    InvokeOnRenderObjectCallbacks();
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    List<Behaviour> toVisit;
    toVisit.append(m_OnRenderObjects);
    while (ListNode<Behaviour>* node = toVisit.front())
    {
        // Back in the list before the call, so the behaviour may unlink
        // itself; a node unlinked by another call has left `toVisit`.
        m_OnRenderObjects.push_back(*node);
        static_cast<RenderObjectNode*>(node)->Invoke();
    }
}

RenderManager& GetRenderManager()
{
    // Built on first use and kept for the process: it owns no engine objects,
    // and its empty lists hold no memory.
    static RenderManager s_RenderManager;
    return s_RenderManager;
}
