/*
 * Computes frustum corners, bounding spheres and light pyramids, and clips shapes by planes.
 * ClipPolygonByPlane is the base of the clipping: it cuts one polygon and gathers the edge
 * crossings in a cap list. ClipPolygonsAndProjectBounds runs it over a packed list and grows
 * projected bounds. IntersectFrustumWithAABB builds a solid of six quads and cuts it by each box
 * plane in turn through ClipSolid, which closes the opening with a face made from the cap points,
 * then lists the remaining corners.
 */
#include "Runtime/Core/Math/Frustum.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VectorRoutines.h"

namespace
{
// Fixed buffers: clipping never allocates.
const int kMaxPolygonVertices = 64;
// Six frustum faces plus at most one cap for each of the six box planes make 12, so 16 leaves
// room.
const int kMaxSolidFaces = 16;
const int kMaxFaceVertices = 32;

double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Determinant of a 4x4 given as rows.
double Det4(const double m[4][4])
{
    // Expands along the first row: each minor drops that row and column c, and odd columns are
    // subtracted.
    double sum = 0.0;
    for (int c = 0; c < 4; ++c)
    {
        double minor[9];
        int k = 0;
        for (int r = 1; r < 4; ++r)
            for (int cc = 0; cc < 4; ++cc)
                if (cc != c)
                    minor[k++] = m[r][cc];
        double cofactor = Det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
        sum += (c & 1 ? -1.0 : 1.0) * m[0][c] * cofactor;
    }
    return sum;
}

bool SphereContains(const Vector3f& center, float radius, const Vector3f& a, const Vector3f& b)
{
    float r2 = radius * radius;
    return SqrMagnitude(a - center) <= r2 && SqrMagnitude(b - center) <= r2;
}

void BoundsSphere(const Vector3f* points, int count, Vector3f& outCenter, float& outRadius)
{
    MinMaxAABB bounds;
    for (int i = 0; i < count; ++i)
        bounds.Encapsulate(points[i]);
    Vector3f center = bounds.GetCenter();
    float farthest = 0.0f;
    for (int i = 0; i < count; ++i)
        farthest = std::max(farthest, SqrMagnitude(points[i] - center));
    outCenter = center;
    outRadius = std::sqrt(farthest);
}

// A clip that keeps nothing although a vertex is inside ran out of room.
bool AnyInside(const Vector3f* vertices, int count, const Plane& plane)
{
    // The clipper also rejects fewer than 3 vertices, and that must not be taken for running out
    // of room.
    if (count < 3)
        return false;
    for (int i = 0; i < count; ++i)
        if (plane.GetDistanceToPoint(vertices[i]) >= 0.0f)
            return true;
    return false;
}

// A convex solid as a list of face polygons; face f uses the first counts[f] entries of
// vertices[f]. Corners are repeated in each face that touches them, so a cut can treat faces one
// by one.
struct Solid
{
    Vector3f vertices[kMaxSolidFaces][kMaxFaceVertices];
    int counts[kMaxSolidFaces];
    int faceCount;
};

// The crossings of a convex cut are collected edge by edge, each twice;
// merge them and order them around their centre so they form the cap face.
int BuildCapFace(Vector3f* points, int count, const Vector3f& normal)
{
    // Compacts in place: unique never passes i, so no unread point is overwritten. The limit
    // applies to a squared distance, so points within 1e-5 of each other count as one.
    int unique = 0;
    for (int i = 0; i < count; ++i)
    {
        bool seen = false;
        for (int j = 0; j < unique && !seen; ++j)
            seen = SqrMagnitude(points[j] - points[i]) <= 1e-10f;
        if (!seen)
            points[unique++] = points[i];
    }
    // Fewer than 3 distinct points enclose no area, as when the plane misses the solid or touches
    // it at a corner.
    if (unique < 3)
        return 0;
    Vector3f center = Vector3f::zero;
    for (int i = 0; i < unique; ++i)
        center += points[i];
    center /= static_cast<float>(unique);
    // u and v span the cutting plane. Sorting by angle around the centre gives the boundary order
    // because a cut through a convex solid is convex.
    Vector3f u = OrthoNormalVectorFast(Normalize(normal));
    Vector3f v = Cross(Normalize(normal), u);
    std::sort(points, points + unique, [&](const Vector3f& a, const Vector3f& b) {
        return std::atan2(Dot(a - center, v), Dot(a - center, u)) < std::atan2(Dot(b - center, v), Dot(b - center, u));
    });
    return unique;
}

// Keeps the part on the plane's positive side. The new solid replaces the old one only at the end,
// so a false return leaves it as it was. A solid wholly outside ends with faceCount 0 and still
// returns true.
bool ClipSolid(Solid& solid, const Plane& plane)
{
    Solid result;
    result.faceCount = 0;
    Vector3f cap[kMaxFaceVertices];
    int capCount = 0;
    for (int f = 0; f < solid.faceCount; ++f)
    {
        // Keeps the last slot free for the cap face.
        if (result.faceCount >= kMaxSolidFaces - 1)
            return false;
        int outCount = 0;
        if (ClipPolygonByPlane(solid.counts[f], solid.vertices[f], plane, outCount,
                result.vertices[result.faceCount], kMaxFaceVertices, capCount, cap, kMaxFaceVertices))
            result.counts[result.faceCount++] = outCount;
        else if (AnyInside(solid.vertices[f], solid.counts[f], plane))
            return false;   // a buffer would have overflowed
    }
    int capVertices = BuildCapFace(cap, capCount, plane.normal);
    if (capVertices >= 3)
    {
        std::copy(cap, cap + capVertices, result.vertices[result.faceCount]);
        result.counts[result.faceCount++] = capVertices;
    }
    solid = result;
    return true;
}

// Slab method: the far exit of a ray from p along dir through the box.
Vector3f RayExitPoint(const Vector3f& p, const Vector3f& dir, const AABB& box)
{
    const float kInfinity = 1e30f;
    float tExit = kInfinity;
    Vector3f lo = box.GetMin(), hi = box.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(dir[i]) <= 1e-10f)
            continue;
        // The larger of the two is where the ray leaves this slab, and the smallest over the axes
        // is where it leaves the box. From 4 along +1 between 0 and 10, t1 is -4 and t2 is 6, so
        // this axis gives 6.
        float t1 = (lo[i] - p[i]) / dir[i];
        float t2 = (hi[i] - p[i]) / dir[i];
        tExit = std::min(tExit, std::max(t1, t2));
    }
    // With a zero direction, or an exit that lies behind the point, the point itself is returned.
    if (tExit >= kInfinity || tExit < 0.0f)
        tExit = 0.0f;
    return p + dir * tExit;
}
} // namespace

void GetFrustumCorners(const Matrix4x4f& m, Vector3f out[8])
{
    Vector3f cube[8];
    // The cube is in clip space, so world-space corners need m to be the inverse of the
    // view-projection matrix.
    MinMaxAABB(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f)).GetCorners(cube);
    for (int i = 0; i < 8; ++i)
        m.PerspectiveMultiplyPoint3(cube[i], out[i]);
}

void GetFrustumSliceCorners(const Vector3f corners[8], float tNear, float tFar, Vector3f out[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // Both corners are copied before anything is written, so out may be the same array as
        // corners.
        Vector3f nearCorner = corners[i], farCorner = corners[i + 4];
        out[i] = Lerp(nearCorner, farCorner, tNear);
        out[i + 4] = Lerp(nearCorner, farCorner, tFar);
    }
}

void CalculateSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f p[4] = { corners[0], corners[3], corners[5], corners[7] };

    // The sphere with two points as its diameter is the smallest that holds both, so if it also
    // holds the other two, nothing smaller holds all four. The far pair is tried first, then the
    // near pair.
    Vector3f center = (p[2] + p[3]) * 0.5f;
    float radius = Magnitude(p[3] - p[2]) * 0.5f;
    if (SphereContains(center, radius, p[0], p[1]))
    {
        outCenter = center;
        outRadius = radius;
        return;
    }
    center = (p[0] + p[1]) * 0.5f;
    radius = Magnitude(p[1] - p[0]) * 0.5f;
    if (SphereContains(center, radius, p[2], p[3]))
    {
        outCenter = center;
        outRadius = radius;
        return;
    }

    // The sphere through all four points, by Cramer's rule.
    double a[4][4], dx[4][4], dy[4][4], dz[4][4], d0[4][4];
    // A point on the sphere satisfies s = 2cx·x + 2cy·y + 2cz·z + k, with k = r² - |c|². dx, dy
    // and dz put s in place of one column. d0 has s first instead of last, which flips the sign,
    // hence the minus in r² = |c|² - det(d0) / det. Points (0,0,0), (2,0,0), (0,2,0) and (0,0,2)
    // give det -8 and det(dx) -16, so the centre is (1,1,1) and r is √3.
    for (int i = 0; i < 4; ++i)
    {
        double x = p[i].x, y = p[i].y, z = p[i].z, s = x * x + y * y + z * z;
        double row[4] = { x, y, z, 1.0 };
        for (int c = 0; c < 4; ++c)
            a[i][c] = dx[i][c] = dy[i][c] = dz[i][c] = row[c];
        dx[i][0] = s;
        dy[i][1] = s;
        dz[i][2] = s;
        d0[i][0] = s; d0[i][1] = x; d0[i][2] = y; d0[i][3] = z;
    }
    double det = Det4(a);
    if (det != 0.0)
    {
        Vector3f c(static_cast<float>(0.5 * Det4(dx) / det), static_cast<float>(0.5 * Det4(dy) / det),
            static_cast<float>(0.5 * Det4(dz) / det));
        float r = std::sqrt(static_cast<float>(static_cast<double>(SqrMagnitude(c)) - Det4(d0) / det));
        // Nearly flat points can give huge values or a negative r², whose root is NaN; those use
        // the fallback below.
        if (IsFinite(c) && std::isfinite(r))
        {
            outCenter = c;
            outRadius = r;
            return;
        }
    }
    // Coplanar points have no unique sphere through them.
    BoundsSphere(p, 4, outCenter, outRadius);
}

void GetLightPyramid(const Matrix4x4f& m, float range, float ratio, Vector3f out[5])
{
    Vector3f apex = m.GetPosition();
    Vector3f right = m.GetAxisX(), up = m.GetAxisY(), forward = m.GetAxisZ();
    // Range 10 with ratio 2 gives 5, a far face 10 units wide. The ratio must not be 0.
    float h = range / ratio;
    const float s[4] = { -h, h, h, -h };
    const float t[4] = { -h, -h, h, h };
    out[0] = apex;
    for (int i = 0; i < 4; ++i)
        out[i + 1] = apex + forward * range + right * s[i] + up * t[i];
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& out)
{
    Vector3f dir = p1 - p0;
    float denom = Dot(plane.normal, dir);
    // dir is not normalised, so a very short segment counts as parallel too.
    if (std::fabs(denom) <= 1e-6f)
        return false;
    // Solves n · (p0 + t · dir) + distance = 0. With n = (0,1,0), distance -2 and y going from 0
    // to 4, t is 2 / 4 = 0.5.
    float t = -(Dot(plane.normal, p0) + plane.distance) / denom;
    if (t < 0.0f || t > 1.0f)
        return false;
    out = p0 + dir * t;
    return true;
}

bool ClipPolygonByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane,
    int& outCount, Vector3f* outVertices, int outCapacity,
    int& capCount, Vector3f* capVertices, int capCapacity)
{
    outCount = 0;
    if (vertexCount < 3)
        return false;
    // Counting in locals is what leaves the caller's counts untouched on an early return; entries
    // already stored are then simply not counted.
    int written = 0;
    int capWritten = capCount;
    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& cur = vertices[i];
        const Vector3f& next = vertices[(i + 1) % vertexCount];
        // A vertex exactly on the plane counts as inside and is kept.
        bool curInside = plane.GetDistanceToPoint(cur) >= 0.0f;
        bool nextInside = plane.GetDistanceToPoint(next) >= 0.0f;
        if (curInside)
        {
            if (written >= outCapacity)
                return false;
            outVertices[written++] = cur;
        }
        // The crossing is stored between the two ends of its edge, which keeps the winding. The
        // square (0,0), (2,0), (2,2), (0,2) cut to x >= 1 becomes (1,0), (2,0), (2,2), (1,2) and
        // adds two cap points.
        Vector3f hit;
        if (curInside != nextInside && IntersectSegmentPlane(cur, next, plane, hit))
        {
            if (written >= outCapacity || capWritten >= capCapacity)
                return false;
            outVertices[written++] = hit;
            capVertices[capWritten++] = hit;
        }
    }
    outCount = written;
    capCount = capWritten;
    return written > 0;
}

bool ClipPolygonsAndProjectBounds(const Vector3f* vertices, const int* vertexCounts, int polygonCount,
    const Plane& plane, const Matrix4x4f& m, MinMaxAABB& bounds)
{
    Vector3f clipped[kMaxPolygonVertices];
    Vector3f cap[kMaxPolygonVertices];
    // Runs on across the polygons, so the crossings of the whole list share these 64 entries.
    int capCount = 0;
    bool ok = true;
    for (int p = 0; p < polygonCount; ++p)
    {
        int count = vertexCounts[p];
        int outCount = 0;
        // A polygon that does not fit adds nothing, but the ones after it are still projected.
        if (!ClipPolygonByPlane(count, vertices, plane, outCount, clipped, kMaxPolygonVertices, capCount, cap, kMaxPolygonVertices)
            && AnyInside(vertices, count, plane))
            ok = false;
        for (int i = 0; i < outCount; ++i)
        {
            Vector3f projected;
            m.PerspectiveMultiplyPoint3(clipped[i], projected);
            bounds.Encapsulate(projected);
        }
        // Moves on even when the polygon was cut away; a negative count must not move the pointer
        // back.
        vertices += std::max(count, 0);
    }
    for (int i = 0; i < capCount; ++i)
    {
        Vector3f projected;
        m.PerspectiveMultiplyPoint3(cap[i], projected);
        bounds.Encapsulate(projected);
    }
    return ok;
}

bool IntersectFrustumWithAABB(const Vector3f corners[8], const Vector3f& direction, const AABB& box,
    Vector3f* outPoints, int capacity, int& outCount)
{
    outCount = 0;
    // Corners 0 to 3 form one ring and 4 to 7 the opposite one, with i joined to i + 4. Each row
    // walks around its face, as the clipper needs.
    static const int kFaces[6][4] = {
        { 0, 1, 2, 3 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 }, { 1, 2, 6, 5 }, { 2, 3, 7, 6 }, { 3, 0, 4, 7 }
    };
    Solid solid;
    solid.faceCount = 6;
    for (int f = 0; f < 6; ++f)
    {
        solid.counts[f] = 4;
        for (int k = 0; k < 4; ++k)
            solid.vertices[f][k] = corners[kFaces[f][k]];
    }
    Vector3f lo = box.GetMin(), hi = box.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        Vector3f n = Vector3f::zero;
        n[axis] = 1.0f;
        // The two planes keep values from lo to hi on this axis: with lo = -2 the first distance
        // is p + 2.
        if (!ClipSolid(solid, Plane(n, -lo[axis])) || !ClipSolid(solid, Plane(-n, hi[axis])))
            return false;
    }

    int written = 0;
    for (int f = 0; f < solid.faceCount; ++f)
        for (int i = 0; i < solid.counts[f]; ++i)
        {
            const Vector3f& v = solid.vertices[f][i];
            bool seen = false;
            // Vertices sit at even indices, each followed by its exit point, hence the step of 2.
            for (int j = 0; j < written && !seen; j += 2)
                seen = SqrMagnitude(outPoints[j] - v) <= 1e-10f;
            if (seen)
                continue;
            // A vertex and its exit point are stored together or not at all; outCount is still 0
            // on this return.
            if (written + 2 > capacity)
                return false;
            outPoints[written++] = v;
            outPoints[written++] = RayExitPoint(v, direction, box);
        }
    outCount = written;
    return true;
}
