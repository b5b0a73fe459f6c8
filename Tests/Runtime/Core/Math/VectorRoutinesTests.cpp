/*
 * Checks the vector routines against results worked out by hand, mostly on inputs where a plain
 * formula would divide by zero or overflow: zero and parallel vectors, triangles without area,
 * empty lists. Results that must be exact are compared with EXPECT_EQ, rounded ones component by
 * component through a shared helper. The tests keep no common state.
 */
#include "Runtime/Core/Math/VectorRoutines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectNearVector(const Vector3f& a, const Vector3f& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}
} // namespace

TEST(VectorRoutinesTests, OrthoNormalizeAndPerpendiculars)
{
    // A zero first vector has no direction, so the x axis stands in for it; b is already
    // perpendicular to that and is only scaled from 3 to 1.
    Vector3f a(0, 0, 0), b(0, 3, 0);
    OrthoNormalize(a, b);
    EXPECT_EQ(a, Vector3f(1, 0, 0));
    EXPECT_EQ(b, Vector3f(0, 1, 0));

    a = Vector3f(0, 0, 2);
    b = Vector3f(0, 0, 5);   // parallel to a
    OrthoNormalize(a, b);
    EXPECT_EQ(b, OrthoNormalVectorFast(Vector3f(0, 0, 1)));

    a = Vector3f(1, 2, 3);
    // The dot product is -2 + 1 + 3 = 2, so b has a part along a that must be removed before it is
    // scaled to unit length.
    b = Vector3f(-2, 0.5f, 1);
    OrthoNormalize(a, b);
    EXPECT_NEAR(Dot(a, b), 0.0f, 1e-6);
    EXPECT_NEAR(Magnitude(b), 1.0f, 1e-6);

    EXPECT_EQ(OrthoNormalVectorFast(Vector3f(0, 0, 1)), Vector3f(0, -1, 0));
    EXPECT_EQ(OrthoNormalVectorFast(Vector3f(1, 0, 0)), Vector3f(0, 1, 0));
}

TEST(VectorRoutinesTests, NormalizeRobustHandlesTinyAndHugeVectors)
{
    float inv = -1.0f;
    EXPECT_EQ(NormalizeRobust(Vector3f(3e-6f, 0, 0), inv), Vector3f(0, 1, 0));
    EXPECT_EQ(inv, 0.0f);
    // The square of 1e30 exceeds the float range, so a plain length would be infinite.
    ExpectNearVector(NormalizeRobust(Vector3f(1e30f, 1e30f, 0), inv), Vector3f(0.7071068f, 0.7071068f, 0), 1e-6f, "huge");
    EXPECT_NEAR(inv * 1e30f, 0.7071068f, 1e-6);
    ExpectNearVector(NormalizeRobust(Vector3f(0, -3, 4), inv), Vector3f(0, -0.6f, 0.8f), 1e-6f, "3-4-5");
    EXPECT_NEAR(inv, 0.2f, 1e-7);
    float s, m;
    NormalizeRobustScaled(Vector3f(0, -3, 4), s, m);
    // m is the largest absolute component. Divided by 4 the vector is (0, -0.75, 1), of length
    // 1.25; s is the reciprocal, 0.8, so m / s gives the full length 5.
    EXPECT_EQ(m, 4.0f);
    EXPECT_NEAR(m / s, 5.0f, 1e-6);
}

TEST(VectorRoutinesTests, TriangleBarycentric)
{
    const Vector3f a(0, 0, 0), b(2, 0, 1), c(0, 3, 1);
    const struct { Vector3f p; Vector3f expected; } cases[] = {
        { a, Vector3f(1, 0, 0) }, { b, Vector3f(0, 1, 0) }, { c, Vector3f(0, 0, 1) },
        { (a + b + c) / 3.0f, Vector3f(1.0f / 3, 1.0f / 3, 1.0f / 3) },
    };
    for (const auto& t : cases)
        ExpectNearVector(TriangleBarycentric(a, b, c, t.p), t.expected, 1e-6f, "triangle");
}

TEST(VectorRoutinesTests, ZeroAreaTrianglesProjectOntoTheLongestEdge)
{
    // Collinear: the longest edge is c-a (from c to a in edge order).
    Vector3f w = TriangleBarycentric(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(4, 0, 0), Vector3f(3, 0, 0));
    // The point 3 lies three quarters of the way from a = 0 to c = 4, so c weighs 0.75, a the rest
    // and b nothing.
    ExpectNearVector(w, Vector3f(0.25f, 0.0f, 0.75f), 1e-6f, "collinear");
    EXPECT_FALSE(std::isnan(w.x));
    w = TriangleBarycentric(Vector3f(2, 2, 2), Vector3f(2, 2, 2), Vector3f(2, 2, 2), Vector3f(5, 0, 0));
    EXPECT_EQ(w, Vector3f(1, 0, 0));
}

TEST(VectorRoutinesTests, SegmentBoxes)
{
    // Ends in either order: a segment may run towards smaller coordinates.
    SegmentRecord segments[2] = { { 7, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0 }, { 7, Vector3f(-2, 5, 0.5f), Vector3f(-3, 2, 0), 0 } };
    AABB bounds = SegmentsBoundingBox(segments, 2);
    EXPECT_EQ(bounds.GetMin(), Vector3f(-3, 0, 0));
    EXPECT_EQ(bounds.GetMax(), Vector3f(1, 5, 1));
    EXPECT_EQ(SegmentsBoundingBox(segments, 0), AABB::zero);

    const AABB boxes[3] = { AABB(Vector3f(5, 5, 5), Vector3f(1, 1, 1)), AABB(Vector3f(2, 0.5f, 0.5f), Vector3f(1, 1, 1)),
        AABB(Vector3f(-2.5f, 3, 0.25f), Vector3f(0.1f, 0.1f, 0.1f)) };
    // The segment's box ends at x = 1, just where the second box (centre 2, half-size 1) begins.
    EXPECT_TRUE(SegmentBoxOverlapsAnyBox(segments[0], boxes, 2));   // touching counts
    EXPECT_FALSE(SegmentBoxOverlapsAnyBox(segments[0], boxes, 1));
    EXPECT_FALSE(SegmentBoxOverlapsAnyBox(segments[0], boxes, 0));
    EXPECT_TRUE(SegmentBoxOverlapsAnyBox(segments[1], boxes + 2, 1));
    EXPECT_FALSE(SegmentBoxOverlapsAnyBox(segments[1], boxes, 2));

    // A swept sphere's segment reaches its radius further each way; a
    // negative radius counts as none.
    SegmentRecord swept = { 7, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f };
    bounds = SegmentsBoundingBox(&swept, 1);
    EXPECT_EQ(bounds.GetMin(), Vector3f(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(bounds.GetMax(), Vector3f(1.5f, 1.5f, 1.5f));
    // Begins at x = 1.25: the swept box reaches 1.5, the one without a radius stops at 1.
    const AABB nearEnd(Vector3f(2, 1, 1), Vector3f(0.75f, 0.75f, 0.75f));
    EXPECT_TRUE(SegmentBoxOverlapsAnyBox(swept, &nearEnd, 1));
    EXPECT_FALSE(SegmentBoxOverlapsAnyBox(segments[0], &nearEnd, 1));
    swept.m_Radius = -4.0f;
    EXPECT_EQ(SegmentsBoundingBox(&swept, 1).GetMin(), Vector3f(0, 0, 0));
}
