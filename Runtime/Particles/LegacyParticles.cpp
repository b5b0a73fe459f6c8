/*
 * Ties the legacy emitters to the player loop and keeps their random streams repeatable.
 * Registration puts Create on the engine's initialize callback; Create then installs UpdateAll and
 * the generator reset. UpdateAll reads the frame delta and hands it to the emitters, while the
 * three file-level generators are shared by whoever asks for them.
 */
#include "Runtime/Particles/LegacyParticles.h"

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"

namespace
{
// Separate streams, so extra draws from one leave the sequences of the other two unchanged.
Rand s_EmissionRand(LegacyParticles::kEmissionSeed);
Rand s_SetupRand(LegacyParticles::kSetupSeed);
Rand s_AnimatorRand(LegacyParticles::kAnimatorSeed);

void EmptyModuleHook()
{
}

}

namespace LegacyParticles
{
Rand& EmissionRand()
{
    return s_EmissionRand;
}

Rand& SetupRand()
{
    return s_SetupRand;
}

Rand& AnimatorRand()
{
    return s_AnimatorRand;
}

float FrameDelta()
{
    TimeManager* time = static_cast<TimeManager*>(GetManagerFromContext(kTimeManager));
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

void ResetRandomGenerators()
{
    s_EmissionRand.SetSeed(kEmissionSeed);
    s_SetupRand.SetSeed(kSetupSeed);
    s_AnimatorRand.SetSeed(kAnimatorSeed);
}

void Create()
{
    GetPlayerLoopHooks().entries[PlayerLoopHooks::kLegacyParticlesUpdate] = &UpdateAll;
    // The module's clean-up leaves the lists alone, and a process may start
    // the engine again: registering once keeps one update per unload.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.unloadUnusedAssets.Unregister(&UpdateAll);
    callbacks.unloadUnusedAssets.Register(&UpdateAll);
    callbacks.singleSceneLoaded.Unregister(&ResetRandomGenerators);
    callbacks.singleSceneLoaded.Register(&ResetRandomGenerators);
    // Needed on a second start in one process, when the generators may have advanced since
    // construction.
    ResetRandomGenerators();
}

void UpdateAll()
{
    const float dt = FrameDelta();
    // A missing time manager yields 0 and ends here too; skipped time is not accumulated for a
    // later frame.
    if (dt < 0.0001f)
        return;
    ParticleEmitter::UpdateAllEmitters(dt);
}
}

void RegisterModule_LegacyParticles()
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.initialize.Register(&LegacyParticles::Create);
    callbacks.hooks.Register(EmptyModuleHook);
    callbacks.cleanup.Register(EmptyModuleHook);
}
