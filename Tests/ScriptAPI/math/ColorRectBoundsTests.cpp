#include <gtest/gtest.h>

#include <cmath>

#include "ScriptAPI/math/MathValueTypes.h"

namespace
{
using KemraEngine::Bounds;
using KemraEngine::Color;
using KemraEngine::LayerMask;
using KemraEngine::Plane;
using KemraEngine::Ray;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

void ExpectVector(Vector3 expected, Vector3 actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.z, actual.z) << what;
}
}

TEST(ColorValueTests, ConstantsArithmeticLerpAndInequality)
{
    const Color grey = Color::get_grey();
    EXPECT_EQ(0.5f, grey.r);
    EXPECT_EQ(1.0f, grey.a);
    const Color sum = Color::op_Addition(Color{0.25f, 0.5f, 0.0f, 1.0f}, Color{0.25f, 0.25f, 1.0f, 1.0f});
    EXPECT_EQ(0.5f, sum.r);
    EXPECT_EQ(0.75f, sum.g);
    EXPECT_EQ(2.0f, sum.a);
    const Color half = Color::op_Multiply(Color::get_white(), 0.5f);
    EXPECT_EQ(0.5f, half.b);
    EXPECT_EQ(0.5f, half.a);
    const struct
    {
        float t;
        float r;
    } lerps[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
    for (const auto& row : lerps)
        EXPECT_EQ(row.r, Color::Lerp(Color::get_black(), Color::get_white(), row.t).r) << row.t;
    EXPECT_FALSE(Color::op_Inequality(Color::get_red(), Color{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(Color::op_Inequality(Color::get_red(), Color{1.0f, 0.0f, 0.0f, 0.9999999f}));
    EXPECT_EQ(0.92156863f, Color::get_yellow().g);
}

TEST(RectValueTests, EdgesKeepTheOppositeEdgeAndEqualityHasNoTolerance)
{
    Rect rect{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(4.0f, rect.get_xMax());
    EXPECT_EQ(6.0f, rect.get_yMax());
    rect.set_xMin(0.0f);
    EXPECT_EQ(0.0f, rect.x);
    EXPECT_EQ(4.0f, rect.width);
    rect.set_yMin(3.0f);
    EXPECT_EQ(3.0f, rect.height);
    rect.set_xMax(10.0f);
    EXPECT_EQ(10.0f, rect.width);
    rect.set_yMax(4.0f);
    EXPECT_EQ(1.0f, rect.height);
    EXPECT_TRUE(Rect::op_Equality(Rect{1.0f, 2.0f, 3.0f, 4.0f}, Rect{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_FALSE(Rect::op_Equality(Rect{1.0f, 2.0f, 3.0f, 4.0f}, Rect{1.0f, 2.0f, 3.0f, 4.0000005f}));
    const Rect made = Rect::MinMaxRect(1.0f, 2.0f, 4.0f, 8.0f);
    EXPECT_EQ(3.0f, made.width);
    EXPECT_EQ(6.0f, made.height);
}

TEST(RectValueTests, ContainsTakesTheMinimumEdgesAndLeavesTheMaximumEdgesOut)
{
    const Rect rect{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(3.0f, rect.get_width());
    EXPECT_EQ(4.0f, rect.get_height());
    EXPECT_EQ(2.5f, rect.get_center().x);
    EXPECT_EQ(4.0f, rect.get_center().y);
    const struct
    {
        float x, y;
        bool inside;
    } rows[] = {{1.0f, 2.0f, true}, {3.9999998f, 5.9999995f, true}, {4.0f, 3.0f, false}, {2.0f, 6.0f, false},
        {0.9999999f, 3.0f, false}, {2.0f, 1.9999999f, false}, {2.5f, 4.0f, true}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.inside, rect.Contains(Vector2(row.x, row.y))) << row.x << ", " << row.y;
        EXPECT_EQ(row.inside, rect.Contains(Vector3(row.x, row.y, 100.0f))) << row.x << ", " << row.y;
    }
}

TEST(BoundsValueTests, SizeMinMaxAndEncapsulate)
{
    Bounds box = Bounds::Make(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    ExpectVector(Vector3(1.0f, 1.0f, 1.0f), box.extents, "extents");
    ExpectVector(Vector3(2.0f, 2.0f, 2.0f), box.get_size(), "size");
    box.Encapsulate(Vector3(3.0f, 0.0f, 0.0f));
    ExpectVector(Vector3(-1.0f, -1.0f, -1.0f), box.get_min(), "min");
    ExpectVector(Vector3(3.0f, 1.0f, 1.0f), box.get_max(), "max");
    ExpectVector(Vector3(1.0f, 0.0f, 0.0f), box.get_center(), "center");
    ExpectVector(Vector3(2.0f, 1.0f, 1.0f), box.extents, "grown extents");
    box.Encapsulate(Bounds::Make(Vector3(0.0f, 5.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f)));
    ExpectVector(Vector3(3.0f, 6.0f, 1.0f), box.get_max(), "max after a box");
    box.set_center(Vector3(0.0f, 0.0f, 0.0f));
    ExpectVector(Vector3(0.0f, 0.0f, 0.0f), box.center, "centre set");
}

TEST(PlaneRayValueTests, RaycastAndGetPoint)
{
    const Plane plane = Plane::Make(Vector3(0.0f, 0.0f, -2.0f), Vector3(0.0f, 0.0f, 5.0f));
    ExpectVector(Vector3(0.0f, 0.0f, -1.0f), plane.normal, "normalised");
    EXPECT_EQ(5.0f, plane.distance);
    float enter = -1.0f;
    EXPECT_TRUE(plane.Raycast(Ray{Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)}, &enter));
    EXPECT_EQ(5.0f, enter);
    // Parallel: false with 0; pointing away: false with a negative distance; on the plane: 0 and false.
    EXPECT_FALSE(plane.Raycast(Ray{Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)}, &enter));
    EXPECT_EQ(0.0f, enter);
    EXPECT_FALSE(plane.Raycast(Ray{Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f)}, &enter));
    EXPECT_EQ(-5.0f, enter);
    EXPECT_FALSE(plane.Raycast(Ray{Vector3(0.0f, 0.0f, 5.0f), Vector3(0.0f, 0.0f, 1.0f)}, &enter));
    EXPECT_EQ(0.0f, enter);
    const Ray ray{Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 1.0f, 0.0f)};
    ExpectVector(Vector3(1.0f, 4.5f, 3.0f), ray.GetPoint(2.5f), "point");
}

TEST(LayerMaskValueTests, ConvertsToAndFromAnInteger)
{
    EXPECT_EQ(-1, LayerMask::op_Implicit(LayerMask::FromInt(-1)));
    EXPECT_EQ(0x20, LayerMask::op_Implicit(LayerMask{0x20}));
    EXPECT_EQ(0x104, LayerMask::FromInt(0x104).mask);
}
