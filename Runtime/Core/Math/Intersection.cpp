/*
 * Answers overlap, containment and distance questions for boxes, spheres and planes. Box tests go
 * axis by axis on centre and half extent, while the box-against-plane tests share PlaneRejectsBox
 * and stop at the first plane that rejects. Passing every plane does not prove an overlap: a box
 * near a corner of the plane volume can pass without touching it. TransposePlanesToSoA prepares
 * the packs that the two packed tests read.
 */
#include "Runtime/Core/Math/Intersection.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
const int kMaxMaskPlanes = 32;

// r is how far the box reaches along n from its centre, so dist + r is the value at its foremost
// corner. With n = (1, 0, 0), d = 0 and extent 2, a centre at x = -3 gives -1 and is rejected,
// while x = -2 gives 0 and passes. The normal need not have unit length, since both terms scale
// with it.
inline bool PlaneRejectsBox(const Vector3f& n, float d, const AABB& box)
{
    float dist = Dot(n, box.m_Center) + d;
    float r = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return dist + r < 0.0f;
}
} // namespace

// Stays squared so that callers can compare with a squared radius and avoid a root. An offset of 5
// against an extent of 2 adds 9; a point inside gives 0.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float v = p[i] - box.m_Center[i];
        float e = box.m_Extent[i];
        if (v < -e)
            sum += (v + e) * (v + e);
        else if (v > e)
            sum += (v - e) * (v - e);
    }
    return sum;
}

bool IsAABBInsideAABB(const AABB& inner, const AABB& outer)
{
    Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    // The negated form makes a NaN bound fail the test.
    for (int i = 0; i < 3; ++i)
        if (!(outerMin[i] <= innerMin[i] && innerMax[i] <= outerMax[i]))
            return false;
    return true;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The cross product's length is the area of the parallelogram on the two edges, twice the
    // triangle's.
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // Written as a negated "less than", so a NaN centre or extent reports no intersection.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    // Touching boxes count as intersecting. Here a NaN makes both comparisons false, so that axis
    // does not separate the boxes.
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    return true;
}

bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    // The larger minimum and the smaller maximum cannot cross, because the overlap test has
    // already passed.
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // With radius 0 the result is false even for a centre inside the box, as 0 < 0 fails.
    return SqrDistancePointAABB(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (PlaneRejectsBox(planes[i].normal, planes[i].distance, box))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

// The walk ends once no set bits remain above i, so planes past the highest set bit are not read.
// A zero mask accepts every box.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bounded walk: a bit-value loop would overflow at bit 31 and never end.
    for (int i = 0; i < kMaxMaskPlanes && (mask >> i) != 0; ++i)
        if (((mask >> i) & 1u) && PlaneRejectsBox(planes[i].normal, planes[i].distance, box))
            return false;
    return true;
}

bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    if (count < 1)
        return true;
    // A mask cannot name more than 31 planes without shifting out of range.
    if (count > 31)
        return IntersectAABBPlanes(box, planes, count);
    // Sets the low `count` bits: 3 planes give 7, and 31 give 0x7FFFFFFF.
    uint32_t mask = count == 6 ? 63u : (1u << count) - 1u;
    return IntersectAABBPlaneMask(box, planes, mask);
}

int TransposePlanesToSoA(const Plane* planes, int count, PackedPlanes4* out)
{
    if (count < 1)
        return 0;
    // Six planes need two packs; lanes 2 and 3 of the second repeat plane 4, and the return value
    // is 8.
    int packs = (count + 3) / 4;
    for (int p = 0; p < packs; ++p)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            int index = p * 4 + lane;
            // A repeated plane gives the same answer twice.
            const Plane& plane = planes[index < count ? index : p * 4];
            out[p].nx[lane] = plane.normal.x;
            out[p].ny[lane] = plane.normal.y;
            out[p].nz[lane] = plane.normal.z;
            out[p].d[lane] = plane.distance;
        }
    }
    return packs * 4;
}

bool IntersectAABBPackedPlanes(const AABB& box, const PackedPlanes4* packs, int count)
{
    // `count` is in planes, not packs. Both the original count and the rounded one from
    // TransposePlanesToSoA give the same number of packs.
    int packCount = (count + 3) / 4;
    for (int p = 0; p < packCount; ++p)
        for (int lane = 0; lane < 4; ++lane)
            if (PlaneRejectsBox(Vector3f(packs[p].nx[lane], packs[p].ny[lane], packs[p].nz[lane]), packs[p].d[lane], box))
                return false;
    return true;
}

bool IntersectSpherePackedPlanes(const Sphere& sphere, const PackedPlanes4* packs, int count)
{
    int packCount = (count + 3) / 4;
    const Vector3f& c = sphere.m_Center;
    for (int p = 0; p < packCount; ++p)
        for (int lane = 0; lane < 4; ++lane)
        {
            // The radius is compared with this distance unscaled, so the normals must have unit
            // length. A sphere that just touches the plane from behind still passes.
            float dist = packs[p].nx[lane] * c.x + packs[p].ny[lane] * c.y + packs[p].nz[lane] * c.z + packs[p].d[lane];
            if (dist < -sphere.m_Radius)
                return false;
        }
    return true;
}

float MinOutsideDistancePlanes(const Vector3f& p, const Plane* planes, int count)
{
    bool outside = false;
    float nearest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        float dist = planes[i].GetDistanceToPoint(p);
        // Distances behind a plane are negative, so the nearest such plane has the greatest one:
        // -5, -2 and 3 give 2. The flag lets the first negative distance replace the initial 0.
        if (dist < 0.0f && (!outside || dist > nearest))
        {
            nearest = dist;
            outside = true;
        }
    }
    return std::fabs(nearest);
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int flags, const Sphere& sphere)
{
    const Vector3f& center = sphere.m_Center;
    const float radius = sphere.m_Radius;
    if ((flags & 2) == 0)
    {
        float s = flags == 0 ? 1.0f : 1.0f / Magnitude(m.GetAxisX());
        Vector3f rel = center - m.GetPosition();
        // Each dot product carries the scale twice, once from rel and once from the axis, hence s
        // * s. With scale 2, a world offset of 4 along x gives 8 * 0.25 = 2 in local units, and a
        // radius of 1 becomes 0.5.
        Vector3f local = Vector3f(Dot(rel, m.GetAxisX()), Dot(rel, m.GetAxisY()), Dot(rel, m.GetAxisZ())) * (s * s);
        float r = radius * s;
        return SqrDistancePointAABB(local, localBox) < r * r;
    }

    Vector3f p = m.MultiplyPoint3(localBox.m_Center);
    Vector3f toCenter = center - p;
    // A sphere that contains the box centre needs no axis work.
    if (SqrMagnitude(toCenter) < radius * radius)
        return true;

    Vector3f axes[3] = { m.GetAxisX(), m.GetAxisY(), m.GetAxisZ() };
    float lengths[3];
    Vector3f units[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(axes[i]);
        units[i] = axes[i] / lengths[i];
    }
    // The largest absolute cosine between two axes; near 0 means the box is still rectangular in
    // world space.
    float skew = std::max(std::fabs(Dot(units[0], units[1])),
        std::max(std::fabs(Dot(units[1], units[2])), std::fabs(Dot(units[2], units[0]))));
    float g[3];
    if (skew <= 1e-4f)
    {
        for (int i = 0; i < 3; ++i)
            g[i] = std::max(0.0f, std::fabs(Dot(toCenter, units[i])) - localBox.m_Extent[i] * lengths[i]);
        // Perpendicular axes let the three gaps add up as squares to the true distance from the
        // box.
        return g[0] * g[0] + g[1] * g[1] + g[2] * g[2] < radius * radius;
    }
    Matrix3x3f inverse(m);
    inverse.Invert();
    for (int i = 0; i < 3; ++i)
    {
        // Row i of the inverse is perpendicular to the other two axes, which makes it the normal
        // of the sheared box's face pair i.
        Vector3f n(inverse.Get(i, 0), inverse.Get(i, 1), inverse.Get(i, 2));
        float length = Magnitude(n);
        // A near-zero normal, as from a singular matrix whose inverse is all zeros, gives a gap of
        // 0 and so cannot separate the shapes.
        n = length > 1e-5f ? n / length : Vector3f::zero;
        float h = std::fabs(localBox.m_Extent[i] * Dot(axes[i], n));
        g[i] = std::max(0.0f, std::fabs(Dot(toCenter, n)) - h);
    }
    // The normals are not perpendicular here, so squares cannot be summed. The largest gap never
    // exceeds the true distance, so a sphere near an edge or corner may be reported as touching
    // when it is not.
    return std::max(g[0], std::max(g[1], g[2])) < radius;
}
