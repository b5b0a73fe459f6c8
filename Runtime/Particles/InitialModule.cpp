/*
 * Gives particles their start values and opens each simulation step. Start appends a batch of new
 * particles, StartWithMatrix fills rows that already exist, and both draw from m_Random and finish
 * through WriteStartValues. Update adds gravity and resets the animated velocity and rotational
 * speeds, so it has to run before the modules that add to those within the step. The direction is
 * stored as the velocity without m_Speed being applied here.
 */
#include "Runtime/Particles/InitialModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
// Shared by all systems and atomic, so that when several threads find no physics module, exchange
// lets just one of them log the warning.
std::atomic<bool> s_GravityWarningLogged{false};

const float kMinLifetime = 0.05f;
const float kMaxLifetime = 100000.0f;

size_t RoundUpToCapacityStep(size_t count)
{
    return (count + kParticleCapacityStep - 1) / kParticleCapacityStep * kParticleCapacityStep;
}

}

InitialModule::InitialModule()
    : ParticleSystemModule(true), m_RandomizeRotationDirection(0.0f), m_GravityModifier(0.0f),
      m_MaxNumParticles(1000), m_Rotation3D(false), m_InheritVelocity(0.0f)
{
    m_Lifetime.SetConstant(1.0f);
    m_Speed.SetConstant(1.0f);
    m_Size.SetConstant(1.0f);
    m_RotationX.SetConstant(1.0f);
    m_RotationY.SetConstant(1.0f);
    m_Rotation.SetConstant(1.0f);
}

void InitialModule::CheckConsistency()
{
    const float lifetime = m_Lifetime.GetScalar();
    // This bounds the curve's scalar, not each value it evaluates to; Start and StartWithMatrix
    // therefore clamp the evaluated lifetime again.
    m_Lifetime.SetScalar(lifetime < kMinLifetime ? kMinLifetime : std::min(lifetime, kMaxLifetime));
    m_Size.SetScalar(std::max(0.0f, m_Size.GetScalar()));
    m_MaxNumParticles = std::max(0, m_MaxNumParticles);
    m_RandomizeRotationDirection = std::min(std::max(m_RandomizeRotationDirection, 0.0f), 1.0f);
}

void InitialModule::ResetSeed(const ParticleSystemReadOnlySettings& settings)
{
    ResetModuleRandSeed(m_Random, settings.randomSeed);
}

Vector3f InitialModule::GetGravity(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state) const
{
    // Leaving here also avoids the warning about missing physics for systems that do not use
    // gravity.
    if (m_GravityModifier == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f gravity;
    if (IPhysics* physics = GetIPhysics())
    {
        gravity = physics->GetGravity();
    }
    else
    {
        gravity = Vector3f(0.0f, -9.81f, 0.0f);
        if (!s_GravityWarningLogged.exchange(true))
            LogString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                      "default value for gravity. Disable stripping in Player Settings to fix this.",
                0, __FILE__, __LINE__, kLogModeWarning);
    }
    gravity = gravity * m_GravityModifier;
    // Gravity is a world-space vector, while a system that moves with its transform keeps local
    // velocities. Without this turn, a tilted system would see gravity tilt along with it.
    if (settings.moveWithTransform)
        gravity = state.worldToLocal.MultiplyVector3(gravity);
    return gravity;
}

void InitialModule::Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
    ParticleArrays& particles, size_t fromIndex, size_t toIndex, float dt, bool rotationModulesOn) const
{
    // The step is added only if it is longer than 0.0001. Standard gravity over 0.02 s gives about
    // 0.196 and passes; over 0.00001 s it gives 0.000098 and is dropped.
    const Vector3f dv = GetGravity(settings, state) * dt;
    Vector3f* velocity = particles.velocity.data();
    Vector3f* animated = particles.animatedVelocity.data();
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // One pass for both: the gravity step, then the cleared animated velocity.
    if (SqrMagnitude(dv) > 1e-8f)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            velocity[i] += dv;
            animated[i] = zero;
        }
    }
    else
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
            animated[i] = zero;
    }
    // With the rotation modules off, the stored speeds are left as they are.
    if (particles.usesRotationalSpeed && rotationModulesOn)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
            particles.rotationalSpeed[i] = 0.0f;
        if (particles.uses3DRotation)
        {
            for (size_t i = fromIndex; i < toIndex; ++i)
            {
                particles.rotationalSpeedX[i] = 0.0f;
                particles.rotationalSpeedY[i] = 0.0f;
            }
        }
    }
}

ColorRGBA32 InitialModule::EvaluateStartColor(float t, uint32_t randomByte) const
{
    // `t` is the system's normalized time, not the particle's age. The random byte, 0 to 255,
    // matters only for the two-colour and two-gradient states; an unknown state falls back to the
    // plain colour.
    switch (m_Color.GetState())
    {
        case kMMGGradient:
            return m_Color.maxGradient.Evaluate(GradientTimeFromNormalized(t));
        case kMMGTwoColors:
            return LerpColorBytes(m_Color.minColor, m_Color.maxColor, (int)randomByte);
        case kMMGTwoGradients:
        {
            ColorRGBA32 color;
            m_Color.EvaluateTwoGradients(t, (int)randomByte, color);
            return color;
        }
        case kMMGColor:
        default:
            return m_Color.maxColor;
    }
}

// The caller must have set randomSeed[p] already, because the rotation sign is derived from it.
// Age and inverse lifetime also stay with the caller, since Start and StartWithMatrix compute them
// differently. Optional arrays are written only when in use, and nothing relies on what the row
// held before.
void InitialModule::WriteStartValues(ParticleArrays& particles, size_t p, const ParticleSystemPlaybackState& state,
    float normalizedTime, const Vector3f& origin, const Vector3f& direction, float size, ColorRGBA32 color,
    uint32_t rotationWord) const
{
    particles.position[p] = origin;
    particles.velocity[p] = direction;
    particles.animatedVelocity[p] = Vector3f(0.0f, 0.0f, 0.0f);
    particles.size[p] = size;
    particles.color[p] = color;
    // The setting acts as the share of particles that turn the other way: at 0.3 about three in
    // ten get -1. Using the seed with its own salt takes no extra draw from m_Random.
    const float sign =
        RandomFromSeed(particles.randomSeed[p] + kRotationSignSalt) > m_RandomizeRotationDirection ? 1.0f : -1.0f;
    // One random number serves all three axes, so a particle sits at the same point between the
    // two limits on each.
    const float r = Rand::GetFloatFromBits(rotationWord);
    particles.rotation[p] = sign * m_Rotation.Evaluate(normalizedTime, r);
    if (particles.uses3DRotation)
    {
        particles.rotationX[p] = sign * m_RotationX.Evaluate(normalizedTime, r);
        particles.rotationY[p] = sign * m_RotationY.Evaluate(normalizedTime, r);
    }
    if (particles.usesRotationalSpeed)
    {
        particles.rotationalSpeed[p] = 0.0f;
        if (particles.uses3DRotation)
        {
            particles.rotationalSpeedX[p] = 0.0f;
            particles.rotationalSpeedY[p] = 0.0f;
        }
    }
    if (particles.usesEmitterVelocity)
        particles.emitterVelocity[p] = state.emitterVelocity;
    if (particles.usesAxisOfRotation)
        particles.axisOfRotation[p] = Vector3f(0.0f, 0.0f, 1.0f);
    for (int e = 0; e < particles.extraFloatArrayCount; ++e)
        particles.extraFloats[e][p] = 0.0f;
}

void InitialModule::Start(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
    ParticleArrays& particles, const Matrix4x4f& emitMatrix, const ParticleEmissionBatch& batch,
    dynamic_array<float>* outAgeOffsets)
{
    const float normalizedTime = batch.time / settings.lengthInSec;
    // Reserving for the whole batch up front keeps the one-row Resize calls below from growing the
    // arrays again and again. A negative count is treated as 0, as the cast to size_t would make
    // it huge.
    particles.Reserve(RoundUpToCapacityStep(particles.array_size() + (size_t)std::max(batch.count, 0)));
    const Vector3f direction = emitMatrix.GetAxisZ();
    const Vector3f origin = emitMatrix.GetPosition();
    for (int i = 0; i < batch.count; ++i)
    {
        // The order of the draws decides what each particle looks like for a given seed. Four are
        // taken even for a particle that is then skipped, and a fifth, its own seed, only if it is
        // kept.
        const uint32_t w1 = m_Random.Get();
        const uint32_t w2 = m_Random.Get();
        const uint32_t w3 = m_Random.Get();
        const uint32_t w4 = m_Random.Get();
        const ColorRGBA32 color = EvaluateStartColor(normalizedTime, (w1 >> 15) & 0xFF);
        // Spreads the first spacedCount particles over the step: with offset 0.5 and spacing 0.1,
        // the third one gets 0.25. The rest get 0.
        const float offset = i < batch.spacedCount ? ((float)i + batch.offset) * batch.spacing : 0.0f;
        const float size = std::max(m_Size.Evaluate(normalizedTime, Rand::GetFloatFromBits(w2)), 0.0f);
        const float lifetime = std::max(m_Lifetime.Evaluate(normalizedTime, Rand::GetFloatFromBits(w3)), 0.0f);
        // A lifetime of 2 with base age 0.25 and offset 0.25 leaves 1.5, so the particle starts at
        // 25 percent of its life. One that would have died already is not added, which also keeps
        // a zero lifetime from the divisions below as long as the ages are not negative.
        const float remaining = lifetime - batch.baseAge - offset;
        if (remaining <= 0.0f)
            continue;
        const size_t p = particles.array_size();
        particles.Resize(p + 1);
        particles.randomSeed[p] = m_Random.Get();
        particles.agePercent[p] = (1.0f - remaining / lifetime) * 100.0f;
        particles.invStartLifetime[p] = 1.0f / lifetime;
        WriteStartValues(particles, p, state, normalizedTime, origin, direction, size, color, w4);
        // One entry per particle kept, so the offsets line up with the new rows and not with the
        // batch index.
        if (outAgeOffsets != nullptr)
            outAgeOffsets->push_back(offset);
    }
}

void InitialModule::StartWithMatrix(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, ParticleArrays& particles, const Matrix4x4f& emitMatrix,
    size_t fromIndex, float t)
{
    const float normalizedTime = t / settings.lengthInSec;
    Vector3f direction = emitMatrix.GetAxisZ();
    const float length = Magnitude(direction);
    // The axis carries the matrix's scale, so it is brought to unit length; an axis scaled to
    // almost nothing gives a zero direction instead of a division by zero.
    direction = length > 1e-5f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f origin = emitMatrix.GetPosition();
    const size_t count = particles.array_size();
    // These rows exist already, so none can be skipped: each one takes five draws and starts at
    // age 0.
    for (size_t p = fromIndex; p < count; ++p)
    {
        const uint32_t w1 = m_Random.Get();
        const uint32_t w2 = m_Random.Get();
        const uint32_t w3 = m_Random.Get();
        const uint32_t w4 = m_Random.Get();
        const ColorRGBA32 color = EvaluateStartColor(normalizedTime, (w1 >> 15) & 0xFF);
        const float size = std::max(m_Size.Evaluate(normalizedTime, Rand::GetFloatFromBits(w2)), 0.0f);
        const float lifetime = std::max(m_Lifetime.Evaluate(normalizedTime, Rand::GetFloatFromBits(w3)), 0.0f);
        particles.randomSeed[p] = m_Random.Get();
        particles.agePercent[p] = 0.0f;
        // A lifetime too short to divide by gets the inverse of 0.00001 s, which stays finite and
        // lets the particle expire almost at once.
        particles.invStartLifetime[p] = lifetime > 1e-5f ? 1.0f / lifetime : 100000.0f;
        WriteStartValues(particles, p, state, normalizedTime, origin, direction, size, color, w4);
    }
}

float InitialModule::GetMaxLifetime() const
{
    // A particle's lifetime is never below 0 (Start clamps it), whatever the curve.
    float lo, hi;
    m_Lifetime.GetMinMax(lo, hi);
    return std::max(0.0f, std::max(lo, hi));
}

float InitialModule::GetMaxSize() const
{
    float lo, hi;
    m_Size.GetMinMax(lo, hi);
    // The larger magnitude serves as an upper bound: a range of -3 to 2 gives 3, although start
    // sizes below 0 are clamped to 0.
    return std::max(std::fabs(lo), std::fabs(hi));
}
