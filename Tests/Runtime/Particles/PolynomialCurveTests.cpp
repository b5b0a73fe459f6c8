/*
 * Checks curves of up to cubic segments, built from animation keyframes, and a cubic root solver
 * against answers worked out by hand. The curve tests build from keys and a scale, then call
 * Integrate or DoubleIntegrate before asking for integrated values. Mostly constant keys keep the
 * expected integrals simple. The rest pin which key layouts are accepted and what a refused build
 * leaves behind.
 */
#include "Runtime/Particles/PolynomialCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace
{
AnimationCurve MakeCurve(std::vector<Keyframe> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}
}

TEST(PolynomialCurveTests, SolveCubicFindsAllRealRoots)
{
    const struct { double a, b, c, d; std::vector<double> roots; } cases[] = {
        {1, -6, 11, -6, {1, 2, 3}},          // three real roots: the trigonometric branch
        {1, 0, 0, -8, {2}},                   // one real root
        {0, 1, -3, 2, {1, 2}},                // quadratic
        {0, 0, 2, -1, {0.5}},                 // linear
        {0, 1, 0, 1, {}},                     // no real root
        {2, -3, 0, 1, {-0.5, 1, 1}},          // a double root: acos argument at its limit
    };
    for (const auto& c : cases)
    {
        double roots[3];
        int n = SolveCubic(c.a, c.b, c.c, c.d, roots);
        // Fatal on a mismatch, because the loop below indexes both root lists up to n. A double
        // root counts twice.
        ASSERT_EQ(n, (int)c.roots.size()) << c.a << " " << c.b << " " << c.c << " " << c.d;
        // The expected roots are listed in ascending order; sorting keeps the test independent of
        // the solver's order.
        std::sort(roots, roots + n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 1e-6);
    }
}

TEST(PolynomialCurveTests, LeadingConstantSegmentBeforeLateFirstKey)
{
    PolynomialCurve curve;
    // The second argument scales the values: 3 * 2 gives the constant 6 found in the last
    // coefficient, index 3.
    ASSERT_TRUE(curve.BuildFromCurve(MakeCurve({Keyframe(0.2f, 3.0f), Keyframe(1.0f, 3.0f)}), 2.0f));
    EXPECT_EQ(curve.segmentCount, 2);
    EXPECT_FLOAT_EQ(curve.times[0], 0.2f);
    EXPECT_FLOAT_EQ(curve.segments[0][3], 6.0f);
    // The times are segment ends. The last lies a little past 1, so t = 1 still falls inside the
    // final segment.
    EXPECT_FLOAT_EQ(curve.times[1], 1.01f);
    curve.Integrate();
    // A constant 6 integrates to 6t across both segments.
    EXPECT_NEAR(curve.EvaluateIntegrated(0.1f), 0.6f, 1e-5f);
    // Crosses the boundary at 0.2: 1.2 from the first segment plus 6 * 0.5 = 3 from the second.
    EXPECT_NEAR(curve.EvaluateIntegrated(0.7f), 4.2f, 1e-5f);
    // Beyond the last end time the result is a fixed 1, not the continued integral, which would be
    // 9.
    EXPECT_EQ(curve.EvaluateIntegrated(1.5f), 1.0f);
}

TEST(PolynomialCurveTests, TrailingConstantSegmentAfterEarlyLastKey)
{
    PolynomialCurve curve;
    ASSERT_TRUE(curve.BuildFromCurve(MakeCurve({Keyframe(0.0f, 1.0f), Keyframe(0.5f, 1.0f)}), 1.0f));
    EXPECT_EQ(curve.segmentCount, 2);
    EXPECT_FLOAT_EQ(curve.times[0], 0.5f);
    EXPECT_FLOAT_EQ(curve.times[1], 1.01f);
    curve.DoubleIntegrate();
    // The double integral of 1 is t²/2.
    EXPECT_NEAR(curve.EvaluateDoubleIntegrated(0.25f), 0.03125f, 1e-6f);
    EXPECT_NEAR(curve.EvaluateDoubleIntegrated(1.0f), 0.5f, 1e-5f);
    float lo, hi;
    curve.FindMinMaxDoubleIntegrated(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    // The range stops at t = 1, not at the stored end 1.01, where t²/2 would already be about
    // 0.51.
    EXPECT_NEAR(hi, 0.5f, 1e-5f);
}

TEST(PolynomialCurveTests, TooManySpansLeaveZeroCurve)
{
    // Twelve keys: eleven spans, more than the eight segments have room for.
    std::vector<Keyframe> keys;
    for (int i = 0; i < 12; ++i)
        keys.push_back(Keyframe(i / 11.0f, 5.0f + i));
    AnimationCurve source = MakeCurve(keys);
    EXPECT_FALSE(PolynomialCurve::IsCompatible(source));
    PolynomialCurve curve;
    // Planted so that the zero check below proves the failed build clears old coefficients.
    curve.segments[0][3] = 9.0f;
    EXPECT_FALSE(curve.BuildFromCurve(source, 1.0f));
    EXPECT_EQ(curve.segmentCount, 1);
    for (const auto& segment : curve.segments)
        for (float c : segment)
            EXPECT_EQ(c, 0.0f);
    curve.Integrate();
    EXPECT_EQ(curve.EvaluateIntegrated(0.5f), 0.0f);
}

TEST(PolynomialCurveTests, NineSpansAreIncompatibleEightAreNot)
{
    // Gives count + 1 evenly spaced keys from 0 to 1, so no constant segments are added at either
    // end.
    auto spans = [](int count) {
        std::vector<Keyframe> keys;
        for (int i = 0; i <= count; ++i)
            keys.push_back(Keyframe(i / (float)count, (float)i));
        return MakeCurve(keys);
    };
    EXPECT_TRUE(PolynomialCurve::IsCompatible(spans(8)));
    EXPECT_FALSE(PolynomialCurve::IsCompatible(spans(9)));
    // Seven spans plus the constant segments before a late first key and after an early last one.
    std::vector<Keyframe> keys;
    // Keys from 0.1 to 0.8: 7 + 2 = 9 segments, one too many. Dropping the last key leaves 6 + 2 =
    // 8, which fits.
    for (int i = 0; i <= 7; ++i)
        keys.push_back(Keyframe(0.1f + i * 0.1f, (float)i));
    EXPECT_FALSE(PolynomialCurve::IsCompatible(MakeCurve(keys)));
    keys.pop_back();
    EXPECT_TRUE(PolynomialCurve::IsCompatible(MakeCurve(keys)));
}

TEST(PolynomialCurveTests, OptimizedDoubleIntegralOfThreeKeys)
{
    // Constant 2 in three keys, so the second segment starts at 0.5: s(t) = t².
    OptimizedPolynomialCurve curve;
    ASSERT_TRUE(curve.BuildFromCurve(MakeCurve({Keyframe(0.0f, 2.0f), Keyframe(0.5f, 2.0f), Keyframe(1.0f, 2.0f)}), 1.0f));
    EXPECT_FLOAT_EQ(curve.timeValue, 0.5f);
    curve.DoubleIntegrate();
    // Velocity reached at the split: 2 * 0.5 = 1. The value at 0.8 builds on it: 0.25 + 1 * 0.3 +
    // 0.3² = 0.64.
    EXPECT_FLOAT_EQ(curve.velocityValue, 1.0f);
    EXPECT_NEAR(curve.EvaluateDoubleIntegrated(0.25f), 0.0625f, 1e-6f);
    EXPECT_NEAR(curve.EvaluateDoubleIntegrated(0.8f), 0.64f, 1e-6f);
}

TEST(PolynomialCurveTests, OptimizedBuildFailureChangesNothing)
{
    OptimizedPolynomialCurve curve;
    ASSERT_TRUE(curve.BuildFromCurve(MakeCurve({Keyframe(0.0f, 7.0f)}), 1.0f));
    // Unlike PolynomialCurve, which zeroes itself on failure, the refused build must leave the
    // earlier constant 7 in place.
    EXPECT_FALSE(curve.BuildFromCurve(MakeCurve({Keyframe(0.1f, 0.0f), Keyframe(1.0f, 1.0f)}), 1.0f));
    EXPECT_EQ(curve.Evaluate(0.5f), 7.0f);
}
