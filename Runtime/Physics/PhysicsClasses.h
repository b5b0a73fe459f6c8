#pragma once

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// The physics subsystem's classes, until it builds them.
typedef ObjectPlaceholder<54, Component, "Rigidbody"> Rigidbody;
typedef ObjectPlaceholder<55, GlobalGameManager, "PhysicsManager"> PhysicsManager;
// The collider base registers and removes the box collider's marking for the
// unused-asset collector (the box collider has no initialise step of its own).
class Collider : public ObjectPlaceholder<56, Component, "Collider", true>
{
public:
    explicit Collider(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~Collider() override {}
    static void InitializeClass();
    static void CleanupClass();
};
typedef ObjectPlaceholder<57, Component, "Joint", true> Joint;
typedef ObjectPlaceholder<134, NamedObject, "PhysicMaterial"> PhysicMaterial;

// The box collider in the least form the object model needs until the physics
// subsystem builds it: the physic material it keeps loaded.
class BoxCollider : public ObjectPlaceholder<65, Collider, "BoxCollider">
{
public:
    explicit BoxCollider(MemoryLabel label) : ObjectPlaceholder(label) {}
    ~BoxCollider() override {}
    DECLARE_OBJECT_SERIALIZE()

    PPtr<PhysicMaterial> m_Material;
};

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
}
typedef ObjectPlaceholder<135, Collider, "SphereCollider"> SphereCollider;
typedef ObjectPlaceholder<145, Joint, "SpringJoint"> SpringJoint;
