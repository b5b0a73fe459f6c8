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

namespace
{
template<class Forms>
void AddProcedural(const MinMaxCurve* const curves[3], bool convert, const Matrix4x4f& m, ParticleArrays& particles)
{
    const IntegratedAxes<Forms> axes = BuildIntegratedAxes<Forms>(curves, true);
    for (size_t i = 0; i < particles.array_size(); ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const Vector3f r = RandomsFromSeed(particles.randomSeed[i] + ForceModule::kRandomSalt);
        const float lifetime = 1.0f / particles.invStartLifetime[i];
        Vector3f v(0.0f, 0.0f, 0.0f), d(0.0f, 0.0f, 0.0f);
        for (int a = 0; a < 3; ++a)
        {
            if (!axes.usable[a])
                continue;
            v[a] = axes.once[a].EvaluateIntegrated(t, r[a]) * lifetime;
            d[a] = axes.twice[a].EvaluateDoubleIntegrated(t, r[a]) * lifetime * lifetime;
        }
        if (convert)
        {
            v = m.MultiplyVector3(v);
            d = m.MultiplyVector3(d);
        }
        particles.velocity[i] += v;
        particles.position[i] += d;
    }
}
}

void ForceModule::UpdateProcedural(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, ParticleArrays& particles) const
{
    Matrix4x4f matrices[2];
    const bool convert = GetTransformationMatrices(m_InWorldSpace, settings, state, matrices);
    const MinMaxCurve* curves[3] = {&m_X, &m_Y, &m_Z};
    if (m_X.IsOptimized() && m_Y.IsOptimized() && m_Z.IsOptimized())
        AddProcedural<MinMaxOptimizedPolyCurves>(curves, convert, matrices[0], particles);
    else
        AddProcedural<MinMaxPolyCurves>(curves, convert, matrices[0], particles);
}

MinMaxAABB ForceModule::CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    return CurveAxesProceduralBounds(m_X, m_Y, m_Z, true, maxLifetime * maxLifetime, m_InWorldSpace, worldToLocal);
}
