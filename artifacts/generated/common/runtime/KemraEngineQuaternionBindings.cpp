/*
 * Does the rotation and matrix maths that scripts call, writing each result through an output
 * pointer. Degenerate input, such as a zero axis or a zero quaternion, yields the identity instead
 * of a division by zero. Euler conversions use radians and the ZXY order in both directions, so
 * the two natives match.
 */
#include "artifacts/generated/common/runtime/KemraEngineQuaternionBindings.h"

#include <cmath>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"

namespace
{
constexpr float kAxisThreshold = 9.99999997e-07f;     // 0x358637BD
constexpr float kForwardThreshold = 9.99999975e-06f;  // 0x3727C5AC
constexpr float kEulerLengthThreshold = 9.99999975e-06f;
constexpr const char* kBindingsFile = "artifacts/generated/common/runtime/KemraEngineQuaternionBindings.gen";
constexpr int kLookRotationLine = 26;

float Length(const Vector3f& v)
{
    return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
}
}

void Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, Vector3f* axis, Quaternionf* out)
{
    float length = Length(*axis);
    // Negated so that a NaN length also takes the identity path.
    if (!(length > kAxisThreshold))
    {
        *out = Quaternionf::identity();
        return;
    }
    // Degrees to half the angle in radians: 90 / 360 * 2 * pi * 0.5 is about 0.785.
    float halfAngle = (((angle / 360.0f) * 2.0f) * 3.14159274f) * 0.5f;
    // The sine over the length first, then the axis times that: the order
    // the script side's results are measured against.
    float s = std::sin(halfAngle) / length;
    *out = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(halfAngle));
}

void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(Vector3f* forward, Vector3f* up, Quaternionf* out)
{
    *out = Quaternionf::identity();
    // The identity set above stays as the answer if both this and the fallback below give up.
    if (LookRotationToQuaternion(*forward, *up, *out))
        return;
    float length = Length(*forward);
    if (length > kForwardThreshold)
    {
        // The fallback ignores up: it turns the +Z axis onto the normalised forward vector.
        Matrix3x3f rotation;
        rotation.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        *out = MatrixToQuaternion(rotation);
        return;
    }
    LogString("Look rotation viewing vector is zero", 0, kBindingsFile, kLookRotationLine, kLogModeLog);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(Quaternionf* a, Quaternionf* b, float t, Quaternionf* out)
{
    // Limits t to 0 through 1, so 1.5 gives the end rotation b.
    float clamped = t < 0.0f ? 0.0f : (1.0f < t ? 1.0f : t);
    *out = QuaternionSlerp(*a, *b, clamped);
}

// Negates the vector part only, which is the inverse for unit quaternions; the length is not
// divided out.
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(Quaternionf* rotation, Quaternionf* out)
{
    *out = Quaternionf(-rotation->x, -rotation->y, -rotation->z, rotation->w);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(Quaternionf* rotation, Vector3f* out)
{
    const Quaternionf& q = *rotation;
    float length = std::sqrt(((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w);
    Quaternionf unit = Quaternionf::identity();
    // Normalised first, so a scaled quaternion gives the same angles as its unit form.
    if (!(length < kEulerLengthThreshold))
        unit = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    *out = QuaternionToEuler(unit, kOrderZXY);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(Vector3f* euler, Quaternionf* out)
{
    *out = EulerToQuaternion(*euler, kOrderZXY);
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(Matrix4x4f* m, Matrix4x4f* out)
{
    // Inverts from a copy, so m and out may be the same matrix.
    Matrix4x4f copy = *m;
    Matrix4x4f::InvertFull(copy, *out);
}

void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(Vector3f* position, Quaternionf* rotation, Vector3f* scale, Matrix4x4f* out)
{
    out->SetTRS(*position, *rotation, *scale);
}
