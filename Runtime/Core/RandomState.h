#pragma once

#include <cstdint>

// One step of Marsaglia's xorshift128 over the four words; the new w. Inline
// because the particle update draws from it per particle.
inline uint32_t XorShift128Next(uint32_t& x, uint32_t& y, uint32_t& z, uint32_t& w)
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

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
