/*
 * Lets scripts recolour, start, stop and emit from a particle system. Each native goes through
 * SystemOf, which resolves the script object first and waits for the jobs second, so an invalid
 * receiver raises without waiting.
 */
#include "artifacts/generated/common/runtime/KemraEngineParticleSystemBindings.h"

#include <cmath>

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
uint8_t ChannelToByte(float v)
{
    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. Values above 1 become 255; negatives and NaN
    // become 0 through fmax.
    return v > 1.0f ? 255 : (uint8_t)(std::fmax(0.0f, v) * 255.0f + 0.5f);
}

ParticleSystem& SystemOf(ScriptingObjectPtr self)
{
    ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
    ParticleSystem::WaitForUpdateJobs();
    return *system;
}
}

void ParticleSystem_CUSTOM_INTERNAL_set_startColor(ScriptingObjectPtr self, ColorRGBAf* color)
{
    ParticleSystem& system = SystemOf(self);
    system.GetInitialModule().GetColor().maxColor =
        ColorRGBA32(ChannelToByte(color->r), ChannelToByte(color->g), ChannelToByte(color->b), ChannelToByte(color->a));
}

void ParticleSystem_CUSTOM_Internal_Play(ScriptingObjectPtr self)
{
    SystemOf(self).Play(true);
}

void ParticleSystem_CUSTOM_Internal_Stop(ScriptingObjectPtr self)
{
    SystemOf(self).Stop();
}

void ParticleSystem_CUSTOM_INTERNAL_CALL_Emit(ScriptingObjectPtr self, int32_t count)
{
    SystemOf(self).Emit(count);
}
