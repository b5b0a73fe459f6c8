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

uint32_t ExpandHalf(uint16_t h)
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
    return bits;
}

// Every half's float, and the half sign-and-exponent field of a float's sign
// and exponent bits (0 outside the half's normal range).
struct HalfConversionTables
{
    float toFloat[65536];
    uint16_t exponentField[512];

    HalfConversionTables()
    {
        for (uint32_t h = 0; h < 65536; ++h)
        {
            const uint32_t bits = ExpandHalf(static_cast<uint16_t>(h));
            memcpy(&toFloat[h], &bits, sizeof(float));
        }
        for (int i = 0; i < 512; ++i)
        {
            const int exponent = (i & 0xFF) - 127 + 15;
            const uint16_t sign = (i & 0x100) ? 0x8000 : 0;
            exponentField[i] = exponent >= 1 && exponent <= 30 ? static_cast<uint16_t>(sign | (exponent << 10)) : 0;
        }
    }
};

const HalfConversionTables s_HalfTables;

// Values outside the half's normal range: NaN, infinity, overflow, subnormals and zeros.
uint16_t GeneralFloatToHalf(uint32_t bits)
{
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    const int exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF)
    {
        if (mantissa == 0)
            return sign | 0x7C00;
        // A NaN whose top mantissa bits are clear would read as infinity.
        const uint16_t top = static_cast<uint16_t>(mantissa >> 13);
        return sign | 0x7C00 | (top != 0 ? top : 0x200);
    }
    if (exponent - 127 + 15 > 30)
        return sign | 0x7C00;
    // A subnormal half counts units of 2^-24: the mantissa with its hidden bit, rounded half up.
    const int shift = 126 - exponent;
    if (shift > 24)
        return sign;
    const uint32_t value = mantissa | 0x800000;
    return static_cast<uint16_t>(sign | ((value + (1u << (shift - 1))) >> shift));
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

uint16_t FloatToHalf(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    if ((bits & 0x7FFFFFFF) == 0)
        return 0;
    const uint16_t field = s_HalfTables.exponentField[bits >> 23];
    if (field != 0)
        return static_cast<uint16_t>(field + (((bits & 0x7FFFFF) + 0x1000) >> 13));
    return GeneralFloatToHalf(bits);
}

float HalfToFloat(uint16_t h)
{
    return s_HalfTables.toFloat[h];
}
