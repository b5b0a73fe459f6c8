#pragma once

#include <cstdint>
#include <limits>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

namespace physx
{
class PxJoint;
}
class Rigidbody;

namespace Kemra
{
// What every joint shares: it ties the Rigidbody on its own game object to
// m_ConnectedBody, or to the world without one, through one kit joint whose
// user data is this component. The anchors and the axis are stored in the
// joint's own transform space (the connected anchor in the connected body's,
// or the world's); the kit joint's two frames are computed from them. The
// concrete joint makes the kit joint in Create and finishes it with
// FinishCreate; it exists while the game object is active.
// Thread safety: main thread, while no step runs.
class Joint : public Component
{
public:
    static constexpr int kClassID = 57;
    static constexpr bool kIsAbstract = true;
    typedef Component Super;
    static const char* GetClassStringStatic() { return "Joint"; }

    // The largest finite float: the kit's form of "never breaks".
    static constexpr float kKitMaximumFloat = std::numeric_limits<float>::max();
    // UpdateJointFrames / ApplyFrames flags.
    static constexpr int kFrameOrientations = 1;
    static constexpr int kFramePositions = 2;

    explicit Joint(MemoryLabel label);
    ~Joint() override;
    int GetClassID() const override { return kClassID; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A connection to the joint's own body is dropped silently.
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;

    // Makes (or completes) the kit joint; nothing while the kit is down.
    virtual void Create() = 0;
    // Brings the kit joint's frames up to date (flags as UpdateJointFrames).
    virtual void ApplyFrames(int flags) = 0;

    // A body on the joint's own game object is refused with "It is illegal
    // for a joint to connect a rigid body to itself."; null connects to the world.
    void SetConnectedBody(PPtr<Rigidbody> body);
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    // A non-finite axis counts as (1, 0, 0) when frames are computed.
    void SetAxis(const Vector3f& axis);
    const Vector3f& GetAxis() const { return m_Axis; }
    void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    void SetConnectedAnchor(const Vector3f& anchor);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool automatic);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor != 0; }
    void SetEnableCollision(bool enable);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnablePreprocessing(bool enable);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    // Stored; the kit gets them when the joint is made.
    void SetBreakForce(float force) { m_BreakForce = force; }
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }
    float GetBreakTorque() const { return m_BreakTorque; }

    // The world anchor, the unit world axis and a unit world normal to it.
    void GetGlobalAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // The connected anchor in world space; with auto-configure on it first
    // becomes the point under the world anchor.
    Vector3f ConnectedAnchorInWorld(const Vector3f& worldAnchor);
    // The kit joint's local poses from the anchors and axes: positions with
    // kFramePositions, rotations with kFrameOrientations. A non-finite anchor
    // leaves the frames as they were, with a logged error.
    void UpdateJointFrames(int flags);
    // The length of the kit constraint's linear force of the last step.
    float GetLinearBreakForce() const;

    physx::PxJoint* GetKitJoint() const { return m_Joint; }
    bool AreFramesDirty() const { return m_FramesDirty != 0; }
    // The Rigidbody on the joint's game object, or null.
    Rigidbody* GetOwnRigidbody() const;

protected:
    // The steps every joint kind ends its creation with; `ownActorIndex` is
    // the kit actor slot of the joint's own body.
    void FinishCreate(int ownActorIndex);
    // Frees the kit joint and wakes both bodies.
    void ReleaseJoint();
    // The connected body when it resolves and its game object is active.
    Rigidbody* GetActiveConnectedBody() const;

    template<class TransferFunction>
    void TransferFirstGroup(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferSecondGroup(TransferFunction& transfer);

    physx::PxJoint* m_Joint;
    uint8_t m_AutoConfigureConnectedAnchor;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis;
    uint8_t m_FramesDirty;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;
    PPtr<Rigidbody> m_ConnectedBody;
};

template<class TransferFunction>
void Joint::TransferFirstGroup(TransferFunction& transfer)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 2048);
    transfer.Transfer(m_Anchor, "m_Anchor", 2048 | kTransferAsColorOrBoundsMask);
    bool automatic = m_AutoConfigureConnectedAnchor != 0;
    transfer.Transfer(automatic, "m_AutoConfigureConnectedAnchor", 2048);
    m_AutoConfigureConnectedAnchor = automatic ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", 2048 | kTransferAsColorOrBoundsMask);
}

template<class TransferFunction>
void Joint::TransferSecondGroup(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
}
}
