/*
 * Applies a per-axis acceleration in two ways. Update adds one time step's worth to the
 * velocities, while UpdateProcedural adds in one go what the force has done up to a particle's
 * present age, to both velocity and position. Both turn the force with the first matrix when
 * GetTransformationMatrices reports that the spaces differ.
 */
#include "Runtime/Particles/ForceModule.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModuleLoops.h"

void ForceModule::Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
    ParticleArrays& particles, size_t fromIndex, size_t toIndex, float deltaTime)
{
    Matrix4x4f matrices[2];
    const bool convert = GetTransformationMatrices(m_InWorldSpace, settings, state, matrices);
    const Matrix4x4f& m = matrices[0];
    Vector3f* velocity = particles.velocity.data();
    const float* age = particles.agePercent.data();
    auto add = [&](size_t i, const Vector3f& force) {
        velocity[i] += (convert ? m.MultiplyVector3(force) : force) * deltaTime;
    };
    if (m_RandomizePerFrame)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float t = age[i] * 0.01f;
            // The draws are named locals because the order in which constructor arguments are
            // evaluated is unspecified; this way x, y and z take them in a fixed order.
            const float rx = m_Random.Random01();
            const float ry = m_Random.Random01();
            const float rz = m_Random.Random01();
            add(i, Vector3f(m_X.Evaluate(t, rx), m_Y.Evaluate(t, ry), m_Z.Evaluate(t, rz)));
        }
        return;
    }
    const uint32_t* seed = particles.randomSeed.data();
    ForEachCurveVector(m_X, m_Y, m_Z, fromIndex, toIndex, [age](size_t i) { return age[i] * 0.01f; },
        [seed](size_t i) { return RandomsFromSeed(seed[i] + kRandomSalt); }, add);
}

void ForceModule::UpdateProcedural(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, ParticleArrays& particles) const
{
    Matrix4x4f matrices[2];
    const bool convert = GetTransformationMatrices(m_InWorldSpace, settings, state, matrices);
    const Matrix4x4f& m = matrices[0];
    const MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    ForEachIntegratedParticle(curves, true, kRandomSalt, particles,
        [&](size_t i, float, const Vector3f&, const Vector3f& once, const Vector3f& twice, const bool*) {
            // The integrals run over normalized age, so velocity needs one factor of lifetime and
            // distance two. A constant force of 2 at half of a 4 s life gives 1 * 4 = 4 for
            // velocity and 0.25 * 16 = 4 for distance, as 2 s of that acceleration would.
            const float lifetime = 1.0f / particles.invStartLifetime[i];
            Vector3f v = once * lifetime;
            Vector3f d = twice * lifetime * lifetime;
            if (convert)
            {
                v = m.MultiplyVector3(v);
                d = m.MultiplyVector3(d);
            }
            particles.velocity[i] += v;
            particles.position[i] += d;
        });
}

MinMaxAABB ForceModule::CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    // Distance grows with the square of the lifetime, hence the squared factor.
    return CurveAxesProceduralBounds(m_X, m_Y, m_Z, true, maxLifetime * maxLifetime, m_InWorldSpace, worldToLocal);
}
