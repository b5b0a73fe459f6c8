#pragma once

#include <cstdint>

// The smallest power of two at or above `value`; 1 for 0 and 1.
inline uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power != 0x80000000u)
        power <<= 1;
    return power;
}
