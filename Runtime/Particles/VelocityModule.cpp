/*
 * Adds velocity read from three curves over a particle's life, in two ways. Update adds the
 * velocity at the current age and leaves the position alone; UpdateProcedural also moves the
 * position by the integral of the curves. Both add to animatedVelocity rather than set it, and
 * both transform the vectors with matrices[0] when GetTransformationMatrices answers true.
 */
#include "Runtime/Particles/VelocityModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModuleLoops.h"

void VelocityModule::Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
    ParticleArrays& particles, size_t fromIndex, size_t toIndex) const
{
    Matrix4x4f matrices[2];
    const bool convert = GetTransformationMatrices(m_InWorldSpace, settings, state, matrices);
    Vector3f* animated = particles.animatedVelocity.data();
    const float* age = particles.agePercent.data();
    const uint32_t* seed = particles.randomSeed.data();
    // The curves take age from 0 to 1, so 50 percent becomes 0.5.
    auto timeOf = [age](size_t i) { return age[i] * 0.01f; };
    auto randomsOf = [seed](size_t i) { return RandomsFromSeed(seed[i] + kRandomSalt); };
    if (convert)
    {
        const Matrix4x4f& m = matrices[0];
        ForEachCurveVector(m_X, m_Y, m_Z, fromIndex, toIndex, timeOf, randomsOf,
            [&](size_t i, const Vector3f& v) { animated[i] += m.MultiplyVector3(v); });
    }
    else
        ForEachCurveVector(m_X, m_Y, m_Z, fromIndex, toIndex, timeOf, randomsOf,
            [&](size_t i, const Vector3f& v) { animated[i] += v; });
}

void VelocityModule::UpdateProcedural(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, ParticleArrays& particles) const
{
    Matrix4x4f matrices[2];
    const bool convert = GetTransformationMatrices(m_InWorldSpace, settings, state, matrices);
    const Matrix4x4f& m = matrices[0];
    const MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    // A constant velocity of 2 halfway through a 4 s life has an integral of 1; divided by 0.25
    // that is 4 units, the same as 2 units per second for 2 s.
    ForEachIntegratedParticle(curves, false, kRandomSalt, particles,
        [&](size_t i, float t, const Vector3f& r, const Vector3f& once, const Vector3f&, const bool* usable) {
            // The integral over normalized age becomes distance over the real age.
            Vector3f d = once / particles.invStartLifetime[i];
            // An axis that is not usable is not evaluated and adds no velocity.
            Vector3f v(0.0f, 0.0f, 0.0f);
            for (int a = 0; a < 3; ++a)
                if (usable[a])
                    v[a] = curves[a]->Evaluate(t, r[a]);
            if (convert)
            {
                d = m.MultiplyVector3(d);
                v = m.MultiplyVector3(v);
            }
            particles.position[i] += d;
            particles.animatedVelocity[i] += v;
        });
}

MinMaxAABB VelocityModule::CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    // Passes the same curves and the same false as UpdateProcedural; the two have to agree for the
    // box to fit the motion.
    return CurveAxesProceduralBounds(m_X, m_Y, m_Z, false, maxLifetime, m_InWorldSpace, worldToLocal);
}
