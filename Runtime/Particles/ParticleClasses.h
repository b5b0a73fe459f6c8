#pragma once

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

// The particle subsystem's classes, until it builds them.
typedef ObjectPlaceholder<12, Component, "ParticleAnimator"> ParticleAnimator;
typedef ObjectPlaceholder<88, Component, "ParticleEmitter", true> ParticleEmitter;
typedef ObjectPlaceholder<15, ParticleEmitter, "EllipsoidParticleEmitter"> EllipsoidParticleEmitter;
typedef ObjectPlaceholder<26, Renderer, "ParticleRenderer"> ParticleRenderer;
typedef ObjectPlaceholder<198, Component, "ParticleSystem"> ParticleSystem;
