/*
 * Picks module generator seeds; the fallback counter has no lock, hence its main-thread rule.
 */
#include "Runtime/Particles/ParticleSystemModule.h"

namespace
{
uint32_t s_ModuleSeedCounter = 4919;
}

uint32_t NextParticleModuleSeed()
{
    return ++s_ModuleSeedCounter;
}

void ResetModuleRandSeed(Rand& rand, uint32_t systemSeed)
{
    rand.SetSeed(systemSeed != 0 ? systemSeed : NextParticleModuleSeed());
}
