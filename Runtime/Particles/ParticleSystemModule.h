#pragma once

#include <cstdint>

#include "Runtime/Particles/Rand.h"

// The base of every particle system module: the enabled flag, stored as
// "enabled" and aligned to 4 bytes ahead of the module's own fields. A module
// is a value held by its system; the system calls its Transfer and, after
// every read, its CheckConsistency.
class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabled) : m_Enabled(enabled) {}
    virtual ~ParticleSystemModule() {}

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    template<class TransferFunction>
    void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "enabled");
        transfer.Align();
    }

protected:
    bool m_Enabled;
};

// Reseeds a module's own generator: with the system's seed, or, when that is
// 0, with the next value of the process-wide counter (4920 first), so systems
// without a seed still differ from each other. Main thread only.
void ResetModuleRandSeed(Rand& rand, uint32_t systemSeed);
// The next value of that counter, for callers that seed something else.
uint32_t NextParticleModuleSeed();
