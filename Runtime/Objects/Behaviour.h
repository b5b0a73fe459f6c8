#pragma once

#include <cstdint>

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// The base of every component that can be switched on and off. A behaviour is
// registered with its subclass's lists or systems (AddToManager) exactly while
// it is enabled and its game object is active in the hierarchy.
//
// Thread safety: main thread only.
class Behaviour : public Component
{
public:
    static constexpr int kClassID = 8;
    static constexpr bool kIsAbstract = true;
    typedef Component Super;
    static const char* GetClassStringStatic() { return "Behaviour"; }

    explicit Behaviour(MemoryLabel label);
    ~Behaviour() override;
    int GetClassID() const override { return kClassID; }

    // Runs the component's after-load step, then re-evaluates registration.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A behaviour freed without deactivation (an unloaded persistent object)
    // leaves its lists here, so no list keeps a pointer to freed memory.
    void MainThreadCleanup() override;
    // Called by game-object deactivation: leaves the lists when registered.
    void Deactivate(int deactivateMode) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool enabled);
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_AddedToManager != 0; }
    // Registration follows (enabled and `active`). The flag changes before the
    // subclass runs, so a subclass that changes the state again from inside
    // sees the new value.
    void UpdateEnabledState(bool active);

    static void InitializeClass();
    static void CleanupClass();

    // Stored form: the component's fields, "m_Enabled" ("UInt8", 0x101), then
    // alignment. Readers keep the byte as read.
    DECLARE_OBJECT_SERIALIZE()

private:
    uint8_t m_Enabled;
    uint8_t m_AddedToManager;
};

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}

// Stands in for a behaviour class its own subsystem has not built yet: it
// joins and leaves nothing.
template<int kID, class TBase, ObjectClassName kName, bool kAbstract = false, int kClassFlag = 0>
class BehaviourPlaceholder : public ObjectPlaceholder<kID, TBase, kName, kAbstract, kClassFlag>
{
public:
    explicit BehaviourPlaceholder(MemoryLabel label) : ObjectPlaceholder<kID, TBase, kName, kAbstract, kClassFlag>(label) {}
    ~BehaviourPlaceholder() override {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
