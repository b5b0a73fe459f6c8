#pragma once

#include <cstdint>

#include "ScriptAPI/core/Behaviours.h"

// The particle family of the script interface: the particle system and the
// older emitter. Members forward to the engine's natives, resolved by name on
// first use; the hierarchy walk and the emitter's random count are script-side.
namespace KemraEngine
{
struct Transform;

struct ParticleSystem : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ParticleSystem";

    // The play and stop callbacks (ParticleSystem.IteratorDelegate), made on
    // first use and reused.
    static covane::Delegate* s_PlayCallback;
    static covane::Delegate* s_StopCallback;

    void set_startColor(Color value) { INTERNAL_set_startColor(&value); }
    void INTERNAL_set_startColor(Color* value);
    static bool Internal_Play(ParticleSystem* system);
    static bool Internal_Stop(ParticleSystem* system);
    // With children: also every particle system reached by walking the
    // children, where a child without a particle system ends its branch.
    void Play(bool withChildren);
    void Play() { Play(true); }
    void Stop(bool withChildren);
    void Stop() { Stop(true); }
    void Emit(int32_t count);
    static void INTERNAL_CALL_Emit(ParticleSystem* self, int32_t count);
    // func(this), ORed with the walk below this system when `recurse`.
    bool IterateParticleSystems(bool recurse, covane::Delegate* func);
    // The children of `transform` in pre-order: a child without a live
    // particle system is skipped with its subtree; func answering true ends
    // the walk with true. The walk keeps its own stack, so a hierarchy of any
    // depth is walked without recursion.
    static bool IterateParticleSystemsRecursive(Transform* transform, covane::Delegate* func);
};

struct ParticleEmitter : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ParticleEmitter";

    void set_emit(bool value);
    float get_minEmission();
    float get_maxEmission();
    int32_t get_particleCount();
    void set_enabled(bool value);
    // A random count between the minimum and maximum emission (truncated
    // toward zero), emitted now.
    void Emit();
    void Emit2(int32_t count);
};

struct ParticleAnimator : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.ParticleAnimator";

    void set_autodestruct(bool value);
};
}
