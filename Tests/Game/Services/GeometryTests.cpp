/*
 * Checks the plane geometry of ConnectivityCheck: a point against a polygon, a segment against a
 * segment or a polygon, and a point on a segment. The first three answer with small codes instead
 * of true and false, and the tables fix which code belongs to which case, boundaries included.
 * Polygons are built from a flat list of numbers, x before y.
 */
#include <gtest/gtest.h>

#include "Game/Services/ConnectivityCheck.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace services
{
namespace
{
using KemraEngine::Vector2;

class GeometryTests : public ServicesTest
{
};

covane::Array* Square()
{
    // The corners run (0, 0), (2, 0), (2, 2), (0, 2); the edge back to the first corner is not
    // written out.
    return Polygon({0, 0, 2, 0, 2, 2, 0, 2});
}

TEST_F(GeometryTests, PointsAgainstASquare)
{
    // 1 stands for a corner, 3 for inside and 0 for outside. Edge points between corners go either
    // way: (1, 0) on the bottom edge counts as outside, (2, 1) on the right edge as inside.
    const struct
    {
        Vector2 point;
        int32_t expected;
    } rows[] = {
        {{1, 1}, 3}, {{0, 0}, 1}, {{2, 2}, 1}, {{3, 1}, 0}, {{1, 0}, 0}, {{2, 1}, 3},
        // Within engine vector equality of a corner is the corner.
        {{2.0f + 5e-6f, 2.0f}, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, ConnectivityCheck::PointInPolygon(row.point, Square()))
            << row.point.x << ", " << row.point.y;
}

TEST_F(GeometryTests, PointsAgainstDegeneratePolygons)
{
    EXPECT_EQ(0, ConnectivityCheck::PointInPolygon(Vector2(0, 0), Polygon({})));
    EXPECT_EQ(1, ConnectivityCheck::PointInPolygon(Vector2(1, 2), Polygon({1, 2})));
    // One point: exact coordinates only.
    EXPECT_EQ(0, ConnectivityCheck::PointInPolygon(Vector2(1.0f + 5e-6f, 2), Polygon({1, 2})));
    // Two points act as a segment: (1, 1) lies on it, while (3, 3) is on the same line but past
    // its end.
    EXPECT_EQ(1, ConnectivityCheck::PointInPolygon(Vector2(1, 1), Polygon({0, 0, 2, 2})));
    EXPECT_EQ(0, ConnectivityCheck::PointInPolygon(Vector2(3, 3), Polygon({0, 0, 2, 2})));
}

TEST_F(GeometryTests, SegmentPairs)
{
    // A hit is 2 and a miss 0. Where B starts on the middle of A, the side it leaves on decides:
    // downwards is a hit, upwards is not. Collinear and zero-length segments are misses.
    const struct
    {
        const char* name;
        Vector2 a1, a2, b1, b2;
        int32_t expected;
    } rows[] = {
        {"shared end", {0, 0}, {2, 0}, {2, 0}, {3, 5}, 2},
        {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 2},
        {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 0},
        {"degenerate A", {1, 1}, {1, 1}, {0, 0}, {2, 2}, 0},
        {"degenerate B", {0, 0}, {2, 2}, {1, 1}, {1, 1}, 0},
        {"touching from below", {0, 0}, {2, 0}, {1, 0}, {1, -1}, 2},
        {"touching from above", {0, 0}, {2, 0}, {1, 0}, {1, 1}, 0},
        {"crossing the line past the end", {0, 0}, {2, 0}, {3, -1}, {3, 1}, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, ConnectivityCheck::SegmentsIntersect(row.a1, row.a2, row.b1, row.b2)) << row.name;
}

TEST_F(GeometryTests, SegmentsAgainstPolygons)
{
    // 2 means an edge is crossed, 3 that the segment lies inside without meeting an edge, and 1
    // that a one-point polygon lies on the segment.
    EXPECT_EQ(2, ConnectivityCheck::SegmentHitsPolygon(Vector2(-1, 1), Vector2(3, 1), Square()));
    EXPECT_EQ(3, ConnectivityCheck::SegmentHitsPolygon(Vector2(0.5f, 0.5f), Vector2(1.5f, 1.5f), Square()));
    EXPECT_EQ(0, ConnectivityCheck::SegmentHitsPolygon(Vector2(3, 3), Vector2(4, 4), Square()));
    EXPECT_EQ(0, ConnectivityCheck::SegmentHitsPolygon(Vector2(3, 3), Vector2(4, 4), Polygon({})));
    EXPECT_EQ(1, ConnectivityCheck::SegmentHitsPolygon(Vector2(0, 0), Vector2(2, 0), Polygon({1, 0})));
    EXPECT_EQ(0, ConnectivityCheck::SegmentHitsPolygon(Vector2(0, 0), Vector2(2, 0), Polygon({5, 0})));
    // DrawBox is the same test with the segment's coordinates given one by one.
    EXPECT_EQ(2, ConnectivityCheck::DrawBox(-1, 1, 3, 1, Square()));
}

// A horizontal segment's line test is 0 = 0 everywhere on its line: the
// point must lie between its ends as well.
TEST_F(GeometryTests, APointOnAHorizontalSegmentsLineButPastItsEndIsNotOnIt)
{
    EXPECT_FALSE(ConnectivityCheck::PointOnSegment(Vector2(5, 0), Vector2(0, 0), Vector2(1, 0)));
    EXPECT_TRUE(ConnectivityCheck::PointOnSegment(Vector2(0.5f, 0), Vector2(0, 0), Vector2(1, 0)));
    EXPECT_TRUE(ConnectivityCheck::PointOnSegment(Vector2(1, 5), Vector2(1, 0), Vector2(1, 6)));
    EXPECT_FALSE(ConnectivityCheck::PointOnSegment(Vector2(1, 7), Vector2(1, 0), Vector2(1, 6)));
    EXPECT_TRUE(ConnectivityCheck::PointOnSegment(Vector2(1, 1), Vector2(0, 0), Vector2(2, 2)));
    // (1, 1.5) is within the segment's range in both x and y but off its line, so the range check
    // alone is not enough.
    EXPECT_FALSE(ConnectivityCheck::PointOnSegment(Vector2(1, 1.5f), Vector2(0, 0), Vector2(2, 2)));
}

TEST_F(GeometryTests, ANullPolygonRaisesNullReference)
{
    // Null raises, unlike the empty polygon above, which answers 0.
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([] { ConnectivityCheck::PointInPolygon(Vector2(0, 0), nullptr); }).className);
    EXPECT_EQ("System.NullReferenceException",
        RaisedBy([] { ConnectivityCheck::SegmentHitsPolygon(Vector2(0, 0), Vector2(1, 1), nullptr); }).className);
}
}
}
