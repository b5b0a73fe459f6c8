#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObject.h"

// The script value types arrive as these engine records.
static_assert(sizeof(AABB) == 24, "the script's Bounds is center then extents");
static_assert(sizeof(Plane) == 16, "the script's Plane is the normal then the distance");
static_assert(sizeof(Rectf) == 16, "the script's Rect is x, y, width, height");
static_assert(sizeof(Keyframe) == 16, "the script's Keyframe is time, value and two slopes");
static_assert(sizeof(Matrix4x4f) == 64, "the script's Matrix4x4 is 16 floats, column-major");

// Natives of the math family's handle classes: RectOffset, Gradient and
// AnimationCurve keep their engine record in the script object's first
// field after the header. Init creates it; Cleanup frees it when the object
// and the record are set and clears the field, so that a second Cleanup (a
// finaliser after an explicit one) frees nothing twice; every other member
// raises NullReferenceException "GetRef" for a null object or record.

void RectOffset_CUSTOM_Init(ScriptingObjectPtr self);
void RectOffset_CUSTOM_Cleanup(ScriptingObjectPtr self);
int32_t RectOffset_Get_Custom_PropLeft(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropLeft(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropRight(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropRight(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropTop(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropTop(ScriptingObjectPtr self, int32_t value);
int32_t RectOffset_Get_Custom_PropBottom(ScriptingObjectPtr self);
void RectOffset_Set_Custom_PropBottom(ScriptingObjectPtr self, int32_t value);
// left + right, and top + bottom.
int32_t RectOffset_Get_Custom_PropHorizontal(ScriptingObjectPtr self);
int32_t RectOffset_Get_Custom_PropVertical(ScriptingObjectPtr self);
// The rectangle grown by the offsets: (x - left, y - top, width + left +
// right, height + top + bottom).
void RectOffset_CUSTOM_INTERNAL_CALL_Add(ScriptingObjectPtr self, Rectf* rect, Rectf* value);

// A default gradient: two opaque white colour keys and two alpha keys.
void Gradient_CUSTOM_Init(ScriptingObjectPtr self);
void Gradient_CUSTOM_Cleanup(ScriptingObjectPtr self);

// A curve with both wrap modes 2 and rotation order 4; non-null `keys` are
// copied in, keys with an infinite or NaN time or value dropped, the rest
// sorted by time.
void AnimationCurve_CUSTOM_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void AnimationCurve_CUSTOM_Cleanup(ScriptingObjectPtr self);
// The curve's value at `time`, its wrap modes outside the keys.
float AnimationCurve_CUSTOM_Evaluate(ScriptingObjectPtr self, float time);
int32_t AnimationCurve_Get_Custom_PropLength(ScriptingObjectPtr self);
// An index outside the keys raises IndexOutOfRangeException "GetKey" (a
// negative one before the curve is looked at).
void AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int32_t index, Keyframe* value);

// Squared distance from the point to the box; 0 inside.
float Bounds_CUSTOM_INTERNAL_CALL_Internal_SqrDistance(AABB* bounds, Vector3f* point);
// Writes the six planes of the matrix (left, right, bottom, top, near, far)
// into `planes` from index 0. A null array raises NullReferenceException
// "(null)", one of fewer than six planes ArgumentException; nothing is
// written then.
void GeometryUtility_CUSTOM_INTERNAL_CALL_Internal_ExtractPlanes(ScriptingArrayPtr planes, Matrix4x4f* worldToProjection);
// False when the box lies wholly behind one of the planes; true for no planes.
bool GeometryUtility_CUSTOM_INTERNAL_CALL_TestPlanesAABB(ScriptingArrayPtr planes, AABB* bounds);
