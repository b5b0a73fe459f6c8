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
}

void RenderManager::UpdateCamerasWithoutRendering()
{
    ++m_BatchModeCalls;
}

RenderManager& GetRenderManager()
{
    // Built on first use and kept for the process: it owns no engine objects,
    // and its empty lists hold no memory.
    static RenderManager s_RenderManager;
    return s_RenderManager;
}
