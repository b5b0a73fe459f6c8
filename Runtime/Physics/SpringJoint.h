#pragma once

#include "Runtime/Physics/Joint.h"

namespace physx
{
class PxDistanceJoint;
}

namespace Kemra
{
// Pulls its body towards the connected body, or a point in the world, with a
// spring: a kit distance joint with its minimum and maximum distance and its
// spring switched on. The five spring values are kept within
// [lower bound, kMaximumValue]; a value that is not a number counts as the
// lower bound when loaded and is refused by the setters.
// Thread safety: main thread, while no step runs.
class SpringJoint : public Joint
{
public:
    static constexpr int kClassID = 145;
    static constexpr bool kIsAbstract = false;
    typedef Joint Super;
    static const char* GetClassStringStatic() { return "SpringJoint"; }

    // The float just below the largest one (bit pattern 0x7F7FFFFE).
    static constexpr float kMaximumValue = 3.4028233e38f;
    static constexpr float kMinimumTolerance = 1e-20f;

    explicit SpringJoint(MemoryLabel label);
    ~SpringJoint() override;
    int GetClassID() const override { return kClassID; }

    void CheckConsistency() override;
    void Reset() override;

    // Stored form, version 2: the joint's first group ("m_ConnectedBody",
    // "m_Anchor", "m_AutoConfigureConnectedAnchor", alignment,
    // "m_ConnectedAnchor"), "m_Spring", "m_Damper", "m_MinDistance",
    // "m_MaxDistance", "m_Tolerance", then the joint's second group.
    DECLARE_OBJECT_SERIALIZE()

    // Without a Rigidbody on the game object no kit joint is made and an error is logged.
    void Create() override;
    void ApplyFrames(int flags) override;

    // Negative values become 0, values above kMaximumValue kMaximumValue; a
    // value that is not a number is refused with a logged error.
    void SetSpring(float spring);
    float GetSpring() const { return m_Spring; }
    void SetDamper(float damper);
    float GetDamper() const { return m_Damper; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    // Stored; the kit gets them when the joint is made.
    void SetMinDistance(float distance) { m_MinDistance = distance; }
    float GetMinDistance() const { return m_MinDistance; }
    void SetTolerance(float tolerance) { m_Tolerance = tolerance; }
    float GetTolerance() const { return m_Tolerance; }

    // The limits into the kit joint: swapped unless its current minimum is below m_MaxDistance.
    void ApplyDistanceLimits();
    physx::PxDistanceJoint* GetDistanceJoint() const;

private:
    // False (with a logged error) for a value that is not a number; else `value` clamped.
    bool ClampedSpringValue(float& value, const char* name) const;

    float m_Spring;
    float m_Damper;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Tolerance;
};

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferFirstGroup(transfer);
    transfer.Transfer(m_Spring, "m_Spring", 0x800);
    transfer.Transfer(m_Damper, "m_Damper", 0x800);
    transfer.Transfer(m_MinDistance, "m_MinDistance", 0x800);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", 0x800);
    transfer.Transfer(m_Tolerance, "m_Tolerance", 0x800);
    TransferSecondGroup(transfer);
}
}
