#pragma once

// The objects the render-settings fuzz target reads: the render settings
// (class 104), and the legacy emitter (15) and animator (12), which sit on
// one active game object so that the emitter's updates run their whole path.
// The first input byte picks the class (low bits) and the reader.
#include <cstdint>

#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Tests/fuzz/ParticleSystemFuzzSupport.h"

namespace renderfuzz
{
using namespace objectfuzz;

enum Kind : uint8_t
{
    kRenderSettingsKind = 0,
    kEmitterKind = 1,
    kAnimatorKind = 2,
    kKindCount = 3,
};

// The object model up and the world playing, as for the particle systems.
using particlefuzz::StartEngine;

inline RenderSettings* MakeSettings()
{
    RenderSettings* settings = static_cast<RenderSettings*>(
        CreateObjectFromClassID(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    return settings;
}

// An emitter with an animator beside it, on a new active game object.
inline EllipsoidParticleEmitter* MakeEmitter()
{
    Kemra::GameObject* gameObject =
        CreateGameObject("Fuzzed", "Transform", "EllipsoidParticleEmitter", "ParticleAnimator");
    return gameObject->QueryComponent<EllipsoidParticleEmitter>();
}
}
