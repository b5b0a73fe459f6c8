#pragma once

#include <cmath>

#include "Runtime/Core/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

// A rotation as x, y, z (vector part) and w (scalar part), 16 bytes with no
// extra alignment so it packs into keyframes and streams. Unit length is
// assumed, never enforced.
struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    static Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};
static_assert(sizeof(Quaternionf) == 16, "Quaternionf is four packed floats");

// Rotation orders; the first letter is applied to a vector first.
enum RotationOrder
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6
};

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator*(const Quaternionf& a, float s) { return Quaternionf(a.x * s, a.y * s, a.z * s, a.w * s); }
inline Quaternionf operator-(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, -q.w); }
inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }
inline Quaternionf Normalize(const Quaternionf& q) { float m = Magnitude(q); return Quaternionf(q.x / m, q.y / m, q.z / m, q.w / m); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }

// Hamilton product a · b: applying the result rotates by b first, then by a.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// (a · b) · c.
Quaternionf QuaternionMultiply3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c);

// Rotation in the 3x3 block; the 4x4 form gets translation 0 and row 3 (0, 0, 0, 1).
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
// Rotation matrix to a normalised quaternion.
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);
Quaternionf Matrix4x4ToQuaternion(const Matrix4x4f& m);

// Shortest-path interpolation; a plain normalised lerp once the two are close.
Quaternionf QuaternionSlerp(const Quaternionf& q1, const Quaternionf& q2, float t);

// Euler angles in radians. An order outside 0..5 leaves `out` unchanged.
void EulerToQuaternion(const Vector3f& angles, int order, Quaternionf& out);
Quaternionf EulerToQuaternion(const Vector3f& angles, int order = kOrderZXY);
// Angles wrapped once into [-0.0001, 2π - 0.0001]. An order outside 0..5
// leaves `out` unchanged.
void QuaternionToEuler(const Quaternionf& q, int order, Vector3f& out);
Vector3f QuaternionToEuler(const Quaternionf& q, int order = kOrderZXY);
// Ry(y) · Rx(x) · Rz(z): the same rotation as order 4.
void EulerToMatrix3x3(const Vector3f& angles, Matrix3x3f& out);

// False for a zero forward or a forward parallel to up: `out` becomes the
// identity. False also (out unchanged) when the basis comes out non-orthonormal.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// False, with `out` unchanged, when `LookRotationToMatrix` fails.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

// The vector rotated by q.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);
