#include "Runtime/Camera/CullingScene.h"

CullingScene::CullingScene()
    : m_IntermediateRenderers(kMemCulling),
      m_NotifyVisibilityCalls(0),
      m_ClearIntermediateCalls(0),
      m_UpdateBeforeCullingCalls(0)
{
}

void CullingScene::NotifyVisibility()
{
    ++m_NotifyVisibilityCalls;
}

void CullingScene::ClearIntermediateRenderers()
{
    ++m_ClearIntermediateCalls;
    // Keeps the capacity: the next frame fills the set again without allocating.
    m_IntermediateRenderers.clear();
}

void CullingScene::UpdateRenderersBeforeCulling()
{
    ++m_UpdateBeforeCullingCalls;
}

CullingScene& GetCullingScene()
{
    static CullingScene s_CullingScene;
    return s_CullingScene;
}

void UpdateRenderersBeforeCulling()
{
    GetCullingScene().UpdateRenderersBeforeCulling();
}
