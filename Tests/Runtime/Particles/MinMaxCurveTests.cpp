/*
 * Checks that a curve gives the same value by each route that reads it: single evaluation, the
 * optimized form, the per-particle loops, the value range and the integrals. A curve holds a
 * minimum and a maximum shape, a scalar and a state; the state picks which shapes count, the
 * random number blends from minimum to maximum, and the scalar multiplies the result. Short curves
 * are held as an optimized form, and longer ones are evaluated from their keys. Integrals go
 * through polynomial segments, which must be built and integrated before they are evaluated.
 */
#include "Runtime/Particles/MinMaxCurve.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Particles/Rand.h"
#include "Tests/Runtime/Particles/ParticleCurveSupport.h"

using namespace particletests;

TEST(MinMaxCurveTests, DefaultIsOneEverywhere)
{
    MinMaxCurve curve;
    for (float t : {0.0f, 0.3f, 1.0f})
        for (float r : {0.0f, 0.5f, 0.99f})
            EXPECT_EQ(curve.Evaluate(t, r), 1.0f);
    curve.SetState(kMMCCurve);
    EXPECT_TRUE(curve.IsOptimized());
    EXPECT_FLOAT_EQ(curve.Evaluate(0.7f, 0.2f), 1.0f);
    // A random number of 0 selects the minimum curve alone, so this shows that the default minimum
    // is 0 while the default maximum is 1.
    curve.SetState(kMMCTwoCurves);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.7f, 0.0f), 0.0f);
}

TEST(MinMaxCurveTests, TwoConstantsReadOnlyKeyZero)
{
    MinMaxCurve curve;
    // Third keys that the curves would reach if they were evaluated.
    curve.SetMinCurve(MakeCurve({Keyframe(0.0f, 2.0f), Keyframe(0.5f, 50.0f), Keyframe(1.0f, 60.0f)}));
    curve.SetMaxCurve(MakeCurve({Keyframe(0.0f, 4.0f), Keyframe(0.5f, 70.0f), Keyframe(1.0f, 80.0f)}));
    curve.SetScalar(0.5f);
    curve.SetState(kMMCTwoConstants);
    // (2 + 0.25 × (4 - 2)) × 0.5 = 1.25, the same at any time.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.25f, 0.25f), 1.25f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.9f, 0.25f), 1.25f);

    // The particle loops, the range and the integrals read the same two
    // constants, not the keys after them.
    const float times[] = {0.0f, 0.25f, 0.5f, 0.9f, 1.0f};
    const float randoms[] = {0.0f, 0.25f, 0.6f, 0.8f, 1.0f};
    float looped[5];
    ForEachCurveValue(
        curve, 0, 5, [&](size_t i) { return times[i]; }, [&](size_t i) { return randoms[i]; },
        [&](size_t i, float v) { looped[i] = v; });
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(looped[i], curve.Evaluate(times[i], randoms[i])) << times[i];
    float lo, hi;
    curve.GetMinMax(lo, hi);
    EXPECT_FLOAT_EQ(lo, 1.0f);
    EXPECT_FLOAT_EQ(hi, 2.0f);
    // The integral of a constant c is c × t. It starts at 0 and reaches its largest value, 4 × 0.5
    // × 1 = 2, at the end of the life.
    curve.GetMinMaxIntegrated(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 2.0f);
}

TEST(MinMaxCurveTests, CurveStateIgnoresRandom)
{
    MinMaxCurve curve;
    curve.SetMaxCurve(Ramp());
    curve.SetScalar(2.0f);
    curve.SetState(kMMCCurve);
    ASSERT_TRUE(curve.IsOptimized());
    // The ramp gives 0.5 at the middle and the scalar doubles it; the random number has no part in
    // a single curve.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.9f), 1.0f);
}

// The optimized form holds two segments, hence at most three keys, and they must span the life
// from 0 to 1. Ends off by 0.00005 still count as 0 and 1, a start at 0.2 does not. A single key
// is a constant, so its time is irrelevant.
TEST(MinMaxCurveTests, OptimizedFormFollowsKeyCountAndEnds)
{
    const struct { const char* name; std::vector<Keyframe> keys; bool optimized; } cases[] = {
        {"two keys", {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)}, true},
        {"three keys near the ends", {Keyframe(0.00005f, 0.0f), Keyframe(0.5f, 1.0f), Keyframe(0.99995f, 0.0f)}, true},
        {"four keys", {Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(0.6f, 0.0f), Keyframe(1.0f, 1.0f)}, false},
        {"first key late", {Keyframe(0.2f, 0.0f), Keyframe(1.0f, 1.0f)}, false},
        {"one key", {Keyframe(0.4f, 3.0f)}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxCurve curve;
        // The state is set before the keys here, while other tests do it the other way round.
        // IsOptimized must be up to date after either order.
        curve.SetState(kMMCCurve);
        curve.SetMaxCurve(MakeCurve(c.keys));
        EXPECT_EQ(curve.IsOptimized(), c.optimized);
    }
}

TEST(MinMaxCurveTests, OptimizedMatchesCurveEvaluation)
{
    AnimationCurve shape = MakeCurve({Keyframe(0.0f, 0.0f, 0.0f, 2.0f), Keyframe(0.4f, 1.5f, 0.5f, -1.0f),
        Keyframe(1.0f, -0.5f, -2.0f, 0.0f)});
    MinMaxCurve curve;
    curve.SetMaxCurve(shape);
    curve.SetScalar(3.0f);
    curve.SetState(kMMCCurve);
    // Without this, Evaluate could take the key-based path and the comparison would not test the
    // optimized form.
    ASSERT_TRUE(curve.IsOptimized());
    for (float t = 0.0f; t <= 1.0f; t += 0.05f)
        EXPECT_NEAR(curve.Evaluate(t, 0.3f), shape.Evaluate(t) * 3.0f, 1e-4f) << t;
}

// A particle's value is the same whether it is read one at a time or by the
// loops that evaluate the optimized forms, for one curve and for two.
TEST(MinMaxCurveTests, EvaluateEqualsTheOptimizedFormsToTheBit)
{
    const AnimationCurve shape = MakeCurve({Keyframe(0.0f, 0.1f, 0.0f, 2.0f), Keyframe(0.37f, 1.7f, 0.5f, -1.0f),
        Keyframe(1.0f, -0.6f, -2.0f, 0.0f)});
    for (MinMaxCurveState state : {kMMCCurve, kMMCTwoCurves})
    {
        MinMaxCurve curve;
        curve.SetMaxCurve(shape);
        curve.SetMinCurve(Ramp());
        curve.SetScalar(2.7f);
        curve.SetState(state);
        ASSERT_TRUE(curve.IsOptimized());
        // The seed restarts for each state, so both see the same 2000 pairs on every run.
        uint32_t seed = 12345;
        for (int i = 0; i < 2000; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 give a float in [0, 1) without rounding. The
            // unsigned multiplication above wraps by definition.
            const float t = (float)(seed >> 8) / 16777216.0f;
            seed = seed * 1664525u + 1013904223u;
            const float r = (float)(seed >> 8) / 16777216.0f;
            const float one = curve.Evaluate(t, r), loop = curve.EvaluateOptimized(t, r);
            // Comparing bytes is stricter than ==, which would accept 0 against -0.
            ASSERT_EQ(0, memcmp(&one, &loop, sizeof(float))) << "state " << state << " t " << t << " r " << r;
        }
    }
}

// The minimum has just two keys, but the four-key maximum alone is enough to rule out the
// optimized form for the pair. The blend is then 2 + 0.25 × (4 - 2) = 2.5.
TEST(MinMaxCurveTests, TwoCurvesFallBackWhenNotOptimized)
{
    MinMaxCurve curve;
    curve.SetMaxCurve(MakeCurve({Keyframe(0.0f, 4.0f), Keyframe(0.3f, 4.0f), Keyframe(0.6f, 4.0f), Keyframe(1.0f, 4.0f)}));
    curve.SetMinCurve(MakeCurve({Keyframe(0.0f, 2.0f), Keyframe(1.0f, 2.0f)}));
    curve.SetState(kMMCTwoCurves);
    ASSERT_FALSE(curve.IsOptimized());
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.25f), 2.5f);
}

TEST(MinMaxCurveTests, RangeOfValueTakesScalarAsIs)
{
    MinMaxCurve curve;
    // A hump: up to 1 at 0.5 from 0 at both ends, with zero slopes.
    curve.SetMaxCurve(MakeCurve({Keyframe(0.0f, 0.0f), Keyframe(0.5f, 1.0f), Keyframe(1.0f, 0.0f)}));
    curve.SetState(kMMCCurve);
    float lo, hi;
    curve.GetMinMax(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    curve.SetScalar(-2.0f);
    curve.GetMinMax(lo, hi);
    // A negative scalar multiplies both ends without swapping them, so lo is above hi here.
    // Callers cannot rely on lo <= hi.
    EXPECT_FLOAT_EQ(lo, -0.0f);
    EXPECT_FLOAT_EQ(hi, -2.0f);
}

// The default curve is 1, so the value is 3 throughout. Its integral 3t ends at 3, the double
// integral 1.5t² at 1.5, and both start at 0.
TEST(MinMaxCurveTests, IntegratedRangesOfConstant)
{
    MinMaxCurve curve;
    curve.SetScalar(3.0f);
    curve.SetState(kMMCCurve);
    float lo, hi;
    curve.GetMinMaxIntegrated(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 3.0f);
    curve.GetMinMaxDoubleIntegrated(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1.5f);
}

TEST(MinMaxCurveTests, IntegratedRangeOfSignChangeFindsTheTurn)
{
    // v(t) = 1 - 2t: its integral t - t² peaks at 0.25 (t = 0.5) and ends at 0.
    MinMaxCurve curve;
    curve.SetMaxCurve(MakeCurve({Keyframe(0.0f, 1.0f, -2.0f, -2.0f), Keyframe(1.0f, -1.0f, -2.0f, -2.0f)}));
    curve.SetState(kMMCCurve);
    float lo, hi;
    // The integral is 0 at both ends, so looking at the ends alone would give an empty range; the
    // peak lies where v crosses zero.
    curve.GetMinMaxIntegrated(lo, hi);
    EXPECT_NEAR(lo, 0.0f, 1e-6f);
    EXPECT_NEAR(hi, 0.25f, 1e-6f);
    // The general form must agree with the two-segment form.
    MinMaxPolyCurves general;
    ASSERT_TRUE(general.Build(curve));
    general.Integrate();
    EXPECT_NEAR(general.EvaluateIntegrated(0.5f, 0.0f), 0.25f, 1e-6f);
}

TEST(MinMaxCurveTests, PolynomialCompatibilityCountsTheStateCurves)
{
    std::vector<Keyframe> many;
    for (int i = 0; i < 10; ++i)
        many.push_back(Keyframe(i / 9.0f, (float)i));
    MinMaxCurve curve;
    // Ten keys make nine segments, one more than the polynomial form holds. The long curve is the
    // minimum, which counts only once the state uses two curves.
    curve.SetMinCurve(MakeCurve(many));
    curve.SetState(kMMCCurve);
    EXPECT_TRUE(curve.IsPolynomialCompatible());
    curve.SetState(kMMCTwoCurves);
    EXPECT_FALSE(curve.IsPolynomialCompatible());
}

TEST(MinMaxCurveTests, IncompatibleCurveIntegratesAsZeroWithoutOverrun)
{
    // Twelve keys: neither the optimized form nor the eight polynomial segments hold them.
    std::vector<Keyframe> keys;
    for (int i = 0; i < 12; ++i)
        keys.push_back(Keyframe(i / 11.0f, 1.0f + i));
    MinMaxCurve curve;
    curve.SetMaxCurve(MakeCurve(keys));
    curve.SetState(kMMCCurve);
    ASSERT_FALSE(curve.IsOptimized());
    ASSERT_FALSE(curve.IsPolynomialCompatible());
    MinMaxPolyCurves polynomial;
    EXPECT_FALSE(polynomial.Build(curve));
    // Starting from -1 shows that both results are written even when the polynomial cannot be
    // built.
    float lo = -1.0f, hi = -1.0f;
    curve.GetMinMaxDoubleIntegrated(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    // The value itself still comes from the keys.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f, 0.5f), 12.0f);
}

TEST(MinMaxCurveTests, TheFourPerParticleLoopsGiveTheCurvesValues)
{
    // Scalar, two constants, one and two curves optimized, and one and two
    // curves too long for the optimized form: each loop matches Evaluate.
    std::vector<Keyframe> many;
    for (int k = 0; k <= 12; ++k)
        many.push_back(Keyframe(float(k) / 12.0f, float(k % 3), 0.0f, 0.0f));
    std::vector<MinMaxCurve> curves(6);
    curves[0].SetConstant(2.5f);
    curves[1].SetTwoConstants(-1.0f, 3.0f);
    curves[2].SetMaxCurve(Ramp());
    curves[2].SetState(kMMCCurve);
    // Copied before the minimum is set, so this entry keeps the ramp as its maximum and adds a
    // falling minimum, 1 - t. Entry 5 extends entry 4 in the same way.
    curves[3] = curves[2];
    curves[3].SetMinCurve(MakeCurve({Keyframe(0.0f, 1.0f, -1.0f, -1.0f), Keyframe(1.0f, 0.0f, -1.0f, -1.0f)}));
    curves[3].SetState(kMMCTwoCurves);
    curves[4].SetMaxCurve(MakeCurve(many));
    curves[4].SetState(kMMCCurve);
    curves[5] = curves[4];
    curves[5].SetMinCurve(Ramp());
    curves[5].SetState(kMMCTwoCurves);
    // Pin each entry to the form it stands for; otherwise a change to the optimization limits
    // could leave a loop untested.
    ASSERT_TRUE(curves[3].IsOptimized());
    ASSERT_FALSE(curves[4].IsOptimized());
    ASSERT_FALSE(curves[5].IsOptimized());
    std::vector<float> times(1000), randoms(1000);
    // A fixed seed repeats the same times and random numbers on every run, and all six curves
    // share them.
    Rand rand(21);
    for (size_t i = 0; i < 1000; ++i)
    {
        times[i] = rand.Random01();
        randoms[i] = rand.Random01();
    }
    for (size_t c = 0; c < curves.size(); ++c)
    {
        std::vector<float> values(1000);
        ForEachCurveValue(
            curves[c], 0, 1000, [&](size_t i) { return times[i]; }, [&](size_t i) { return randoms[i]; },
            [&](size_t i, float v) { values[i] = v; });
        for (size_t i = 0; i < 1000; ++i)
            ASSERT_NEAR(values[i], curves[c].Evaluate(times[i], randoms[i]), 1e-5f) << "curve " << c << " at " << i;
    }
}
