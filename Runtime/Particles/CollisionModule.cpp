#include "Runtime/Particles/CollisionModule.h"

#include <algorithm>

namespace
{
// Into [0, top]; NaN gives 0.
float ClampScalar(float v, float top)
{
    return v > 0.0f ? std::min(v, top) : 0.0f;
}
}

CollisionModule::CollisionModule()
    : ParticleSystemModule(false), m_Type(0), m_CollisionMode(0), m_MinKillSpeed(0.0f), m_RadiusScale(1.0f),
      m_CollidesWithDynamic(true), m_InteriorCollisions(true), m_MaxCollisionShapes(256), m_Quality(0),
      m_VoxelSize(0.5f), m_CollisionMessages(false), m_Random(0)
{
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_Dampen.SetConstant(0.0f);
    m_Bounce.SetConstant(1.0f);
    m_EnergyLossOnCollision.SetConstant(0.0f);
}

void CollisionModule::CheckConsistency()
{
    m_Dampen.SetScalar(ClampScalar(m_Dampen.GetScalar(), 1.0f));
    m_Bounce.SetScalar(ClampScalar(m_Bounce.GetScalar(), 2.0f));
    m_EnergyLossOnCollision.SetScalar(ClampScalar(m_EnergyLossOnCollision.GetScalar(), 1.0f));
    if (!(m_RadiusScale >= 0.01f))
        m_RadiusScale = 0.01f;
}

void CollisionModule::SeedCollisionRand(Rand& rand, uint32_t seed)
{
    rand.x = seed;
    rand.y = rand.x * 1812433253u + 1u;
    rand.z = rand.y * 1812433253u + 1u;
    rand.w = rand.z * 1812433253u + 1u;
}

void CollisionModule::ResetSeed(uint32_t systemSeed)
{
    SeedCollisionRand(m_Random, systemSeed != 0 ? systemSeed : NextParticleModuleSeed());
}
