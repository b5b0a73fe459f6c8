/*
 * Advances one emitter's particles by a time step and decides when an emptied emitter's game
 * object should go. The particle array and the info block belong to the emitter, which passes both
 * to Update after it has emitted for the frame. Update settles the autodestruct state, then
 * UpdateParticles ages, removes, colours and moves the particles and rebuilds the bounds in the
 * info block. ColorAt and Blend work out the colours in integer steps.
 */
#include "Runtime/Particles/ParticleAnimator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

namespace
{
// The delay that makes a delayed destruction happen at the next delayed-call pass.
constexpr float kDestroyAtOnce = -100.0f;

// Weight runs from 0 to 255 but the divisor is 256, and steps round down. So 0 to 255 at weight
// 255 gives 254, while 255 to 0 at the same weight reaches 0.
uint8_t Blend(uint8_t from, uint8_t to, int weight)
{
    const int delta = ((int)to - (int)from) * weight;
    // floor of the division, for negative deltas too.
    const int step = delta >= 0 ? delta / 256 : -((-delta + 255) / 256);
    return (uint8_t)std::clamp((int)from + step, 0, 255);
}
}

ParticleAnimator::ParticleAnimator(MemoryLabel label)
    : Component(label), m_WorldRotationAxis(0.0f, 0.0f, 0.0f), m_LocalRotationAxis(0.0f, 0.0f, 0.0f),
      m_RndForce(0.0f, 0.0f, 0.0f), m_Force(0.0f, 0.0f, 0.0f), m_Damping(1.0f), m_SizeGrow(0.0f),
      m_Autodestruct(kAutodestructOff), m_DoesAnimateColor(true), m_StopSimulation(false)
{
    // Fades in and out: the keys run from birth (0) to death (4).
    const uint8_t alphas[kColorKeys] = {10, 180, 255, 180, 10};
    for (int i = 0; i < kColorKeys; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

void ParticleAnimator::CheckConsistency()
{
    Super::CheckConsistency();
    // Written so that NaN fails the comparison and becomes 0, which std::min or std::clamp would
    // not promise.
    m_Damping = m_Damping > 0.0f ? std::min(m_Damping, 1.0f) : 0.0f;
}

bool ParticleAnimator::WillAutodestruct(const LegacyParticleInfo& info) const
{
    if (m_Autodestruct == kAutodestructOff || !IsWorldPlaying())
        return false;
    // Having seen particles is enough, even while emission is on, which is how a one-shot emitter
    // can finish. An armed animator that has seen none waits until emission has happened and been
    // switched off.
    return m_Autodestruct == kAutodestructSeenParticles || (info.hadEverEmitted && !info.isEmitting);
}

void ParticleAnimator::Update(LegacyParticleArray& particles, LegacyParticleInfo& info, float dt)
{
    if (particles.empty())
    {
        if (WillAutodestruct(info) && GetGameObjectPtr() != nullptr)
            DestroyObjectDelayed(GetGameObjectPtr(), kDestroyAtOnce);
        return;
    }
    // Runs before the stop check, so particles held by a stopped simulation still count as seen.
    if (m_Autodestruct == kAutodestructArmed)
        m_Autodestruct = kAutodestructSeenParticles;
    if (m_StopSimulation)
        return;
    // The bounds are rebuilt from the survivors at their new positions, so they can shrink as well
    // as grow.
    info.ResetBounds();
    UpdateParticles(particles, info, dt);
    // An upper bound: the largest birth size grown over the longest life. Size 0.1 with growth 1
    // and energy 3 gives 0.1 * 2^3 = 0.8. Negative growth shrinks particles, so the birth size is
    // already the largest.
    info.maxParticleSize = m_SizeGrow >= 0.0f ? info.maxEmitterParticleSize * std::pow(m_SizeGrow + 1.0f, info.maxEnergy)
                                              : info.maxEmitterParticleSize;
}

ColorRGBA32 ParticleAnimator::ColorAt(float energy, float startEnergy) const
{
    // The cap keeps a full life inside the last segment, and also catches the infinity from a zero
    // startEnergy. With energy 1.5 of 3, t is 2, so k is 2 and weight 0, which yields
    // colorAnimation[2], the middle key.
    const float t = std::min(4.0f * energy / startEnergy, 4.0f - 0.00001f);
    const int k = std::clamp((int)t, 0, kColorKeys - 2);
    const int weight = std::clamp((int)((t - (float)k) * 255.0f + 0.5f), 0, 255);
    // Key j of the ramp is colorAnimation[4 - j]: the ramp runs from death to birth.
    const ColorRGBA32& from = m_ColorAnimation[4 - k];
    const ColorRGBA32& to = m_ColorAnimation[3 - k];
    return ColorRGBA32(Blend(from.r, to.r, weight), Blend(from.g, to.g, weight), Blend(from.b, to.b, weight),
        Blend(from.a, to.a, weight));
}

void ParticleAnimator::UpdateParticles(LegacyParticleArray& particles, LegacyParticleInfo& info, float dt) const
{
    Vector3f axis;
    Transform* transform = GetGameObject().GetTransformComponent();
    // Both axes are brought into the space the particles live in before they are added.
    if (info.useWorldSpace)
        axis = m_WorldRotationAxis + (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis) : m_LocalRotationAxis);
    else
        axis = m_LocalRotationAxis + (transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis) : m_WorldRotationAxis);
    // Powers of dt make damping and growth independent of the frame rate: damping 0.25 over two
    // half-second steps keeps 0.5 * 0.5 = 0.25 of the velocity, as one full second does.
    const float damp = std::pow(m_Damping, dt);
    const float grow = std::pow(m_SizeGrow + 1.0f, dt);
    const Vector3f turn = axis * dt;
    Rand& random = LegacyParticles::AnimatorRand();

    size_t i = 0;
    while (i < particles.size())
    {
        LegacyParticle& particle = particles[i];
        particle.energy -= dt;
        if (particle.energy <= 0.0f)
        {
            // The order of the living is not kept.
            particle = particles.back();
            // The index stays put because this slot now holds the former last particle, which has
            // not been aged yet. The reference may point past the end after the pop, so nothing
            // may use it before the next pass.
            particles.pop_back();
            continue;
        }
        if (m_DoesAnimateColor)
            particle.color = ColorAt(particle.energy, particle.startEnergy);
        // Drawn in separate statements because C++ leaves the evaluation order of constructor
        // arguments open; this fixes which draw goes to which axis.
        const float ux = random.Random01();
        const float uy = random.Random01();
        const float uz = random.Random01();
        Vector3f v = particle.velocity * damp + m_Force * dt +
                     Vector3f(m_RndForce.x * (1.0f - 2.0f * ux), m_RndForce.y * (1.0f - 2.0f * uy),
                         m_RndForce.z * (1.0f - 2.0f * uz)) * dt;
        // A first-order turn: the cross product is perpendicular to v, so the direction swings but
        // the speed rises slightly with large steps.
        v = v + Cross(turn, v);
        particle.velocity = v;
        particle.position = particle.position + v * dt;
        particle.size *= grow;
        // Covers the centre point alone; the extent of a particle is reported separately through
        // maxParticleSize.
        info.Encapsulate(particle.position);
        particle.rotation += particle.angularVelocity * dt;
        ++i;
    }
}
