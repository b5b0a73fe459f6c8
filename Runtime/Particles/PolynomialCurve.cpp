/*
 * Turns animation curves into piecewise cubics whose first and second integrals are evaluated in
 * closed form. BuildFromCurve copies the span coefficients and folds in the scale; Integrate or
 * DoubleIntegrate then divides those coefficients in place, and the matching evaluate and range
 * methods multiply the left-out powers of x back in. After a build, one of the two may run once: a
 * second call would divide again, and the original curve can no longer be read from the
 * coefficients. The two-segment form adds its parts in the formula, while the eight-segment form
 * caches what the earlier segments sum to.
 */
#include "Runtime/Particles/PolynomialCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const float kOptimizedEndTolerance = 0.0001f;
const float kLastSegmentEnd = 1.01f;

// Real roots of b·x² + c·x + d, with the linear fall-back for a vanishing
// leading term.
int SolveQuadratic(double b, double c, double d, double* roots)
{
    // SolveCubic passes 1 for b after deflating, so this branch serves cubics whose leading term
    // is close to zero. When c vanishes too, no root is reported, even if d is 0.
    if (std::fabs(b) < 0.00001)
    {
        if (std::fabs(c) > 0.00001)
        {
            roots[0] = -d / c;
            return 1;
        }
        return 0;
    }
    double discriminant = c * c - 4.0 * b * d;
    if (discriminant < 0.0)
        return 0;
    // A discriminant of 0 writes the same root twice and still answers 2; the range searches below
    // can take the repeat, since widening by a value again changes nothing.
    double s = std::sqrt(discriminant);
    roots[0] = (-c + s) / (2.0 * b);
    roots[1] = (-c - s) / (2.0 * b);
    return 2;
}

// One real root of the monic x³ + p2·x² + p1·x + p0 by Cardano's method.
double CardanoRoot(double p2, double p1, double p0)
{
    // Substituting x = y + shift removes the square term and leaves y³ + 3q·y - 2r = 0.
    double q = (3.0 * p1 - p2 * p2) / 9.0;
    double r = (9.0 * p2 * p1 - 27.0 * p0 - 2.0 * p2 * p2 * p2) / 54.0;
    double discriminant = q * q * q + r * r;
    double shift = -p2 / 3.0;
    // A negative discriminant means q³ is below -r², so q is negative and both square roots in
    // this branch get positive arguments.
    if (discriminant < 0.0)
    {
        // Three real roots: the trigonometric form. Rounding can push the
        // quotient just past ±1, where acos has no answer.
        double cosine = std::clamp(r / std::sqrt(-q * q * q), -1.0, 1.0);
        double theta = std::acos(cosine);
        return 2.0 * std::sqrt(-q) * std::cos(theta / 3.0) + shift;
    }
    double s = std::sqrt(discriminant);
    // r - s can be negative; cbrt gives its real negative root.
    return std::cbrt(r + s) + std::cbrt(r - s) + shift;
}

// Widens [outMin, outMax] by v.
void Widen(float v, float& outMin, float& outMax)
{
    outMin = std::min(outMin, v);
    outMax = std::max(outMax, v);
}

float Cubic(const float* s, float x)
{
    return ((s[0] * x + s[1]) * x + s[2]) * x + s[3];
}

// Term by term, a·x³ becomes a·x⁴/4 and so on, with one common factor x left out of the stored
// form. Evaluation has to multiply Cubic by x; the constant term needs no division.
void DivideForIntegral(float* s)
{
    s[0] /= 4.0f;
    s[1] /= 3.0f;
    s[2] /= 2.0f;
}

// The divisors are 4·5, 3·4, 2·3 and 1·2, with x² left out. A constant 3 is stored as 1.5, and at
// x = 2 it gives 4·1.5 = 6, which is 3·2²/2.
void DivideForDoubleIntegral(float* s)
{
    s[0] /= 20.0f;
    s[1] /= 12.0f;
    s[2] /= 6.0f;
    s[3] /= 2.0f;
}

// The integral from 0 to L of a cubic (a, b, c, d) not yet divided.
float SegmentIntegral(const float* s, float length)
{
    return length * (s[3] + length * (s[2] / 2.0f + length * (s[1] / 3.0f + s[0] / 4.0f * length)));
}

// Roots of an integrated segment's original cubic: the integral's extrema.
int IntegratedSegmentExtrema(const float* s, double roots[3])
{
    // The factors undo DivideForIntegral, so the segment must have been through Integrate and not
    // DoubleIntegrate.
    return SolveCubic(s[0] * 4.0, s[1] * 3.0, s[2] * 2.0, s[3], roots);
}
}

int SolveCubic(double a, double b, double c, double d, double roots[3])
{
    // Dividing by a tiny leading term would inflate the other coefficients, so such a cubic is
    // solved as a quadratic.
    if (std::fabs(a) < 0.0001)
        return SolveQuadratic(b, c, d, roots);
    double p2 = b / a, p1 = c / a, p0 = d / a;
    double root = CardanoRoot(p2, p1, p0);
    // For x³ - 6x² + 11x - 6, CardanoRoot gives 3; deflating leaves x² - 3x + 2, whose roots 2 and
    // 1 follow it in the array.
    roots[0] = root;
    // Deflate by (x - root): x² + (p2 + root)·x + (p1 + root·(p2 + root)).
    double qb = p2 + root;
    double qc = p1 + root * qb;
    return 1 + SolveQuadratic(1.0, qb, qc, roots + 1);
}

void GetCurveSpanCoefficients(const AnimationCurve& curve, int lhs, float out[4])
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, lhs, lhs + 1, 0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = cache.coeff[i];
}

bool OptimizedPolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    // A single key skips this test: it is a constant wherever it lies in time.
    if (n >= 2 && (std::fabs(curve.GetKey(0).time) > kOptimizedEndTolerance ||
                      std::fabs(curve.GetKey(n - 1).time - 1.0f) > kOptimizedEndTolerance))
        return false;

    std::memset(coeff, 0, sizeof(coeff));
    timeValue = 1.0f;
    if (n == 0)
        return true;
    if (n == 1)
    {
        coeff[0][3] = coeff[1][3] = curve.GetKey(0).value * scale;
        return true;
    }
    for (int k = 0; k < kSegmentCount; ++k)
    {
        // Two keys have one span, so segment 1 gets a copy of segment 0. With timeValue at 1 it is
        // not picked for t up to 1.
        if (k + 1 < n)
            GetCurveSpanCoefficients(curve, k, coeff[k]);
        else
            std::memcpy(coeff[k], coeff[0], sizeof(coeff[k]));
    }
    timeValue = n == 3 ? curve.GetKey(1).time : 1.0f;
    for (auto& segment : coeff)
        for (float& c : segment)
            c *= scale;
    return true;
}

void OptimizedPolynomialCurve::Integrate()
{
    for (auto& segment : coeff)
        DivideForIntegral(segment);
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    // Taken before the division below, because SegmentIntegral expects undivided coefficients and
    // divides them itself.
    velocityValue = SegmentIntegral(coeff[0], timeValue);
    for (auto& segment : coeff)
        DivideForDoubleIntegral(segment);
}

float OptimizedPolynomialCurve::EvaluateIntegrated(float t) const
{
    // x0 stops growing at timeValue and x1 stays 0 until then, so the sum needs no branch. For a
    // constant 2 with timeValue 0.4, t = 1 gives 0.4·2 + 0.6·2 = 2.
    float x0 = std::min(t, timeValue);
    float x1 = std::max(0.0f, t - timeValue);
    return x0 * Cubic(coeff[0], x0) + x1 * Cubic(coeff[1], x1);
}

float OptimizedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    float x0 = std::min(t, timeValue);
    float x1 = std::max(0.0f, t - timeValue);
    // The last term carries on the first integral reached at timeValue through the second segment.
    // For a constant 2 split at 0.5, the stored constants are 1 and velocityValue is 1, so t = 1
    // gives 0.25 + 0.25 + 0.5 = 1.
    return x0 * x0 * Cubic(coeff[0], x0) + x1 * x1 * Cubic(coeff[1], x1) + x1 * velocityValue;
}

void OptimizedPolynomialCurve::FindMinMaxIntegrated(float& outMin, float& outMax) const
{
    outMin = outMax = 0.0f;
    const float starts[kSegmentCount] = {0.0f, timeValue};
    const float ends[kSegmentCount] = {timeValue, 1.0f};
    for (int k = 0; k < kSegmentCount; ++k)
    {
        double roots[3];
        int count = IntegratedSegmentExtrema(coeff[k], roots);
        float length = ends[k] - starts[k];
        // An integral turns where its curve crosses zero, so those roots and the segment ends
        // cover the extremes. Roots outside the segment belong to the cubic's continuation and are
        // skipped.
        for (int i = 0; i < count; ++i)
            if (roots[i] > 0.0 && roots[i] < length)
                Widen(EvaluateIntegrated(starts[k] + (float)roots[i]), outMin, outMax);
        Widen(EvaluateIntegrated(ends[k]), outMin, outMax);
    }
}

void OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated(float& outMin, float& outMax) const
{
    outMin = outMax = 0.0f;
    // Sampled at 0.05, 0.10 and on to 1.0 instead of solved, so this range is approximate.
    for (int i = 1; i <= 20; ++i)
        Widen(EvaluateDoubleIntegrated(i * 0.05f), outMin, outMax);
}

bool PolynomialCurve::IsCompatible(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return true;
    int count = n - 1;
    // These two exact comparisons must match those in BuildFromCurve, which adds a segment in the
    // same cases and relies on this count to stay inside its arrays. Eight keys from 0.1 to 0.9
    // need 7 + 2 = 9 segments and are refused.
    if (curve.GetKey(0).time != 0.0f)
        ++count;
    if (curve.GetKey(n - 1).time != 1.0f)
        ++count;
    return count <= kMaxSegmentCount;
}

void PolynomialCurve::Clear()
{
    std::memset(segments, 0, sizeof(segments));
    std::memset(integrationCache, 0, sizeof(integrationCache));
    std::memset(doubleIntegrationCache, 0, sizeof(doubleIntegrationCache));
    std::memset(times, 0, sizeof(times));
    segmentCount = 1;
    times[0] = kLastSegmentEnd;
}

bool PolynomialCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    Clear();
    if (!IsCompatible(curve))
        return false;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scale;
        return true;
    }

    int count = 0;
    // Keys at 0.25 and 0.75 give a constant, the span and another constant, with times 0.25, 0.75
    // and 1.01. The constants set coefficient 3 alone, as Clear has zeroed the rest.
    if (curve.GetKey(0).time != 0.0f)
    {
        segments[0][3] = curve.GetKey(0).value;
        times[0] = curve.GetKey(0).time;
        count = 1;
    }
    for (int i = 0; i + 1 < n; ++i, ++count)
    {
        GetCurveSpanCoefficients(curve, i, segments[count]);
        times[count] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f)
    {
        segments[count][3] = curve.GetKey(n - 1).value;
        ++count;
    }
    segmentCount = count;
    times[count - 1] = kLastSegmentEnd;
    for (int i = 0; i < count; ++i)
        for (float& c : segments[i])
            c *= scale;
    return true;
}

void PolynomialCurve::FillIntegrationCache()
{
    // Entry i is the integral over the segments before i, so this has to run while the
    // coefficients are still undivided.
    integrationCache[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
        integrationCache[i] = integrationCache[i - 1] + SegmentIntegral(segments[i - 1], times[i - 1] - SegmentStart(i - 1));
}

void PolynomialCurve::Integrate()
{
    FillIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        DivideForIntegral(segments[i]);
}

void PolynomialCurve::DoubleIntegrate()
{
    FillIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        DivideForDoubleIntegral(segments[i]);
    doubleIntegrationCache[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        float length = times[i - 1] - SegmentStart(i - 1);
        // Unlike the first cache, this needs the divided coefficients. Each step adds the
        // segment's own double integral and the first integral at its start times its length.
        doubleIntegrationCache[i] = doubleIntegrationCache[i - 1] + length * integrationCache[i - 1] +
            length * length * Cubic(segments[i - 1], length);
    }
}

int PolynomialCurve::FindSegment(float t) const
{
    // The first end not below t wins, so a t exactly on a boundary belongs to the earlier segment,
    // and a negative t falls in segment 0.
    for (int i = 0; i < segmentCount; ++i)
        if (t <= times[i])
            return i;
    return -1;
}

float PolynomialCurve::EvaluateIntegrated(float t) const
{
    int i = FindSegment(t);
    if (i < 0)
        return 1.0f;
    float x = t - SegmentStart(i);
    return integrationCache[i] + x * Cubic(segments[i], x);
}

float PolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    int i = FindSegment(t);
    if (i < 0)
        return 1.0f;
    float x = t - SegmentStart(i);
    return doubleIntegrationCache[i] + x * integrationCache[i] + x * x * Cubic(segments[i], x);
}

void PolynomialCurve::FindMinMaxIntegrated(float& outMin, float& outMax) const
{
    outMin = outMax = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        double roots[3];
        int count = IntegratedSegmentExtrema(segments[i], roots);
        float start = SegmentStart(i);
        float length = times[i] - start;
        for (int r = 0; r < count; ++r)
            if (roots[r] > 0.0 && roots[r] < length)
                Widen(EvaluateIntegrated(start + (float)roots[r]), outMin, outMax);
        // The last end is 1.01, so the range takes in a sliver past t = 1.
        Widen(EvaluateIntegrated(times[i]), outMin, outMax);
    }
}

void PolynomialCurve::FindMinMaxDoubleIntegrated(float& outMin, float& outMax) const
{
    outMin = outMax = 0.0f;
    for (int i = 1; i <= 20; ++i)
        Widen(EvaluateDoubleIntegrated(i * 0.05f), outMin, outMax);
}
