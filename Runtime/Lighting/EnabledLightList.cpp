#include "Runtime/Lighting/EnabledLightList.h"

#include <algorithm>

#include "Runtime/Core/MemoryManager.h"

namespace
{
EnabledLightList* s_List = nullptr;
}

void EnabledLightList::Add(Light& light)
{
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
    (void)requireActive;
    return nullptr;
}
