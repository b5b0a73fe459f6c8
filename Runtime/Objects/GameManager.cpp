/*
 * Keeps the table of global managers, with one object pointer and one class ID per slot.
 * InitializeNames resolves the IDs from the fixed names, SetManagerInContext fills a slot and
 * MainThreadCleanup empties it. Lookups outside the slot range answer null or -1 without touching
 * the arrays.
 */
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

namespace
{
// Slots 17 and 20-22 hold services with no class here; the rest name classes
// that may or may not be registered.
const char* const kSlotClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings", "QualitySettings",
    "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshAreas", "Physics2DSettings", nullptr,
    "ClusterInputManager", "RuntimeInitializeOnLoadManager", nullptr, nullptr, nullptr, "SceneSettings",
    "RenderSettings", "LightmapSettings", "NavMeshSettings"};

bool IsValidSlot(int slot)
{
    return slot >= 0 && slot < kManagerCount;
}
}

// Searches the whole table because a manager does not know its slot; if it sits in several, all
// are cleared.
void GameManager::MainThreadCleanup()
{
    ManagerContext& context = GetManagerContext();
    for (Object*& manager : context.m_Managers)
    {
        if (manager == this)
            manager = nullptr;
    }
}

void ManagerContext::InitializeNames()
{
    // Slots without a name, such as 17, keep -1. The IDs are stored, so a class registered later
    // is not seen until this runs again.
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        m_ManagerClassIDs[slot] = -1;
        if (kSlotClassNames[slot] != nullptr)
            m_ManagerClassIDs[slot] = Object::CStringToClassID(kSlotClassNames[slot]);
    }
}

int ManagerContext::GetClassID(int slot) const
{
    return IsValidSlot(slot) ? m_ManagerClassIDs[slot] : -1;
}

Object* GetManagerFromContext(int slot)
{
    return IsValidSlot(slot) ? GetManagerContext().m_Managers[slot] : nullptr;
}

Object* GetManagerPtrFromContext(int slot)
{
    return GetManagerFromContext(slot);
}

Object* GetManagerFromContextChecked(int slot)
{
    return GetManagerFromContext(slot);
}

bool HasManagerInContext(int slot)
{
    return GetManagerFromContext(slot) != nullptr;
}

// Replaces the pointer without deleting the previous manager; passing null empties the slot. False
// is returned only for a slot out of range.
bool SetManagerInContext(int slot, Object* manager)
{
    if (!IsValidSlot(slot))
    {
        LogError(FormatString("Manager slot %d does not exist; the manager is not stored", slot));
        return false;
    }
    GetManagerContext().m_Managers[slot] = manager;
    return true;
}

const char* GetManagerSlotClassName(int slot)
{
    return IsValidSlot(slot) ? kSlotClassNames[slot] : nullptr;
}
