#pragma once

#include <limits>

#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;
struct Quaternionf;

// A box as centre ± extent.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() {}
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    // Binary order, x fastest: (-,-,-), (+,-,-), (-,+,-), (+,+,-), (-,-,+), ...
    void GetCorners(Vector3f out[8]) const;
    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }

    // Returned when there is nothing to bound.
    static const AABB zero;
};
inline const AABB AABB::zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// A box as minimum and maximum corners; empty is min +infinity, max -infinity.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init()
    {
        const float inf = std::numeric_limits<float>::infinity();
        m_Min = Vector3f(inf, inf, inf);
        m_Max = Vector3f(-inf, -inf, -inf);
    }
    void Encapsulate(const Vector3f& p) { m_Min = Min(m_Min, p); m_Max = Max(m_Max, p); }
    // False for the empty box (and any box with min above max on an axis).
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
    Vector3f GetCenter() const { return (m_Max + m_Min) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    // Face by face: the z = min face (min,min), (max,min), (max,max), (min,max)
    // in (x, y), then the same on the z = max face.
    void GetCorners(Vector3f out[8]) const;
};

// center' = M · center; extent'_i = Σ_j |m_ij| extent_j.
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformAABBByTR(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// The inverse of TransformAABBByTR's transform applied to the box.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// Bounds of the eight transformed corners.
void TransformAABBSlow(const AABB& box, const Matrix4x4f& m, AABB& out);
// Bounds of the eight transformed corners; an empty box stays empty.
void TransformMinMaxAABBSlow(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);
