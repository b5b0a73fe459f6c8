/*
 * Slows particles that exceed a speed limit by removing part of the excess on each update, either
 * from the total speed or per axis. Limits come from curves evaluated at the particle's age with a
 * random value derived from its seed, so a particle keeps the same random value between updates.
 * The limit applies to own plus animated velocity, but only the own part is written back.
 */
#include "Runtime/Particles/ClampVelocityModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Vector3.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModuleLoops.h"

void ClampVelocityModule::CheckConsistency()
{
    // Tested first because NaN would pass through the clamp below.
    if (!std::isfinite(m_Dampen))
        m_Dampen = 0.0f;
    m_Dampen = m_Dampen < 0.0f ? 0.0f : std::min(m_Dampen, 1.0f);
    for (MinMaxCurve* curve : {&m_X, &m_Y, &m_Z, &m_Magnitude})
    {
        float scalar = curve->GetScalar();
        // Negative and NaN scalars both fail the comparison and become 0.
        curve->SetScalar(scalar > 0.0f ? scalar : 0.0f);
    }
}

namespace
{
// A speed above the limit loses the fraction f of its excess.
inline float LimitSpeed(float speed, float limit, float f)
{
    // With speed 10, limit 4 and f 0.5 the result is 7.
    return speed > limit ? (1.0f - f) * speed + f * limit : speed;
}

void LimitMagnitude(const MinMaxCurve& magnitude, ParticleArrays& particles, size_t fromIndex, size_t toIndex, float f)
{
    Vector3f* velocity = particles.velocity.data();
    const Vector3f* animated = particles.animatedVelocity.data();
    const float* age = particles.agePercent.data();
    const uint32_t* seed = particles.randomSeed.data();
    ForEachCurveValue(magnitude, fromIndex, toIndex, [age](size_t i) { return age[i] * 0.01f; },
        [seed](size_t i) { return RandomFromSeed(seed[i] + ClampVelocityModule::kRandomSalt); },
        [&](size_t i, float limit) {
            const Vector3f v = velocity[i] + animated[i];
            const float length = Magnitude(v);
            // A nearly still particle has no direction to divide out. Zero makes its total
            // velocity exactly zero.
            const Vector3f direction = length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
            velocity[i] = direction * LimitSpeed(length, limit, f) - animated[i];
        });
}
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, ParticleArrays& particles, size_t fromIndex, size_t toIndex,
    float deltaTime) const
{
    // Makes damping independent of frame rate, with m_Dampen as the fraction lost per 1/30 second.
    // For 0.5, a 1/30 step gives 0.5 and a 1/60 step about 0.293, and two of those leave the same
    // half.
    const float f = 1.0f - powf(1.0f - m_Dampen, deltaTime * 30.0f);
    if (!m_SeparateAxis)
    {
        LimitMagnitude(m_Magnitude, particles, fromIndex, toIndex, f);
        return;
    }
    // The limits stand in the module's space: the total velocity goes there
    // through the inverse, is limited, and comes back before the animated part
    // is taken off again.
    Matrix4x4f matrices[2];
    const bool convert = GetTransformationMatrices(m_InWorldSpace, settings, state, matrices);
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const Vector3f r = RandomsFromSeed(particles.randomSeed[i] + kRandomSalt);
        const Vector3f limits(m_X.Evaluate(t, r.x), m_Y.Evaluate(t, r.y), m_Z.Evaluate(t, r.z));
        Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        if (convert)
            v = matrices[1].MultiplyVector3(v);
        for (int a = 0; a < 3; ++a)
        {
            // The limit applies to the absolute value, so the sign is set aside and restored: -10
            // with limit 4 and f 0.5 becomes -7.
            const float sign = v[a] < 0.0f ? -1.0f : 1.0f;
            v[a] = sign * LimitSpeed(std::fabs(v[a]), limits[a], f);
        }
        if (convert)
            v = matrices[0].MultiplyVector3(v);
        particles.velocity[i] = v - particles.animatedVelocity[i];
    }
}
