#include "Runtime/Lighting/HaloManager.h"

#include <algorithm>

#include "Runtime/Camera/RenderManager.h"

namespace
{
HaloManager* s_HaloManager = nullptr;

// The render manager's start-up makes the halo manager and its shutdown
// frees it; the hooks are in place before any start-up runs.
const RenderManagerHooks kRenderManagerHooks = {&HaloManager::Create, &HaloManager::Destroy};
struct InstallRenderManagerHooks
{
    InstallRenderManagerHooks() { SetRenderManagerHooks(&kRenderManagerHooks); }
};
InstallRenderManagerHooks s_InstallRenderManagerHooks;
}

void HaloManager::Create()
{
    if (s_HaloManager != nullptr)
        return;
    s_HaloManager = new HaloManager();
    GetRenderManager().AddCameraRenderable(s_HaloManager, kHaloRenderQueue);
}

void HaloManager::Destroy()
{
    if (s_HaloManager == nullptr)
        return;
    GetRenderManager().RemoveCameraRenderable(s_HaloManager);
    delete s_HaloManager;
    s_HaloManager = nullptr;
}

void HaloManager::RenderRenderable(int32_t cameraInstanceID, ShaderPropertySheet& sheet)
{
    // Drawing the halos is the halo renderer's, which is not built yet.
    (void)cameraInstanceID;
    (void)sheet;
}

HaloManager* GetHaloManager()
{
    return s_HaloManager;
}

int32_t HaloManager::AddHalo()
{
    Halo halo;
    halo.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(halo);
    return halo.handle;
}

void HaloManager::DeleteHalo(int32_t handle)
{
    const auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const Halo& h) { return h.handle == handle; });
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size,
    uint32_t layerMask)
{
    for (Halo& halo : m_Halos)
    {
        if (halo.handle != handle)
            continue;
        halo.position = position;
        halo.color = color;
        halo.size = size;
        halo.layerMask = layerMask;
        return;
    }
}
