#pragma once

#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PlaceholderClasses.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/TrailRenderer.h"

// The legacy renderer, until it is built.
typedef ObjectPlaceholder<26, Renderer, "ParticleRenderer"> ParticleRenderer;
