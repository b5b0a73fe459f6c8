/*
 * Pins down curve evaluation, wrapping, the evaluation cache and key editing. Evaluate goes
 * through a cached segment, EvaluateWithoutCache works without it and EvaluateClamp is sampled
 * directly, so most tests ask more than one of them for the same time and expect one answer.
 * Curves come from two small builders or are filled in place. Tests about the cache evaluate first
 * to fill it, then change the keys and check that the old segment is not reused.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Keys (0, 1, out 2) and (2, 3, in -1).
AnimationCurve TwoKeyCurve(int pre, int post)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 2.0f));
    curve.AddKey(Keyframe(2.0f, 3.0f, -1.0f, 0.0f));
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

AnimationCurve Smoothstep(int pre, int post)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 0.0f));
    curve.AddKey(Keyframe(1.0f, 1.0f));
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}
} // namespace

TEST(AnimationCurveTests, HermiteKnownAnswersAndWrapModes)
{
    AnimationCurve curve = TwoKeyCurve(kWrapClamp, kWrapClamp);
    // At t = 0.5 the span is 2 and s = 0.25, so the Hermite weights are 0.84375, 0.140625, 0.15625
    // and -0.046875. With slopes scaled by the span that gives 0.84375·1 + 0.140625·4 + 0.15625·3
    // + 0.046875·2 = 1.96875.
    const struct { float t, value; } inside[] = { { 0.5f, 1.96875f }, { 1.0f, 2.75f }, { 1.5f, 3.15625f } };
    for (const auto& c : inside)
    {
        EXPECT_NEAR(curve.Evaluate(c.t), c.value, 1e-6) << c.t;
        EXPECT_NEAR(curve.EvaluateWithoutCache(c.t), c.value, 1e-6) << c.t;
        EXPECT_NEAR(curve.EvaluateClamp(c.t), c.value, 1e-6) << c.t;
    }
    // The keys span 0 to 2. Time 2.5 repeats to 0.5 and mirrors to 1.5; -1.5 repeats to 0.5 and
    // -0.5 mirrors to 0.5. Each wrapped value is therefore one of the inside answers above, and
    // clamp returns the nearest key's value.
    const struct { int mode; float t, value; } wrapped[] = {
        { kWrapRepeat, 2.5f, 1.96875f }, { kWrapPingPong, 2.5f, 3.15625f }, { kWrapClamp, 2.5f, 3.0f },
        { 7, 2.5f, 1.96875f },   // unknown modes repeat
        { kWrapRepeat, -1.5f, 1.96875f }, { kWrapPingPong, -0.5f, 1.96875f }, { kWrapClamp, -0.5f, 1.0f },
    };
    for (const auto& c : wrapped)
    {
        AnimationCurve wrappedCurve = TwoKeyCurve(c.mode, c.mode);
        EXPECT_NEAR(wrappedCurve.Evaluate(c.t), c.value, 1e-5) << c.mode << " at " << c.t;
        EXPECT_NEAR(wrappedCurve.EvaluateWithoutCache(c.t), c.value, 1e-5) << c.mode << " at " << c.t;
    }
}

TEST(AnimationCurveTests, EdgeValues)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(3.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamp(3.0f), 0.0f);
    // With no keys the range is inverted, so taking a minimum and maximum with it leaves the other
    // range unchanged.
    EXPECT_EQ(empty.GetRange(), std::make_pair(kInf, -kInf));

    AnimationCurve single;
    single.AddKey(Keyframe(1.0f, 4.0f, 3.0f, 3.0f));
    for (float t : { -100.0f, 1.0f, 2.5f })
    {
        EXPECT_EQ(single.Evaluate(t), 4.0f);
        EXPECT_EQ(single.EvaluateClamp(t), 4.0f);
        EXPECT_EQ(single.EvaluateWithoutCache(t), 4.0f);
    }

    AnimationCurve s = Smoothstep(kWrapClamp, kWrapClamp);
    EXPECT_FLOAT_EQ(s.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(s.EvaluateClamp(2.0f), 1.0f);
    EXPECT_EQ(s.EvaluateClamp(-5.0f), 0.0f);

    AnimationCurve repeat = Smoothstep(kWrapClamp, kWrapRepeat);
    EXPECT_NEAR(repeat.Evaluate(1.25f), repeat.EvaluateWithoutCache(0.25f), 1e-6);
    // Repeat is half open: the last key's own time already wraps to the first key, giving 0 rather
    // than 1.
    EXPECT_EQ(repeat.Evaluate(1.0f), 0.0f);
    AnimationCurve pingPong = Smoothstep(kWrapClamp, kWrapPingPong);
    EXPECT_NEAR(pingPong.Evaluate(1.25f), pingPong.Evaluate(0.75f), 1e-6);
}

TEST(AnimationCurveTests, PositiveInfiniteSlopeStepsNegativeDoesNot)
{
    AnimationCurve stepped;
    // An out slope of +infinity marks a step, so the left key's value holds right up to the next
    // key.
    stepped.AddKey(Keyframe(0.0f, 1.0f, 0.0f, kInf));
    stepped.AddKey(Keyframe(1.0f, 5.0f));
    EXPECT_EQ(stepped.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(stepped.EvaluateWithoutCache(0.5f), 1.0f);
    EXPECT_EQ(stepped.EvaluateClamp(0.5f), 1.0f);

    AnimationCurve negative;
    negative.AddKey(Keyframe(0.0f, 1.0f, 0.0f, -kInf));
    negative.AddKey(Keyframe(1.0f, 5.0f));
    EXPECT_NE(negative.Evaluate(0.5f), 1.0f);

    AnimationCurveTpl<Vector3f> vector;
    // For vectors the step is decided per component: x holds 1, while y has finite slopes and
    // blends to 2, halfway between 1 and 3.
    vector.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(kInf, 0, 0)));
    vector.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3, 3, 3)));
    Vector3f v = vector.EvaluateClamp(0.5f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);

    AnimationCurveTpl<Quaternionf> rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, kInf, 0)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(1, 0, 0, 0)));
    EXPECT_EQ(rotation.EvaluateClamp(0.5f), Quaternionf(0, 0, 0, 1));   // the whole quaternion steps
    EXPECT_EQ(rotation.EvaluateClamp(-2.0f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(rotation.EvaluateClamp(2.0f), Quaternionf(1, 0, 0, 0));
}

TEST(AnimationCurveTests, CachedAndUncachedAgreeOverSweeps)
{
    AnimationCurve curve;
    // Gaps between keys run from 0.05 to 1.7, so a small time step can stay within a segment or
    // leap over one. The sweep of -12 to 12 also wraps the 4.7 long range several times on both
    // sides.
    const float times[] = { -1.0f, -0.2f, 0.3f, 0.35f, 1.4f, 2.0f, 3.7f };
    for (int i = 0; i < 7; ++i)
        curve.AddKey(Keyframe(times[i], std::sin(times[i] * 3.0f), 0.5f * i - 1.0f, 1.0f - 0.3f * i));
    for (int pre : { kWrapPingPong, kWrapRepeat, kWrapClamp })
        for (int post : { kWrapPingPong, kWrapRepeat, kWrapClamp })
        {
            curve.SetPreInfinity(pre);
            curve.SetPostInfinity(post);
            // Forward, backward and jumping sweeps exercise every cache path.
            for (float t = -12.0f; t <= 12.0f; t += 0.0137f)
                ASSERT_NEAR(curve.Evaluate(t), curve.EvaluateWithoutCache(t), 2e-4) << pre << "/" << post << " at " << t;
            for (float t = 12.0f; t >= -12.0f; t -= 0.31f)
                ASSERT_NEAR(curve.Evaluate(t), curve.EvaluateWithoutCache(t), 2e-4) << pre << "/" << post << " at " << t;
        }
}

TEST(AnimationCurveTests, PreRepeatBelowTheFirstKeyStaysInside)
{
    AnimationCurve curve;
    // The range is 0.4 long and -13.1 lies 33 whole lengths below 0.1, so rounding decides on
    // which side of the first key the wrapped time lands. Segment 0 must be chosen either way.
    curve.AddKey(Keyframe(0.1f, 2.0f));
    curve.AddKey(Keyframe(0.5f, 4.0f));
    curve.SetPreInfinity(kWrapRepeat);
    float v = curve.Evaluate(-13.1f);   // wraps to just below 0.1
    EXPECT_NEAR(v, 2.0f, 1e-4);
    EXPECT_EQ(curve.GetEvaluationCache().index, 0);
}

TEST(AnimationCurveTests, StaleCacheIndexAfterStripIsIgnored)
{
    AnimationCurve curve;
    for (int i = 0; i < 6; ++i)
        curve.AddKey(Keyframe(static_cast<float>(i), static_cast<float>(i * i)));
    // The tolerance is wide because the keys have flat slopes: halfway between 16 and 25 the curve
    // gives 20.5, not the 20.25 of a parabola.
    EXPECT_NEAR(curve.Evaluate(4.5f), 20.25f, 1.0f);
    ASSERT_EQ(curve.GetEvaluationCache().index, 4);
    // Invalid keys from a file: the strip removes them and the cache must not
    // point past the new end.
    std::vector<Keyframe> keys(curve.GetKeys().begin(), curve.GetKeys().end());
    // The three bad keys cover a NaN value, an infinite time and an infinite value. Keys 0 to 2
    // are left after the strip, with values 0, 1 and 4.
    keys[3].value = kNaN;
    keys[4].time = kInf;
    keys[5].value = -kInf;
    curve.Assign(keys.data(), keys.data() + 6);
    // Evaluated only to fill the cache while the bad keys are still present; the result itself
    // does not matter.
    curve.Evaluate(4.5f);
    curve.StripInvalidKeys();
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.Evaluate(1.5f), curve.EvaluateWithoutCache(1.5f));
    EXPECT_EQ(curve.Evaluate(5.0f), 4.0f);

    // A hint past the end (as a cache from before a removal would hold) is not used.
    AnimationCurve::Cache stale = curve.GetEvaluationCache();
    stale.index = 17;
    // Both outputs start at an impossible index, so the search has to write them. Time 1.5 lies
    // between keys 1 and 2.
    int lhs = -5, rhs = -5;
    curve.FindIndexForSampling(stale, 1.5f, lhs, rhs);
    EXPECT_EQ(lhs, 1);
    EXPECT_EQ(rhs, 2);
}

TEST(AnimationCurveTests, KeysAtOneTimeClampInsteadOfNaN)
{
    AnimationCurve curve;
    // Two keys at one time give a range of length zero, which repeat and ping-pong cannot divide
    // by. Every mode then acts like clamp: later times give the last key's 5, earlier ones the
    // first key's 2.
    std::vector<Keyframe> keys = { Keyframe(1.0f, 2.0f), Keyframe(1.0f, 5.0f) };
    curve.Assign(keys.data(), keys.data() + 2);
    for (int mode : { kWrapPingPong, kWrapRepeat, kWrapClamp })
    {
        curve.SetPreInfinity(mode);
        curve.SetPostInfinity(mode);
        for (float t : { -3.0f, 0.5f, 1.0f, 4.0f })
        {
            EXPECT_FALSE(std::isnan(curve.Evaluate(t))) << mode << " at " << t;
            EXPECT_FALSE(std::isnan(curve.EvaluateWithoutCache(t))) << mode << " at " << t;
        }
        EXPECT_EQ(curve.Evaluate(4.0f), 5.0f);
        EXPECT_EQ(curve.Evaluate(-3.0f), 2.0f);
    }
}

TEST(AnimationCurveTests, KeyEditing)
{
    AnimationCurve curve = TwoKeyCurve(kWrapClamp, kWrapClamp);
    // A key at a time already taken is refused with -1 and the count stays put. Otherwise the
    // return value is the index of the new key in time order.
    EXPECT_EQ(curve.AddKey(Keyframe(2.0f, 9.0f)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.AddKey(Keyframe(1.0f, 9.0f)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(-1.0f, 9.0f)), 0);
    EXPECT_EQ(curve.GetRange(), std::make_pair(-1.0f, 2.0f));

    // The range is half open, first included and last not. So 4..4 succeeds on four keys and
    // removes none, 1..3 removes two, and a refused range leaves all four.
    const struct { int first, last; bool ok; } ranges[] = {
        { -1, 1, false }, { 2, 1, false }, { 0, 5, false }, { 4, 4, true }, { 1, 3, true },
    };
    for (const auto& r : ranges)
    {
        AnimationCurve copy = curve;
        EXPECT_EQ(copy.RemoveKeys(r.first, r.last), r.ok) << r.first << ".." << r.last;
        EXPECT_EQ(copy.GetKeyCount(), r.ok ? 4 - (r.last - r.first) : 4);
    }

    // Fills the cache first, so the check below can show that ScaleTime invalidates it by setting
    // the cached time to infinity.
    curve.Evaluate(0.5f);
    EXPECT_TRUE(curve.ScaleTime(2.0f));
    EXPECT_EQ(curve.GetKey(3).time, 4.0f);
    // Slopes are value over time, so doubling the times halves this key's out slope from 2 to 1
    // and keeps the curve's shape.
    EXPECT_EQ(curve.GetKey(1).outSlope, 1.0f);
    EXPECT_EQ(curve.GetEvaluationCache().time, kInf);
    for (float bad : { 0.0f, kInf, kNaN })
    {
        EXPECT_FALSE(curve.ScaleTime(bad));
        EXPECT_EQ(curve.GetKey(3).time, 4.0f);
    }
}

TEST(AnimationCurveTests, CloseKeysRaiseTheSpanForCoefficients)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 0.0f));
    curve.AddKey(Keyframe(0.00001f, 1.0f));
    AnimationCurve::Cache cache = curve.GetEvaluationCache();
    // The keys are 0.00001 apart, but the coefficients use a span of at least 0.0001. The results
    // are near 3e8 and -2e12, where neighbouring floats lie far apart, hence the large tolerances.
    curve.CalculateCacheData(cache, 0, 1, 0.0f);
    // dx = 0.0001: b = 3·dy / dx², a = -2·dy / dx³.
    EXPECT_NEAR(cache.coeff[1], 3.0f / (0.0001f * 0.0001f), 1e3);
    EXPECT_NEAR(cache.coeff[0], -2.0f / (0.0001f * 0.0001f * 0.0001f), 1e7);
}
