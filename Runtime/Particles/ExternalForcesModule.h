#pragma once

#include "Runtime/Particles/ParticleSystemModule.h"

// External forces: the scene's wind zones push the particles, scaled by the
// multiplier. Stored form only until wind zones exist.
class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false), m_Multiplier(1.0f) {}
    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Multiplier, "multiplier");
    }
    void CheckConsistency() {}

    float m_Multiplier;
};
