/*
 * Builds trail strips from a few points and checks positions, texture coordinates, colours and
 * bounds. Each point yields two vertices, so the vertex vector must hold twice the point count
 * before the builder runs. With both camera matrices set to identity the eye is at the origin, and
 * side vectors can be worked out by hand.
 */
#include "Runtime/Core/Math/TrailStripBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The result keeps pointers to the vector's storage and to the bounds, so both must outlive it and
// the vector must not be resized afterwards. Value initialisation leaves useFiveColors at 0, which
// selects the start and end colours.
StripBuildParams MakeParams(std::vector<TrailVertex>& vertices, MinMaxAABB& bounds)
{
    StripBuildParams params = {};
    params.vertices = vertices.data();
    params.bounds = &bounds;
    params.worldToCamera.SetIdentity();
    params.cameraToWorld.SetIdentity();
    params.startWidth = 1.0f;
    params.endWidth = 1.0f;
    params.startColor = ColorRGBA32(255, 0, 0, 255);
    params.endColor = ColorRGBA32(0, 0, 255, 128);
    return params;
}
} // namespace

TEST(TrailStripBuilderTests, TwoPointsAcrossTheViewMakeARectangle)
{
    std::vector<TrailVertex> vertices(4);
    MinMaxAABB bounds;
    StripBuildParams params = MakeParams(vertices, bounds);
    const Vector3f points[2] = { Vector3f(0, 0, -5), Vector3f(1, 0, -5) };
    BuildTrailStrip(params, points, 2);
    // Side vector: V × D = (0,0,-5) × (-1,0,0) = (0,5,0) → (0,1,0).
    EXPECT_EQ(vertices[0].position, Vector3f(0, -0.5f, -5));
    EXPECT_EQ(vertices[1].position, Vector3f(0, 0.5f, -5));
    EXPECT_EQ(vertices[2].position, Vector3f(1, -0.5f, -5));
    EXPECT_EQ(vertices[3].position, Vector3f(1, 0.5f, -5));
    EXPECT_EQ(vertices[0].v, 1.0f);
    EXPECT_EQ(vertices[1].v, 0.0f);
    EXPECT_EQ(vertices[0].u, 0.0f);
    EXPECT_EQ(vertices[3].u, 1.0f);
    EXPECT_EQ(vertices[0].color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(vertices[3].color, ColorRGBA32(0, 0, 255, 128));
    EXPECT_EQ(bounds.m_Min, Vector3f(0, 0, -5));   // the points, not the wider strip
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 0, -5));
}

TEST(TrailStripBuilderTests, SegmentTowardTheCameraHasNoWidth)
{
    std::vector<TrailVertex> vertices(4);
    MinMaxAABB bounds;
    StripBuildParams params = MakeParams(vertices, bounds);
    // The segment runs along the line of sight, so V × D is zero and both vertices of each pair
    // coincide.
    const Vector3f points[2] = { Vector3f(0, 0, -5), Vector3f(0, 0, -9) };
    BuildTrailStrip(params, points, 2);
    EXPECT_EQ(vertices[0].position, vertices[1].position);
    EXPECT_EQ(vertices[2].position, vertices[3].position);
}

TEST(TrailStripBuilderTests, FiveColourKeysInFixedPoint)
{
    std::vector<TrailVertex> vertices(6);
    MinMaxAABB bounds;
    StripBuildParams params = MakeParams(vertices, bounds);
    params.useFiveColors = 1;
    params.colors[0] = ColorRGBA32(255, 0, 0, 255);
    params.colors[1] = ColorRGBA32(0, 255, 0, 255);
    params.colors[2] = ColorRGBA32(0, 0, 255, 255);
    params.colors[3] = ColorRGBA32(255, 255, 255, 255);
    params.colors[4] = ColorRGBA32(0, 0, 0, 255);
    // Three points put the colour lookups at t = 0, 0.5 and 1. The blue of 254 at the middle
    // matches a blend 255/256 of the way to the third key: 255·255/256 = 254.004, cut to 254.
    const Vector3f points[3] = { Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 1, -5) };
    BuildTrailStrip(params, points, 3);
    EXPECT_EQ(vertices[0].color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(vertices[2].color, ColorRGBA32(0, 0, 254, 255));   // t = 0.5
    EXPECT_EQ(vertices[4].color, ColorRGBA32(0, 0, 0, 255));     // 255/256 of white to black
    EXPECT_EQ(bounds.m_Max, Vector3f(2, 1, -5));
}

TEST(TrailStripBuilderTests, FewerThanTwoPointsWriteNothing)
{
    std::vector<TrailVertex> vertices(2);
    vertices[0].u = 42.0f;
    // The bounds start with values that exclude the point (5, 5, 5), so an update would be
    // visible.
    MinMaxAABB bounds(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    StripBuildParams params = MakeParams(vertices, bounds);
    const Vector3f point(5, 5, 5);
    BuildTrailStrip(params, &point, 1);
    BuildTrailStrip(params, &point, 0);
    EXPECT_EQ(vertices[0].u, 42.0f);
    EXPECT_EQ(bounds.m_Min, Vector3f(1, 1, 1));
    EXPECT_EQ(bounds.m_Max, Vector3f(2, 2, 2));
}
