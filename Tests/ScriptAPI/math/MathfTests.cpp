/*
 * Pins down the scalar math functions at the inputs where implementations tend to differ: ties,
 * NaN, signed zeros, denormals, reversed ranges and values beyond the int range. Where the sign of
 * a zero or a NaN payload matters, results are compared as bit patterns, because == cannot tell
 * them apart. The array overloads are fed managed arrays, which need the running scripting
 * runtime.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/math/Mathf.h"
#include "Tests/ScriptAPI/math/MathTestWorld.h"
#include "Tests/Support/RaisedScriptException.h"

using namespace KemraEngine;
using namespace mathtests;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the list into a new managed array of System.Single through a raw pointer to its elements.
// An empty list gives an array of length zero, and the loop then writes nothing.
covane::Array* FloatArray(std::initializer_list<float> values)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.Single"), values.size());
    float* elements = reinterpret_cast<float*>(covane::ArrayElements(array));
    for (float v : values)
        *elements++ = v;
    return array;
}
}

// x86-64 keeps denormals, so the smallest denormal is the epsilon here.
TEST(MathfTests, EpsilonIsTheSmallestDenormalWhereDenormalsAreKept)
{
    EXPECT_FALSE(MathfInternal::IsFlushToZeroEnabled);
    EXPECT_EQ(Bits(MathfInternal::FloatMinNormal), 0x00800000u);
    EXPECT_EQ(Bits(MathfInternal::FloatMinDenormal), 0x00000001u);
    EXPECT_EQ(Bits(Mathf::Epsilon), 0x00000001u);
    EXPECT_EQ(Bits(Mathf::Rad2Deg), 0x42652EE1u);
    EXPECT_EQ(Bits(Mathf::Deg2Rad), 0x3C8EFA35u);
    EXPECT_EQ(Bits(Mathf::Infinity), 0x7F800000u);
}

TEST(MathfTests, RoundBreaksTiesToEven)
{
    const struct { float in; float out; } cases[] = {
        {2.5f, 2.0f}, {3.5f, 4.0f}, {-2.5f, -2.0f}, {0.5f, 0.0f}, {1.5f, 2.0f}, {2.4f, 2.0f}, {-2.6f, -3.0f},
        {-3.5f, -4.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bits(Mathf::Round(c.in)), Bits(c.out)) << c.in;
    // The result is negative zero. A plain == would also accept +0, so the bits are compared.
    EXPECT_EQ(Bits(Mathf::Round(-0.5f)), Bits(-0.0f));
    EXPECT_TRUE(std::isnan(Mathf::Round(kNaN)));
    EXPECT_EQ(Mathf::RoundToInt(0.5f), 0);
    // -3.5 lies halfway between -3 and -4 and goes to the even one.
    EXPECT_EQ(Mathf::RoundToInt(-3.5f), -4);
}

// The processor's conversion on the target: NaN to 0, saturation at the limits.
TEST(MathfTests, ConversionsToIntSaturate)
{
    EXPECT_EQ(Mathf::RoundToInt(kNaN), 0);
    // 3e9 is above the largest int, 2147483647. A bare C++ cast of such a value is undefined, so
    // the function has to handle the limit itself.
    EXPECT_EQ(Mathf::RoundToInt(3e9f), INT_MAX);
    EXPECT_EQ(Mathf::FloorToInt(-3e9f), INT_MIN);
    EXPECT_EQ(Mathf::CeilToInt(std::numeric_limits<float>::infinity()), INT_MAX);
    EXPECT_EQ(Mathf::CeilToInt(kNaN), 0);
    EXPECT_EQ(Mathf::FloorToInt(-2.5f), -3);
    EXPECT_EQ(Mathf::CeilToInt(-2.5f), -2);
    // This is the largest float below 2^31, so it must come through unchanged and not be
    // saturated.
    EXPECT_EQ(Mathf::FloorToInt(2147483520.0f), 2147483520);
}

TEST(MathfTests, ApproximatelyScalesItsToleranceAndKeepsAFloorNearZero)
{
    // The tolerance grows with the operands: a gap of about 9.5e-7 passes at 1, and one of about
    // 9.2e-4 passes at 1000. The comparison is strict, so a gap equal to the floor fails.
    const struct { float a; float b; bool expected; } cases[] = {
        {1.0f, 1.0000009f, true},
        {1.0f, 1.000002f, false},
        {0.0f, FromBits(7), true},   // below 8 x the denormal epsilon
        {0.0f, FromBits(8), false},  // at it
        {0.0f, 9e-38f, false},       // the device's wider floor does not apply here
        {-1000.0f, -1000.0009f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(MathfTests, InterpolationAndWrapping)
{
    // Wraps by whole lengths, counted with floor: -1 - (-1 * 360) = 359, never a negative
    // remainder.
    EXPECT_EQ(Mathf::Repeat(-1.0f, 360.0f), 359.0f);
    // Takes the short way round, 20 degrees up from 350, and does not wrap the result: halfway is
    // 360, not 0. In the other direction it goes 20 degrees down from 10 and reaches 0.
    EXPECT_EQ(Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
    EXPECT_EQ(Mathf::LerpAngle(10.0f, 350.0f, 0.5f), 0.0f);
    // A reversed range works: (2.5 - 10) / (0 - 10) = 0.75. An empty range gives 0 instead of a
    // division by zero.
    EXPECT_EQ(Mathf::InverseLerp(10.0f, 0.0f, 2.5f), 0.75f);
    EXPECT_EQ(Mathf::InverseLerp(5.0f, 5.0f, 7.0f), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(0.0f, 10.0f, 15.0f), 1.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, 2.0f), 4.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 4.0f, -1.0f), 2.0f);
    EXPECT_TRUE(std::isnan(Mathf::Repeat(1.0f, 0.0f)));
}

TEST(MathfTests, ClampTestsTheMinimumFirstAndKeepsNaN)
{
    // With the bounds swapped, 5 < 10 already decides for the minimum, and the maximum of 0 is not
    // applied afterwards.
    EXPECT_EQ(Mathf::Clamp(5.0f, 10.0f, 0.0f), 10.0f);
    EXPECT_EQ(Mathf::Clamp(5, 10, 0), 10);
    // NaN fails both comparisons and so falls through unchanged.
    EXPECT_TRUE(std::isnan(Mathf::Clamp(kNaN, 0.0f, 1.0f)));
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kNaN)));
    EXPECT_EQ(Mathf::Clamp01(-0.5f), 0.0f);
    EXPECT_EQ(Mathf::Clamp01(1.5f), 1.0f);
}

TEST(MathfTests, MinAndMaxGiveTheSecondOperandForNaN)
{
    // A comparison with NaN is false, which selects the second operand. Swapping the arguments
    // therefore changes the result.
    EXPECT_EQ(Mathf::Min(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Min(1.0f, kNaN)));
    EXPECT_EQ(Mathf::Max(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Max(1.0f, kNaN)));
    EXPECT_EQ(Mathf::Min(3, -4), -4);
    EXPECT_EQ(Mathf::Max(3, -4), 3);
}

TEST(MathfTests, MinAndMaxOfArrays)
{
    EXPECT_EQ(Mathf::Min(FloatArray({3.0f, -1.0f, 2.0f, -1.5f})), -1.5f);
    EXPECT_EQ(Mathf::Max(FloatArray({3.0f, -1.0f, 7.0f, 2.0f})), 7.0f);
    // An empty array gives 0, while a null one raises, as checked below.
    EXPECT_EQ(Mathf::Min(FloatArray({})), 0.0f);
    EXPECT_EQ(Mathf::Max(FloatArray({})), 0.0f);
    // A later NaN never replaces the current value.
    EXPECT_EQ(Mathf::Min(FloatArray({2.0f, kNaN, 1.0f})), 1.0f);
    EXPECT_EQ(RaisedBy([] { Mathf::Min(static_cast<covane::Array*>(nullptr)); }).className,
        "System.NullReferenceException");
    EXPECT_EQ(RaisedBy([] { Mathf::Max(static_cast<covane::Array*>(nullptr)); }).className,
        "System.NullReferenceException");
}

TEST(MathfTests, SignAbsAndLog)
{
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    // The test is "at least zero": -0 passes it and gives 1, while NaN fails it and gives -1.
    EXPECT_EQ(Mathf::Sign(kNaN), -1.0f);
    EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
    // Abs clears the sign bit and touches nothing else, for zeros as for NaN.
    EXPECT_EQ(Bits(Mathf::Abs(-0.0f)), 0u);
    EXPECT_EQ(Bits(Mathf::Abs(FromBits(0xFFC00001u))), 0x7FC00001u);  // the payload stays
    EXPECT_EQ(Bits(Mathf::Log(1.0f, 10.0f)), 0u);
    EXPECT_EQ(Mathf::Log(100.0f, 10.0f), 2.0f);
}

// Transcendentals come from the C library: compared within a tolerance.
TEST(MathfTests, TranscendentalsGoThroughDouble)
{
    EXPECT_NEAR(Mathf::Sin(0.5f), std::sin(0.5), 1e-7);
    EXPECT_NEAR(Mathf::Cos(0.5f), std::cos(0.5), 1e-7);
    EXPECT_NEAR(Mathf::Tan(0.5f), std::tan(0.5), 1e-7);
    EXPECT_NEAR(Mathf::Acos(0.5f), std::acos(0.5), 1e-7);
    EXPECT_NEAR(Mathf::Atan(0.5f), std::atan(0.5), 1e-7);
    // The signs of both arguments choose the quadrant: y = 1 and x = -1 give 135 degrees in
    // radians.
    EXPECT_NEAR(Mathf::Atan2(1.0f, -1.0f), 2.35619449, 1e-6);
    EXPECT_NEAR(Mathf::Pow(2.0f, 0.5f), 1.41421356, 1e-6);
    // A square root is correctly rounded under IEEE 754, so this one can be compared exactly.
    EXPECT_EQ(Mathf::Sqrt(2.0f), std::sqrt(2.0f));
}
