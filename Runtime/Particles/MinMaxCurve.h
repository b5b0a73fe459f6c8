#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Particles/PolynomialCurve.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// Stored as a signed 16-bit word, so any stored value is one of its values.
enum MinMaxCurveState : int16_t
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3
};

// An animatable particle value: a constant, a curve, a random pick between
// two curves or between two constants, each times the scalar. The optimized
// forms are rebuilt on every change and every read, so job-time evaluation
// never searches keys. A value type; the curves own their key arrays.
// Thread safety: Evaluate with optimized forms, or state 0 or 3, only reads;
// the fall-back through AnimationCurve::Evaluate writes the curve's cache.
class MinMaxCurve
{
public:
    DECLARE_SERIALIZE_NO_PPTR(MinMaxCurve)

    // 1.0 everywhere: max keys (0, 1) and (1, 1), min keys (0, 0) and (1, 0).
    MinMaxCurve();

    // Value at normalized time t with the particle's random factor r.
    // Inline: it runs once per particle and property in the update jobs.
    float Evaluate(float t, float r)
    {
        if (m_MinMaxState == kMMCTwoConstants)
            return (1.0f - r) * (m_MinCurve.GetKey(0).value * m_Scalar) + r * (m_MaxCurve.GetKey(0).value * m_Scalar);
        if (m_MinMaxState == kMMCScalar)
            return m_Scalar;
        if (m_IsOptimized)
        {
            // A single curve's second form is built from the same curve, so
            // one evaluation gives both terms, to the bit.
            if (m_MinMaxState == kMMCCurve)
            {
                const float v = m_OptimizedMax.Evaluate(t);
                return (1.0f - r) * v + r * v;
            }
            return EvaluateOptimized(t, r);
        }
        return EvaluateCurves(t, r);
    }
    float Evaluate(float t, float r) const { return const_cast<MinMaxCurve*>(this)->Evaluate(t, r); }
    // The optimized branch alone, for loops that have checked IsOptimized.
    float EvaluateOptimized(float t, float r) const
    {
        return (1.0f - r) * m_OptimizedMin.Evaluate(t) + r * m_OptimizedMax.Evaluate(t);
    }

    void BuildOptimized();
    bool IsOptimized() const { return m_IsOptimized; }
    bool IsPolynomialCompatible() const;
    // Ranges over t in [0, 1] of the value, its integral and its double
    // integral; the last two need IsPolynomialCompatible when not optimized.
    void GetMinMax(float& outMin, float& outMax) const;
    void GetMinMaxIntegrated(float& outMin, float& outMax) const;
    void GetMinMaxDoubleIntegrated(float& outMin, float& outMax) const;

    float GetScalar() const { return m_Scalar; }
    void SetScalar(float scalar) { m_Scalar = scalar; BuildOptimized(); }
    MinMaxCurveState GetState() const { return (MinMaxCurveState)m_MinMaxState; }
    void SetState(MinMaxCurveState state) { m_MinMaxState = (int16_t)state; BuildOptimized(); }
    const AnimationCurve& GetMaxCurve() const { return m_MaxCurve; }
    const AnimationCurve& GetMinCurve() const { return m_MinCurve; }
    void SetMaxCurve(const AnimationCurve& curve) { m_MaxCurve = curve; BuildOptimized(); }
    void SetMinCurve(const AnimationCurve& curve) { m_MinCurve = curve; BuildOptimized(); }
    // A constant value: state 0 with the scalar.
    void SetConstant(float value) { m_MinMaxState = kMMCScalar; m_Scalar = value; BuildOptimized(); }
    // State 3 between two constants: key 0 of each curve, scalar 1.
    void SetTwoConstants(float minValue, float maxValue);

    const OptimizedPolynomialCurve& GetOptimizedMax() const { return m_OptimizedMax; }
    const OptimizedPolynomialCurve& GetOptimizedMin() const { return m_OptimizedMin; }

private:
    // States 1 and 2 through the curves themselves, when they do not fit the optimized form.
    float EvaluateCurves(float t, float r);
    bool UsesMinCurve() const { return m_MinMaxState == kMMCTwoCurves || m_MinMaxState == kMMCTwoConstants; }
    const AnimationCurve& SecondCurve() const { return UsesMinCurve() ? m_MinCurve : m_MaxCurve; }
    template<bool kDouble>
    void GetMinMaxOfIntegral(float& outMin, float& outMax) const;

    OptimizedPolynomialCurve m_OptimizedMax;
    OptimizedPolynomialCurve m_OptimizedMin;
    float m_Scalar;
    int16_t m_MinMaxState;
    bool m_IsOptimized;
    AnimationCurve m_MaxCurve;
    AnimationCurve m_MinCurve;
};

// Both optimized curves of one MinMaxCurve, copied so they can be integrated
// in place.
struct MinMaxOptimizedPolyCurves
{
    void Build(const MinMaxCurve& curve)
    {
        max = curve.GetOptimizedMax();
        min = curve.GetOptimizedMin();
    }
    void Integrate() { max.Integrate(); min.Integrate(); }
    void DoubleIntegrate() { max.DoubleIntegrate(); min.DoubleIntegrate(); }
    float EvaluateIntegrated(float t, float r) const { return (1.0f - r) * min.EvaluateIntegrated(t) + r * max.EvaluateIntegrated(t); }
    float EvaluateDoubleIntegrated(float t, float r) const
    {
        return (1.0f - r) * min.EvaluateDoubleIntegrated(t) + r * max.EvaluateDoubleIntegrated(t);
    }

    OptimizedPolynomialCurve max;
    OptimizedPolynomialCurve min;
};

// The general polynomial forms of one MinMaxCurve's two curves (the max curve
// twice unless the state picks between two).
struct MinMaxPolyCurves
{
    // False when a curve the state uses is not polynomial-compatible.
    bool Build(const MinMaxCurve& curve);
    void Integrate() { max.Integrate(); min.Integrate(); }
    void DoubleIntegrate() { max.DoubleIntegrate(); min.DoubleIntegrate(); }
    float EvaluateIntegrated(float t, float r) const { return (1.0f - r) * min.EvaluateIntegrated(t) + r * max.EvaluateIntegrated(t); }
    float EvaluateDoubleIntegrated(float t, float r) const
    {
        return (1.0f - r) * min.EvaluateDoubleIntegrated(t) + r * max.EvaluateDoubleIntegrated(t);
    }

    PolynomialCurve max;
    PolynomialCurve min;
};

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Scalar, "scalar");
    transfer.Transfer(m_MaxCurve, "maxCurve");
    transfer.Transfer(m_MinCurve, "minCurve");
    transfer.Transfer(m_MinMaxState, "minMaxState");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        BuildOptimized();
}

// The per-particle loop of a module that reads one curve: the loop is chosen
// once by the curve's state and optimized flag, so its body tests neither.
// `timeOf(i)` gives particle i's curve time, `randomOf(i)` its random factor
// (called only by the states that pick between two), and `apply(i, v)` takes
// the value. All four loops give the same values where the optimized forms
// stand for the curves.
template<class TimeOf, class RandomOf, class Apply>
void ForEachCurveValue(const MinMaxCurve& curve, size_t fromIndex, size_t toIndex, TimeOf timeOf, RandomOf randomOf,
    Apply apply)
{
    const MinMaxCurveState state = curve.GetState();
    const float scalar = curve.GetScalar();
    if (state == kMMCScalar)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
            apply(i, scalar);
    }
    else if (!curve.IsOptimized())
    {
        const AnimationCurve& maxCurve = curve.GetMaxCurve();
        const AnimationCurve& minCurve = curve.GetMinCurve();
        if (state == kMMCTwoCurves)
            for (size_t i = fromIndex; i < toIndex; ++i)
            {
                const float t = timeOf(i);
                const float r = randomOf(i);
                apply(i, r * (maxCurve.EvaluateWithoutCache(t) * scalar) +
                             (1.0f - r) * (minCurve.EvaluateWithoutCache(t) * scalar));
            }
        else
            for (size_t i = fromIndex; i < toIndex; ++i)
                apply(i, maxCurve.EvaluateWithoutCache(timeOf(i)) * scalar);
    }
    else if (state == kMMCTwoCurves || state == kMMCTwoConstants)
    {
        const OptimizedPolynomialCurve& maxCurve = curve.GetOptimizedMax();
        const OptimizedPolynomialCurve& minCurve = curve.GetOptimizedMin();
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = timeOf(i);
            const float r = randomOf(i);
            apply(i, (1.0f - r) * minCurve.Evaluate(t) + r * maxCurve.Evaluate(t));
        }
    }
    else
    {
        const OptimizedPolynomialCurve& maxCurve = curve.GetOptimizedMax();
        for (size_t i = fromIndex; i < toIndex; ++i)
            apply(i, maxCurve.Evaluate(timeOf(i)));
    }
}
