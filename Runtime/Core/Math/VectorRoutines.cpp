/*
 * Small vector and box routines that favour a defined answer over a division by almost zero. The
 * normalising functions fall back to fixed axes, and TriangleBarycentric hands flat triangles to
 * DegenerateBarycentric. The segment functions turn swept segments into axis-aligned boxes in
 * centre and half-extent form. No state is kept between calls.
 */
#include "Runtime/Core/Math/VectorRoutines.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Intersection.h"

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    float aLength = Magnitude(a);
    a = aLength > 0.00001f ? a / aLength : Vector3f(1.0f, 0.0f, 0.0f);
    // Removing the projection this way is right only because a already has unit length. With a =
    // (1, 0, 0) and b = (3, 4, 0), b becomes (0, 4, 0) and then (0, 1, 0).
    b = b - a * Dot(a, b);
    float bLength = Magnitude(b);
    b = bLength < 0.00001f ? OrthoNormalVectorFast(a) : b / bLength;
}

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    // The threshold is the square root of one half. For a unit n, the two components used by
    // either branch have squares summing to about 0.5 or more, so the root is never near zero.
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f NormalizeRobustScaled(const Vector3f& v, float& s, float& m)
{
    Vector3f c = v;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(c[i]) <= 0.00001f)
            c[i] = 0.0f;
    float X = std::fabs(c.x), Y = std::fabs(c.y), Z = std::fabs(c.z);
    int axis;
    // Ties go to the lower axis.
    if (Y <= X && Z <= X)
        axis = 0;
    else if (Y > X && Z <= Y)
        axis = 1;
    else
        axis = 2;
    float dominant = std::fabs(c[axis]);
    if (dominant <= 0.0f)
    {
        s = 0.0f;
        m = 1.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
    // Dividing by the largest component keeps both ratios within -1 to 1, so their squares cannot
    // overflow. For (0, 3e30, 4e30) the ratios are 0 and 0.75, s is 0.8, the result is (0, 0.6,
    // 0.8), and the length m / s is 5e30.
    float r1 = c[i1] / dominant, r2 = c[i2] / dominant;
    s = 1.0f / std::sqrt(r1 * r1 + r2 * r2 + 1.0f);
    Vector3f result;
    result[axis] = c[axis] < 0.0f ? -s : s;
    result[i1] = r1 * s;
    result[i2] = r2 * s;
    m = dominant;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v, float& invLength)
{
    float s, m;
    Vector3f result = NormalizeRobustScaled(v, s, m);
    // For the zero vector this is 0 / 1, so no special case is needed.
    invLength = s / m;
    return result;
}

namespace
{
// Weights for a triangle of zero area: p projected onto the longest edge.
Vector3f DegenerateBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    const Vector3f* v[3] = { &a, &b, &c };
    int best = 0;
    float bestLength = -1.0f;
    for (int e = 0; e < 3; ++e)
    {
        float length = SqrMagnitude(*v[(e + 1) % 3] - *v[e]);
        if (length > bestLength)
        {
            bestLength = length;
            best = e;
        }
    }
    // Written as a negation so that NaN lengths, which never beat the initial -1, also end here.
    if (!(bestLength > 0.0f))
        return Vector3f(1.0f, 0.0f, 0.0f);
    const Vector3f& from = *v[best];
    const Vector3f& to = *v[(best + 1) % 3];
    // Not clamped: a point beyond either end gives one weight below 0 and the other above 1.
    float s = Dot(p - from, to - from) / bestLength;
    Vector3f weights;
    weights[best] = 1.0f - s;
    weights[(best + 1) % 3] = s;
    return weights;
}

// 2D cross product of (b - a) and (c - a) in the plane that drops `axis`.
float Area2D(const Vector3f& a, const Vector3f& b, const Vector3f& c, int axis)
{
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    return (b[u] - a[u]) * (c[v] - a[v]) - (b[v] - a[v]) * (c[u] - a[u]);
}
} // namespace

Vector3f TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    Vector3f n = Cross(b - a, c - a);
    float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int axis;
    // Dropping the axis where the normal is largest keeps the projection with the greatest area,
    // and so the largest divisor.
    if (ax >= ay && ax >= az)
        axis = 0;
    else if (ay >= ax && ay >= az)
        axis = 1;
    else
        axis = 2;
    if (n[axis] == 0.0f || !std::isfinite(n[axis]))
        return DegenerateBarycentric(a, b, c, p);
    // This component is twice the signed area of the projected triangle, with the same sign
    // convention as Area2D, so the winding cancels out of the weights.
    float inv = 1.0f / n[axis];
    float wa = Area2D(p, b, c, axis) * inv;
    float wb = Area2D(a, p, c, axis) * inv;
    return Vector3f(wa, wb, 1.0f - wa - wb);
}

AABB SegmentsBoundingBox(const SegmentRecord* segments, int count)
{
    if (count <= 0)
        return AABB::zero;
    MinMaxAABB bounds;
    for (int i = 0; i < count; ++i)
    {
        // Without the clamp a negative radius would still enlarge the box, as both start - grow
        // and start + grow are added.
        const float r = std::max(segments[i].m_Radius, 0.0f);
        const Vector3f grow(r, r, r);
        bounds.Encapsulate(segments[i].m_Start - grow);
        bounds.Encapsulate(segments[i].m_Start + grow);
        bounds.Encapsulate(segments[i].m_End - grow);
        bounds.Encapsulate(segments[i].m_End + grow);
    }
    const Vector3f half = (bounds.m_Max - bounds.m_Min) * 0.5f;
    return AABB(bounds.m_Min + half, half);
}

bool SegmentBoxOverlapsAnyBox(const SegmentRecord& segment, const AABB* boxes, int count)
{
    const Vector3f half = (segment.m_End - segment.m_Start) * 0.5f;
    const float r = std::max(segment.m_Radius, 0.0f);
    // Abs is needed because a segment running towards lower coordinates has negative halves: from
    // x = 4 to x = 0, half is -2, the centre 2 and the extent 2 plus the radius. Only the
    // segment's box is tested, so a diagonal segment can report a box it passes by.
    const AABB box(segment.m_Start + half, Abs(half) + Vector3f(r, r, r));
    for (int i = 0; i < count; ++i)
        if (IntersectAABBAABBInclusive(box, boxes[i]))
            return true;
    return false;
}
