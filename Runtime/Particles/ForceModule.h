#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/Rand.h"

struct ParticleArrays;
struct ParticleSystemPlaybackState;
struct ParticleSystemReadOnlySettings;

// Force over lifetime: a per-axis acceleration added to the particles' own
// velocity. With randomizePerFrame the random factors come from the module's
// generator each frame instead of from the particle's seed.
class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false), m_InWorldSpace(false), m_RandomizePerFrame(false), m_Random(0) {}
    static const char* GetTypeString() { return "ForceModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_X, "x");
        transfer.Transfer(m_Y, "y");
        transfer.Transfer(m_Z, "z");
        transfer.Transfer(m_InWorldSpace, "inWorldSpace");
        transfer.Transfer(m_RandomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }
    void CheckConsistency() {}
    static constexpr uint32_t kRandomSalt = 306581307u;

    // velocity += force * deltaTime. Advances m_Random by three draws per
    // particle with randomizePerFrame: only the owning system's job calls it.
    void Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, size_t fromIndex, size_t toIndex, float deltaTime);
    // Particles just rebuilt at their current ages: the velocity and distance
    // the force gave them so far (always from the particle's seed).
    void UpdateProcedural(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles) const;
    MinMaxAABB CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const;

    MinMaxCurve m_X, m_Y, m_Z;
    bool m_InWorldSpace;
    bool m_RandomizePerFrame;
    Rand m_Random;
};
