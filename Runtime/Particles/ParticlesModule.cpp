/*
 * Creates the one heap object behind the particle interface, publishes it through
 * SetIParticleSystem and withdraws it again at cleanup. The create and destroy functions share
 * s_Module and return early when it is already in the state they lead to.
 */
#include "Runtime/Particles/ParticlesModule.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
ParticlesModule* s_Module = nullptr;

void EmptyModuleHook()
{
}
}

void ParticlesModule::SyncJobs()
{
    ParticleSystem::WaitForUpdateJobs();
}

void RegisterParticlesModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KEMRA_NEW(ParticlesModule, kMemParticles)();
    SetIParticleSystem(s_Module);
}

void UnregisterParticlesModule()
{
    if (s_Module == nullptr)
        return;
    // Withdrawn before the delete, so the published pointer does not refer to freed memory.
    SetIParticleSystem(nullptr);
    KEMRA_DELETE(s_Module, kMemParticles);
    s_Module = nullptr;
}

void RegisterModule_ParticleSystem()
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.initialize.Register(RegisterParticlesModule);
    callbacks.hooks.Register(EmptyModuleHook);
    callbacks.cleanup.Register(UnregisterParticlesModule);
}
