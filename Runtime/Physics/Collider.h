#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

namespace physx
{
class PxGeometry;
class PxRigidActor;
class PxShape;
}
class Transform;

class Rigidbody;

// A game object's kit shape: on the actor of the nearest active rigid body up
// the hierarchy or, without one, on a static actor of its own in the main
// scene. It carries the material, the trigger and enabled switches, the
// contact offset and an ignore list, keeps the shape's filter data in step
// with the game object's layer and supported messages, and follows the
// transform. Concrete colliders give the geometry.
// Thread safety: main thread; the filter shader reads the ignore list on the
// step's worker while nothing changes it.
class Collider : public Kemra::Component
{
public:
    static constexpr int kClassID = 56;
    static constexpr bool kIsAbstract = true;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "Collider"; }

    explicit Collider(MemoryLabel label);
    ~Collider() override;
    int GetClassID() const override { return kClassID; }

    // The three message handlers: "OnLayersChanged", "ForceRecreateCollider", "OnTransformChanged".
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // The game object's supported messages changed.
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;

    // Stored form: "m_Material" (when supported), "m_IsTrigger" (when
    // supported), "m_Enabled", alignment.
    DECLARE_OBJECT_SERIALIZE()

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // The shape's body, null for a static actor or without a shape.
    virtual Rigidbody* GetRigidbody() const;
    // Without a shape: the transform's position and no extent.
    virtual AABB GetBounds() const;

    // Makes the shape, on no body but `ignore`.
    virtual void Create(const Rigidbody* ignore) = 0;
    virtual void ScaleChanged() = 0;
    void Cleanup();
    void Recreate();
    void CreateIfNeeded();
    virtual Matrix4x4f GetLocalToWorldMatrix() const = 0;
    // Recreates the shape when its body changed, rescales it on a scale
    // change and poses a static actor again.
    virtual void TransformChanged(int changeMask);
    virtual void FetchPoseFromTransform() = 0;

    // Stores the reference and gives the shape the material's kit material
    // (the kit's first material for none).
    void SetMaterial(PPtr<PhysicMaterial> material);
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    void CreateIgnoring(const Rigidbody* body);
    physx::PxShape* GetShape() const { return m_Shape; }
    float GetContactOffset() const { return m_ContactOffset; }

    // Both sides of a pair that must never collide.
    void IgnoreCollision(Collider& other);
    bool IsIgnoring(const Collider* other) const;

    // Handlers of the three messages.
    void UpdateLayer();
    void ForceRecreate();

    // The physic material the unused-asset collector finds through the transfer.
    PPtr<PhysicMaterial> m_Material;

protected:
    // Shape and actor for `geometry`; the collider stays shapeless on failure.
    void CreateShapeAndActor(const physx::PxGeometry& geometry, const Rigidbody* ignore);
    // The shape on the body's actor, posed relative to the body.
    void CreateShapeOnBody(const physx::PxGeometry& geometry, Rigidbody& body);
    // The attached body derives its mass properties again.
    void UpdateBodyMass();
    // Null, with a logged error naming the collider, when the kit refuses the geometry.
    physx::PxShape* CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int detectionMode,
        bool noCollision);
    // False, with the message, when the collider's matrix relative to the
    // body's unscaled frame has an infinity or NaN.
    bool ValidateTransform(const Transform& bodyTransform) const;
    void ApplyShapeFlags();
    Transform& GetTransform() const;
    // Poses the shape's actor at the transform's point `localCenter`, with its rotation.
    void PoseActorAt(const Vector3f& localCenter);
    // The shape follows a moved centre, as after a transform change.
    void CenterChanged();

    physx::PxShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    // Ascending by address.
    dynamic_array<Collider*> m_IgnoreList;
    float m_ContactOffset;
};

// The active rigid body on the collider's game object or the nearest one up
// the hierarchy, never `ignore`; null when none.
Rigidbody* FindAttachedRigidbody(const Collider& collider, const Rigidbody* ignore);
// The world pose matrix of a point of the collider's local space and its rotation.
Matrix4x4f ColliderPoseMatrix(const Transform& transform, const Vector3f& center);

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material", 2048);
    if (SupportsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger", 2048);
    transfer.Transfer(m_Enabled, "m_Enabled", 257);
    transfer.Align();
}
