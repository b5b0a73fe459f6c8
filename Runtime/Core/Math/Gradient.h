#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"

enum { kGradientMaxNumKeys = 8 };

// Up to eight colour keys and eight alpha keys over a time 0..65535 (standing
// for 0..1). Slot i holds colour key i in its r, g, b bytes and alpha key i in
// its a byte; the two kinds of key have their own times and counts. Keys in
// use are sorted by time.
struct alignas(4) Gradient
{
    ColorRGBA32 m_Keys[kGradientMaxNumKeys];
    uint16_t m_ColorTimes[kGradientMaxNumKeys];
    uint16_t m_AlphaTimes[kGradientMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;

    // Opaque white from time 0 to 65535.
    Gradient();

    // The repair run after every read: counts above 8 become 8, and a count
    // below 2 becomes 2 keys of slot 0's colour (or alpha) at 0 and 65535.
    void RepairKeyCounts();

    // Colour at a 16-bit time by the fixed-point blend the particle renderer
    // uses. Safe for any key counts and times.
    ColorRGBA32 Evaluate(uint16_t time) const;
};
static_assert(sizeof(Gradient) == 68, "gradients are 68 bytes");

// The gradient resampled at the union of its key times, for the particle renderer.
struct OptimizedGradient
{
    uint32_t colors[16];   // r, g, b in the low three bytes, alpha in the top byte
    uint32_t times[16];    // ascending, 0..65535
    uint32_t rcp[16];      // for i >= 1: 16777216 / max(1, times[i] - times[i - 1]) + 1
    uint32_t count;

    static void Build(const Gradient& gradient, OptimizedGradient& out);
};
