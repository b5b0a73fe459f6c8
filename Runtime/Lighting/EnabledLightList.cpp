/*
 * Keeps the process-wide list of enabled lights and picks the main directional light by filtering
 * that list and handing the candidates' shared data to the scoring function.
 */
#include "Runtime/Lighting/EnabledLightList.h"

#include <algorithm>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"

namespace
{
EnabledLightList* s_List = nullptr;
}

void EnabledLightList::Add(Light& light)
{
    // Adding a light twice keeps its first place in the order and makes no second entry.
    if (std::find(m_Lights.begin(), m_Lights.end(), &light) == m_Lights.end())
        m_Lights.push_back(&light);
}

void EnabledLightList::Remove(Light& light)
{
    m_Lights.erase(std::remove(m_Lights.begin(), m_Lights.end(), &light), m_Lights.end());
}

void CreateEnabledLightList()
{
    if (s_List == nullptr)
        s_List = KEMRA_NEW(EnabledLightList, kMemDefault)();
}

void DestroyEnabledLightList()
{
    if (s_List != nullptr)
        KEMRA_DELETE(s_List, kMemDefault);
    s_List = nullptr;
}

EnabledLightList* GetEnabledLightList()
{
    return s_List;
}

Light* FindMainLight(bool requireActive)
{
    if (s_List == nullptr)
        return nullptr;
    dynamic_array<Light*> candidates(kMemTempAlloc);
    // Filled in step with candidates, because the index that comes back for data must select the
    // same light there.
    dynamic_array<const SharedLightData*> data(kMemTempAlloc);
    for (Light* light : s_List->GetLights())
    {
        const SharedLightData& shared = light->GetSharedLightData();
        if (shared.m_Type != kLightDirectional || (requireActive && !IsLightActiveForCamera(shared, 0xFFFFFFFFu)))
            continue;
        candidates.push_back(light);
        data.push_back(&shared);
    }
    const int main = FindMainDirectionalLight(data.data(), int(data.size()));
    // A negative index means that no candidate was chosen.
    return main >= 0 ? candidates[size_t(main)] : nullptr;
}
