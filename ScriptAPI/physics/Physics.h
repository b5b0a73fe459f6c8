#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/math/MathValueTypes.h"

// The physics family of the engine's script interface: the component and
// asset classes (their members come with the physics natives), the contact
// point and the collision that contact reports hand to scripts. The engine
// fills a collision's fields directly, in declaration order.
namespace KemraEngine
{
struct PhysicMaterial : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.PhysicMaterial";
};

struct Collider : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Collider";
};

struct BoxCollider : Collider
{
    static constexpr const char* kScriptTypeName = "KemraEngine.BoxCollider";
};

struct SphereCollider : Collider
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SphereCollider";
};

struct Rigidbody : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Rigidbody";
};

// 32 bytes: where, along which normal (towards this collider), and the two
// colliders' instance IDs (0 for a missing one).
struct ContactPoint
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ContactPoint";
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_ThisColliderInstanceID;
    int32_t m_OtherColliderInstanceID;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
};

struct Collision : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Collision";
    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity;
    Rigidbody* m_Rigidbody;
    Collider* m_Collider;
    covane::Array* m_Contacts;

    Vector3 get_impulse() const { return m_Impulse; }
    Vector3 get_relativeVelocity() const { return m_RelativeVelocity; }
    Rigidbody* get_rigidbody() const { return m_Rigidbody; }
    Collider* get_collider() const { return m_Collider; }
    covane::Array* get_contacts() const { return m_Contacts; }
    int32_t ContactCount() const { return (int32_t)covane::ArrayLength(m_Contacts); }
    ContactPoint& Contact(int32_t index)
    {
        return *reinterpret_cast<ContactPoint*>(covane::ArrayElementAddress(m_Contacts, (size_t)index, sizeof(ContactPoint)));
    }
};

struct ControllerColliderHit : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ControllerColliderHit";
};

struct ClothSphereColliderPair : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ClothSphereColliderPair";
};
}
