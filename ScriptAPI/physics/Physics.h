/*
 * Lays out the physics types that scripts see and declares the calls on them. The component types
 * hold no fields here, only accessors, and many that pass a struct by value have an INTERNAL_
 * partner that passes it by pointer. Ray queries go through the Raycast overloads, and a hit is
 * written to a RaycastHit that the caller supplies. Contact reports arrive as a Collision, whose
 * contact array can be indexed in place or walked with ContactEnumerator. In the record types the
 * order and size of the fields are the contract, so they can't be rearranged freely.
 */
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
// An Object but not a Component: colliders receive it by pointer through set_material.
struct PhysicMaterial : Object
{
    // The full script name, namespace included. A nested type is joined to its outer one with a
    // slash, as in KemraEngine.Collision/Enumerator.
    static constexpr const char* kScriptTypeName = "KemraEngine.PhysicMaterial";
};

// Declared ahead because Collider returns a Rigidbody pointer before the struct is defined.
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
    void INTERNAL_get_bounds(Bounds* value);
};

struct BoxCollider : Collider
{
    static constexpr const char* kScriptTypeName = "KemraEngine.BoxCollider";
    Vector3 get_center();
    void set_center(Vector3 value);
    Vector3 get_size();
    void set_size(Vector3 value);
    // Obsolete: half the size.
    Vector3 get_extents();
    // In these by-pointer partners the pointer is an output for a get and an input for a set.
    void INTERNAL_get_center(Vector3* value);
    void INTERNAL_set_center(Vector3* value);
    void INTERNAL_get_size(Vector3* value);
    void INTERNAL_set_size(Vector3* value);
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
    void INTERNAL_get_centerOfMass(Vector3* value);
    void INTERNAL_get_rotation(Quaternion* value);
    // Static, so the receiver is an explicit first argument, and the rotation goes by address.
    static void INTERNAL_CALL_MoveRotation(Rigidbody* self, Quaternion* rotation);
};

struct Joint : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Joint";
    Rigidbody* get_connectedBody();
    void set_connectedBody(Rigidbody* value);
    void set_anchor(Vector3 value);
    void INTERNAL_set_anchor(Vector3* value);
};

struct SpringJoint : Joint
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SpringJoint";
    void set_spring(float value);
    void set_damper(float value);
    void set_maxDistance(float value);
};

// The width and the values are fixed because the raycast natives receive the number: Camera casts
// it to int32_t, so Collide arrives as 2. Renumbering would change what they are asked for.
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
    // Point and normal take 24 bytes, face ID and distance 8, and the UV 8 more, so the collider
    // pointer starts at offset 40, which is 8-byte aligned on a 64-bit target without padding.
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
    // Null for no collider or a destroyed one, else its attached rigidbody.
    Rigidbody* get_rigidbody() const;
};


struct Physics
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Physics";
    // Larger than any finite float, so as the default maxDistance it stands for no limit.
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // All layers but "Ignore Raycast" (layer 2).
    static constexpr int32_t kDefaultRaycastLayers = -5;

    // The third argument decides between this overload and the next: a float is a distance, a
    // pointer is a hit record. A literal 0 converts equally well to both and is ambiguous, so
    // write 0.0f for a distance.
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity, int32_t layerMask = kDefaultRaycastLayers,
        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance = kInfinity,
        int32_t layerMask = kDefaultRaycastLayers, QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Ray ray, float maxDistance = kInfinity, int32_t layerMask = kDefaultRaycastLayers,
        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance = kInfinity, int32_t layerMask = kDefaultRaycastLayers,
        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    // The overloads as scripts see them, one row each.
    static bool RaycastHitAll(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        // A name of its own lets the address of this overload be taken without a cast.
        return Raycast(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
    }
    // The trigger setting falls back to UseGlobal here. Default arguments are filled in at a
    // direct call like the one below and are not available through a function pointer.
    static bool RaycastHitMasked(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask)
    {
        return Raycast(origin, direction, hitInfo, maxDistance, layerMask);
    }
    // Leaves the mask at -5, which is ~4: every bit set except bit 2.
    static bool RaycastHitWithin(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance)
    {
        return Raycast(origin, direction, hitInfo, maxDistance);
    }
    static bool RaycastHitAny(Vector3 origin, Vector3 direction, RaycastHit* hitInfo) { return Raycast(origin, direction, hitInfo); }
    static bool RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction)
    {
        return Raycast(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
    }
    // Two vectors alone can only match the overload without a hit record, because the other one
    // requires hitInfo.
    static bool RaycastAny(Vector3 origin, Vector3 direction) { return Raycast(origin, direction); }
    // In the wrapper names Hit marks a RaycastHit parameter, All the full argument list and Any
    // the shortest one. All does not mean all hits: the result is still a single bool.
    static bool RaycastRayHitAll(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction);
    static bool RaycastRayHitAny(Ray ray, RaycastHit* hitInfo);
    static bool RaycastRayAll(Ray ray, float maxDistance, int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
    static bool RaycastRayAny(Ray ray);
    // Copies of origin and direction, and the caller's hit record, go to the native.
    static bool Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
        QueryTriggerInteraction queryTriggerInteraction);
    static bool INTERNAL_CALL_Internal_Raycast(Vector3* origin, Vector3* direction, RaycastHit* hitInfo, float maxDistance,
        int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
};

// 32 bytes: where, along which normal (towards this collider), and the two
// colliders' instance IDs (0 for a missing one).
struct ContactPoint
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ContactPoint";
    // Two 12-byte vectors and two 4-byte IDs. Collision::Contact uses the size of this struct as
    // the array stride, so an added field would misplace every element after the first.
    Vector3 m_Point;
    Vector3 m_Normal;
    // The IDs are integers, not pointers, so a contact by itself refers to no script object.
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

    Vector3 get_impulse() { return m_Impulse; }
    Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
    // Returned as stored, with no test for a destroyed object; get_other is where that test is
    // made.
    Rigidbody* get_rigidbody() { return m_Rigidbody; }
    Collider* get_collider() { return m_Collider; }
    covane::Array* get_contacts() { return m_Contacts; }
    // The exclusive upper bound for Contact: with three contacts the valid indexes are 0 to 2.
    int32_t ContactCount() { return (int32_t)covane::ArrayLength(m_Contacts); }
    // Returns a reference into the array's own storage, so a write through it is seen by every
    // holder of the array. The index must lie from 0 to ContactCount() - 1, since the cast to
    // size_t turns a negative one into a huge value.
    ContactPoint& Contact(int32_t index)
    {
        // Elements lie 32 bytes apart, so index 2 is found 64 bytes after the first.
        return *reinterpret_cast<ContactPoint*>(covane::ArrayElementAddress(m_Contacts, (size_t)index, sizeof(ContactPoint)));
    }
    // The rigidbody when it is a live engine object, else the collider; a
    // null choice raises NullReferenceException from the two accessors.
    Component* get_other();
    // This and get_gameObject follow the choice of get_other, so with a live rigidbody they can
    // give a different object from the one that carries the collider.
    Component* get_transform();
    GameObject* get_gameObject();
    // Over `contacts`; a null array raises NullReferenceException.
    covane::Object* GetEnumerator();
    // Obsolete: the relative velocity.
    Vector3 get_impactVelocity() { return m_RelativeVelocity; }
    // Obsolete: always zero.
    Vector3 get_frictionSum() { return Vector3{0.0f, 0.0f, 0.0f}; }
};

// KemraEngine.Collision/Enumerator: by index over the contacts, each boxed.
struct ContactEnumerator : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Collision/Enumerator";
    covane::Array* contacts;
    // The position get_Current reads; -1 is before the first contact. Whoever creates an
    // enumerator has to set it to -1, because starting at 0 would make the first MoveNext skip a
    // contact.
    int32_t currentIndex;

    covane::Object* get_Current();
    // Steps first and compares afterwards. With two contacts it goes from -1 to 0 and 1, both
    // true, then to 2, which is false. Later calls go on counting, so a new pass needs Reset.
    bool MoveNext() { return ++currentIndex < (int32_t)covane::ArrayLength(contacts); }
    void Reset() { currentIndex = -1; }
};

struct ControllerColliderHit : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ControllerColliderHit";
    Component* m_Controller;
    Collider* m_Collider;
    Vector3 m_Point;
    Vector3 m_Normal;
    Vector3 m_MoveDirection;
    float m_MoveLength;
    // A flag kept as a 32-bit integer; any nonzero value reads as true in get_push.
    int32_t m_Push;

    Component* get_controller() { return m_Controller; }
    Collider* get_collider() { return m_Collider; }
    Vector3 get_point() { return m_Point; }
    Vector3 get_normal() { return m_Normal; }
    Vector3 get_moveDirection() { return m_MoveDirection; }
    float get_moveLength() { return m_MoveLength; }
    // Through the collider, which must be there.
    Rigidbody* get_rigidbody();
    GameObject* get_gameObject();
    Component* get_transform();
    bool get_push() { return m_Push != 0; }
    // Raises NullReferenceException on a null hit.
    static void SetPush(ControllerColliderHit* hit, bool value);
    // SetPush is static so that the hit is an ordinary argument that can be tested for null.
    void set_push(bool value) { SetPush(this, value); }
};

struct ClothSphereColliderPair : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ClothSphereColliderPair";
};
}

// An enum can't hold a kScriptTypeName member as the structs do, so its name is attached from
// outside, at global scope and with the qualified type.
COVANE_SCRIPT_TYPE_NAME(KemraEngine::QueryTriggerInteraction, "KemraEngine.QueryTriggerInteraction")
