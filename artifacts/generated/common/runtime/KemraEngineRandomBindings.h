#pragma once

#include <cstdint>

// Natives of KemraEngine.Random over the engine's one global generator
// (GetGlobalRandom), which engine code draws from too. Main thread only: the
// generator has no lock.

// (w & 0x7FFFFF) times 1 / 8388607: [0, 1], both ends reachable.
float Random_Get_Custom_PropValue();
// min * t + max * (1 - t) with t drawn as for the value.
float Random_CUSTOM_RangeFloat(float min, float max);
// min plus or minus w modulo the distance, as unsigned 32-bit; equal bounds
// give min without a step.
int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max);
