#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

struct ParticleArrays;
struct ParticleSystemPlaybackState;
struct ParticleSystemReadOnlySettings;

// Limit velocity over lifetime: a speed limit per axis or on the length,
// with the excess damped by a fraction per 1/30 s. Only the particles' own
// velocity changes: the animated velocity of this pass keeps its meaning.
class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() : ParticleSystemModule(false), m_InWorldSpace(false), m_SeparateAxis(false), m_Dampen(1.0f) {}
    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_X, "x");
        transfer.Transfer(m_Y, "y");
        transfer.Transfer(m_Z, "z");
        transfer.Transfer(m_Magnitude, "magnitude");
        transfer.Transfer(m_SeparateAxis, "separateAxis");
        transfer.Transfer(m_InWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(m_Dampen, "dampen");
    }
    // Dampen into [0, 1], a non-finite one 0 (it would turn every limited
    // particle into NaN); limits never negative (NaN gives 0).
    void CheckConsistency();
    static constexpr uint32_t kRandomSalt = 322376503u;

    void Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, size_t fromIndex, size_t toIndex, float deltaTime) const;

    MinMaxCurve m_X, m_Y, m_Z;
    MinMaxCurve m_Magnitude;
    bool m_InWorldSpace;
    bool m_SeparateAxis;
    float m_Dampen;
};
