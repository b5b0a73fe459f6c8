#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

// Natives of the rotation and matrix value types. Each takes its arguments
// by address and writes its result into `out`, which the script side hands
// in zeroed. Pure computation: no engine object, no lock, any thread.

// Degrees. An axis of length 1e-6 or less gives the identity.
void Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, Vector3f* axis, Quaternionf* out);
// A forward of length 1e-5 or less logs "Look rotation viewing vector is
// zero" and gives the identity.
void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(Vector3f* forward, Vector3f* up, Quaternionf* out);
// t clamped to [0, 1]; NaN stays NaN.
void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(Quaternionf* a, Quaternionf* b, float t, Quaternionf* out);
// The conjugate, not divided by the squared length.
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(Quaternionf* rotation, Quaternionf* out);
// Radians in the z, x, y order, each wrapped into [0, 2 pi) up to the
// conversion's tolerance; a quaternion shorter than 1e-5 reads as identity.
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(Quaternionf* rotation, Vector3f* out);
// (qY * qX) * qZ from the half angles.
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(Vector3f* euler, Quaternionf* out);

// The full inverse of a copy of `m`; all zero when it is singular.
void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(Matrix4x4f* m, Matrix4x4f* out);
void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(Vector3f* position, Quaternionf* rotation, Vector3f* scale, Matrix4x4f* out);
