#pragma once

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

// The legacy particle classes, until they are built.
typedef ObjectPlaceholder<12, Component, "ParticleAnimator"> ParticleAnimator;
typedef ObjectPlaceholder<88, Component, "ParticleEmitter", true> ParticleEmitter;
typedef ObjectPlaceholder<15, ParticleEmitter, "EllipsoidParticleEmitter"> EllipsoidParticleEmitter;
typedef ObjectPlaceholder<26, Renderer, "ParticleRenderer"> ParticleRenderer;
