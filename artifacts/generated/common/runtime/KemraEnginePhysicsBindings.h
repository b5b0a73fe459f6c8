#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObject.h"

// Natives of the physics script classes. "self" is converted to its native
// component first: a null or destroyed one raises NullReferenceException
// without message and the native does nothing. Booleans arrive as 32-bit
// values; any non-zero one is true.

// KemraEngine.RaycastHit as scripts hold it: the engine's hit record, the
// collider slot holding the collider's script object.
struct ScriptRaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    Vector2f uv;
    ScriptingObjectPtr collider;
};

// KemraEngine.Physics::INTERNAL_CALL_Internal_Raycast: the nearest hit into
// `hitInfo`, a ScriptRaycastHit (untyped: the script side declares its own
// struct of this layout). The hit's collider is cleared first; a direction not longer than 1e-5 answers
// false without a query, any other is normalised.
bool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector3f* origin, Vector3f* direction, void* hitInfo, float maxDistance,
    int32_t layerMask, int32_t queryTriggerInteraction);

float Rigidbody_Get_Custom_PropDrag(ScriptingObjectPtr self);
void Rigidbody_Set_Custom_PropDrag(ScriptingObjectPtr self, float value);
float Rigidbody_Get_Custom_PropAngularDrag(ScriptingObjectPtr self);
void Rigidbody_Set_Custom_PropAngularDrag(ScriptingObjectPtr self, float value);
bool Rigidbody_Get_Custom_PropIsKinematic(ScriptingObjectPtr self);
void Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, int32_t value);
void Rigidbody_Set_Custom_PropFreezeRotation(ScriptingObjectPtr self, int32_t value);
void Rigidbody_CUSTOM_INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector3f* value);
void Rigidbody_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value);
// Validates the rotation (the body logs and ignores an invalid one).
void Rigidbody_CUSTOM_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, Quaternionf* rotation);

// The connected body's script object, null for none.
ScriptingObjectPtr Joint_Get_Custom_PropConnectedBody(ScriptingObjectPtr self);
// Null disconnects the joint (it then holds against the world).
void Joint_Set_Custom_PropConnectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body);
void Joint_CUSTOM_INTERNAL_set_anchor(ScriptingObjectPtr self, Vector3f* value);
void SpringJoint_Set_Custom_PropSpring(ScriptingObjectPtr self, float value);
void SpringJoint_Set_Custom_PropDamper(ScriptingObjectPtr self, float value);
void SpringJoint_Set_Custom_PropMaxDistance(ScriptingObjectPtr self, float value);

bool Collider_Get_Custom_PropEnabled(ScriptingObjectPtr self);
void Collider_Set_Custom_PropEnabled(ScriptingObjectPtr self, int32_t value);
// The attached body's script object, null for none.
ScriptingObjectPtr Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self);
void Collider_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, int32_t value);
void Collider_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
// Through the collider's own class: a sphere answers its sphere's bounds.
void Collider_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);
void BoxCollider_CUSTOM_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value);
void BoxCollider_CUSTOM_INTERNAL_set_center(ScriptingObjectPtr self, Vector3f* value);
void BoxCollider_CUSTOM_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value);
void BoxCollider_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, Vector3f* value);
