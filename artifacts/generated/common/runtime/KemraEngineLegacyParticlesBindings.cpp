/*
 * Forwards script calls on the old particle components to their native ParticleEmitter or
 * ParticleAnimator. Each function resolves the script object first and then makes one access, so a
 * dead component raises before anything is changed. No state is held between calls.
 */
#include "artifacts/generated/common/runtime/KemraEngineLegacyParticlesBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"

void ParticleEmitter_Set_Custom_PropEmit(ScriptingObjectPtr self, bool value)
{
    ScriptingObjectToNative<ParticleEmitter>(self)->SetEmit(value);
}

// The two emission limits are read straight from the emitter's fields, while the particle count
// and the changes go through its methods.
float ParticleEmitter_Get_Custom_PropMinEmission(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<ParticleEmitter>(self)->m_MinEmission;
}

float ParticleEmitter_Get_Custom_PropMaxEmission(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<ParticleEmitter>(self)->m_MaxEmission;
}

int32_t ParticleEmitter_Get_Custom_PropParticleCount(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<ParticleEmitter>(self)->GetParticleCount();
}

void ParticleEmitter_CUSTOM_Emit2(ScriptingObjectPtr self, int32_t count)
{
    // The count is passed on unchecked, so how zero or a negative number is treated is up to
    // EmitNow.
    ScriptingObjectToNative<ParticleEmitter>(self)->EmitNow(count);
}

void ParticleEmitter_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value)
{
    ScriptingObjectToNative<ParticleEmitter>(self)->SetEnabled(value);
}

void ParticleAnimator_Set_Custom_PropAutodestruct(ScriptingObjectPtr self, bool value)
{
    ScriptingObjectToNative<ParticleAnimator>(self)->SetAutodestruct(value);
}
