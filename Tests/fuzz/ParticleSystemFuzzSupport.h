#pragma once

// The particle system read by its fuzz target: the input is its stored form
// for the plain streamed reader. The object model is up and the system sits
// on an active game object, so that Play and Simulate run their whole paths.
#include <cstdint>

#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace particlefuzz
{
using namespace objectfuzz;

inline void StartEngine()
{
    static bool started = [] {
        Start();
        StartObjectModel();
        SetWorldPlaying(true);
        return true;
    }();
    (void)started;
}

// A stopped system on a new game object (its world does not play while it is made).
inline ParticleSystem* Make()
{
    SetWorldPlaying(false);
    Kemra::GameObject* gameObject = CreateGameObject("Fuzzed", "Transform", "ParticleSystem");
    SetWorldPlaying(true);
    return gameObject->QueryComponent<ParticleSystem>();
}

inline void Destroy(ParticleSystem* system)
{
    DestroyObjectImmediate(&system->GetGameObject(), false);
}
}
