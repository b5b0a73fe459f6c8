#pragma once

#include <cstdint>

#include "Runtime/Core/RandomState.h"

// The particle subsystem's random generator: xorshift128 over four words.
// Everything random about a particle derives from its stored seed through
// RandomFromSeed, so a system replays the same way from the same seed.
class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = seed * 1812433253u + 1u;
        z = seed * 88293849u + 1812433254u;
        w = seed * 1790253981u + 1900727103u;
    }

    // One step; the new w.
    uint32_t Get() { return XorShift128Next(x, y, z, w); }

    // The low 23 bits times the float just above 2^-23: all bits set gives
    // exactly 1.0f, so callers that index with the result must clamp.
    float Random01() { return GetFloatFromBits(Get()); }

    static float GetFloatFromBits(uint32_t bits) { return (float)(bits & 0x7FFFFFu) * kRandomScale; }

    uint32_t x, y, z, w;

private:
    static constexpr float kRandomScale = 1.1920930376163597e-07f;   // bits 0x34000001
};

// The first Random01 of a generator freshly seeded with `seed`, without
// building the generator.
inline float RandomFromSeed(uint32_t seed)
{
    uint32_t v = seed * 1790253981u + 1900727103u;
    uint32_t t = seed ^ (seed << 11);
    return Rand::GetFloatFromBits(v ^ (v >> 19) ^ t ^ (t >> 8));
}
