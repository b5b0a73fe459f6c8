/*
 * Turns particles in two ways: the Update methods add curve values to the rotational speeds of an
 * index range, while UpdateProcedural adds a curve's integral straight to the angles of the whole
 * array. The two Update methods share one helper and differ in what they read the curve at, age or
 * speed, and in their salt. Blend values and turning direction are recomputed from each particle's
 * stored seed, so they stay the same from pass to pass without being stored.
 */
#include "Runtime/Particles/RotationModule.h"

#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/Rand.h"

namespace
{
float DirectionSign(const ParticleArrays& particles, size_t i, float randomizeRotationDirection)
{
    // A setting of 0.25 turns about a quarter of the particles backwards, and 1 turns them all,
    // since the random value does not exceed 1. The salt is the same for each axis and both
    // modules, so one particle keeps one sign throughout.
    return randomizeRotationDirection < RandomFromSeed(particles.randomSeed[i] + InitialModule::kRotationSignSalt)
               ? 1.0f
               : -1.0f;
}

// Each processed axis with its curve and its rotational-speed array: z
// alone, or x, y and z with 3D rotation; one curve for all unless separateAxes.
template<class TimeOf>
void AddRotationalSpeeds(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separateAxes,
    uint32_t salt, ParticleArrays& particles, float randomizeRotationDirection, size_t fromIndex, size_t toIndex,
    TimeOf timeOf)
{
    if (!particles.usesRotationalSpeed)
        return;
    // The salt comes from the calling module, so the two modules blend independently, while the
    // axes of one module share a particle's value.
    auto randomOf = [&](size_t i) { return RandomFromSeed(particles.randomSeed[i] + salt); };
    auto addTo = [&](const MinMaxCurve& curve, float* speeds) {
        ForEachCurveValue(curve, fromIndex, toIndex, timeOf, randomOf, [&](size_t i, float v) {
            speeds[i] += DirectionSign(particles, i, randomizeRotationDirection) * v;
        });
    };
    if (particles.uses3DRotation)
    {
        addTo(separateAxes ? x : z, particles.rotationalSpeedX.data());
        addTo(separateAxes ? y : z, particles.rotationalSpeedY.data());
    }
    addTo(z, particles.rotationalSpeed.data());
}

// The integral of `curve` from 0 to each particle's age, in seconds of
// turning: the integral over normalized age divided by invStartLifetime.
void AddIntegratedRotation(
    const MinMaxCurve& curve, ParticleArrays& particles, float randomizeRotationDirection, float* rotations)
{
    // Generic because the two curve forms are unrelated types that both offer EvaluateIntegrated.
    auto add = [&](const auto& forms) {
        for (size_t i = 0; i < particles.array_size(); ++i)
        {
            const float r = RandomFromSeed(particles.randomSeed[i] + RotationModule::kRandomSalt);
            const float turned = forms.EvaluateIntegrated(particles.agePercent[i] * 0.01f, r);
            // With a constant 90, a lifetime of 4 seconds and an age of 50 percent, the integral
            // is 45, and 45 / 0.25 gives 180, the same as 90 for 2 seconds.
            rotations[i] += DirectionSign(particles, i, randomizeRotationDirection) * turned / particles.invStartLifetime[i];
        }
    };
    if (curve.IsOptimized())
    {
        MinMaxOptimizedPolyCurves forms;
        forms.Build(curve);
        forms.Integrate();
        add(forms);
        return;
    }
    MinMaxPolyCurves forms;
    if (!forms.Build(curve))
        return;
    forms.Integrate();
    add(forms);
}
}

void RotationModule::Update(
    ParticleArrays& particles, float randomizeRotationDirection, size_t fromIndex, size_t toIndex) const
{
    AddRotationalSpeeds(m_X, m_Y, m_Curve, m_SeparateAxes, kRandomSalt, particles, randomizeRotationDirection,
        fromIndex, toIndex, [&](size_t i) { return particles.agePercent[i] * 0.01f; });
}

void RotationModule::UpdateProcedural(ParticleArrays& particles, float randomizeRotationDirection) const
{
    // Particles without 3D rotation have no x and y angles to turn.
    if (m_SeparateAxes && particles.uses3DRotation)
    {
        AddIntegratedRotation(m_X, particles, randomizeRotationDirection, particles.rotationX.data());
        AddIntegratedRotation(m_Y, particles, randomizeRotationDirection, particles.rotationY.data());
    }
    AddIntegratedRotation(m_Curve, particles, randomizeRotationDirection, particles.rotation.data());
}

void RotationBySpeedModule::Update(
    ParticleArrays& particles, float randomizeRotationDirection, size_t fromIndex, size_t toIndex) const
{
    const SpeedRange range = MakeSpeedRange(m_Range);
    AddRotationalSpeeds(m_X, m_Y, m_Curve, m_SeparateAxes, kRandomSalt, particles, randomizeRotationDirection,
        fromIndex, toIndex, [&](size_t i) {
            // The two velocities are added as vectors before the length is taken, so opposing
            // parts cancel: 3 and -3 along one axis read the curve at speed 0.
            return NormalizedSpeed(range, Magnitude(particles.velocity[i] + particles.animatedVelocity[i]));
        });
}
