#pragma once

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

namespace physx
{
class PxActor;
class PxRigidDynamic;
}
class Collider;
class Rigidbody;
class Transform;
class TypeTreeReader;

// The previous pose of an interpolating or extrapolating body, linked into
// the physics manager's interpolated-body list while the body is in the scene.
struct RigidbodyInterpolationInfo
{
    explicit RigidbodyInterpolationInfo(Rigidbody* owner) : node(this), body(owner) {}
    ListNode<RigidbodyInterpolationInfo> node;
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf previousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Rigidbody* body;
    // 1 while the pose was set directly: no blending from the previous pose.
    int m_PoseReset = 1;
};

// A simulated body: one dynamic kit actor whose userData is this body. Its
// colliders (on its game object and below) attach their shapes to the actor;
// every setting is stored first and pushed into the actor when it exists. The
// physics manager writes the actor's pose back to the Transform after each
// step, parents first (depth lists), and blends the drawn pose of
// interpolating bodies.
// Thread safety: main thread, while no step runs.
class Rigidbody : public Kemra::Component
{
public:
    static constexpr int kClassID = 54;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "Rigidbody"; }

    static constexpr float kMinimumMass = 1e-7f;
    static constexpr float kMaximumMass = 1e9f;
    // m_SyncFlags: a kinematic body was last placed through its Transform.
    static constexpr uint32_t kTransformLeads = 1;

    explicit Rigidbody(MemoryLabel label);
    ~Rigidbody() override;
    int GetClassID() const override { return kClassID; }

    // "OnTransformChanged" and "OnAnimatorMoveBuiltin".
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;

    // Stored form, version 2: "m_Mass", "m_Drag", "m_AngularDrag",
    // "m_UseGravity", "m_IsKinematic", "m_Interpolate", alignment,
    // "m_Constraints", "m_CollisionDetection"; version 1 holds
    // "m_FreezeRotation" in place of "m_Constraints".
    DECLARE_OBJECT_SERIALIZE()

    // A non-finite mass is refused with a logged error; else clamped to [1e-7, 1e9].
    void SetMass(float mass);
    float GetMass() const;
    float GetStoredMass() const { return m_Mass; }
    // Non-finite or negative drags are refused with a logged error.
    void SetDrag(float drag);
    float GetDrag() const;
    void SetAngularDrag(float drag);
    float GetAngularDrag() const;
    void SetUseGravity(bool useGravity);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    // The stored m_Interpolate values.
    enum Interpolation
    {
        kInterpolateNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    void SetInterpolation(int mode);
    int GetInterpolation() const { return m_Interpolate; }
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetFreezeRotation(bool freeze);
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetCenterOfMass() const;
    bool GetImplicitTensor() const { return m_ImplicitTensor; }

    void SetVelocity(const Vector3f& velocity);
    Vector3f GetVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MoveRotation(const Quaternionf& rotation);
    void MovePositionKinematic(const Vector3f& position);
    void MoveRotationKinematic(const Quaternionf& rotation);
    void WakeUp();
    bool IsSleeping() const;
    // Engine force modes 0-6, converted for the kit (ConvertForceMode).
    void AddForce(const Vector3f& force, int mode);

    void Create(bool addToScene);
    void ReleaseActor(bool recreateColliders);
    void UpdateMassDistribution();
    void ApplyConstraints();
    void UpdateInterpolationRecord();
    void UpdateDepthListMembership();
    void SyncPoseFromTransform();
    void OnTransformChanged(int mask);
    void OnAnimatorMove(AnimatorMoveRecord& record);

    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }
    uint32_t GetSyncFlags() const { return m_SyncFlags; }
    RigidbodyInterpolationInfo* GetInterpolationRecord() const { return m_InterpolationRecord; }
    ListNode<Rigidbody>& GetDepthListNode() { return m_DepthListNode; }
    Transform& GetTransform() const;

private:
    template<class TransferFunction>
    void TransferConstraints(TransferFunction& transfer);
    // Every attached collider, through a pointer buffer on the stack or in TempAlloc.
    template<class Function>
    void ForEachAttachedCollider(Function function) const;
    void PushSettings();
    void MarkPoseReset();
    void ClearTransformLeads() { m_SyncFlags &= ~kTransformLeads; }

    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    int m_Constraints;
    int m_CollisionDetection;

    ListNode<Rigidbody> m_DepthListNode;
    physx::PxRigidDynamic* m_Actor;
    bool m_InScene;
    bool m_ImplicitTensor;
    bool m_ImplicitCenterOfMass;
    int m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    uint32_t m_SyncFlags;
    RigidbodyInterpolationInfo* m_InterpolationRecord;
};

// An engine force mode as the kit's mode and the factor the vector is sent
// with: modes 1-5 map through {1, 2, 0, 0, 3}, others to 0; the kit's
// acceleration goes as a force and its velocity change as an impulse, both
// times the mass.
void ConvertForceMode(int engineMode, float mass, int& kitMode, float& factor);
// Finite and of length within 0.01 of 1.
bool IsValidRotation(const Quaternionf& q);
// Wakes a non-kinematic dynamic actor that is in a scene.
void WakeUpActor(physx::PxActor* actor);

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_Drag, "m_Drag", 0x800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    TransferConstraints(transfer);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

template<class TransferFunction>
void Rigidbody::TransferConstraints(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        if (transfer.IsOldVersion(1))
        {
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            m_Constraints = freezeRotation ? 0x70 : 0;
            return;
        }
    }
    transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
}
