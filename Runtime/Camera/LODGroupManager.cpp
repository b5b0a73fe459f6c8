#include "Runtime/Camera/LODGroupManager.h"

LODGroupManager::LODGroupManager() : m_Entries(kMemRenderer)
{
    // Entry 0 is every renderer outside a LOD group: always fully visible.
    m_Entries.push_back(Entry{0.0f, 0xFFFFFFFFu});
}

LODGroupManager& GetLODGroupManager()
{
    // Built on first use and kept for the process: its one entry holds no engine objects.
    static LODGroupManager s_Manager;
    return s_Manager;
}
