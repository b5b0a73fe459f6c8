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

namespace
{
template<class Forms>
void AddProcedural(const MinMaxCurve* const curves[3], bool convert, const Matrix4x4f& m, ParticleArrays& particles)
{
    const IntegratedAxes<Forms> axes = BuildIntegratedAxes<Forms>(curves, false);
    for (size_t i = 0; i < particles.array_size(); ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const Vector3f r = RandomsFromSeed(particles.randomSeed[i] + VelocityModule::kRandomSalt);
        Vector3f d(0.0f, 0.0f, 0.0f), v(0.0f, 0.0f, 0.0f);
        for (int a = 0; a < 3; ++a)
        {
            if (!axes.usable[a])
                continue;
            d[a] = axes.once[a].EvaluateIntegrated(t, r[a]) / particles.invStartLifetime[i];
            v[a] = curves[a]->Evaluate(t, r[a]);
        }
        if (convert)
        {
            d = m.MultiplyVector3(d);
            v = m.MultiplyVector3(v);
        }
        particles.position[i] += d;
        particles.animatedVelocity[i] += v;
    }
}
}

void VelocityModule::UpdateProcedural(const ParticleSystemReadOnlySettings& settings,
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

MinMaxAABB VelocityModule::CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    return CurveAxesProceduralBounds(m_X, m_Y, m_Z, false, maxLifetime, m_InWorldSpace, worldToLocal);
}
