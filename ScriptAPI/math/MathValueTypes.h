#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "ScriptAPI/math/Mathf.h"

// The engine's small script value types: the fields native code reads and
// writes in place (script fields, internal-call records), laid out exactly
// as the engine's own native vectors, quaternion and matrix.
namespace covane
{
struct Object;
struct String;
}

namespace KemraEngine
{
struct Vector3;
struct Vector4;

// Pure single-precision values: every formula keeps its written order, and
// only ToString allocates. Equals needs a boxed value of exactly the same
// type; hashes mix the components' bit patterns.
struct Vector2
{
    float x, y;
    static constexpr const char* kScriptTypeName = "KemraEngine.Vector2";

    Vector2() = default;
    constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}

    static Vector2 Lerp(Vector2 a, Vector2 b, float t)
    {
        float s = Mathf::Clamp01(t);
        return Vector2(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s);
    }
    static Vector2 Scale(Vector2 a, Vector2 b) { return Vector2(a.x * b.x, a.y * b.y); }
    // Zero at or below 1e-5 (and for NaN): one division per component above.
    void Normalize()
    {
        float m = get_magnitude();
        if (m > kNormalizeThreshold)
            *this = Vector2(x / m, y / m);
        else
            *this = Vector2(0.0f, 0.0f);
    }
    Vector2 get_normalized() const
    {
        Vector2 copy = *this;
        copy.Normalize();
        return copy;
    }
    covane::String* ToString() const;
    int32_t GetHashCode() const;
    bool Equals(covane::Object* other) const;
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    float get_magnitude() const { return std::sqrt(x * x + y * y); }
    float get_sqrMagnitude() const { return x * x + y * y; }
    // Degrees in [0, 180].
    static float Angle(Vector2 from, Vector2 to)
    {
        float d = Dot(from.get_normalized(), to.get_normalized());
        return std::acos(Mathf::Clamp(d, -1.0f, 1.0f)) * kDegreesPerRadian;
    }
    static float Distance(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y).get_magnitude(); }
    static float SqrMagnitude(Vector2 a) { return a.x * a.x + a.y * a.y; }
    float SqrMagnitude() const { return x * x + y * y; }
    static Vector2 get_zero() { return Vector2(0.0f, 0.0f); }
    static Vector2 get_one() { return Vector2(1.0f, 1.0f); }

    static Vector2 op_Addition(Vector2 a, Vector2 b) { return Vector2(a.x + b.x, a.y + b.y); }
    static Vector2 op_Subtraction(Vector2 a, Vector2 b) { return Vector2(a.x - b.x, a.y - b.y); }
    static Vector2 op_UnaryNegation(Vector2 a) { return Vector2(-a.x, -a.y); }
    static Vector2 op_Multiply(Vector2 a, float d) { return Vector2(a.x * d, a.y * d); }
    static Vector2 op_Multiply(float d, Vector2 a) { return Vector2(a.x * d, a.y * d); }
    static Vector2 op_Division(Vector2 a, float d) { return Vector2(a.x / d, a.y / d); }
    static bool op_Equality(Vector2 lhs, Vector2 rhs) { return SqrMagnitude(op_Subtraction(lhs, rhs)) < kEqualityThreshold; }
    static bool op_Inequality(Vector2 lhs, Vector2 rhs) { return SqrMagnitude(op_Subtraction(lhs, rhs)) >= kEqualityThreshold; }
    static Vector2 op_Implicit(Vector3 v);
    static Vector3 op_Implicit(Vector2 v);
    operator Vector3() const;
    operator Vector4() const;

    static constexpr float kNormalizeThreshold = 9.99999975e-06f;  // 0x3727C5AC
    static constexpr float kEqualityThreshold = 9.99999944e-11f;   // 0x2EDBE6FE
    static constexpr float kDegreesPerRadian = 57.29578f;          // 0x42652EE1
};

struct Vector3
{
    float x, y, z;
    static constexpr const char* kScriptTypeName = "KemraEngine.Vector3";

    Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    constexpr Vector3(float inX, float inY) : x(inX), y(inY), z(0.0f) {}

    static Vector3 Lerp(Vector3 a, Vector3 b, float t)
    {
        float s = Mathf::Clamp01(t);
        return Vector3(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
    }
    static Vector3 Scale(Vector3 a, Vector3 b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
    void Scale(Vector3 s)
    {
        x = s.x * x;
        y = s.y * y;
        z = s.z * z;
    }
    static Vector3 Cross(Vector3 l, Vector3 r)
    {
        return Vector3(l.y * r.z - l.z * r.y, l.z * r.x - l.x * r.z, l.x * r.y - l.y * r.x);
    }
    int32_t GetHashCode() const;
    bool Equals(covane::Object* other) const;
    // Zero at or below 1e-5 (and for NaN): one division per component above.
    static Vector3 Normalize(Vector3 v)
    {
        float m = Magnitude(v);
        if (m > Vector2::kNormalizeThreshold)
            return Vector3(v.x / m, v.y / m, v.z / m);
        return Vector3(0.0f, 0.0f, 0.0f);
    }
    void Normalize() { *this = Normalize(*this); }
    Vector3 get_normalized() const { return Normalize(*this); }
    covane::String* ToString() const;
    static float Dot(Vector3 l, Vector3 r) { return (l.x * r.x + l.y * r.y) + l.z * r.z; }
    // Degrees in [0, 180].
    static float Angle(Vector3 from, Vector3 to)
    {
        float d = Dot(Normalize(from), Normalize(to));
        return std::acos(Mathf::Clamp(d, -1.0f, 1.0f)) * Vector2::kDegreesPerRadian;
    }
    static float Distance(Vector3 a, Vector3 b) { return Magnitude(op_Subtraction(a, b)); }
    static float Magnitude(Vector3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
    float get_magnitude() const { return Magnitude(*this); }
    static float SqrMagnitude(Vector3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
    float get_sqrMagnitude() const { return SqrMagnitude(*this); }
    static Vector3 Min(Vector3 a, Vector3 b)
    {
        return Vector3(Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z));
    }
    static Vector3 Max(Vector3 a, Vector3 b)
    {
        return Vector3(Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z));
    }
    static Vector3 get_zero() { return Vector3(0.0f, 0.0f, 0.0f); }
    static Vector3 get_one() { return Vector3(1.0f, 1.0f, 1.0f); }
    static Vector3 get_forward() { return Vector3(0.0f, 0.0f, 1.0f); }
    static Vector3 get_back() { return Vector3(0.0f, 0.0f, -1.0f); }
    static Vector3 get_up() { return Vector3(0.0f, 1.0f, 0.0f); }
    static Vector3 get_down() { return Vector3(0.0f, -1.0f, 0.0f); }
    static Vector3 get_left() { return Vector3(-1.0f, 0.0f, 0.0f); }
    static Vector3 get_right() { return Vector3(1.0f, 0.0f, 0.0f); }

    static Vector3 op_Addition(Vector3 a, Vector3 b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
    static Vector3 op_Subtraction(Vector3 a, Vector3 b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
    static Vector3 op_UnaryNegation(Vector3 a) { return Vector3(-a.x, -a.y, -a.z); }
    static Vector3 op_Multiply(Vector3 a, float d) { return Vector3(a.x * d, a.y * d, a.z * d); }
    static Vector3 op_Multiply(float d, Vector3 a) { return Vector3(a.x * d, a.y * d, a.z * d); }
    static Vector3 op_Division(Vector3 a, float d) { return Vector3(a.x / d, a.y / d, a.z / d); }
    static bool op_Equality(Vector3 lhs, Vector3 rhs) { return SqrMagnitude(op_Subtraction(lhs, rhs)) < Vector2::kEqualityThreshold; }
    static bool op_Inequality(Vector3 lhs, Vector3 rhs) { return SqrMagnitude(op_Subtraction(lhs, rhs)) >= Vector2::kEqualityThreshold; }
    operator Vector2() const { return Vector2(x, y); }
    operator Vector4() const;
};

// No addition, magnitude or normalisation: only what is listed here.
struct Vector4
{
    float x, y, z, w;
    static constexpr const char* kScriptTypeName = "KemraEngine.Vector4";

    Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4(float inX, float inY) : x(inX), y(inY), z(0.0f), w(0.0f) {}

    int32_t GetHashCode() const;
    bool Equals(covane::Object* other) const;
    covane::String* ToString() const;
    static float Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static float SqrMagnitude(Vector4 a) { return ((a.x * a.x + a.y * a.y) + a.z * a.z) + a.w * a.w; }
    static Vector4 get_zero() { return Vector4(0.0f, 0.0f, 0.0f, 0.0f); }

    static Vector4 op_Subtraction(Vector4 a, Vector4 b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
    static Vector4 op_Multiply(Vector4 a, float d) { return Vector4(a.x * d, a.y * d, a.z * d, a.w * d); }
    static bool op_Equality(Vector4 lhs, Vector4 rhs) { return SqrMagnitude(op_Subtraction(lhs, rhs)) < Vector2::kEqualityThreshold; }
    static bool op_Inequality(Vector4 lhs, Vector4 rhs) { return SqrMagnitude(op_Subtraction(lhs, rhs)) >= Vector2::kEqualityThreshold; }
    static Vector4 op_Implicit(Vector3 v) { return Vector4(v.x, v.y, v.z, 0.0f); }
    static Vector4 op_Implicit(Vector2 v) { return Vector4(v.x, v.y, 0.0f, 0.0f); }
    // Component equality of the four (NaN equals NaN, +0 equals -0), no boxing.
    bool EqualsValue(Vector4 other) const;
};

inline Vector2::operator Vector3() const { return Vector3(x, y, 0.0f); }
inline Vector2::operator Vector4() const { return Vector4(x, y, 0.0f, 0.0f); }
inline Vector3::operator Vector4() const { return Vector4(x, y, z, 0.0f); }
inline Vector2 Vector2::op_Implicit(Vector3 v) { return Vector2(v.x, v.y); }
inline Vector3 Vector2::op_Implicit(Vector2 v) { return Vector3(v.x, v.y, 0.0f); }

// A rotation; nothing on the script side normalises it. Euler conversion,
// axis-angle, look rotation, interpolation and inversion are internal calls.
struct Quaternion
{
    float x, y, z, w;
    static constexpr const char* kScriptTypeName = "KemraEngine.Quaternion";

    Quaternion() = default;
    constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static Quaternion get_identity() { return Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }
    static float Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    // Degrees, not converted here.
    static Quaternion AngleAxis(float angle, Vector3 axis);
    static Quaternion INTERNAL_CALL_AngleAxis(float angle, Vector3* axis);
    // Up is Vector3.up; a zero forward logs and gives the identity.
    static Quaternion LookRotation(Vector3 forward);
    static Quaternion INTERNAL_CALL_LookRotation(Vector3* forward, Vector3* up);
    // The engine clamps t.
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion INTERNAL_CALL_Slerp(Quaternion* a, Quaternion* b, float t);
    // The conjugate: the inverse of unit quaternions only.
    static Quaternion Inverse(Quaternion rotation);
    static Quaternion INTERNAL_CALL_Inverse(Quaternion* rotation);
    covane::String* ToString() const;
    // Degrees, each in [0, 360) up to the engine's tolerance.
    Vector3 get_eulerAngles() const { return Vector3::op_Multiply(Internal_ToEulerRad(*this), kRadiansToDegrees); }
    static Quaternion Euler(float x, float y, float z)
    {
        return Internal_FromEulerRad(Vector3::op_Multiply(Vector3(x, y, z), kDegreesToRadians));
    }
    static Quaternion Euler(Vector3 euler) { return Internal_FromEulerRad(Vector3::op_Multiply(euler, kDegreesToRadians)); }
    static Vector3 Internal_ToEulerRad(Quaternion rotation);
    static Vector3 INTERNAL_CALL_Internal_ToEulerRad(Quaternion* rotation);
    static Quaternion Internal_FromEulerRad(Vector3 euler);
    static Quaternion INTERNAL_CALL_Internal_FromEulerRad(Vector3* euler);
    int32_t GetHashCode() const;
    bool Equals(covane::Object* other) const;

    // Rotation rhs first, then lhs.
    static Quaternion op_Multiply(Quaternion lhs, Quaternion rhs)
    {
        return Quaternion(((lhs.w * rhs.x + lhs.x * rhs.w) + lhs.y * rhs.z) - lhs.z * rhs.y,
            ((lhs.w * rhs.y + lhs.y * rhs.w) + lhs.z * rhs.x) - lhs.x * rhs.z,
            ((lhs.w * rhs.z + lhs.z * rhs.w) + lhs.x * rhs.y) - lhs.y * rhs.x,
            ((lhs.w * rhs.w - lhs.x * rhs.x) - lhs.y * rhs.y) - lhs.z * rhs.z);
    }
    // Not normalised first: a non-unit quaternion scales the vector too.
    static Vector3 op_Multiply(Quaternion rotation, Vector3 point)
    {
        float x2 = rotation.x + rotation.x;
        float y2 = rotation.y + rotation.y;
        float z2 = rotation.z + rotation.z;
        float xx = rotation.x * x2, yy = rotation.y * y2, zz = rotation.z * z2;
        float xy = rotation.x * y2, xz = rotation.x * z2, yz = rotation.y * z2;
        float wx = rotation.w * x2, wy = rotation.w * y2, wz = rotation.w * z2;
        return Vector3(((1.0f - (yy + zz)) * point.x + (xy - wz) * point.y) + (xz + wy) * point.z,
            ((xy + wz) * point.x + (1.0f - (xx + zz)) * point.y) + (yz - wx) * point.z,
            ((xz - wy) * point.x + (yz + wx) * point.y) + (1.0f - (xx + yy)) * point.z);
    }
    static bool op_Equality(Quaternion lhs, Quaternion rhs) { return Dot(lhs, rhs) > kEqualityThreshold; }
    static bool op_Inequality(Quaternion lhs, Quaternion rhs) { return Dot(lhs, rhs) <= kEqualityThreshold; }

    static constexpr float kDegreesToRadians = 0.0174532924f;  // 0x3C8EFA35
    static constexpr float kRadiansToDegrees = 57.29578f;      // 0x42652EE1
    static constexpr float kEqualityThreshold = 0.999998987f;  // 0x3F7FFFEF
};

// Column by column: the element of row r, column c is m<r><c>, at r + 4c.
// Every access by index goes through the checked single-index indexer.
struct Matrix4x4
{
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;
    static constexpr const char* kScriptTypeName = "KemraEngine.Matrix4x4";

    // Raises IndexOutOfRangeException outside 0 to 15 (negatives included).
    float get_Item(int32_t index) const
    {
        CheckIndex(index);
        return (&m00)[index];
    }
    void set_Item(int32_t index, float value)
    {
        CheckIndex(index);
        (&m00)[index] = value;
    }
    float get_Item(int32_t row, int32_t column) const { return get_Item(row + column * 4); }
    void set_Item(int32_t row, int32_t column, float value) { set_Item(row + column * 4, value); }
    int32_t GetHashCode() const;
    bool Equals(covane::Object* other) const;
    // All zero for a singular matrix.
    static Matrix4x4 Inverse(Matrix4x4 m);
    static Matrix4x4 INTERNAL_CALL_Inverse(Matrix4x4* m);
    Matrix4x4 get_inverse() const { return Inverse(*this); }
    Vector4 GetColumn(int32_t i) const
    {
        return Vector4(get_Item(4 * i), get_Item(4 * i + 1), get_Item(4 * i + 2), get_Item(4 * i + 3));
    }
    // Elements written before a bad index keep their new values.
    void SetColumn(int32_t i, Vector4 v)
    {
        set_Item(4 * i, v.x);
        set_Item(4 * i + 1, v.y);
        set_Item(4 * i + 2, v.z);
        set_Item(4 * i + 3, v.w);
    }
    void SetRow(int32_t i, Vector4 v)
    {
        set_Item(i, v.x);
        set_Item(i + 4, v.y);
        set_Item(i + 8, v.z);
        set_Item(i + 12, v.w);
    }
    // The projective transform; w = 0 follows IEEE rules.
    Vector3 MultiplyPoint(Vector3 p) const
    {
        float k = 1.0f / (((m30 * p.x + m31 * p.y) + m32 * p.z) + m33);
        return Vector3((((m00 * p.x + m01 * p.y) + m02 * p.z) + m03) * k,
            (((m10 * p.x + m11 * p.y) + m12 * p.z) + m13) * k, (((m20 * p.x + m21 * p.y) + m22 * p.z) + m23) * k);
    }
    Vector3 MultiplyPoint3x4(Vector3 p) const
    {
        return Vector3(((m00 * p.x + m01 * p.y) + m02 * p.z) + m03, ((m10 * p.x + m11 * p.y) + m12 * p.z) + m13,
            ((m20 * p.x + m21 * p.y) + m22 * p.z) + m23);
    }
    Vector3 MultiplyVector(Vector3 v) const
    {
        return Vector3((m00 * v.x + m01 * v.y) + m02 * v.z, (m10 * v.x + m11 * v.y) + m12 * v.z,
            (m20 * v.x + m21 * v.y) + m22 * v.z);
    }
    static Matrix4x4 get_identity();
    // Scale by s, then rotate by q, then translate by pos.
    static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s);
    static Matrix4x4 INTERNAL_CALL_TRS(Vector3* pos, Quaternion* q, Vector3* s);
    // Row by row.
    covane::String* ToString() const;
    static Matrix4x4 op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs);

    static void CheckIndex(int32_t index);
};

inline Vector2 operator+(Vector2 a, Vector2 b) { return Vector2::op_Addition(a, b); }
inline Vector2 operator-(Vector2 a, Vector2 b) { return Vector2::op_Subtraction(a, b); }
inline Vector2 operator-(Vector2 a) { return Vector2::op_UnaryNegation(a); }
inline Vector2 operator*(Vector2 a, float d) { return Vector2::op_Multiply(a, d); }
inline Vector2 operator*(float d, Vector2 a) { return Vector2::op_Multiply(d, a); }
inline Vector2 operator/(Vector2 a, float d) { return Vector2::op_Division(a, d); }
inline bool operator==(Vector2 a, Vector2 b) { return Vector2::op_Equality(a, b); }
inline bool operator!=(Vector2 a, Vector2 b) { return Vector2::op_Inequality(a, b); }

inline Vector3 operator+(Vector3 a, Vector3 b) { return Vector3::op_Addition(a, b); }
inline Vector3 operator-(Vector3 a, Vector3 b) { return Vector3::op_Subtraction(a, b); }
inline Vector3 operator-(Vector3 a) { return Vector3::op_UnaryNegation(a); }
inline Vector3 operator*(Vector3 a, float d) { return Vector3::op_Multiply(a, d); }
inline Vector3 operator*(float d, Vector3 a) { return Vector3::op_Multiply(d, a); }
inline Vector3 operator/(Vector3 a, float d) { return Vector3::op_Division(a, d); }
inline bool operator==(Vector3 a, Vector3 b) { return Vector3::op_Equality(a, b); }
inline bool operator!=(Vector3 a, Vector3 b) { return Vector3::op_Inequality(a, b); }

inline Vector4 operator-(Vector4 a, Vector4 b) { return Vector4::op_Subtraction(a, b); }
inline Vector4 operator*(Vector4 a, float d) { return Vector4::op_Multiply(a, d); }
inline bool operator==(Vector4 a, Vector4 b) { return Vector4::op_Equality(a, b); }
inline bool operator!=(Vector4 a, Vector4 b) { return Vector4::op_Inequality(a, b); }

inline Quaternion operator*(Quaternion a, Quaternion b) { return Quaternion::op_Multiply(a, b); }
inline Vector3 operator*(Quaternion q, Vector3 v) { return Quaternion::op_Multiply(q, v); }
inline bool operator==(Quaternion a, Quaternion b) { return Quaternion::op_Equality(a, b); }
inline bool operator!=(Quaternion a, Quaternion b) { return Quaternion::op_Inequality(a, b); }

inline Matrix4x4 operator*(Matrix4x4 a, Matrix4x4 b) { return Matrix4x4::op_Multiply(a, b); }

// An axis-aligned box: centre and half size.
struct Bounds
{
    Vector3 center;
    Vector3 extents;  // half the size on each axis
    static constexpr const char* kScriptTypeName = "KemraEngine.Bounds";

    // The box of that centre and size: extents = size * 0.5.
    static Bounds Make(Vector3 center, Vector3 size) { return Bounds{center, size * 0.5f}; }
    int32_t GetHashCode() const;
    bool Equals(covane::Object* other) const;
    covane::String* ToString() const;
    Vector3 get_center() const { return center; }
    void set_center(Vector3 value) { center = value; }
    Vector3 get_size() const { return extents * 2.0f; }
    void set_size(Vector3 value) { extents = value * 0.5f; }
    Vector3 get_extents() const { return extents; }
    void set_extents(Vector3 value) { extents = value; }
    Vector3 get_min() const { return center - extents; }
    Vector3 get_max() const { return center + extents; }
    void set_min(Vector3 value) { SetMinMax(value, get_max()); }
    void set_max(Vector3 value) { SetMinMax(get_min(), value); }
    // The half size from the difference, then the centre from min (not the mean).
    void SetMinMax(Vector3 min, Vector3 max)
    {
        extents = (max - min) * 0.5f;
        center = min + extents;
    }
    // Grows the box to hold the point.
    void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point)); }
    // Grows the box to hold the other box: its two corners.
    void Encapsulate(Bounds other)
    {
        Encapsulate(other.center - other.extents);
        Encapsulate(other.center + other.extents);
    }
    // The squared distance from the point to the box, 0 inside or on it:
    // the engine's answer.
    float SqrDistance(Vector3 point) const { return Internal_SqrDistance(*this, point); }
    static float Internal_SqrDistance(Bounds bounds, Vector3 point);
    static float INTERNAL_CALL_Internal_SqrDistance(Bounds* bounds, Vector3* point);
};

// A screen or GUI rectangle: its minimum corner and size.
struct Rect
{
    float x, y, width, height;
    static constexpr const char* kScriptTypeName = "KemraEngine.Rect";

    static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
    {
        return Rect{xmin, ymin, xmax - xmin, ymax - ymin};
    }
    void Set(float inX, float inY, float inWidth, float inHeight)
    {
        x = inX;
        y = inY;
        width = inWidth;
        height = inHeight;
    }
    float get_x() const { return x; }
    void set_x(float value) { x = value; }
    float get_y() const { return y; }
    void set_y(float value) { y = value; }
    float get_width() const { return width; }
    void set_width(float value) { width = value; }
    float get_height() const { return height; }
    void set_height(float value) { height = value; }
    float get_xMin() const { return x; }
    float get_yMin() const { return y; }
    float get_xMax() const { return width + x; }
    float get_yMax() const { return height + y; }
    // Moving a minimum edge keeps the opposite edge where it is: the old
    // maximum is read before x (or y) changes.
    void set_xMin(float value)
    {
        const float xMax = get_xMax();
        x = value;
        width = xMax - x;
    }
    void set_yMin(float value)
    {
        const float yMax = get_yMax();
        y = value;
        height = yMax - y;
    }
    void set_xMax(float value) { width = value - x; }
    void set_yMax(float value) { height = value - y; }
    Vector2 get_center() const { return Vector2(x + width * 0.5f, y + height * 0.5f); }
    // The minimum edges are inside, the maximum edges outside; any NaN is
    // outside, and a Vector3's z is ignored. The four tests are all made and
    // joined bitwise: no test has a side effect, and without branches a loop of
    // tests over scattered points neither mispredicts nor stays scalar.
    bool Contains(Vector2 point) const
    {
        const int inside = static_cast<int>(point.x >= get_xMin()) & static_cast<int>(point.x < get_xMax()) &
            static_cast<int>(point.y >= get_yMin()) & static_cast<int>(point.y < get_yMax());
        return inside != 0;
    }
    bool Contains(Vector3 point) const { return Contains(Vector2(point.x, point.y)); }
    // Order x, width, y, height.
    int32_t GetHashCode() const;
    bool Equals(covane::Object* other) const;
    covane::String* ToString() const;
    // Exact: no tolerance, a NaN field makes them unequal.
    static bool op_Equality(Rect lhs, Rect rhs)
    {
        return lhs.x == rhs.x && lhs.y == rhs.y && lhs.width == rhs.width && lhs.height == rhs.height;
    }
    static bool op_Inequality(Rect lhs, Rect rhs)
    {
        return lhs.x != rhs.x || lhs.y != rhs.y || lhs.width != rhs.width || lhs.height != rhs.height;
    }
};

// No range is enforced on the channels.
struct Color
{
    float r, g, b, a;
    static constexpr const char* kScriptTypeName = "KemraEngine.Color";

    static Color Make(float r, float g, float b, float a = 1.0f) { return Color{r, g, b, a}; }
    // The Vector4 hash of (r, g, b, a).
    int32_t GetHashCode() const;
    bool Equals(covane::Object* other) const;
    covane::String* ToString() const;
    static Color op_Addition(Color a, Color b) { return Color{a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
    static Color op_Subtraction(Color a, Color b) { return Color{a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
    // Alpha is scaled too.
    static Color op_Multiply(Color a, float d) { return Color{a.r * d, a.g * d, a.b * d, a.a * d}; }
    static Color op_MultiplyColors(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
    // Channel by channel, t clamped to 0..1.
    static Color Lerp(Color a, Color b, float t)
    {
        const float s = Mathf::Clamp01(t);
        return Color{a.r + (b.r - a.r) * s, a.g + (b.g - a.g) * s, a.b + (b.b - a.b) * s, a.a + (b.a - a.a) * s};
    }
    // As Vector4s: the squared four-channel distance is below 1e-10 (so a
    // NaN channel makes two colours unequal, even a colour and itself).
    static bool op_Equality(Color lhs, Color rhs) { return Vector4::op_Equality(lhs, rhs); }
    static bool op_Inequality(Color lhs, Color rhs) { return !op_Equality(lhs, rhs); }
    operator Vector4() const { return Vector4(r, g, b, a); }
    static Vector4 op_Implicit(Color c) { return Vector4(c.r, c.g, c.b, c.a); }

    static Color get_red() { return Color{1.0f, 0.0f, 0.0f, 1.0f}; }
    static Color get_green() { return Color{0.0f, 1.0f, 0.0f, 1.0f}; }
    static Color get_blue() { return Color{0.0f, 0.0f, 1.0f, 1.0f}; }
    static Color get_white() { return Color{1.0f, 1.0f, 1.0f, 1.0f}; }
    static Color get_black() { return Color{0.0f, 0.0f, 0.0f, 1.0f}; }
    // g and b are the floats nearest 235/255 and 4/255.
    static Color get_yellow() { return Color{1.0f, std::bit_cast<float>(0x3F6BEBECu), std::bit_cast<float>(0x3C808081u), 1.0f}; }
    static Color get_cyan() { return Color{0.0f, 1.0f, 1.0f, 1.0f}; }
    static Color get_magenta() { return Color{1.0f, 0.0f, 1.0f, 1.0f}; }
    static Color get_grey() { return Color{0.5f, 0.5f, 0.5f, 1.0f}; }
    static Color get_gray() { return get_grey(); }
    static Color get_clear() { return Color{0.0f, 0.0f, 0.0f, 0.0f}; }
};

struct alignas(4) Color32
{
    uint8_t r, g, b, a;
    static constexpr const char* kScriptTypeName = "KemraEngine.Color32";

    covane::String* ToString() const;
    // Each channel clamped to 0..1, times 255, truncated toward zero (NaN 0),
    // its low byte: 1 gives 255, 0.999 gives 254, 0.5 gives 127.
    static Color32 op_Implicit(Color c)
    {
        return Color32{Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
    }
    static uint8_t Channel(float c) { return static_cast<uint8_t>(Mathf::ToInt32(Mathf::Clamp01(c) * 255.0f) & 0xFF); }
};

// A set of layers: bit n set, layer n included.
struct LayerMask
{
    int32_t mask;
    static constexpr const char* kScriptTypeName = "KemraEngine.LayerMask";

    int32_t get_value() const { return mask; }
    void set_value(int32_t value) { mask = value; }
    static int32_t op_Implicit(LayerMask mask) { return mask.mask; }
    static LayerMask FromInt(int32_t value) { return LayerMask{value}; }
};

// A half-line: origin, then direction. Rays come from engine calls.
struct Ray
{
    Vector3 origin;
    Vector3 direction;
    static constexpr const char* kScriptTypeName = "KemraEngine.Ray";

    Vector3 get_origin() const { return origin; }
    Vector3 get_direction() const { return direction; }
    // origin + direction x distance.
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
    covane::String* ToString() const;
};

// The points p with Dot(normal, p) + distance = 0.
struct Plane
{
    Vector3 normal;
    float distance;
    static constexpr const char* kScriptTypeName = "KemraEngine.Plane";

    // The plane through `point` with the normalised `inNormal`. The distance
    // comes from the normalised normal, so the plane passes through the
    // point whatever the normal's length.
    static Plane Make(Vector3 inNormal, Vector3 point)
    {
        const Vector3 n = Vector3::Normalize(inNormal);
        return Plane{n, -Vector3::Dot(n, point)};
    }
    Vector3 get_normal() const { return normal; }
    float get_distance() const { return distance; }
    // False for a ray parallel to the plane (enter 0); else the distance
    // along the ray to the plane and whether it lies ahead.
    bool Raycast(Ray ray, float* enter) const;
};

// A key of an animation curve. There is no tangent mode behind tangentMode:
// it reads 0 and ignores writes.
struct Keyframe
{
    float time;
    float value;
    float inTangent;
    float outTangent;
    static constexpr const char* kScriptTypeName = "KemraEngine.Keyframe";

    // Both tangents 0.
    static Keyframe Make(float time, float value) { return Keyframe{time, value, 0.0f, 0.0f}; }
    static Keyframe Make(float time, float value, float inTangent, float outTangent)
    {
        return Keyframe{time, value, inTangent, outTangent};
    }
    float get_time() const { return time; }
    void set_time(float v) { time = v; }
    float get_value() const { return value; }
    void set_value(float v) { value = v; }
    float get_inTangent() const { return inTangent; }
    void set_inTangent(float v) { inTangent = v; }
    float get_outTangent() const { return outTangent; }
    void set_outTangent(float v) { outTangent = v; }
    int32_t get_tangentMode() const { return 0; }
    void set_tangentMode(int32_t) {}
};

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Quaternion) == 16,
    "vector layouts");
static_assert(sizeof(Matrix4x4) == 64 && sizeof(Bounds) == 24 && sizeof(Rect) == 16 && sizeof(Color) == 16,
    "matrix, bounds, rectangle and colour layouts");
static_assert(sizeof(Color32) == 4 && sizeof(LayerMask) == 4, "packed colour and layer mask layouts");
static_assert(sizeof(Ray) == 24 && sizeof(Plane) == 16 && sizeof(Keyframe) == 16, "ray, plane and key layouts");
}
