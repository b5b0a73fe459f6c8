/*
 * Each native resolves the script object to its Transform, makes the engine call and hands the
 * result back through the caller's pointer or as a script object. Resolving the receiver comes
 * first, so a bad one raises before an index is tested, a name is converted or a result is
 * written. Most natives pass values straight through. The exceptions are the Euler setter, which
 * converts degrees to radians, and the local axis rotation, which filters and normalises its axis.
 */
#include "artifacts/generated/common/runtime/KemraEngineTransformBindings.h"

#include <cmath>

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Degrees to radians as the script side computes it, in single precision.
constexpr float kDegreesToRadians = 0.0174532924f;
// Compared with the squared length, so the shortest usable axis is about 0.00316 long. An axis of
// (0.003, 0, 0) gives 0.000009 and is ignored, while (0.01, 0, 0) gives 0.0001 and rotates.
constexpr float kMinimumAxisSquaredLength = 0.00001f;

// Gives the natives a reference they can use without a null test, since a null or destroyed
// receiver raises here.
Transform& Self(ScriptingObjectPtr self)
{
    return *ScriptingObjectToNative<Transform>(self);
}

// Maps a missing transform to a script null, which is how a root's parent and a failed Find are
// reported. Callers that start from a reference, such as the root and child natives, never take
// the null branch.
ScriptingObjectPtr Wrap(Transform* transform)
{
    return transform != nullptr ? ScriptingObjectFromNative(transform) : nullptr;
}
}

void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetPosition();
}

void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, Vector3f* value)
{
    Self(self).SetPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetLocalPosition();
}

void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectPtr self, Vector3f* value)
{
    Self(self).SetLocalPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localEulerAngles(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetLocalEulerAngles(kOrderZXY);
}

void Transform_CUSTOM_INTERNAL_set_localEulerAngles(ScriptingObjectPtr self, Vector3f* value)
{
    Transform& transform = Self(self);
    // EulerToQuaternion is given radians, so each component is scaled separately; 90 degrees
    // becomes about 1.5708.
    Vector3f radians(value->x * kDegreesToRadians, value->y * kDegreesToRadians, value->z * kDegreesToRadians);
    // The rotation order must stay the same as in the getter, or angles written by a script would
    // be read back as different ones.
    transform.SetLocalRotationNormalized(EulerToQuaternion(radians, kOrderZXY));
}

void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = Self(self).GetRotation();
}

void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    Self(self).SetRotationNormalized(*value);
}

void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = Self(self).GetLocalRotation();
}

void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    Self(self).SetLocalRotationNormalized(*value);
}

void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetLocalScale();
}

void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectPtr self, Vector3f* value)
{
    Self(self).SetLocalScale(*value);
}

void Transform_CUSTOM_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetLossyScale();
}

ScriptingObjectPtr Transform_Get_Custom_PropParentInternal(ScriptingObjectPtr self)
{
    return Wrap(Self(self).GetParent());
}

void Transform_Set_Custom_PropParentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // Only the receiver goes through Self. The parent may legitimately be null, so it is looked up
    // without raising. The cast that follows checks no type, so the script side must pass a
    // Transform.
    Transform& transform = Self(self);
    // A destroyed parent reads as none, as a null one does.
    auto* newParent = static_cast<Transform*>(ScriptingObjectGetCachedPtr(parent));
    transform.SetParent(newParent, kWorldPositionStays);
}

void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetWorldToLocalMatrix();
}

void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetLocalToWorldMatrix();
}

// Shares its engine call with RotateAround below. Neither tests or normalises the axis here,
// unlike RotateAroundLocal.
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal(ScriptingObjectPtr self, Vector3f* axis, float angle)
{
    Self(self).RotateAroundWorldAxis(*axis, angle);
}

void Transform_CUSTOM_INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, Vector3f* axis, float angle)
{
    Self(self).RotateAroundWorldAxis(*axis, angle);
}

void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, Vector3f* axis, float angle)
{
    Transform& transform = Self(self);
    float squaredLength = SqrMagnitude(*axis);
    // Written as a negated "greater than" so that a NaN length, for which every ordered comparison
    // is false, also returns without rotating.
    if (!(squaredLength > kMinimumAxisSquaredLength))
        return;
    // Dividing by the length gives a unit axis: (0, 3, 4) has squared length 25 and becomes (0,
    // 0.6, 0.8). The test above keeps the divisor away from zero.
    transform.RotateAroundLocalAxis(*axis / std::sqrt(squaredLength), angle);
}

void Transform_CUSTOM_INTERNAL_CALL_LookAt(ScriptingObjectPtr self, Vector3f* worldPosition, Vector3f* worldUp)
{
    Self(self).LookAt(*worldPosition, *worldUp);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, Vector3f* direction, Vector3f* out)
{
    *out = Self(self).TransformDirection(*direction);
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, Vector3f* direction,
    Vector3f* out)
{
    *out = Self(self).InverseTransformDirection(*direction);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* out)
{
    *out = Self(self).TransformPoint(*position);
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, Vector3f* position, Vector3f* out)
{
    *out = Self(self).InverseTransformPoint(*position);
}

ScriptingObjectPtr Transform_Get_Custom_PropRoot(ScriptingObjectPtr self)
{
    return Wrap(&Self(self).GetRoot());
}

int32_t Transform_Get_Custom_PropChildCount(ScriptingObjectPtr self)
{
    return Self(self).GetChildrenCount();
}

int32_t Transform_CUSTOM_GetChildCount(ScriptingObjectPtr self)
{
    return Self(self).GetChildrenCount();
}

ScriptingObjectPtr Transform_CUSTOM_GetChild(ScriptingObjectPtr self, int32_t index)
{
    Transform& transform = Self(self);
    // With three children the valid indices are 0 to 2, and a transform without children rejects
    // every index. The raise leaves the function, so GetChild is reached only with an index in
    // range.
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseKemraException("Transform child out of bounds");
    return Wrap(&transform.GetChild(index));
}

void Transform_CUSTOM_DetachChildren(ScriptingObjectPtr self)
{
    Self(self).DetachChildren();
}

ScriptingObjectPtr Transform_CUSTOM_Find(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Transform& transform = Self(self);
    EngineString path;
    ScriptingStringToUTF8(path, name);
    // The path buffer is a local that outlives the search, and a search that finds nothing returns
    // script null through Wrap.
    return Wrap(transform.FindChildByPath(path.c_str(), false));
}
