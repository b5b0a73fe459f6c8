#pragma once

#include <cstdint>
#include <limits>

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

struct Rigidbody;

struct Collider : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Collider";
    bool get_enabled();
    void set_enabled(bool value);
    Rigidbody* get_attachedRigidbody();
    void set_isTrigger(bool value);
    void set_material(PhysicMaterial* value);
    Bounds get_bounds();
};

struct BoxCollider : Collider
{
    static constexpr const char* kScriptTypeName = "KemraEngine.BoxCollider";
    Vector3 get_center();
    void set_center(Vector3 value);
    Vector3 get_size();
    void set_size(Vector3 value);
};

struct SphereCollider : Collider
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SphereCollider";
};

struct Rigidbody : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Rigidbody";
    float get_drag();
    void set_drag(float value);
    float get_angularDrag();
    void set_angularDrag(float value);
    bool get_isKinematic();
    void set_isKinematic(bool value);
    void set_freezeRotation(bool value);
    Vector3 get_centerOfMass();
    Quaternion get_rotation();
    void MoveRotation(Quaternion rotation);
};

struct Joint : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Joint";
    Rigidbody* get_connectedBody();
    void set_connectedBody(Rigidbody* value);
    void set_anchor(Vector3 value);
};

struct SpringJoint : Joint
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SpringJoint";
    void set_spring(float value);
    void set_damper(float value);
    void set_maxDistance(float value);
};

enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2,
};

// The engine's hit record; `m_Collider` is the hit collider's script object.
struct RaycastHit
{
    static constexpr const char* kScriptTypeName = "KemraEngine.RaycastHit";
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_FaceID;
    float m_Distance;
    Vector2 m_UV;
    Collider* m_Collider;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    Collider* get_collider() const { return m_Collider; }
};

struct Physics
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Physics";
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // All layers but "Ignore Raycast" (layer 2).
    static constexpr int32_t kDefaultRaycastLayers = -5;

    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity, int32_t layerMask = kDefaultRaycastLayers,
        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance = kInfinity,
        int32_t layerMask = kDefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction);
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
