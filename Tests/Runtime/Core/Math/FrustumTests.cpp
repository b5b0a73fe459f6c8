/*
 * Tests frustum corners, depth slices, bounding spheres and the clipping of polygons and frusta.
 * Most cases start from eight corners, near face first and then far, with corner i and i + 4 on
 * the same edge; the slice and sphere routines rely on that numbering. The clipping tests look as
 * much at the limits of the output arrays as at the geometry, using marker vectors just past the
 * permitted end.
 */
#include "Runtime/Core/Math/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
void ExpectNearVector(const Vector3f& a, const Vector3f& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Inverts a 90 degree projection with near 1 and far 10, then unprojects the corners into out. The
// angle makes the half width equal to the depth, which keeps expected values simple.
Vector3f PerspectiveCorners(Vector3f out[8])
{
    Matrix4x4f projection, inverse;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    Matrix4x4f::InvertFull(projection, inverse);
    GetFrustumCorners(inverse, out);
    return out[0];
}
} // namespace

TEST(FrustumTests, CornersOfIdentityAndPerspective)
{
    Vector3f corners[8];
    GetFrustumCorners(Matrix4x4f::Identity(), corners);
    const Vector3f cube[8] = { Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1) };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], cube[i]) << i;

    PerspectiveCorners(corners);
    for (int i = 0; i < 8; ++i)
    {
        // The view looks down -z, so near corners sit at ±1 with z = -1 and far corners at ±10
        // with z = -10.
        float depth = i < 4 ? 1.0f : 10.0f;
        ExpectNearVector(corners[i], Vector3f(cube[i].x * depth, cube[i].y * depth, -depth), 1e-4f, "perspective corner");
    }

    Matrix4x4f degenerate = Matrix4x4f::Identity();
    degenerate.Get(3, 3) = 0.0f;   // w = 0 for the z = 0 plane... and ±1 elsewhere
    // With the whole bottom row zero, every corner gets w = 0. The expected result is the zero
    // vector instead of a division by zero.
    degenerate.Get(3, 2) = 0.0f;
    GetFrustumCorners(degenerate, corners);
    EXPECT_EQ(corners[0], Vector3f(0, 0, 0));
}

TEST(FrustumTests, SliceCornersAndSpheres)
{
    Vector3f corners[8], slice[8];
    PerspectiveCorners(corners);
    // The two fractions run along each near to far edge, so slice corner 6 at 0.5 is the midpoint
    // of corners 2 and 6.
    GetFrustumSliceCorners(corners, 0.0f, 0.5f, slice);
    ExpectNearVector(slice[0], corners[0], 1e-6f, "near slice corner");
    ExpectNearVector(slice[6], (corners[2] + corners[6]) * 0.5f, 1e-5f, "mid slice corner");

    Vector3f center;
    float radius;
    CalculateSliceBoundingSphere(corners, center, radius);
    // A point equally far from all corners would lie at z = -16.5, beyond the far face. The
    // smaller sphere centred on the far face is expected instead: its radius is sqrt(200), and the
    // near corners are only about 9.1 away.
    ExpectNearVector(center, Vector3f(0, 0, -10), 1e-4f, "perspective sphere");
    EXPECT_NEAR(radius, 14.142136f, 1e-4);

    GetFrustumCorners(Matrix4x4f::Identity(), corners);
    CalculateSliceBoundingSphere(corners, center, radius);
    ExpectNearVector(center, Vector3f(0, 0, 0), 1e-6f, "cube sphere");
    EXPECT_NEAR(radius, 1.7320508f, 1e-6);
}

TEST(FrustumTests, CoplanarSliceFallsBackToBoundsSphere)
{
    Vector3f corners[8];
    // Corners 0, 3, 5 and 7 all lie in z = 0, so no unique sphere passes through them. The answer
    // comes from their bounds, 0..10 by 0..5, with radius sqrt(25 + 6.25). The other corners stay
    // far off, so using them would move the result.
    for (Vector3f& c : corners)
        c = Vector3f(100, 100, 100);
    corners[0] = Vector3f(0, 0, 0);
    corners[3] = Vector3f(0, 1, 0);
    corners[5] = Vector3f(3, 0, 0);
    corners[7] = Vector3f(10, 5, 0);
    Vector3f center;
    float radius;
    CalculateSliceBoundingSphere(corners, center, radius);
    ExpectNearVector(center, Vector3f(5, 2.5f, 0), 1e-6f, "coplanar centre");
    EXPECT_NEAR(radius, std::sqrt(31.25f), 1e-6);
}

TEST(FrustumTests, LightPyramid)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    Vector3f points[5];
    // The apex is the matrix position. The base lies 4 along +z and reaches 2 to each side in x
    // and y, so corner 1 is (1 - 2, 2 - 2, 3 + 4).
    GetLightPyramid(m, 4.0f, 2.0f, points);
    EXPECT_EQ(points[0], Vector3f(1, 2, 3));
    EXPECT_EQ(points[1], Vector3f(-1, 0, 7));
    EXPECT_EQ(points[3], Vector3f(3, 4, 7));
}

TEST(FrustumTests, SegmentPlane)
{
    // A point is on the plane when normal · p + distance is zero, so this is the plane y = 1.
    Plane plane(Vector3f(0, 1, 0), -1.0f);
    Vector3f hit(9, 9, 9);
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 4, 0), plane, hit));
    EXPECT_EQ(hit, Vector3f(0, 1, 0));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(5, 1, 0), plane, hit));   // in the plane
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(5, 2, 0), plane, hit));   // parallel
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 3, 0), plane, hit));   // does not reach
}

TEST(FrustumTests, ClipPolygonByPlane)
{
    const Vector3f triangle[3] = { Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(0, 2, 0) };
    Vector3f out[8], cap[8];
    int outCount = -1, capCount = 0;
    EXPECT_TRUE(ClipPolygonByPlane(3, triangle, Plane(Vector3f(0, 1, 0), 0.0f), outCount, out, 8, capCount, cap, 8));
    ASSERT_EQ(outCount, 3);
    EXPECT_EQ(out[2], triangle[2]);
    EXPECT_EQ(capCount, 0);
    EXPECT_FALSE(ClipPolygonByPlane(3, triangle, Plane(Vector3f(0, -1, 0), 0.0f), outCount, out, 8, capCount, cap, 8));
    EXPECT_EQ(outCount, 0);
    EXPECT_FALSE(ClipPolygonByPlane(2, triangle, Plane(Vector3f(0, 1, 0), 0.0f), outCount, out, 8, capCount, cap, 8));

    // The plane is y = 1.5 and only the vertex at y = 2 is in front. Two edges cross it, giving
    // two cap points and a kept triangle of one old and two new vertices.
    EXPECT_TRUE(ClipPolygonByPlane(3, triangle, Plane(Vector3f(0, 1, 0), -1.5f), outCount, out, 8, capCount, cap, 8));
    EXPECT_EQ(outCount, 3);
    EXPECT_EQ(capCount, 2);
    EXPECT_NEAR(cap[0].y, 1.5f, 1e-6);
}

TEST(FrustumTests, ClipRefusesToOverrunItsLists)
{
    // A zigzag crossing y = 0 eight times: eight cap points.
    const Vector3f zigzag[8] = { Vector3f(0, 1, 0), Vector3f(1, -1, 0), Vector3f(2, 1, 0), Vector3f(3, -1, 0),
        Vector3f(4, 1, 0), Vector3f(5, -1, 0), Vector3f(6, 1, 0), Vector3f(7, -1, 0) };
    const Vector3f kCanary(-77, -77, -77);
    Vector3f out[17], cap[3];
    for (Vector3f& v : out)
        v = kCanary;
    for (Vector3f& v : cap)
        v = kCanary;
    // outCount starts at 5 so that the refused call must itself reset it to 0.
    int outCount = 5, capCount = 0;
    EXPECT_FALSE(ClipPolygonByPlane(8, zigzag, Plane(Vector3f(0, 1, 0), 0.0f), outCount, out, 16, capCount, cap, 2));
    EXPECT_EQ(outCount, 0);
    EXPECT_EQ(capCount, 0);
    EXPECT_EQ(cap[2], kCanary);

    capCount = 0;
    EXPECT_FALSE(ClipPolygonByPlane(8, zigzag, Plane(Vector3f(0, 1, 0), 0.0f), outCount, out, 5, capCount, cap, 3));
    // The array is not refilled between the two calls, so neither may have written a sixth vertex.
    EXPECT_EQ(out[5], kCanary);

    Vector3f bigCap[8];
    capCount = 0;
    EXPECT_TRUE(ClipPolygonByPlane(8, zigzag, Plane(Vector3f(0, 1, 0), 0.0f), outCount, out, 16, capCount, bigCap, 8));
    // Four vertices lie above the plane and all eight edges cross it: 4 + 8 = 12.
    EXPECT_EQ(outCount, 12);
    EXPECT_EQ(capCount, 8);
    EXPECT_EQ(out[16], kCanary);
}

TEST(FrustumTests, ClipPolygonsAndProjectBounds)
{
    const Vector3f square[4] = { Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0) };
    const int counts[1] = { 4 };
    MinMaxAABB bounds;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2));
    // The plane keeps x >= 0, leaving 0..1 by -1..1, and the scale of 2 then gives the bounds
    // below.
    EXPECT_TRUE(ClipPolygonsAndProjectBounds(square, counts, 1, Plane(Vector3f(1, 0, 0), 0.0f), scale, bounds));
    EXPECT_EQ(bounds.m_Min, Vector3f(0, -2, 0));
    EXPECT_EQ(bounds.m_Max, Vector3f(2, 2, 0));
}

TEST(FrustumTests, FrustumClippedByBox)
{
    Vector3f corners[8];
    // Min/max corners run round each z face, which is the frustum corner order. The centre and
    // extent box numbers its corners differently and would not fit here.
    MinMaxAABB(Vector3f(-2, -2, -2), Vector3f(2, 2, 2)).GetCorners(corners);
    AABB box(Vector3f(1, 0, 0), Vector3f(1, 1, 1));   // x 0..2, y -1..1, z -1..1
    Vector3f points[64];
    int count = 0;
    ASSERT_TRUE(IntersectFrustumWithAABB(corners, Vector3f(0, 0, 1), box, points, 64, count));
    ASSERT_EQ(count, 16);   // the box's 8 corners, each with its exit point
    for (int i = 0; i < count; i += 2)
    {
        EXPECT_GE(points[i].x, -1e-5f);
        EXPECT_LE(points[i].x, 2.0f + 1e-5f);
        EXPECT_NEAR(std::fabs(points[i].y), 1.0f, 1e-5);
        EXPECT_NEAR(points[i + 1].z, 1.0f, 1e-5);   // leaves through the +z face
        EXPECT_EQ(points[i + 1].x, points[i].x);
    }
    // Sixteen points do not fit into ten, so the call fails and reports no points rather than a
    // partial list.
    EXPECT_FALSE(IntersectFrustumWithAABB(corners, Vector3f(0, 0, 1), box, points, 10, count));
    EXPECT_EQ(count, 0);
}
