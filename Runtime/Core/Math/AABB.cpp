/*
 * Computes bounds of transformed boxes in two ways. The fast functions move the centre and grow
 * the extent through absolute matrix entries; the slow ones transform all eight corners and bound
 * the results. Each writes its output last, so input and output may be the same box.
 */
#include "Runtime/Core/Math/AABB.h"

#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
// Absolute values pick the worst corner sign per axis: a 90 degree turn about z takes extent (1,
// 2, 3) to (2, 1, 3).
template<class M>
Vector3f AbsTransformExtent(const M& m, const Vector3f& e)
{
    Vector3f r;
    for (int i = 0; i < 3; ++i)
        r[i] = std::fabs(m.Get(i, 0)) * e.x + std::fabs(m.Get(i, 1)) * e.y + std::fabs(m.Get(i, 2)) * e.z;
    return r;
}
} // namespace

void AABB::GetCorners(Vector3f out[8]) const
{
    Vector3f lo = GetMin(), hi = GetMax();
    // Bits 0, 1 and 2 of i choose the maximum on x, y and z, so corner 5 is (hi.x, lo.y, hi.z).
    for (int i = 0; i < 8; ++i)
        out[i] = Vector3f(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
}

void MinMaxAABB::GetCorners(Vector3f out[8]) const
{
    for (int face = 0; face < 2; ++face)
    {
        float z = face ? m_Max.z : m_Min.z;
        out[face * 4 + 0] = Vector3f(m_Min.x, m_Min.y, z);
        out[face * 4 + 1] = Vector3f(m_Max.x, m_Min.y, z);
        // Corner 2 is (max, max) here but (min, max) in AABB::GetCorners, so corner indices are
        // not interchangeable.
        out[face * 4 + 2] = Vector3f(m_Max.x, m_Max.y, z);
        out[face * 4 + 3] = Vector3f(m_Min.x, m_Max.y, z);
    }
}

void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f center = m.MultiplyPoint3(box.m_Center);
    Vector3f extent = AbsTransformExtent(m, box.m_Extent);
    out = AABB(center, extent);
}

void TransformAABBByTR(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    Vector3f center = r.MultiplyVector3(box.m_Center) + position;
    Vector3f extent = AbsTransformExtent(r, box.m_Extent);
    out = AABB(center, extent);
}

void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    // The conjugate is the inverse only for a unit quaternion. The position is subtracted before
    // rotating, undoing the forward order.
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    Vector3f center = r.MultiplyVector3(box.m_Center - position);
    Vector3f extent = AbsTransformExtent(r, box.m_Extent);
    out = AABB(center, extent);
}

void TransformAABBSlow(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    MinMaxAABB bounds;
    for (const Vector3f& c : corners)
        bounds.Encapsulate(m.MultiplyPoint3(c));
    out = AABB((bounds.m_Max + bounds.m_Min) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
}

void TransformMinMaxAABBSlow(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    // Infinite corners would turn into NaN; nothing to transform in an empty box.
    if (!box.IsValid())
    {
        out.Init();
        return;
    }
    Vector3f corners[8];
    box.GetCorners(corners);
    MinMaxAABB bounds;
    for (const Vector3f& c : corners)
        bounds.Encapsulate(m.MultiplyPoint3(c));
    out = bounds;
}
