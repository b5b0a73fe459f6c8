#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.ParticleEmitter and KemraEngine.ParticleAnimator. A
// null or destroyed component raises NullReferenceException (no message).
// Main thread only.

void ParticleEmitter_Set_Custom_PropEmit(ScriptingObjectPtr self, bool value);
float ParticleEmitter_Get_Custom_PropMinEmission(ScriptingObjectPtr self);
float ParticleEmitter_Get_Custom_PropMaxEmission(ScriptingObjectPtr self);
int32_t ParticleEmitter_Get_Custom_PropParticleCount(ScriptingObjectPtr self);
// Emits even while emission is off, without the emitter's own motion.
void ParticleEmitter_CUSTOM_Emit2(ScriptingObjectPtr self, int32_t count);
void ParticleEmitter_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value);
// Arms (1) or disarms (0) the animator's autodestruction.
void ParticleAnimator_Set_Custom_PropAutodestruct(ScriptingObjectPtr self, bool value);
