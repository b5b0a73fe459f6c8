/*
 * Creates legacy particles and drives their per-frame update. UpdateAllEmitters walks a list of
 * linked emitters; each refreshes its info block, emits, lets the animator on the same game object
 * age the array and finally notifies the renderer. Emission narrows in stages: EmitParticles turns
 * a rate into a count, Emit grows the array and works out the shared base velocity, and the
 * subclass fills the new elements in SetupParticles. The info block must be filled before the
 * animator is consulted, since both its destruction test and its size bound read it.
 */
#include "Runtime/Particles/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kMaxEnergy = 1e20f;

// A function-local static is built on first use, so the list does not depend on the initialization
// order of other globals.
List<ParticleEmitter>& EmitterList()
{
    static List<ParticleEmitter> s_List;
    return s_List;
}

float ClampEnergy(float energy)
{
    // Negative and NaN energies become 0, and an infinite one becomes finite so that ageing
    // arithmetic still works.
    return energy > 0.0f ? std::min(energy, kMaxEnergy) : 0.0f;
}

// A unit direction of `v`, or zero when `v` is too short to have one.
Vector3f DirectionOrZero(const Vector3f& v, float length)
{
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

float Random01()
{
    return LegacyParticles::SetupRand().Random01();
}
}

ParticleEmitter::ParticleEmitter(MemoryLabel label)
    : Component(label), m_EmissionAccumulator(0.0f), m_MinSize(0.1f), m_MaxSize(0.1f), m_MinEnergy(3.0f),
      m_MaxEnergy(3.0f), m_MinEmission(50.0f), m_MaxEmission(50.0f), m_EmitterVelocityScale(0.05f),
      m_WorldVelocity(0.0f, 0.0f, 0.0f), m_LocalVelocity(0.0f, 0.0f, 0.0f), m_TangentVelocity(0.0f, 0.0f, 0.0f),
      m_RndVelocity(0.0f, 0.0f, 0.0f), m_UseWorldSpace(true), m_RndRotation(false), m_RndAngularVelocity(0.0f),
      m_AngularVelocity(0.0f), m_Enabled(true), m_Emit(true), m_OneShot(false),
      m_EmitterPosition(0.0f, 0.0f, 0.0f), m_PreviousEmitterPosition(0.0f, 0.0f, 0.0f),
      m_Particles(kMemParticles), m_FirstEmitPending(true), m_ListNode(this)
{
}

ParticleEmitter::~ParticleEmitter()
{
    // The list links to a node stored inside this object, so leaving it linked would let the next
    // walk reach freed memory.
    m_ListNode.RemoveFromList();
}

void ParticleEmitter::UpdateAllEmitters(float dt)
{
    // An emitter's update may unlink emitters (its game object deactivated
    // by nothing here, but scripts' destroy requests run later): the safe
    // iterator keeps the walk valid either way.
    SafeIterator<ParticleEmitter> emitters(EmitterList());
    while (ListNode<ParticleEmitter>* node = emitters.Next())
        node->GetData()->UpdateEmitter(dt);
}

size_t ParticleEmitter::GetActiveEmitterCount()
{
    return EmitterList().size_slow();
}

// Can be called repeatedly: an emitter that is already linked is not linked a second time.
void ParticleEmitter::SetActiveInList(bool active)
{
    if (!active)
        m_ListNode.RemoveFromList();
    else if (!m_ListNode.IsInList())
        EmitterList().push_back(m_ListNode);
}

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActive())
        ResetEmitterPosition();
    // A one-shot burst starts only when no particle is alive, so clearing here lets the burst play
    // again after loading.
    if (m_OneShot)
        m_Particles.clear();
    SetActiveInList(IsActive());
}

void ParticleEmitter::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    SetActiveInList(false);
    // An armed animator then waits for fresh emission after reactivation instead of acting on the
    // earlier run.
    m_Info.hadEverEmitted = false;
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (m_Emit == emit)
        return;
    m_Emit = emit;
    SetActiveInList(IsActive());
    // Positions are tracked only while emitting. Without this reset, the distance moved while off
    // would count as one frame's travel, stretching the first particles along it and giving them a
    // burst of inherited velocity.
    if (emit)
        ResetEmitterPosition();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    SetActiveInList(IsActive());
}

void ParticleEmitter::ResetEmitterPosition()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformComponent() : nullptr;
    m_EmitterPosition = m_UseWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // Equal positions mean zero travel, hence no spread along a path and no inherited velocity.
    m_PreviousEmitterPosition = m_EmitterPosition;
}

void ParticleEmitter::UpdateEmitter(float dt)
{
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !m_Enabled)
        return;
    m_Info.maxEmitterParticleSize = m_MaxSize;
    // Stands as the final value when there is no animator; otherwise the animator replaces it with
    // one that allows for growth.
    m_Info.maxParticleSize = m_MaxSize;
    m_Info.maxEnergy = ClampEnergy(m_MaxEnergy);
    m_Info.useWorldSpace = m_UseWorldSpace;
    // Stays set after emission stops, because the animator's test needs to know that emission
    // happened at some point. Deactivate clears it.
    if (m_Emit)
        m_Info.hadEverEmitted = true;
    m_Info.isEmitting = m_Emit;

    ParticleAnimator* animator = gameObject->QueryComponent<ParticleAnimator>();
    if (m_Emit)
    {
        // A one-shot emitter whose animator is about to take the game object
        // away does not start another burst first.
        const bool lastBurstOver = animator != nullptr && m_OneShot && m_Particles.empty() &&
                                   animator->WillAutodestruct(m_Info);
        if (!lastBurstOver)
            EmitParticles(dt);
    }
    // Runs after emission so that new particles get their first ageing step in the same frame,
    // which SetupParticle allows for in their energy. It also runs with emission off, letting
    // living particles finish.
    if (animator != nullptr)
        animator->Update(m_Particles, m_Info, dt);
    // The renderer follows the particle count into and out of the culling scene.
    if (ParticleRenderer* renderer = gameObject->QueryComponent<ParticleRenderer>())
        renderer->SetInUpdateList(true);
}

// Gives the ceiling on live particles. A one-shot rounds its burst to nearest, so 7.5 gives 8.
// Continuous emission rounds rate times lifetime up: 10 a second living 0.25 seconds is 2.5, which
// gives 3.
int ParticleEmitter::ComputeRoom() const
{
    // In double: the float sum 30 + 0.99999994 rounds up to 31, one more than
    // the ceiling of 10 particles a second living 3 seconds.
    double value;
    double room;
    int cap;
    if (m_OneShot)
    {
        value = m_MaxEmission;
        room = std::trunc(value + 0.5);
        cap = kMaxParticles;
    }
    else
    {
        value = (double)m_MaxEmission * (double)m_MaxEnergy;
        room = std::trunc(value + 0.99999994);
        cap = kMaxParticles + 1;
    }
    // Negative or NaN settings reserve nothing.
    if (!(room > 0.0))
        return 0;
    // Settles huge and infinite values before the conversion to int, which would be undefined for
    // them. The continuous cap is one above kMaxParticles, but Emit still holds the live count to
    // kMaxParticles.
    if (value > kMaxParticles)
        return cap;
    return (int)std::min(room, (double)cap);
}

void ParticleEmitter::EmitParticles(float dt)
{
    const int room = ComputeRoom();
    m_Particles.reserve((size_t)room);
    const float r = LegacyParticles::EmissionRand().Random01();
    // Picks a new rate between the limits at each update: with 10 to 50 and r = 0.25, it is 37.5 +
    // 2.5 = 40.
    float rate = m_MaxEmission * (1.0f - r) + m_MinEmission * r;
    rate = std::min(rate, (float)room);

    int count = 0;
    if (m_OneShot)
    {
        // Waits until the previous burst has died out completely, then rounds to nearest just as
        // ComputeRoom does.
        if (m_Particles.empty() && rate > 0.0f)
            count = (int)(rate + 0.5f);
    }
    else
    {
        const float amount = rate * dt + m_EmissionAccumulator;
        if (amount > 0.0f)
        {
            count = (int)amount;
            // Carries the fraction over so that low rates still emit: at 50 a second and 0.016
            // second steps, 0.8 emits nothing, then 1.6 emits one and leaves 0.6. The count is
            // subtracted before the room limit applies, so particles refused for lack of room are
            // not made up later.
            m_EmissionAccumulator = amount - (float)count;
        }
    }
    // Settings that shrank below the live count emit nothing rather than a negative count.
    count = std::max(0, std::min(count, room - GetParticleCount()));

    Transform* transform = GetGameObject().GetTransformComponent();
    if (m_UseWorldSpace && transform != nullptr)
    {
        // Done even when count is 0, so the travel seen by Emit spans one update rather than the
        // time since the last particle.
        m_PreviousEmitterPosition = m_EmitterPosition;
        m_EmitterPosition = transform->GetPosition();
    }
    else
    {
        m_PreviousEmitterPosition = m_EmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (count >= 1)
        Emit(count, SafeReciprocal(dt));
}

// Skips the rate and room limits; the count is bounded only by kMaxParticles in Emit. Zero travel
// and a zero inverse step leave out the inherited velocity.
void ParticleEmitter::EmitNow(int count)
{
    ResetEmitterPosition();
    Emit(count, 0.0f);
}

void ParticleEmitter::Emit(int count, float invDt)
{
    if (count <= 0)
        return;
    if (m_FirstEmitPending)
    {
        // The constructor leaves both positions at the origin, so without this the first emission
        // would treat the distance from the origin to the emitter as travel.
        ResetEmitterPosition();
        m_FirstEmitPending = false;
    }
    const int live = GetParticleCount();
    // Summed in 64 bits because a large count from a caller could overflow int before the limit is
    // applied.
    const int newCount = (int)std::min<int64_t>((int64_t)live + count, kMaxParticles);
    if (newCount <= live)
        return;
    m_Particles.resize_initialized((size_t)newCount, LegacyParticle{});

    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().GetTransformComponent() : nullptr;
    Matrix3x3f rotation = Matrix3x3f::Identity();
    Vector3f baseVelocity;
    if (m_UseWorldSpace && transform != nullptr)
    {
        m_EmitterPosition = transform->GetPosition();
        QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        // The inherited part is travel per second times the scale: 0.1 units in 0.02 seconds is 5
        // units a second, and at scale 0.05 that adds 0.25.
        baseVelocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                       (m_EmitterPosition - m_PreviousEmitterPosition) * invDt * m_EmitterVelocityScale;
    }
    else
    {
        // Particles here live in the transform's own space, so the world velocity is converted
        // into it and the rotation stays identity.
        const Vector3f world = transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity;
        baseVelocity = m_LocalVelocity + world;
    }
    // Passing the old live count as the first index leaves existing particles untouched.
    SetupParticles(m_Particles, baseVelocity, rotation, live);
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemoryLabel label)
    : ParticleEmitter(label), m_Ellipsoid(1.0f, 1.0f, 1.0f), m_MinEmitterRange(0.0f)
{
}

void EllipsoidParticleEmitter::SetupParticles(LegacyParticleArray& particles, const Vector3f& baseVelocity,
    const Matrix3x3f& rotation, int first)
{
    const float dt = LegacyParticles::FrameDelta();
    for (size_t i = (size_t)first; i < particles.size(); ++i)
    {
        SetupParticle(particles[i], baseVelocity, rotation, dt);
        m_Info.Encapsulate(particles[i].position);
    }
}

// Places a particle inside the ellipsoid and gives it its velocity, spin and size. The draws come
// one after another from a single random stream, so adding, removing or reordering one changes the
// values of everything drawn after it.
void EllipsoidParticleEmitter::SetupParticle(LegacyParticle& particle, const Vector3f& baseVelocity,
    const Matrix3x3f& rotation, float dt)
{
    float u = Random01();
    const float energy = ClampEnergy(m_MinEnergy * u + m_MaxEnergy * (1.0f - u));
    // Holds the life without the extra added below, since colouring divides by it.
    particle.startEnergy = energy;
    // The animator's first ageing step then leaves the full life.
    particle.energy = energy + dt + 0.001f;

    // Spread along the path the emitter travelled this frame.
    u = Random01();
    // Moves the particle on by a random part of a step, as if it had been born at some moment
    // within the frame, so that a frame's particles do not all start level.
    particle.position = m_PreviousEmitterPosition + baseVelocity * (1.0f - u) * dt;
    u = Random01();
    particle.position = particle.position + (m_EmitterPosition - m_PreviousEmitterPosition) * u;

    // A uniform height combined with a uniform angle spreads directions evenly over the sphere;
    // two uniform angles would crowd them at the poles.
    const float z = 1.0f - 2.0f * Random01();
    const float angle = (1.0f - Random01()) * kTwoPi;
    // A negative inner range would put a negative base under the cube root.
    const float u3 = Random01();
    // The cube root fills the volume evenly instead of crowding the centre. The minimum range
    // therefore applies to the cube of the radius: 0.5 leaves a hollow out to about 0.79 of the
    // full radius, not half.
    const float radial = std::pow(std::max(0.0f, m_MinEmitterRange * u3 + (1.0f - u3)), 1.0f / 3.0f);
    const float w = std::sqrt(1.0f - z * z);
    const Vector3f offset = Vector3f(w * std::cos(angle) * m_Ellipsoid.x, w * std::sin(angle) * m_Ellipsoid.y,
                                z * m_Ellipsoid.z) * radial;
    particle.position = particle.position + rotation.MultiplyVector3(offset);

    const float vz = 1.0f - 2.0f * Random01();
    const float vAngle = (1.0f - Random01()) * kTwoPi;
    // The same even filling, here of a solid ellipsoid of velocities with m_RndVelocity as its
    // half-axes.
    const float vRadial = std::pow(Random01(), 1.0f / 3.0f);
    const float vw = std::sqrt(1.0f - vz * vz);
    const Vector3f random = Vector3f(vw * std::cos(vAngle) * m_RndVelocity.x, vw * std::sin(vAngle) * m_RndVelocity.y,
                                vz * m_RndVelocity.z) * vRadial;
    particle.velocity = baseVelocity + rotation.MultiplyVector3(random);

    particle.rotation = m_RndRotation ? (1.0f - Random01()) * kTwoPi : 0.0f;
    // The settings are in degrees per second and the particle turns in radians: 90 with no random
    // part becomes about 1.571.
    particle.angularVelocity = (m_AngularVelocity + m_RndAngularVelocity * (1.0f - 2.0f * Random01())) * kPi / 180.0f;

    // Perpendicular to the offset and level with the XZ plane: offset (3, 0, 4) gives (0.8, 0,
    // -0.6). An offset along the Y axis has no such direction and yields zero.
    const Vector3f d1 = DirectionOrZero(Vector3f(offset.z, 0.0f, -offset.x), std::sqrt(offset.x * offset.x + offset.z * offset.z));
    const Vector3f d2 = DirectionOrZero(Vector3f(offset.x, 0.0f, -offset.y), std::sqrt(offset.x * offset.x + offset.y * offset.y));
    // Points outward from the centre. The directions are taken from the offset before rotation, so
    // their sum is rotated below together with the tangent velocity.
    const Vector3f d3 = DirectionOrZero(offset, Magnitude(offset));
    particle.velocity = particle.velocity + rotation.MultiplyVector3(d1 * m_TangentVelocity.x +
                                                                     d2 * m_TangentVelocity.y + d3 * m_TangentVelocity.z);

    // Stays white unless an animator with colour animation enabled overwrites it on its update.
    particle.color = ColorRGBA32(255, 255, 255, 255);
    u = Random01();
    // Here u weights the minimum, as it does for the energy, so u = 0 gives m_MaxSize.
    particle.size = m_MinSize * u + m_MaxSize * (1.0f - u);
}
