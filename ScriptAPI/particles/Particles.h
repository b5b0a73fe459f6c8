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

    static bool Internal_Play(ParticleSystem* system);
    static bool Internal_Stop(ParticleSystem* system);
    // With children: also every particle system reached by walking the
    // children, where a child without a particle system ends its branch.
    void Play(bool withChildren);
    void Play() { Play(true); }
    void Stop(bool withChildren);
    void Stop() { Stop(true); }
    void Emit(int32_t count);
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
}
