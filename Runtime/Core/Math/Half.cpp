#include "Runtime/Core/Math/Half.h"

#include <cstring>
#include <mutex>

namespace
{
FloatToHalfTables s_Tables;
std::once_flag s_TablesOnce;

const FloatToHalfTables& GetTables()
{
    // The lazy build must not race with readers on other threads.
    std::call_once(s_TablesOnce, [] { BuildFloatToHalfTables(s_Tables); });
    return s_Tables;
}
} // namespace

void BuildFloatToHalfTables(FloatToHalfTables& tables)
{
    for (int i = 0; i < 256; ++i)
    {
        int e = i - 127;
        uint16_t base;
        uint8_t shift;
        if (e < -24)
        {
            base = 0;
            shift = 24;
        }
        else if (e < -14)
        {
            base = static_cast<uint16_t>(0x0400 >> (-e - 14));
            shift = static_cast<uint8_t>(-e - 1);
        }
        else if (e <= 15)
        {
            base = static_cast<uint16_t>((e + 15) << 10);
            shift = 13;
        }
        else if (e <= 127)
        {
            base = 0x7C00;
            shift = 24;
        }
        else
        {
            base = 0x7C00;
            shift = 13;
        }
        tables.base[i] = base;
        tables.shift[i] = shift;
    }
    tables.initialised = 1;
}

uint16_t FloatToHalfTable(float f)
{
    const FloatToHalfTables& tables = GetTables();
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    uint32_t e = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x007FFFFF;
    uint32_t half = ((bits >> 16) & 0x8000) | tables.base[e] | (mantissa >> tables.shift[e]);
    // A NaN whose payload sits only in the low bits would shift down to
    // infinity; keep it a (quiet) NaN.
    if (e == 0xFF && mantissa != 0 && (mantissa >> tables.shift[e]) == 0)
        half |= 0x0200;
    return static_cast<uint16_t>(half);
}

float HalfToFloat(uint16_t h)
{
    uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x03FF;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Subnormal half: normalise into a float.
        int shift = 0;
        while ((mantissa & 0x0400) == 0)
        {
            mantissa <<= 1;
            ++shift;
        }
        mantissa &= 0x03FF;
        bits = sign | (static_cast<uint32_t>(113 - shift) << 23) | (mantissa << 13);
    }
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}
