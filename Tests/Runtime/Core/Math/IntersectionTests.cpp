/*
 * Exercises overlap, distance and culling tests between boxes, spheres and planes. The cases
 * cluster round exact contact, because the routines treat it differently: some count touching as a
 * hit, others do not, and callers depend on which. Plane tests come as a plain loop, a bit mask
 * and packs of four, and are compared on the same planes. A plane rejects a box only when the box
 * lies wholly on its negative side.
 */
#include "Runtime/Core/Math/Intersection.h"

#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

TEST(IntersectionTests, TouchingBoxesAreStrictOrInclusiveByContract)
{
    AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The boxes share the face x = 1 and nothing more, so only the inclusive and min/max tests
    // report a hit. The box after this one leaves a gap of 0.01, which all must reject.
    AABB b(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABB(a, b));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, b));
    EXPECT_TRUE(IntersectMinMaxAABB(MinMaxAABB(a), MinMaxAABB(b)));
    AABB apart(Vector3f(2.01f, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABBInclusive(a, apart));
    EXPECT_FALSE(IntersectMinMaxAABB(MinMaxAABB(a), MinMaxAABB(apart)));

    MinMaxAABB overlap(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_TRUE(IntersectionMinMaxAABB(MinMaxAABB(a), MinMaxAABB(AABB(Vector3f(1, 1, 0), Vector3f(1, 1, 1))), overlap));
    EXPECT_EQ(overlap.m_Min, Vector3f(0, 0, -1));
    EXPECT_EQ(overlap.m_Max, Vector3f(1, 1, 1));
    MinMaxAABB untouched(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    // On a miss the output box keeps its old value, so callers must look at the return value
    // before using it.
    EXPECT_FALSE(IntersectionMinMaxAABB(MinMaxAABB(a), MinMaxAABB(apart), untouched));
    EXPECT_EQ(untouched.m_Min, Vector3f(9, 9, 9));
}

TEST(IntersectionTests, DistancesAndContainment)
{
    AABB box(Vector3f(1, 1, 1), Vector3f(1, 2, 3));
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(2, 3, 4), box), 0.0f);   // on the surface
    // The box spans 0..2, -1..3 and -2..4. The point is 2 past it in x and 1 below it in y, and
    // only those excesses are squared and added.
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(4, -2, 1), box), 4.0f + 1.0f);
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(-2, 5, 6), box), 4.0f + 4.0f + 4.0f);
    // The sphere's centre is 2 away from the face x = 2, so a radius of exactly 2 only touches and
    // does not count.
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(4, 1, 1), 2.0f)));   // touching
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(4, 1, 1), 2.001f)));
    // Shared faces still count as inside, so a box contains itself. Moving it by 0.1 pushes one
    // face out.
    EXPECT_TRUE(IsAABBInsideAABB(AABB(Vector3f(1, 1, 1), Vector3f(1, 2, 3)), box));
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(1.1f, 1, 1), Vector3f(1, 2, 3)), box));
    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 3, 0)), 3.0f);
}

TEST(IntersectionTests, PlaneCullingTouchingIsVisible)
{
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Plane touching(Vector3f(1, 0, 0), -1.0f);    // dist -1, r 1: dist + r = 0
    Plane rejecting(Vector3f(1, 0, 0), -1.01f);
    EXPECT_TRUE(IntersectAABBPlanes(box, &touching, 1));
    EXPECT_FALSE(IntersectAABBPlanes(box, &rejecting, 1));
    // With no planes there is nothing to reject the box, so it is visible. A mask of 0 behaves the
    // same way.
    EXPECT_TRUE(IntersectAABBPlanes(box, &rejecting, 0));
    EXPECT_TRUE(TestPlanesAABB(&rejecting, 0, box));

    Plane planes[6];
    for (Plane& p : planes)
        p = Plane(Vector3f(0, 1, 0), 10.0f);
    EXPECT_TRUE(IntersectAABBFrustum(box, planes));
    // Only plane 5 rejects. Mask 0x1F covers planes 0 to 4 and so passes, while 0x20 picks out
    // plane 5 alone.
    planes[5] = rejecting;
    EXPECT_FALSE(IntersectAABBFrustum(box, planes));
    EXPECT_FALSE(TestPlanesAABB(planes, 6, box));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0x1F));
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes, 0x20));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0));
}

TEST(IntersectionTests, PlaneMasksWalkAtMost32Planes)
{
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    std::vector<Plane> planes(40, Plane(Vector3f(0, 0, 1), 5.0f));
    // Bit 31 set: must terminate and test plane 31.
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes.data(), 0x80000000u));
    planes[31] = Plane(Vector3f(0, 0, 1), -5.0f);
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes.data(), 0x80000000u));
    // This mask leaves out bit 31, so the rejecting plane is skipped.
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes.data(), 0x7FFFFFFFu));
    // More than 31 planes go through the plain loop, so plane 35 counts too.
    planes[31] = Plane(Vector3f(0, 0, 1), 5.0f);
    planes[35] = Plane(Vector3f(0, 0, 1), -5.0f);
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 40, box));
    // A count of 35 ends at plane 34, just short of the rejecting one.
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 35, box));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 32, box));
}

TEST(IntersectionTests, PackedPlanesGiveThePlainAnswer)
{
    Plane planes[5] = { Plane(Vector3f(1, 0, 0), 3.0f), Plane(Vector3f(-1, 0, 0), 3.0f), Plane(Vector3f(0, 1, 0), 3.0f),
        Plane(Vector3f(0, -1, 0), 3.0f), Plane(Vector3f(0, 0, 1), 3.0f) };
    PackedPlanes4 packs[2];
    // Five planes fill two packs of four, so the returned count is rounded up to 8.
    EXPECT_EQ(TransposePlanesToSoA(planes, 5, packs), 8);
    EXPECT_EQ(packs[1].nz[3], 1.0f);   // the gap repeats the pack's first plane
    // The planes enclose x and y within ±3 and z from -3 up. The second box reaches only z = -4
    // and the third starts at x = 3.5, so both are rejected. The last box ends exactly at z = -3
    // and still counts as visible.
    const AABB boxes[] = { AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)),
        AABB(Vector3f(4.5f, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, -4), Vector3f(1, 1, 1)) };
    for (const AABB& box : boxes)
        EXPECT_EQ(IntersectAABBPackedPlanes(box, packs, 5), IntersectAABBPlanes(box, planes, 5)) << box.m_Center.z;
    EXPECT_FALSE(IntersectSpherePackedPlanes(Sphere(Vector3f(0, 0, -4.1f), 1.0f), packs, 5));
    EXPECT_TRUE(IntersectSpherePackedPlanes(Sphere(Vector3f(0, 0, -4.0f), 1.0f), packs, 5));

    EXPECT_EQ(MinOutsideDistancePlanes(Vector3f(0, 0, 0), planes, 5), 0.0f);
    // The point is 2 outside in x and 4 outside in z. The smallest distance among the planes it
    // fails is returned, and a point inside all of them gives 0.
    EXPECT_EQ(MinOutsideDistancePlanes(Vector3f(5, 0, -7), planes, 5), 2.0f);
}

TEST(IntersectionTests, SphereAgainstTransformedBox)
{
    AABB local(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f tr;
    // The turn is about y, so the top face stays at y = 1. A sphere centred at y = 3 needs a
    // radius above 2 to reach it.
    tr.SetTR(Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, 0.7f, 0), kOrderZXY));
    Matrix4x4f scaled;
    scaled.SetTRS(Vector3f(10, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    Matrix4x4f skewed = Matrix4x4f::Identity();
    // World x becomes x + y, so the box's axes are no longer at right angles and need the general
    // path, flag 2.
    skewed.Get(0, 1) = 1.0f;   // y axis leans into x
    skewed.SetPosition(Vector3f(10, 0, 0));
    // Flag 0 is used for rigid matrices, 1 for uniform scale and 2 for any other. The scaled box
    // reaches 2 from its centre, so a sphere 3.5 away has a gap of 1.5: radius 1.6 hits and 1.4
    // misses. The skew leaves z alone, so the face stays at z = 1.
    const struct { const char* name; const Matrix4x4f* m; int flags; Sphere sphere; bool expected; } cases[] = {
        { "rigid, touching far", &tr, 0, Sphere(Vector3f(10, 3, 0), 1.9f), false },
        { "rigid, reaching", &tr, 0, Sphere(Vector3f(10, 3, 0), 2.1f), true },
        { "uniform scale", &scaled, 1, Sphere(Vector3f(13.5f, 0, 0), 1.6f), true },
        { "uniform scale, short", &scaled, 1, Sphere(Vector3f(13.5f, 0, 0), 1.4f), false },
        { "general, orthogonal", &scaled, 2, Sphere(Vector3f(10, 0, 3.5f), 1.6f), true },
        { "general, orthogonal short", &scaled, 2, Sphere(Vector3f(10, 0, 3.5f), 1.4f), false },
        { "general, centre inside", &skewed, 2, Sphere(Vector3f(10.1f, 0, 0), 0.5f), true },
        { "general, skewed far", &skewed, 2, Sphere(Vector3f(10, 0, 4), 1.0f), false },
        { "general, skewed near", &skewed, 2, Sphere(Vector3f(10, 0, 2.5f), 2.0f), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntersectSphereTransformedAABB(local, *c.m, c.flags, c.sphere), c.expected) << c.name;
}
