#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

// Velocity over lifetime: per-axis velocity added each step, in local or
// world space. Stored form only until the lifetime pass exists.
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

    MinMaxCurve m_X, m_Y, m_Z;
    bool m_InWorldSpace;
};
