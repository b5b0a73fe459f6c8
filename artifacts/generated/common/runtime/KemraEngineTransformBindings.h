#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Transform: world and local pose, scale, parent and
// children, the two matrices, direction and point conversions, rotations
// about an axis and looking at a point. The receiver (`self`, or the first
// argument of the INTERNAL_CALL_ forms) raises NullReferenceException with
// no message when it is null or destroyed. Value types come and go by
// address: `value` is read by a setter and written by a getter, `out` is
// written with the result. Main thread only.

void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectPtr self, Vector3f* value);
// Degrees, each wrapped into one turn.
void Transform_CUSTOM_INTERNAL_get_localEulerAngles(ScriptingObjectPtr self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_localEulerAngles(ScriptingObjectPtr self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value);
void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* value);
void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectPtr self, Quaternionf* value);
void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectPtr self, Vector3f* value);
void Transform_CUSTOM_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* value);
// Null for a root.
ScriptingObjectPtr Transform_Get_Custom_PropParentInternal(ScriptingObjectPtr self);
// Keeps the world pose; null (or a destroyed parent) makes a root. The
// engine's refusals are logged there and change nothing.
void Transform_Set_Custom_PropParentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent);
void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value);
// Radians, about a world-space axis.
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal(ScriptingObjectPtr self, Vector3f* axis, float angle);
void Transform_CUSTOM_INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, Vector3f* axis, float angle);
// Radians, about the normalised local axis; an axis whose squared length is
// not above 0.00001 changes nothing.
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, Vector3f* axis, float angle);
void Transform_CUSTOM_INTERNAL_CALL_LookAt(ScriptingObjectPtr self, Vector3f* worldPosition, Vector3f* worldUp);
void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, Vector3f* direction, Vector3f* out);
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, Vector3f* direction,
    Vector3f* out);
void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* out);
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* out);
ScriptingObjectPtr Transform_Get_Custom_PropRoot(ScriptingObjectPtr self);
int32_t Transform_Get_Custom_PropChildCount(ScriptingObjectPtr self);
int32_t Transform_CUSTOM_GetChildCount(ScriptingObjectPtr self);
// Raises KemraException "Transform child out of bounds" for an index below 0
// or not below the child count.
ScriptingObjectPtr Transform_CUSTOM_GetChild(ScriptingObjectPtr self, int32_t index);
// Re-parents the children to no parent, keeping their world pose, and stops
// at the first the engine refuses (while a parent is being activated or
// deactivated), which would otherwise be met again forever.
void Transform_CUSTOM_DetachChildren(ScriptingObjectPtr self);
// "/"-separated child names, ".." for the parent; null when nothing is there.
ScriptingObjectPtr Transform_CUSTOM_Find(ScriptingObjectPtr self, ScriptingStringPtr name);
