#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/Rand.h"

// Force over lifetime: a per-axis acceleration. Stored form only until the
// lifetime pass exists; the generator serves per-frame randomization.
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

    MinMaxCurve m_X, m_Y, m_Z;
    bool m_InWorldSpace;
    bool m_RandomizePerFrame;
    Rand m_Random;
};
