#pragma once

#include <cstdint>

// Marsaglia's xorshift128 state, advanced by the scripting API's random
// functions. Thread safety: none; the process-wide state belongs to the main
// thread.
struct RandomState
{
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t w;

    // x = seed, and each following word = previous * 1812433253 + 1 (mod 2^32).
    void SetSeed(uint32_t seed);
    // Advances the state; the new w is the output.
    uint32_t Next();
};

// The process-wide state, seeded when the program is loaded.
RandomState* GetGlobalRandom();
// Seeds the process-wide state from the current time in seconds (cut to 32
// bits), so two runs within one second start alike.
void SeedGlobalRandom();
