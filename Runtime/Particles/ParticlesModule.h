#pragma once

#include "Runtime/Particles/IParticleSystem.h"

// The particle module's interface object.
class ParticlesModule : public IParticleSystem
{
public:
    void SyncJobs() override;
};

// The module's create function: makes the interface object (label
// Particles) and publishes it with SetIParticleSystem.
void RegisterParticlesModule();
// The module's destroy function: frees the object and publishes null.
void UnregisterParticlesModule();
// The module's registration in the generated module list.
void RegisterModule_ParticleSystem();
