#pragma once

#include <cstdint>

// Lookup tables of the truncating float-to-half conversion, indexed by the
// float's 8-bit exponent.
struct FloatToHalfTables
{
    uint16_t base[256];
    uint8_t shift[256];
    uint8_t initialised;
};

void BuildFloatToHalfTables(FloatToHalfTables& tables);

// Float to half through the tables: the mantissa is truncated, not rounded
// (65520 gives 7BFF), overflow gives infinity, NaN stays NaN. The process-wide
// tables are built on first use from any thread.
uint16_t FloatToHalfTable(float f);
// The blitter's rounding conversion: to nearest with ties going up in
// magnitude (65520 gives infinity, 2^-25 the smallest subnormal), zero becomes
// +0, NaN keeps its sign and top mantissa bits, overflow becomes infinity.
// Its exponent table is built by a static initialiser; any thread.
uint16_t FloatToHalf(float f);
// Exact: every half, infinities and NaNs included. A table lookup; the table
// is built by a static initialiser; any thread.
float HalfToFloat(uint16_t h);
