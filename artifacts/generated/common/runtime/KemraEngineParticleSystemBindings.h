#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Mono/ScriptingObject.h"

// Natives of KemraEngine.ParticleSystem. Each resolves its wrapper (a null or
// destroyed system raises NullReferenceException), waits for the particle
// update jobs, then acts.

// The start colour's maximum colour only; its mode stays as it is.
void ParticleSystem_CUSTOM_INTERNAL_set_startColor(ScriptingObjectPtr self, ColorRGBAf* color);
void ParticleSystem_CUSTOM_Internal_Play(ScriptingObjectPtr self);
void ParticleSystem_CUSTOM_Internal_Stop(ScriptingObjectPtr self);
void ParticleSystem_CUSTOM_INTERNAL_CALL_Emit(ScriptingObjectPtr self, int32_t count);
