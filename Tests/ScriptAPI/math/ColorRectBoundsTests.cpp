/*
 * Exercises the small math value types and the RectOffset wrapper by calling their operators and
 * methods directly and comparing the results with literals. Inputs are mostly picked so that the
 * float results come out exact, which lets the checks use plain equality instead of a tolerance.
 * Edge cases sit in small tables walked by a loop, with the input printed when a row fails. Tests
 * that box a value or create a RectOffset look classes up by name, so they need the scripting
 * runtime that the shared test environment starts before the first test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <limits>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/math/RectOffset.h"
#include "Tests/ScriptAPI/math/MathTestWorld.h"

namespace
{
using KemraEngine::Bounds;
using KemraEngine::Color;
using KemraEngine::Color32;
using KemraEngine::Keyframe;
using KemraEngine::LayerMask;
using KemraEngine::Plane;
using KemraEngine::Ray;
using KemraEngine::Rect;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Compares exactly, component by component: zeros of either sign count as equal, and a NaN
// component can never pass. The label tells apart several calls in one test.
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
    // Alpha is added like the other channels and nothing is clamped: 1 + 1 gives 2.
    const Color sum = Color::op_Addition(Color{0.25f, 0.5f, 0.0f, 1.0f}, Color{0.25f, 0.25f, 1.0f, 1.0f});
    EXPECT_EQ(0.5f, sum.r);
    EXPECT_EQ(0.75f, sum.g);
    EXPECT_EQ(2.0f, sum.a);
    // The scalar multiplies alpha as well, so half of white is also half transparent.
    const Color half = Color::op_Multiply(Color::get_white(), 0.5f);
    EXPECT_EQ(0.5f, half.b);
    EXPECT_EQ(0.5f, half.a);
    // Going from black to white makes red equal to the clamped t: -1 is treated as 0 and 2 as 1.
    const struct
    {
        float t;
        float r;
    } lerps[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
    for (const auto& row : lerps)
        EXPECT_EQ(row.r, Color::Lerp(Color::get_black(), Color::get_white(), row.t).r) << row.t;
    EXPECT_FALSE(Color::op_Inequality(Color::get_red(), Color{1.0f, 0.0f, 0.0f, 1.0f}));
    // Colours compare as Vector4s, within 1e-10 of squared distance.
    EXPECT_FALSE(Color::op_Inequality(Color::get_red(), Color{1.0f, 0.0f, 0.0f, 0.9999999f}));
    // One step of five decimals is enough to differ: 1 - 0.99999f is about 1.0014e-5 in float, and
    // its square is just over 1e-10.
    EXPECT_TRUE(Color::op_Inequality(Color::get_red(), Color{1.0f, 0.0f, 0.0f, 0.99999f}));
    // Yellow has a blue part that is not zero. Comparing bit patterns makes a constant that is off
    // by one unit in the last place fail.
    EXPECT_EQ(0x3F6BEBECu, mathtests::Bits(Color::get_yellow().g));
    EXPECT_EQ(0x3C808081u, mathtests::Bits(Color::get_yellow().b));
}

TEST(RectValueTests, EdgesKeepTheOppositeEdgeAndEqualityHasNoTolerance)
{
    // The setters below run on one rectangle in sequence, so each expected value depends on the
    // steps before it.
    Rect rect{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(4.0f, rect.get_xMax());
    EXPECT_EQ(6.0f, rect.get_yMax());
    // Moving the left edge from 1 to 0 leaves the right edge at 4, so the width grows from 3 to 4.
    rect.set_xMin(0.0f);
    EXPECT_EQ(0.0f, rect.x);
    EXPECT_EQ(4.0f, rect.width);
    // The top value stays at 6, so raising the lower edge from 2 to 3 shrinks the height to 3.
    rect.set_yMin(3.0f);
    EXPECT_EQ(3.0f, rect.height);
    // A maximum setter changes the size and not the origin: 10 - 0 gives width 10, and below 4 - 3
    // gives height 1.
    rect.set_xMax(10.0f);
    EXPECT_EQ(10.0f, rect.width);
    rect.set_yMax(4.0f);
    EXPECT_EQ(1.0f, rect.height);
    EXPECT_TRUE(Rect::op_Equality(Rect{1.0f, 2.0f, 3.0f, 4.0f}, Rect{1.0f, 2.0f, 3.0f, 4.0f}));
    // 4.0000005f is the next float above 4, the smallest difference a height of 4 can have.
    EXPECT_FALSE(Rect::op_Equality(Rect{1.0f, 2.0f, 3.0f, 4.0f}, Rect{1.0f, 2.0f, 3.0f, 4.0000005f}));
    // The arguments are edges, not sizes: 4 - 1 = 3 wide and 8 - 2 = 6 high.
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
    // The rectangle spans x from 1 to 4 and y from 2 to 6. The rows probe each edge and the float
    // just beside it: 3.9999998 is inside while 4 is not, and 1 is inside while 0.9999999 is not.
    const struct
    {
        float x, y;
        bool inside;
    } rows[] = {{1.0f, 2.0f, true}, {3.9999998f, 5.9999995f, true}, {4.0f, 3.0f, false}, {2.0f, 6.0f, false},
        {0.9999999f, 3.0f, false}, {2.0f, 1.9999999f, false}, {2.5f, 4.0f, true}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.inside, rect.Contains(Vector2(row.x, row.y))) << row.x << ", " << row.y;
        // The Vector3 overload ignores z, so a point far off the plane gives the same answer.
        EXPECT_EQ(row.inside, rect.Contains(Vector3(row.x, row.y, 100.0f))) << row.x << ", " << row.y;
    }
}

TEST(BoundsValueTests, SizeMinMaxAndEncapsulate)
{
    // Make takes a centre and a full size, but the box stores half the size: 2 becomes extents of
    // 1.
    Bounds box = Bounds::Make(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    ExpectVector(Vector3(1.0f, 1.0f, 1.0f), box.extents, "extents");
    ExpectVector(Vector3(2.0f, 2.0f, 2.0f), box.get_size(), "size");
    // Growing works on the corners, so the centre moves as well. The minimum stays at -1 and the
    // maximum x becomes 3, which puts the centre at x = 1 with an x extent of 2.
    box.Encapsulate(Vector3(3.0f, 0.0f, 0.0f));
    ExpectVector(Vector3(-1.0f, -1.0f, -1.0f), box.get_min(), "min");
    ExpectVector(Vector3(3.0f, 1.0f, 1.0f), box.get_max(), "max");
    ExpectVector(Vector3(1.0f, 0.0f, 0.0f), box.get_center(), "center");
    ExpectVector(Vector3(2.0f, 1.0f, 1.0f), box.extents, "grown extents");
    // The added box spans y from 4 to 6, so the maximum y rises to 6 while x and z keep their
    // larger or equal old values.
    box.Encapsulate(Bounds::Make(Vector3(0.0f, 5.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f)));
    ExpectVector(Vector3(3.0f, 6.0f, 1.0f), box.get_max(), "max after a box");
    box.set_center(Vector3(0.0f, 0.0f, 0.0f));
    ExpectVector(Vector3(0.0f, 0.0f, 0.0f), box.center, "centre set");
}

TEST(PlaneRayValueTests, RaycastAndGetPoint)
{
    // The arguments are a normal and a point. The distance is minus the dot product of the unit
    // normal and the point: -(-1 * 5) = 5.
    const Plane plane = Plane::Make(Vector3(0.0f, 0.0f, -2.0f), Vector3(0.0f, 0.0f, 5.0f));
    ExpectVector(Vector3(0.0f, 0.0f, -1.0f), plane.normal, "normalised");
    EXPECT_EQ(5.0f, plane.distance);
    // Starts at a value that the first cast must overwrite, so a Raycast that left it alone would
    // be noticed.
    float enter = -1.0f;
    // The distance along the ray is -(origin dot normal + distance) / (direction dot normal), here
    // -(0 + 5) / -1 = 5.
    EXPECT_TRUE(plane.Raycast(Ray{Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)}, &enter));
    EXPECT_EQ(5.0f, enter);
    // Parallel: false with 0; pointing away: false with a negative distance; on the plane: 0 and false.
    EXPECT_FALSE(plane.Raycast(Ray{Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)}, &enter));
    EXPECT_EQ(0.0f, enter);
    // With the direction reversed the divisor is +1, so the same formula gives -5. The value is
    // still written although the result is false.
    EXPECT_FALSE(plane.Raycast(Ray{Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f)}, &enter));
    EXPECT_EQ(-5.0f, enter);
    // The origin lies on the plane: -5 + 5 = 0. A hit needs a distance above zero, so this one is
    // refused.
    EXPECT_FALSE(plane.Raycast(Ray{Vector3(0.0f, 0.0f, 5.0f), Vector3(0.0f, 0.0f, 1.0f)}, &enter));
    EXPECT_EQ(0.0f, enter);
    const Ray ray{Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 1.0f, 0.0f)};
    ExpectVector(Vector3(1.0f, 4.5f, 3.0f), ray.GetPoint(2.5f), "point");
}

TEST(LayerMaskValueTests, ConvertsToAndFromAnInteger)
{
    // -1 has each of the 32 bits set, so the round trip shows that the sign bit survives.
    EXPECT_EQ(-1, LayerMask::op_Implicit(LayerMask::FromInt(-1)));
    EXPECT_EQ(0x20, LayerMask::op_Implicit(LayerMask{0x20}));
    EXPECT_EQ(0x104, LayerMask::FromInt(0x104).mask);
}

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST(SmallValueEdgeTests, ColoursConvertPerChannelWithTruncationAndNaNAsZero)
{
    // Each channel is clamped to 0..1, scaled by 255 and cut off, not rounded: 0.999 gives 254.745
    // and so 254, and 0.5 gives 127.5 and so 127. The last row straddles the first step: 0.0039215
    // * 255 is just below 1 and gives 0, while 0.0039216 * 255 is just above and gives 1.
    const struct
    {
        Color from;
        Color32 to;
    } rows[] = {
        {{1.0f, 0.999f, 0.5f, -3.0f}, {255, 254, 127, 0}},
        {{2.0f, kNaN, 0.0f, 1.0f}, {255, 0, 0, 255}},
        {{0.0039215f, 0.0039216f, 1e30f, -0.0f}, {0, 1, 255, 0}},
    };
    for (const auto& row : rows)
    {
        const Color32 c = Color32::op_Implicit(row.from);
        EXPECT_EQ(row.to.r, c.r) << row.from.r;
        EXPECT_EQ(row.to.g, c.g) << row.from.g;
        EXPECT_EQ(row.to.b, c.b) << row.from.b;
        EXPECT_EQ(row.to.a, c.a) << row.from.a;
    }
}

TEST(SmallValueEdgeTests, ColourEqualityIsVectorDistanceAndNaNIsNeverEqual)
{
    EXPECT_FALSE(Color::op_Inequality(Color::get_red(), Color::get_red()));
    const Color nan{kNaN, 0.0f, 0.0f, 1.0f};
    // The squared distance is NaN, so the "close enough" test behind == fails, and != as its
    // negation is true even for a colour and itself.
    EXPECT_TRUE(Color::op_Inequality(nan, nan));
    EXPECT_FALSE(Color::op_Equality(nan, nan));
    // Vector4's own != is false for the same numbers: only the colour negates ==.
    EXPECT_FALSE(KemraEngine::Vector4::op_Inequality(nan, nan));
    // Equals goes by component and accepts NaN against NaN, unlike the operator.
    EXPECT_TRUE(nan.Equals(mathtests::Box(nan)));
    // The boxed type must match too: a Vector4 with the same four numbers is not an equal colour.
    EXPECT_FALSE(Color::get_red().Equals(mathtests::Box(KemraEngine::Vector4(1.0f, 0.0f, 0.0f, 1.0f))));
}

// Over arrays the tests run many points at once; every pair of the awkward
// values below (edges, their neighbours, zeros of both signs, infinities,
// NaN) must come out as the four comparisons say, for rectangles of each sign.
TEST(RectValueTests, ContainsOverArraysOfPointsAgreesWithEachComparison)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -1 and 3 are the edges of the first rectangle below, each listed with its neighbouring
    // floats. 1.0e-45f is the smallest denormal, which must still count as greater than zero.
    const float values[] = {-inf, -3.0f, -1.0f, -1.0000001f, -0.9999999f, -0.0f, 0.0f, 1.0e-45f, 0.5f, 2.9999998f,
        3.0f, 3.0000002f, 4.0f, inf, nan, -nan};
    constexpr int kValues = sizeof(values) / sizeof(values[0]);
    constexpr int kPoints = kValues * kValues;
    float xs[kPoints], ys[kPoints];
    // Counts through the 256 pairs as a two-digit number in base 16: i = 18 takes x from values[2]
    // and y from values[1].
    for (int i = 0; i < kPoints; ++i)
    {
        xs[i] = values[i % kValues];
        ys[i] = values[i / kValues];
    }
    // In order: a normal rectangle, negative sizes, zero width, an infinite one, a NaN origin and
    // a NaN height. For the infinite one the maximum edge is -inf + inf, which is NaN, so it holds
    // no point. The first rectangle alone contains any of the points.
    const Rect rects[] = {{-1.0f, -1.0f, 4.0f, 4.0f}, {3.0f, 3.0f, -4.0f, -4.0f}, {0.0f, -0.0f, 0.0f, 3.0f},
        {-inf, -inf, inf, inf}, {nan, 0.0f, 3.0f, 3.0f}, {-1.0f, -1.0f, inf, nan}};
    for (const Rect& rect : rects)
    {
        // The answers are gathered in a loop of their own and checked in a second one, so the
        // Contains calls run over the arrays with no test macro between them.
        bool inside[kPoints];
        for (int i = 0; i < kPoints; ++i)
            inside[i] = rect.Contains(Vector2(xs[i], ys[i]));
        for (int i = 0; i < kPoints; ++i)
        {
            // The reference answer is built one comparison at a time. A NaN on either side makes
            // its comparison false, so it can never count as inside.
            bool expected = xs[i] >= rect.x;
            expected = expected && xs[i] < rect.width + rect.x;
            expected = expected && ys[i] >= rect.y;
            expected = expected && ys[i] < rect.height + rect.y;
            EXPECT_EQ(expected, inside[i]) << rect.x << " " << rect.y << " " << rect.width << " " << rect.height
                                           << ": " << xs[i] << ", " << ys[i];
        }
    }
}

TEST(SmallValueEdgeTests, RectangleContainsEdgesAndExactEquality)
{
    const Rect square{0.0f, 0.0f, 10.0f, 10.0f};
    // Negative zero passes the minimum edge, since -0 >= 0 holds, and a NaN in either coordinate
    // puts the point outside.
    const struct
    {
        Vector2 point;
        bool inside;
    } rows[] = {
        {Vector2(10.0f, 5.0f), false}, {Vector2(0.0f, 0.0f), true}, {Vector2(-0.0f, 0.0f), true},
        {Vector2(kNaN, 5.0f), false}, {Vector2(5.0f, kNaN), false}, {Vector2(9.999999f, 9.999999f), true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.inside, square.Contains(row.point)) << row.point.x << ", " << row.point.y;
    // A negative width is not normalised. A point would need x >= 0 and x < -10 at once, so
    // neither the middle nor the origin is inside.
    const Rect negative{0.0f, 0.0f, -10.0f, 10.0f};
    EXPECT_FALSE(negative.Contains(Vector2(-5.0f, 5.0f)));
    EXPECT_FALSE(negative.Contains(Vector2(0.0f, 5.0f)));

    Rect edges = square;
    // The right edge stays at 10, which leaves a width of 8. The next setter moves that edge to 5
    // and the width becomes 5 - 2 = 3.
    edges.set_xMin(2.0f);
    EXPECT_TRUE(Rect::op_Equality(Rect{2.0f, 0.0f, 8.0f, 10.0f}, edges));
    edges.set_xMax(5.0f);
    EXPECT_TRUE(Rect::op_Equality(Rect{2.0f, 0.0f, 3.0f, 10.0f}, edges));
    EXPECT_FALSE(Rect::op_Equality(Rect{1.0f, 2.0f, 3.0f, 4.0f}, Rect{1.0f, 2.0f, 3.0f, 4.0000005f}));
    // A rectangle with a NaN origin is unequal to itself under the operators.
    EXPECT_TRUE(Rect::op_Inequality(Rect{kNaN, 0.0f, 1.0f, 1.0f}, Rect{kNaN, 0.0f, 1.0f, 1.0f}));
    Rect set{};
    set.Set(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_TRUE(Rect::op_Equality(Rect{1.0f, 2.0f, 3.0f, 4.0f}, set));
    EXPECT_TRUE(set.Equals(mathtests::Box(Rect{1.0f, 2.0f, 3.0f, 4.0f})));
}

TEST(SmallValueEdgeTests, HashesMixTheBitPatternsInTheirOrder)
{
    // Red is 1, 0, 0, 1. The bits of 1.0f are 0x3F800000, and mixing x with w shifted right by one
    // gives 0x3F800000 ^ 0x1FC00000 = 0x20400000. The casts to unsigned let the hashes be compared
    // with hex literals.
    EXPECT_EQ(0x20400000u, static_cast<uint32_t>(Color::get_red().GetHashCode()));
    // The value fits the order x, width << 2, y >> 2, height >> 1. Taking y before width would
    // give another number, so swapping the fields breaks this check.
    EXPECT_EQ(0x0EC00000u, static_cast<uint32_t>(Rect{1.0f, 2.0f, 3.0f, 4.0f}.GetHashCode()));
    // The centre hashes to 0, and the extents of 1, 1, 1 hash to 0xCE600000. Shifted left by two,
    // that leaves 0x39800000.
    EXPECT_EQ(0x39800000u,
        static_cast<uint32_t>(Bounds::Make(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f)).GetHashCode()));
}

TEST(SmallValueEdgeTests, BoundsMinMaxSettersAndTheEnginesSquaredDistance)
{
    Bounds box = Bounds::Make(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    // Setting one corner keeps the other: with the minimum still at -1, a maximum x of 3 gives
    // centre 1 and extent 2.
    box.set_max(Vector3(3.0f, 1.0f, 1.0f));
    ExpectVector(Vector3(1.0f, 0.0f, 0.0f), box.center, "centre after max");
    ExpectVector(Vector3(2.0f, 1.0f, 1.0f), box.extents, "extents after max");
    // The maximum stays at (3, 1, 1), so the box becomes symmetric about the origin with extents
    // (3, 1, 1). The distances below rely on that.
    box.set_min(Vector3(-3.0f, -1.0f, -1.0f));
    ExpectVector(Vector3(0.0f, 0.0f, 0.0f), box.center, "centre after min");
    // (5 - 3)^2 + (2 - 1)^2 = 5 outside; 0 inside and on a face.
    EXPECT_EQ(5.0f, box.SqrDistance(Vector3(5.0f, 2.0f, 0.0f)));
    EXPECT_EQ(0.0f, box.SqrDistance(Vector3(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(0.0f, box.SqrDistance(Vector3(3.0f, 0.0f, 0.0f)));
}

TEST(SmallValueEdgeTests, APlaneThroughItsPointWhateverTheNormalsLength)
{
    // The distance comes from the normalised normal: the plane y = 2.
    const Plane plane = Plane::Make(Vector3(0.0f, 2.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    // The normal (0, 2, 0) is shortened to (0, 1, 0) before the dot product with the point (0, 1,
    // 0). Using the raw normal would give -2.
    EXPECT_EQ(-1.0f, plane.distance);
    float enter = -1.0f;
    // The origin is 5 - 1 = 4 above the plane and the ray points straight down, so the hit comes
    // after 4 units, at y = 1.
    EXPECT_TRUE(plane.Raycast(Ray{Vector3(0.0f, 5.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f)}, &enter));
    EXPECT_EQ(4.0f, enter);
}

TEST(SmallValueEdgeTests, KeyframeTangentModeHasNoField)
{
    // The short form leaves both tangents at zero.
    Keyframe key = Keyframe::Make(1.0f, 2.0f);
    EXPECT_EQ(0.0f, key.inTangent);
    EXPECT_EQ(0.0f, key.outTangent);
    // The setter accepts the value and drops it, so the getter keeps returning 0.
    key.set_tangentMode(5);
    EXPECT_EQ(0, key.get_tangentMode());
    // The long form takes time, value, in tangent and out tangent, in that order.
    const Keyframe full = Keyframe::Make(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(4.0f, full.get_outTangent());
}

TEST(SmallValueEdgeTests, AStyleOwnedOffsetIsNotFreedAndAnOwnedOneIs)
{
    using KemraEngine::RectOffset;
    covane::Class* klass = covane::ClassFromFullName(RectOffset::kScriptTypeName);
    auto* owned = static_cast<RectOffset*>(covane::NewObject(klass));
    // The constructor is called by hand after the object is allocated, and it is what gives the
    // wrapper its record. The order is left, right, top, bottom, so top is 3.
    owned->ConstructWithOffsets(1, 2, 3, 4);
    ASSERT_NE(nullptr, owned->nativeOffset);
    EXPECT_EQ(3, owned->get_top());
    EXPECT_EQ("RectOffset (l:1 r:2 t:3 b:4)", covane::StringToUTF8(owned->ToString()));
    // A record another owner keeps: the wrapper reads and writes it in place.
    int32_t record[4] = {5, 6, 7, 8};
    // The style serves here as an owner and nothing more, so a plain object will do. The record
    // lives on the stack, and freeing it would be an error.
    covane::Object* style = covane::NewObject(covane::ClassFromFullName("System.Object"));
    auto* wrapped = static_cast<RectOffset*>(covane::NewObject(klass));
    wrapped->ConstructForStyle(style, record);
    EXPECT_EQ(6, wrapped->get_right());
    // Finalize is called directly, so the result does not wait for a collection. With a style as
    // owner it must leave both the record and the pointer to it as they were.
    RectOffset::Finalize(wrapped);
    EXPECT_EQ(8, wrapped->get_bottom());
    EXPECT_EQ(record, wrapped->nativeOffset);
    // The owned record is freed and its address cleared.
    RectOffset::Finalize(owned);
    EXPECT_EQ(nullptr, owned->nativeOffset);
}
