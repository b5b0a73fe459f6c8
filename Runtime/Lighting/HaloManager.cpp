#include "Runtime/Lighting/HaloManager.h"

#include <algorithm>

#include "Runtime/Core/RuntimeInitialize.h"

namespace
{
HaloManager* s_HaloManager = nullptr;

// Until the render manager's statics create and destroy the manager, the
// runtime initialise table does.
void InitializeHaloManager(void*)
{
    HaloManager::Create();
}
void CleanupHaloManager(void*)
{
    HaloManager::Destroy();
}
RegisterRuntimeInitializeAndCleanup s_HaloManagerRecord(InitializeHaloManager, CleanupHaloManager, 0);
}

void HaloManager::Create()
{
    if (s_HaloManager == nullptr)
        s_HaloManager = new HaloManager();
}

void HaloManager::Destroy()
{
    delete s_HaloManager;
    s_HaloManager = nullptr;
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
