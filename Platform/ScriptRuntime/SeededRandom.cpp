/*
 * Produces a repeatable stream of numbers and bytes from a 32-bit seed, advancing one 64-bit state
 * at each step.
 */
#include "Platform/ScriptRuntime/SeededRandom.h"

namespace covane
{
SeededRandom::SeededRandom(int32_t seed)
    : m_State(static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull)
{
}

// SplitMix64, keeping the high half of each output.
uint32_t SeededRandom::NextUInt32()
{
    m_State += 0x9E3779B97F4A7C15ull;
    uint64_t z = m_State;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 32);
}

void SeededRandom::FillBytes(uint8_t* bytes, size_t count)
{
    size_t i = 0;
    // Bytes left over from the last word are dropped: 5 bytes take two steps, and the next call
    // starts on a fresh word.
    while (i < count)
    {
        uint32_t word = NextUInt32();
        for (int b = 0; b < 4 && i < count; ++b, ++i, word >>= 8)
            bytes[i] = static_cast<uint8_t>(word & 0xFFu);
    }
}
}
