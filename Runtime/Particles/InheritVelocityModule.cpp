/*
 * Adds a share of the emitter's velocity to world-space particles, through either Start or Update
 * but not both, as ActsAtBirth decides. Start adds to the lasting velocity once. Update adds to
 * the animated velocity, which InitialModule::Update clears each step, so the share has to be
 * added again after that.
 */
#include "Runtime/Particles/InheritVelocityModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Rand.h"

void InheritVelocityModule::MigrateLegacyInheritVelocity(float fraction)
{
    // Written as a negated comparison so that NaN also leaves the module untouched.
    if (!(fraction > 0.0f))
        return;
    m_Enabled = true;
    m_Curve.SetConstant(fraction);
}

namespace
{
bool ActsAtBirth(const InheritVelocityModule& module)
{
    // A constant does not change with age, so a single addition at birth is enough; a curve has to
    // be evaluated again as the particle ages.
    const MinMaxCurveState state = module.m_Curve.GetState();
    return module.m_Mode == kInheritVelocityInitial && (state == kMMCScalar || state == kMMCTwoConstants);
}
}

void InheritVelocityModule::Start(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, ParticleArrays& particles, size_t fromIndex, float normalizedTime) const
{
    if (settings.moveWithTransform || !ActsAtBirth(*this))
        return;
    for (size_t i = fromIndex; i < particles.array_size(); ++i)
        particles.velocity[i] += state.emitterVelocity *
                                 m_Curve.Evaluate(normalizedTime, RandomFromSeed(particles.randomSeed[i] + kRandomSalt));
}

void InheritVelocityModule::Update(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, ParticleArrays& particles, size_t fromIndex, size_t toIndex) const
{
    if (settings.moveWithTransform || ActsAtBirth(*this))
        return;
    const bool current = m_Mode == kInheritVelocityCurrent;
    if (!current && (m_Mode != kInheritVelocityInitial || !particles.usesEmitterVelocity))
        return;
    Vector3f* animated = particles.animatedVelocity.data();
    // The pointer may be null only in the current mode, which does not read it: the return above
    // has already dropped the initial mode without stored birth velocities.
    const Vector3f* atBirth = particles.usesEmitterVelocity ? particles.emitterVelocity.data() : nullptr;
    const float* age = particles.agePercent.data();
    const uint32_t* seed = particles.randomSeed.data();
    const Vector3f emitter = state.emitterVelocity;
    ForEachCurveValue(m_Curve, fromIndex, toIndex, [age](size_t i) { return age[i] * 0.01f; },
        [seed](size_t i) { return RandomFromSeed(seed[i] + kRandomSalt); },
        [&](size_t i, float v) { animated[i] += (current ? emitter : atBirth[i]) * v; });
}
