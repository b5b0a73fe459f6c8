/*
 * Builds and measures the polynomial forms that stand in for a value's key curves. Changes to the
 * scalar, state or curves end in BuildOptimized, which folds the scalar into both optimized forms
 * and sets the flag that Evaluate and the integral ranges branch on. Plain ranges are found from
 * the keys, while integral ranges work on copies of the polynomials. A curve that does not fit the
 * optimized form is evaluated through its keys instead.
 */
#include "Runtime/Particles/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
void Widen(float v, float& outMin, float& outMax)
{
    outMin = std::min(outMin, v);
    outMax = std::max(outMax, v);
}

// The curve's range over its keys: every key value and the extrema inside
// each span (where the cubic's derivative 3a·x² + 2b·x + c is zero).
void AddCurveRange(const AnimationCurve& curve, float& outMin, float& outMax)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    Widen(curve.GetKey(0).value, outMin, outMax);
    for (int i = 0; i + 1 < n; ++i)
    {
        float s[4];
        GetCurveSpanCoefficients(curve, i, s);
        const float length = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        auto at = [&](float x) { return ((s[0] * x + s[1]) * x + s[2]) * x + s[3]; };
        Widen(at(length), outMin, outMax);

        const float qa = 3.0f * s[0], qb = 2.0f * s[1], qc = s[2];
        float roots[2];
        int count = 0;
        // With almost no cubic term the derivative is a line with one root, and the quadratic
        // formula would divide by nearly zero. For coefficients 0, 1, -1, 0 the root is 1 / 2 =
        // 0.5 and the value there -0.25, below both ends of a span of length 1.
        if (std::fabs(qa) < 0.00001f)
        {
            if (std::fabs(qb) > 0.00001f)
                roots[count++] = -qc / qb;
        }
        else
        {
            float discriminant = qb * qb - 4.0f * qa * qc;
            if (discriminant >= 0.0f)
            {
                float root = std::sqrt(discriminant);
                roots[count++] = (-qb + root) / (2.0f * qa);
                roots[count++] = (-qb - root) / (2.0f * qa);
            }
        }
        // Roots outside the span must not count. For coefficients -2, 3, 0, 0 over length 1 the
        // roots are 0 and 1; 1 is dropped because the span's end is already in.
        for (int r = 0; r < count; ++r)
            if (roots[r] >= 0.0f && roots[r] < length)
                Widen(at(roots[r]), outMin, outMax);
    }
}

// A curve of `curve`'s first key alone (none when it has no key): the
// constant that two-constants state reads of it.
AnimationCurve FirstKeyOnly(const AnimationCurve& curve)
{
    AnimationCurve first;
    if (curve.GetKeyCount() > 0)
    {
        const Keyframe key(0.0f, curve.GetKey(0).value);
        first.Assign(&key, &key + 1);
    }
    return first;
}

void SetTwoFlatKeys(AnimationCurve& curve, float value)
{
    const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
    curve.Assign(keys, keys + 2);
}
}

MinMaxCurve::MinMaxCurve() : m_Scalar(1.0f), m_MinMaxState(kMMCScalar), m_IsOptimized(false)
{
    SetTwoFlatKeys(m_MaxCurve, 1.0f);
    SetTwoFlatKeys(m_MinCurve, 0.0f);
    BuildOptimized();
}

// An r of 1 gives the max curve and 0 the min: with scaled values 4 and 2, r = 0.25 gives 0.25 · 4
// + 0.75 · 2 = 2.5.
float MinMaxCurve::EvaluateCurves(float t, float r)
{
    float vMax = m_MaxCurve.Evaluate(t) * m_Scalar;
    if (m_MinMaxState == kMMCCurve)
        return vMax;
    return r * vMax + (1.0f - r) * (m_MinCurve.Evaluate(t) * m_Scalar);
}

void MinMaxCurve::BuildOptimized()
{
    // Two constants are the curves' first keys, whatever keys follow: their
    // optimized forms are those constants, so that the particle loops, the
    // ranges and the integrals read the values Evaluate answers.
    if (m_MinMaxState == kMMCTwoConstants)
    {
        m_IsOptimized = m_OptimizedMax.BuildFromCurve(FirstKeyOnly(m_MaxCurve), m_Scalar) &&
                        m_OptimizedMin.BuildFromCurve(FirstKeyOnly(m_MinCurve), m_Scalar);
        return;
    }
    if (!m_OptimizedMax.BuildFromCurve(m_MaxCurve, m_Scalar))
    {
        // The min form keeps its earlier contents here, so readers must test the flag before using
        // either form.
        m_IsOptimized = false;
        return;
    }
    // In the single-curve state this is the max curve again, so blending the two forms gives the
    // same value for any r, up to rounding.
    m_IsOptimized = m_OptimizedMin.BuildFromCurve(SecondCurve(), m_Scalar);
}

bool MinMaxCurve::IsPolynomialCompatible() const
{
    if (!PolynomialCurve::IsCompatible(m_MaxCurve))
        return false;
    return !UsesMinCurve() || PolynomialCurve::IsCompatible(m_MinCurve);
}

void MinMaxCurve::SetTwoConstants(float minValue, float maxValue)
{
    SetTwoFlatKeys(m_MinCurve, minValue);
    SetTwoFlatKeys(m_MaxCurve, maxValue);
    m_Scalar = 1.0f;
    m_MinMaxState = kMMCTwoConstants;
    BuildOptimized();
}

void MinMaxCurve::GetMinMax(float& outMin, float& outMax) const
{
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    if (m_MinMaxState == kMMCTwoConstants)
    {
        AddCurveRange(FirstKeyOnly(m_MaxCurve), lo, hi);
        AddCurveRange(FirstKeyOnly(m_MinCurve), lo, hi);
    }
    else
    {
        AddCurveRange(m_MaxCurve, lo, hi);
        if (UsesMinCurve())
            AddCurveRange(m_MinCurve, lo, hi);
    }
    outMin = lo * m_Scalar;
    outMax = hi * m_Scalar;
}

template<bool kDouble>
void MinMaxCurve::GetMinMaxOfIntegral(float& outMin, float& outMax) const
{
    float minA, maxA, minB, maxB;
    auto integrate = [&](auto& pair) {
        if constexpr (kDouble)
        {
            pair.DoubleIntegrate();
            pair.max.FindMinMaxDoubleIntegrated(minA, maxA);
            pair.min.FindMinMaxDoubleIntegrated(minB, maxB);
        }
        else
        {
            pair.Integrate();
            pair.max.FindMinMaxIntegrated(minA, maxA);
            pair.min.FindMinMaxIntegrated(minB, maxB);
        }
    };
    if (m_IsOptimized)
    {
        // Integration changes the forms in place, so it runs on a copy; the curve's own must stay
        // usable for Evaluate.
        MinMaxOptimizedPolyCurves curves;
        curves.Build(*this);
        integrate(curves);
    }
    else
    {
        MinMaxPolyCurves curves;
        curves.Build(*this);
        integrate(curves);
    }
    // A particle's r in [0, 1] blends between the two integrals, so their joint range bounds every
    // mix.
    outMin = std::min(minA, minB);
    outMax = std::max(maxA, maxB);
}

void MinMaxCurve::GetMinMaxIntegrated(float& outMin, float& outMax) const
{
    GetMinMaxOfIntegral<false>(outMin, outMax);
}

void MinMaxCurve::GetMinMaxDoubleIntegrated(float& outMin, float& outMax) const
{
    GetMinMaxOfIntegral<true>(outMin, outMax);
}

bool MinMaxPolyCurves::Build(const MinMaxCurve& curve)
{
    const bool usesMin = curve.GetState() == kMMCTwoCurves || curve.GetState() == kMMCTwoConstants;
    // Both builds run before their results are combined, so min is attempted even when max fails.
    bool builtMax = max.BuildFromCurve(curve.GetMaxCurve(), curve.GetScalar());
    bool builtMin = min.BuildFromCurve(usesMin ? curve.GetMinCurve() : curve.GetMaxCurve(), curve.GetScalar());
    return builtMax && builtMin;
}
