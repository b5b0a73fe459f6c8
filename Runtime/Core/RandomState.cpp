/*
 * Expands one seed into a four-word xorshift state and steps it; a static initialiser seeds the
 * shared instance at load.
 */
#include "Runtime/Core/RandomState.h"

#include <ctime>

void RandomState::SetSeed(uint32_t seed)
{
    const uint32_t kMultiplier = 1812433253u;
    x = seed;
    // Seed 0 gives y = 1, so the state is never all zeros, which xorshift could not leave.
    y = x * kMultiplier + 1;
    z = y * kMultiplier + 1;
    w = z * kMultiplier + 1;
}

uint32_t RandomState::Next()
{
    return XorShift128Next(x, y, z, w);
}

static RandomState s_GlobalRandom;

RandomState* GetGlobalRandom()
{
    return &s_GlobalRandom;
}

void SeedGlobalRandom()
{
    s_GlobalRandom.SetSeed(uint32_t(time(nullptr)));
}

// Every run starts differently unless a script seeds the state itself.
[[maybe_unused]] static const bool s_GlobalRandomSeeded = (SeedGlobalRandom(), true);
