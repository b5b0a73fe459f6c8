#pragma once

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// A wind that pushes particles: directional (along the game object's forward
// axis, everywhere) or spherical (towards the game object, fading out at the
// radius), with a strength that pulses over time. Every awake zone is linked
// into one list, which systems read on the main thread.
// Thread safety: main thread only.
class WindZone : public Kemra::Component
{
public:
    static constexpr int kClassID = 182;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "WindZone"; }

    enum Mode
    {
        kDirectional = 0,
        kSpherical = 1
    };

    explicit WindZone(MemoryLabel label);
    ~WindZone() override {}
    int GetClassID() const override { return kClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    DECLARE_OBJECT_SERIALIZE()
    static void InitializeClass() {}
    static void CleanupClass() {}

    int m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;

private:
    ListNode<WindZone> m_Node;
};

// The list of every awake wind zone; its root node is the head.
List<WindZone>& GetWindZoneList();

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}
