/*
 * Scales draw-time sizes by a curve read at each particle's age or speed; both modules share
 * MultiplySizes and differ in the time they feed it.
 */
#include "Runtime/Particles/SizeModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/Rand.h"

namespace
{
template<class TimeOf>
void MultiplySizes(const MinMaxCurve& curve, const ParticleArrays& particles, uint32_t salt, float* sizes,
    size_t fromIndex, size_t toIndex, TimeOf timeOf)
{
    // The number comes from the particle's own seed plus the module's salt, so no generator state
    // advances here.
    ForEachCurveValue(
        curve, fromIndex, toIndex, timeOf, [&](size_t i) { return RandomFromSeed(particles.randomSeed[i] + salt); },
        [&](size_t i, float v) { sizes[i - fromIndex] *= v > 0.0f ? v : 0.0f; });
}
}

void SizeModule::Update(const ParticleArrays& particles, float* sizes, size_t fromIndex, size_t toIndex) const
{
    // Percent to fraction: an age of 50 reads the curve at 0.5.
    MultiplySizes(m_Curve, particles, kRandomSalt, sizes, fromIndex, toIndex,
        [&](size_t i) { return particles.agePercent[i] * 0.01f; });
}

void SizeBySpeedModule::Update(const ParticleArrays& particles, float* sizes, size_t fromIndex, size_t toIndex) const
{
    const SpeedRange range = MakeSpeedRange(m_Range);
    // Speed is the length of the summed velocities, so opposing parts cancel.
    MultiplySizes(m_Curve, particles, kRandomSalt, sizes, fromIndex, toIndex, [&](size_t i) {
        return NormalizedSpeed(range, Magnitude(particles.velocity[i] + particles.animatedVelocity[i]));
    });
}
