#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/Rand.h"

// One particle of the legacy emitters, stored by value in its emitter's
// array: position in world space, or in the emitter's space when it does not
// simulate in world space; rotation in radians; energy is the remaining life
// in seconds.
struct LegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "a legacy particle is 48 bytes with no pointers");

// What the emitter, its animator and its renderer share about the particles,
// owned by the emitter.
struct LegacyParticleInfo
{
    LegacyParticleInfo() { ResetBounds(); }
    void ResetBounds()
    {
        aabbMin = Vector3f(kInfinity, kInfinity, kInfinity);
        aabbMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    }
    void Encapsulate(const Vector3f& p)
    {
        aabbMin = Vector3f(p.x < aabbMin.x ? p.x : aabbMin.x, p.y < aabbMin.y ? p.y : aabbMin.y,
            p.z < aabbMin.z ? p.z : aabbMin.z);
        aabbMax = Vector3f(p.x > aabbMax.x ? p.x : aabbMax.x, p.y > aabbMax.y ? p.y : aabbMax.y,
            p.z > aabbMax.z ? p.z : aabbMax.z);
    }

    static constexpr float kInfinity = __builtin_huge_valf();
    Vector3f aabbMin;
    Vector3f aabbMax;
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool hadEverEmitted = false;
    bool isEmitting = false;
};

// The module that updates every active legacy emitter once a frame from its
// player-loop hook, and its three process-wide generators. They restart from
// their seeds at start-up and after every single-mode scene load, so a
// reloaded scene replays its particles.
// Thread safety: main thread only; nothing here is guarded.
namespace LegacyParticles
{
constexpr uint32_t kEmissionSeed = 5;
constexpr uint32_t kSetupSeed = 3;
constexpr uint32_t kAnimatorSeed = 2;

Rand& EmissionRand();
Rand& SetupRand();
Rand& AnimatorRand();
void ResetRandomGenerators();

// The time manager's (scaled) frame delta; 0 without a time manager.
float FrameDelta();

// Installs the frame hook and the unload hook; resets the generators.
void Create();
// Every emitter in the list, earliest linked first, with the time manager's
// frame delta; nothing for a delta below 0.0001 s.
void UpdateAll();
}

// The module's registration in the generated module list.
void RegisterModule_LegacyParticles();
