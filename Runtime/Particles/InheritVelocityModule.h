#pragma once

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

enum InheritVelocityMode
{
    kInheritVelocityInitial = 0,
    kInheritVelocityCurrent = 1
};

// Inherit velocity: world-space particles take on part of the emitter's
// velocity. Stored form only until the lifetime pass exists.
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

    int m_Mode;
    MinMaxCurve m_Curve;
};
