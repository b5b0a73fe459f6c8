#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

struct ParticleArrays;
struct ParticleSystemPlaybackState;
struct ParticleSystemReadOnlySettings;

enum InheritVelocityMode
{
    kInheritVelocityInitial = 0,
    kInheritVelocityCurrent = 1
};

// Inherit velocity: world-space particles take on part of the emitter's
// velocity, the one at their birth or the present one. Local-space systems
// move with their emitter already and are left alone.
class InheritVelocityModule : public ParticleSystemModule
{
public:
    InheritVelocityModule() : ParticleSystemModule(false), m_Mode(kInheritVelocityInitial) {}
    static const char* GetTypeString() { return "InheritVelocityModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Curve, "m_Curve");
    }
    void CheckConsistency() {}
    // Older systems kept the inherited fraction in the initial module's
    // "inheritVelocity"; the system hands it over after a type-tree read of
    // such data. A fraction of 0 or below keeps this module as read.
    void MigrateLegacyInheritVelocity(float fraction);
    static constexpr uint32_t kRandomSalt = 3401255u;

    // The initial mode with a constant or two constants acts once, at birth,
    // on the particles from `fromIndex` on; `normalizedTime` is the system's.
    void Start(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, size_t fromIndex, float normalizedTime) const;
    // Every other case adds its share to the animated velocity each step.
    void Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, size_t fromIndex, size_t toIndex) const;

    int m_Mode;
    MinMaxCurve m_Curve;
};
