#pragma once

#include <cstddef>
#include <type_traits>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Rand.h"

// The matrices between a module's space and the system's simulation space:
// out[0] takes the module's values into the simulation space, out[1] back.
// False, with both identity, when the spaces are the same.
inline bool GetTransformationMatrices(bool moduleInWorldSpace, const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, Matrix4x4f out[2])
{
    const bool simulatesInWorldSpace = !settings.moveWithTransform;
    if (simulatesInWorldSpace == moduleInWorldSpace)
    {
        out[0].SetIdentity();
        out[1].SetIdentity();
        return false;
    }
    out[0] = simulatesInWorldSpace ? state.localToWorld : state.worldToLocal;
    out[1] = simulatesInWorldSpace ? state.worldToLocal : state.localToWorld;
    return true;
}

// The first three draws of a generator seeded with seed + salt: one random
// factor per axis.
inline Vector3f RandomsFromSeed(uint32_t seed)
{
    Rand rand(seed);
    const float x = rand.Random01();
    const float y = rand.Random01();
    const float z = rand.Random01();
    return Vector3f(x, y, z);
}

// The per-particle loop of a module with one curve per axis, chosen once by
// the three curves: all constants; all optimized and all picking between
// two; all optimized; otherwise through the curves. A constant or
// two-constant axis among curve axes goes through its max curve, so the
// body tests no state. `randomsOf(i)` gives the three factors (called only
// by the loops that pick between two), `apply(i, v)` takes the value.
template<class TimeOf, class RandomsOf, class Apply>
void ForEachCurveVector(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, size_t fromIndex,
    size_t toIndex, TimeOf timeOf, RandomsOf randomsOf, Apply apply)
{
    auto all = [&](auto test) { return test(x) && test(y) && test(z); };
    const bool optimized = all([](const MinMaxCurve& c) { return c.IsOptimized(); });
    if (all([](const MinMaxCurve& c) { return c.GetState() == kMMCScalar; }))
    {
        const Vector3f v(x.GetScalar(), y.GetScalar(), z.GetScalar());
        for (size_t i = fromIndex; i < toIndex; ++i)
            apply(i, v);
    }
    else if (optimized && all([](const MinMaxCurve& c) {
                 return c.GetState() == kMMCTwoCurves || c.GetState() == kMMCTwoConstants;
             }))
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = timeOf(i);
            const Vector3f r = randomsOf(i);
            apply(i, Vector3f(x.EvaluateOptimized(t, r.x), y.EvaluateOptimized(t, r.y), z.EvaluateOptimized(t, r.z)));
        }
    }
    else if (optimized)
    {
        const OptimizedPolynomialCurve& mx = x.GetOptimizedMax();
        const OptimizedPolynomialCurve& my = y.GetOptimizedMax();
        const OptimizedPolynomialCurve& mz = z.GetOptimizedMax();
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = timeOf(i);
            apply(i, Vector3f(mx.Evaluate(t), my.Evaluate(t), mz.Evaluate(t)));
        }
    }
    else
    {
        auto axis = [](const MinMaxCurve& c, float t, float r) {
            const float vMax = c.GetMaxCurve().EvaluateWithoutCache(t) * c.GetScalar();
            if (c.GetState() != kMMCTwoCurves)
                return vMax;
            return r * vMax + (1.0f - r) * (c.GetMinCurve().EvaluateWithoutCache(t) * c.GetScalar());
        };
        const bool random = !all([](const MinMaxCurve& c) { return c.GetState() != kMMCTwoCurves; });
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = timeOf(i);
            const Vector3f r = random ? randomsOf(i) : Vector3f(0.0f, 0.0f, 0.0f);
            apply(i, Vector3f(axis(x, t, r.x), axis(y, t, r.y), axis(z, t, r.z)));
        }
    }
}

// The integrated forms of one curve per axis, for the procedural steps:
// copies of the optimized curves when all three are optimized, else the
// general polynomial forms; an axis whose curve the eight-segment form
// cannot hold is left out (`usable` false).
template<class Forms>
struct IntegratedAxes
{
    Forms once[3];
    Forms twice[3];
    bool usable[3];
};

template<class Forms>
IntegratedAxes<Forms> BuildIntegratedAxes(const MinMaxCurve* const curves[3], bool alsoTwice)
{
    IntegratedAxes<Forms> axes;
    for (int a = 0; a < 3; ++a)
    {
        if constexpr (std::is_same_v<Forms, MinMaxOptimizedPolyCurves>)
        {
            axes.once[a].Build(*curves[a]);
            axes.usable[a] = true;
        }
        else
            axes.usable[a] = axes.once[a].Build(*curves[a]);
        axes.twice[a] = axes.once[a];
        axes.once[a].Integrate();
        if (alsoTwice)
            axes.twice[a].DoubleIntegrate();
    }
    return axes;
}

// The procedural step of a module with one curve per axis: for every
// particle, its curve time t, its three random factors r and per axis the
// curve's integral from 0 to t (and the double integral with `alsoTwice`),
// zero on an axis the polynomial form cannot hold (`usable` false).
template<class Apply>
void ForEachIntegratedParticle(
    const MinMaxCurve* const curves[3], bool alsoTwice, uint32_t salt, ParticleArrays& particles, Apply apply)
{
    auto run = [&](const auto& axes) {
        for (size_t i = 0; i < particles.array_size(); ++i)
        {
            const float t = particles.agePercent[i] * 0.01f;
            const Vector3f r = RandomsFromSeed(particles.randomSeed[i] + salt);
            Vector3f once(0.0f, 0.0f, 0.0f), twice(0.0f, 0.0f, 0.0f);
            for (int a = 0; a < 3; ++a)
            {
                if (!axes.usable[a])
                    continue;
                once[a] = axes.once[a].EvaluateIntegrated(t, r[a]);
                if (alsoTwice)
                    twice[a] = axes.twice[a].EvaluateDoubleIntegrated(t, r[a]);
            }
            apply(i, t, r, once, twice, axes.usable);
        }
    };
    if (curves[0]->IsOptimized() && curves[1]->IsOptimized() && curves[2]->IsOptimized())
        run(BuildIntegratedAxes<MinMaxOptimizedPolyCurves>(curves, alsoTwice));
    else
        run(BuildIntegratedAxes<MinMaxPolyCurves>(curves, alsoTwice));
}

// A module's share of the procedural bounds: per axis the curve's range
// (integrated once or twice) times `scale`; for world-space values taken
// into the local space by the matrix's rotation part.
MinMaxAABB CurveAxesProceduralBounds(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z,
    bool twice, float scale, bool inWorldSpace, const Matrix4x4f& matrix);
