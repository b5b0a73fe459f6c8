#pragma once

#include "Runtime/Core/Math/AnimationCurve.h"

// The real roots of a·x³ + b·x² + c·x + d = 0, worked in double precision;
// answers how many (0..3) it wrote to `roots`.
int SolveCubic(double a, double b, double c, double d, double roots[3]);

// A curve of at most three keys (ends within 0.0001 of times 0 and 1) as two
// cubic segments, so the update jobs evaluate a particle value with one
// comparison and one cubic. Segment k evaluates ((a·x + b)·x + c)·x + d with
// x = t on [0, timeValue] and x = t - timeValue after it.
struct OptimizedPolynomialCurve
{
    enum { kSegmentCount = 2 };

    // False, with nothing changed, when the curve has more than three keys or
    // ends away from 0 and 1; `scale` is folded into the coefficients.
    bool BuildFromCurve(const AnimationCurve& curve, float scale);

    // The segment is picked by index arithmetic, so particle loops run
    // without branches.
    float Evaluate(float t) const
    {
        const int second = t > timeValue ? 1 : 0;
        const float* s = coeff[second];
        const float x = t - timeValue * (float)second;
        return ((s[0] * x + s[1]) * x + s[2]) * x + s[3];
    }

    // Turn the segments into their first or second time integral, in place.
    void Integrate();
    void DoubleIntegrate();
    // After Integrate / DoubleIntegrate: the integral from 0 to t.
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    // Range of the integral over [0, 1], starting from (0, 0).
    void FindMinMaxIntegrated(float& outMin, float& outMax) const;
    void FindMinMaxDoubleIntegrated(float& outMin, float& outMax) const;

    float coeff[kSegmentCount][4] = {};
    float timeValue = 1.0f;
    // After DoubleIntegrate: segment 0's first integral at timeValue.
    float velocityValue = 0.0f;
};

// A curve of up to eight cubic segments, for values that must be integrated
// exactly (bounds, the procedural mode). Segment i covers (times[i - 1],
// times[i]] with x measured from its start; the last ends at 1.01 so that
// t = 1 always falls inside.
struct PolynomialCurve
{
    enum { kMaxSegmentCount = 8 };

    // Whether the curve's key spans, with a constant segment before a first
    // key above 0 and after a last key below 1, fit in eight segments.
    static bool IsCompatible(const AnimationCurve& curve);
    // False, leaving a zero curve, when the curve is not compatible: the
    // segment arrays have room for eight.
    bool BuildFromCurve(const AnimationCurve& curve, float scale);

    void Integrate();
    void DoubleIntegrate();
    // After Integrate / DoubleIntegrate; 1.0 for t beyond the last segment.
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    void FindMinMaxIntegrated(float& outMin, float& outMax) const;
    void FindMinMaxDoubleIntegrated(float& outMin, float& outMax) const;

    float segments[kMaxSegmentCount][4] = {};
    float integrationCache[kMaxSegmentCount] = {};
    float doubleIntegrationCache[kMaxSegmentCount] = {};
    float times[kMaxSegmentCount] = {};
    int segmentCount = 1;

private:
    void Clear();
    void FillIntegrationCache();
    int FindSegment(float t) const;
    float SegmentStart(int i) const { return i == 0 ? 0.0f : times[i - 1]; }
};

// The key span lhs..lhs+1 of `curve` as a cubic (a, b, c, d), x measured
// from key lhs.
void GetCurveSpanCoefficients(const AnimationCurve& curve, int lhs, float out[4]);
