/*
 * Loading and SetEnabled funnel into UpdateEnabledState, which joins or leaves the manager only on
 * a mismatch, while deactivation and clean-up leave directly. All these paths test and set
 * m_AddedToManager, so joins and leaves alternate.
 */
#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

Behaviour::Behaviour(MemoryLabel label) : Component(label), m_Enabled(1), m_AddedToManager(0)
{
}

// RemoveFromManager can't be called from here: the subclass part is already destroyed and the
// function is pure virtual at this level.
Behaviour::~Behaviour()
{
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateEnabledState(IsActive());
}

void Behaviour::MainThreadCleanup()
{
    if (m_AddedToManager)
    {
        m_AddedToManager = 0;
        RemoveFromManager();
    }
    Super::MainThreadCleanup();
}

void Behaviour::Deactivate(int deactivateMode)
{
    (void)deactivateMode;
    if (m_AddedToManager)
    {
        // m_Enabled stays as it is, so a later UpdateEnabledState(true) joins again.
        m_AddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::SetEnabled(bool enabled)
{
    if (GetEnabled() == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        // Both getters yield bools, so a loaded m_Enabled of 2 still matches an m_AddedToManager
        // of 1.
        if (IsAddedToManager() == GetEnabled())
            return;
        if (GetEnabled())
        {
            m_AddedToManager = 1;
            AddToManager();
        }
        else
        {
            m_AddedToManager = 0;
            RemoveFromManager();
        }
    }
    else if (m_AddedToManager)
    {
        m_AddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

IMPLEMENT_OBJECT_SERIALIZE(Behaviour)
