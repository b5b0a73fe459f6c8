#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

struct ParticleArrays;
struct ParticleSystemPlaybackState;
struct ParticleSystemReadOnlySettings;

// Velocity over lifetime: a per-axis velocity added to the particles'
// animated velocity each pass (the particles' own velocity stays), in the
// system's local space or in world space.
class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false), m_InWorldSpace(false) {}
    static const char* GetTypeString() { return "VelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_X, "x");
        transfer.Transfer(m_Y, "y");
        transfer.Transfer(m_Z, "z");
        transfer.Transfer(m_InWorldSpace, "inWorldSpace");
        transfer.Align();
    }
    // Reading already rebuilds the curves' optimized forms.
    void CheckConsistency() {}
    static constexpr uint32_t kRandomSalt = 3774601268u;

    // Adds the curves' value at each particle's age to its animated velocity.
    void Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, size_t fromIndex, size_t toIndex) const;
    // Particles just rebuilt at their current ages: the distance the curves
    // carried them so far, and their current value.
    void UpdateProcedural(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles) const;
    // The displacement range over a life of `maxLifetime`; world-space values
    // taken into the local space by `worldToLocal`'s rotation.
    MinMaxAABB CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const;

    MinMaxCurve m_X, m_Y, m_Z;
    bool m_InWorldSpace;
};
