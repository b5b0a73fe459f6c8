/*
 * Carries script calls to native rigidbodies, joints and colliders, and runs raycasts on their
 * behalf. Property natives resolve their receiver through GetNativeComponent and pass the value
 * on, with ScriptBool turning integers into booleans. Objects handed in as arguments go through
 * ReferenceOf instead, which accepts null. Vectors, rotations and bounds travel through pointers
 * to storage the caller must supply.
 */
#include "artifacts/generated/common/runtime/KemraEnginePhysicsBindings.h"

#include <cstddef>

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/IRaycast.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"

// The raycast writes its result through ScriptRaycastHit, so a change to the engine's record that
// moves the collider or alters the size stops the build here.
static_assert(sizeof(ScriptRaycastHit) == sizeof(RaycastHit) && offsetof(ScriptRaycastHit, collider) == offsetof(RaycastHit, collider),
    "scripts hold the engine's hit record");

namespace
{
constexpr float kShortestDirection = 1e-5f;

// The native component behind a script object; raises for a null or dead one.
template<class T>
T& GetNativeComponent(ScriptingObjectPtr self)
{
    // The conversion raises instead of returning for a null or dead object, so the dereference has
    // a component to work on.
    return *ScriptingObjectToNative<T>(self);
}

// Comparing with zero keeps a value such as 256 true, where narrowing it to a byte would give 0.
bool ScriptBool(int32_t value)
{
    return value != 0;
}

// A null script object gives an empty reference instead of an exception, so a script can clear a
// slot by assigning null. The static_cast does no type check: the argument must already be a T.
template<class T>
PPtr<T> ReferenceOf(ScriptingObjectPtr object)
{
    ::Object* native = object != nullptr ? static_cast<::Object*>(ScriptingObjectGetCachedPtr(object)) : nullptr;
    return PPtr<T>(static_cast<T*>(native));
}
}

bool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector3f* origin, Vector3f* direction, void* hitInfo, float maxDistance,
    int32_t layerMask, int32_t queryTriggerInteraction)
{
    ScriptRaycastHit& out = *static_cast<ScriptRaycastHit*>(hitInfo);
    // Cleared ahead of the early returns, so a miss never leaves an old collider behind; the other
    // fields then keep whatever they held.
    out.collider = nullptr;
    const float length = Magnitude(*direction);
    // The negated comparison also catches a NaN length, which a plain "less than" test would let
    // through to the division.
    if (!(length > kShortestDirection))
        return false;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return false;
    RaycastHit hit;
    // Dividing by the length makes the direction a unit vector: (0, 0, 4) has length 4 and becomes
    // (0, 0, 1). The caller's vector length therefore does not stretch the ray, and maxDistance is
    // passed on as given.
    if (!manager->GetQuery().Raycast(Ray{*origin, *direction / length}, maxDistance, hit, layerMask, queryTriggerInteraction))
        return false;
    // Copied field by field, not as a block, because the collider slot differs: the engine's
    // record refers to the native collider, the script's to its script object.
    out.point = hit.point;
    out.normal = hit.normal;
    out.faceID = hit.faceID;
    out.distance = hit.distance;
    out.uv = hit.uv;
    out.collider = ScriptingObjectFromNative(hit.collider);
    return true;
}

float Rigidbody_Get_Custom_PropDrag(ScriptingObjectPtr self)
{
    return GetNativeComponent<Rigidbody>(self).GetDrag();
}

void Rigidbody_Set_Custom_PropDrag(ScriptingObjectPtr self, float value)
{
    GetNativeComponent<Rigidbody>(self).SetDrag(value);
}

float Rigidbody_Get_Custom_PropAngularDrag(ScriptingObjectPtr self)
{
    return GetNativeComponent<Rigidbody>(self).GetAngularDrag();
}

void Rigidbody_Set_Custom_PropAngularDrag(ScriptingObjectPtr self, float value)
{
    GetNativeComponent<Rigidbody>(self).SetAngularDrag(value);
}

bool Rigidbody_Get_Custom_PropIsKinematic(ScriptingObjectPtr self)
{
    return GetNativeComponent<Rigidbody>(self).GetIsKinematic();
}

void Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, int32_t value)
{
    GetNativeComponent<Rigidbody>(self).SetIsKinematic(ScriptBool(value));
}

void Rigidbody_Set_Custom_PropFreezeRotation(ScriptingObjectPtr self, int32_t value)
{
    GetNativeComponent<Rigidbody>(self).SetFreezeRotation(ScriptBool(value));
}

void Rigidbody_CUSTOM_INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector3f* value)
{
    *value = GetNativeComponent<Rigidbody>(self).GetCenterOfMass();
}

void Rigidbody_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = GetNativeComponent<Rigidbody>(self).GetRotation();
}

void Rigidbody_CUSTOM_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, Quaternionf* rotation)
{
    GetNativeComponent<Rigidbody>(self).MoveRotation(*rotation);
}

ScriptingObjectPtr Joint_Get_Custom_PropConnectedBody(ScriptingObjectPtr self)
{
    Rigidbody* body = GetNativeComponent<Kemra::Joint>(self).GetConnectedBody();
    // A joint without a body answers null here, so the wrapper lookup runs only for a real body.
    return body != nullptr ? ScriptingObjectFromNative(body) : nullptr;
}

void Joint_Set_Custom_PropConnectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    // Only the joint has to be alive; a null body passes through ReferenceOf as an empty
    // reference.
    GetNativeComponent<Kemra::Joint>(self).SetConnectedBody(ReferenceOf<Rigidbody>(body));
}

void Joint_CUSTOM_INTERNAL_set_anchor(ScriptingObjectPtr self, Vector3f* value)
{
    GetNativeComponent<Kemra::Joint>(self).SetAnchor(*value);
}

void SpringJoint_Set_Custom_PropSpring(ScriptingObjectPtr self, float value)
{
    GetNativeComponent<Kemra::SpringJoint>(self).SetSpring(value);
}

void SpringJoint_Set_Custom_PropDamper(ScriptingObjectPtr self, float value)
{
    GetNativeComponent<Kemra::SpringJoint>(self).SetDamper(value);
}

void SpringJoint_Set_Custom_PropMaxDistance(ScriptingObjectPtr self, float value)
{
    GetNativeComponent<Kemra::SpringJoint>(self).SetMaxDistance(value);
}

bool Collider_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return GetNativeComponent<Collider>(self).GetEnabled();
}

void Collider_Set_Custom_PropEnabled(ScriptingObjectPtr self, int32_t value)
{
    GetNativeComponent<Collider>(self).SetEnabled(ScriptBool(value));
}

ScriptingObjectPtr Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self)
{
    Rigidbody* body = GetNativeComponent<Collider>(self).GetRigidbody();
    return body != nullptr ? ScriptingObjectFromNative(body) : nullptr;
}

void Collider_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, int32_t value)
{
    GetNativeComponent<Collider>(self).SetIsTrigger(ScriptBool(value));
}

void Collider_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // A null material reaches the collider as an empty reference and does not raise.
    GetNativeComponent<Collider>(self).SetMaterial(ReferenceOf<PhysicMaterial>(material));
}

void Collider_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = GetNativeComponent<Collider>(self).GetBounds();
}

// Resolved as BoxCollider, not Collider, because centre and size are asked of the box class. If
// the receiver raises, the output is left unwritten.
void BoxCollider_CUSTOM_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = GetNativeComponent<BoxCollider>(self).GetCenter();
}

void BoxCollider_CUSTOM_INTERNAL_set_center(ScriptingObjectPtr self, Vector3f* value)
{
    GetNativeComponent<BoxCollider>(self).SetCenter(*value);
}

void BoxCollider_CUSTOM_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    *value = GetNativeComponent<BoxCollider>(self).GetSize();
}

void BoxCollider_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, Vector3f* value)
{
    GetNativeComponent<BoxCollider>(self).SetSize(*value);
}
