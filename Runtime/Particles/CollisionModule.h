#pragma once

#include "Runtime/Core/BitField.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/CollisionPlaneCache.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/Rand.h"

class ParticleSystem;
struct ParticleArrays;
struct ParticleSystemPlaybackState;
struct ParticleSystemReadOnlySettings;

// Collision with up to six planes or with the physics world: colliding
// particles are reflected with dampen and bounce, lose life, may die, and
// start the collision sub systems.
class CollisionModule : public ParticleSystemModule
{
public:
    enum { kMaxPlanes = 6 };
    static constexpr int kVersion = 2;

    CollisionModule();
    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Dampen and energy loss into [0, 1], bounce into [0, 2], the radius
    // scale at least 0.01.
    void CheckConsistency();
    // Seeds with the system's seed, or the next value of the module counter
    // when that is 0. This generator chains its words from the seed rather
    // than taking the particle generator's constants.
    void ResetSeed(uint32_t systemSeed);
    static void SeedCollisionRand(Rand& rand, uint32_t seed);

    // Main thread, before the job: the live plane transforms as world-space
    // planes in the state (planes only).
    void BuildPlanes(ParticleSystemPlaybackState& state) const;
    // In the job, for systems that simulate in local space.
    static void PlanesToLocalSpace(const ParticleSystemReadOnlySettings& settings, ParticleSystemPlaybackState& state);
    // Main thread, after the job.
    static void FreePlanes(ParticleSystemPlaybackState& state);
    // After an integration step of `dt` of the particles from `fromIndex`:
    // detection and response; draws from m_Random, so only the owning
    // system's job calls it.
    void Update(ParticleSystem& system, ParticleArrays& particles, size_t fromIndex, float dt);

    // The planes world-collision rays found, for the particles without a ray.
    CollisionPlaneCache m_Cache;
    int m_Type;
    int m_CollisionMode;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float m_MinKillSpeed;
    float m_RadiusScale;
    bool m_CollidesWithDynamic;
    bool m_InteriorCollisions;
    int m_MaxCollisionShapes;
    BitField m_CollidesWith;
    int m_Quality;
    float m_VoxelSize;
    bool m_CollisionMessages;
    PPtr<Transform> m_Planes[kMaxPlanes];
    Rand m_Random;

private:
    // Reflects particle i at the contact with dampen and bounce, starts the
    // collision sub systems and ages it by the energy loss.
    void ApplyCollisionResponse(ParticleSystem& system, ParticleArrays& particles, size_t i, const Vector3f& n,
        const Vector3f& contact, const Vector3f& v);

    template<class TransferFunction>
    void TransferLegacyScalar(TransferFunction& transfer, MinMaxCurve& curve, const char* name);
};

template<class TransferFunction>
void CollisionModule::TransferLegacyScalar(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
{
    float scalar = curve.GetScalar();
    transfer.Transfer(scalar, name);
    curve.SetScalar(scalar);
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    transfer.SetVersion(kVersion);
    TransferEnabled(transfer);
    transfer.Transfer(m_Type, "type");
    transfer.Transfer(m_CollisionMode, "collisionMode");
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.Transfer(m_Planes[i], kPlaneNames[i]);
    transfer.Transfer(m_Dampen, "m_Dampen");
    transfer.Transfer(m_Bounce, "m_Bounce");
    transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
    if constexpr (TransferFunction::kIsReading)
    {
        // Version 1 kept plain floats; only a type-tree read can meet them.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            TransferLegacyScalar(transfer, m_Dampen, "dampen");
            TransferLegacyScalar(transfer, m_Bounce, "bounce");
            TransferLegacyScalar(transfer, m_EnergyLossOnCollision, "energyLossOnCollision");
        }
    }
    transfer.Transfer(m_MinKillSpeed, "minKillSpeed");
    transfer.Transfer(m_RadiusScale, "radiusScale");
    transfer.Transfer(m_CollidesWith, "collidesWith");
    transfer.Transfer(m_MaxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(m_Quality, "quality");
    transfer.Transfer(m_VoxelSize, "voxelSize");
    transfer.Transfer(m_CollisionMessages, "collisionMessages");
    transfer.Transfer(m_CollidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(m_InteriorCollisions, "interiorCollisions");
    transfer.Align();
}
