#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Particles/Rand.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// Stored as a signed 16-bit word, so any stored value is one of its values.
enum MinMaxGradientState : int16_t
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGTwoColors = 2,
    kMMGTwoGradients = 3
};

// An animatable particle colour: one colour, a gradient, a random pick
// between two colours or between two gradients. A value type.
struct MinMaxGradient
{
    DECLARE_SERIALIZE_NO_PPTR(MinMaxGradient)

    MinMaxGradient();

    MinMaxGradientState GetState() const { return (MinMaxGradientState)minMaxState; }
    // The job-time forms: `maxBuffer` always from maxGradient, `minBuffer`
    // from minGradient only in state 3 (left untouched otherwise).
    void BuildOptimized(OptimizedGradient& maxBuffer, OptimizedGradient& minBuffer) const;
    // State 3 straight from both gradients, for start colours: the
    // gradients at normalized time `time`, blended by `fraction` (0..256).
    void EvaluateTwoGradients(float time, int fraction, ColorRGBA32& out) const;

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;
};

// The 16-bit gradient time of a normalized time: 0 below 0, 65535 above 1.
uint16_t GradientTimeFromNormalized(float time);
// Each channel c0 + floor((c1 - c0) · fraction / 256), fraction 0..256.
ColorRGBA32 LerpColorBytes(ColorRGBA32 c0, ColorRGBA32 c1, int fraction);
// The same on packed colours (red in the lowest byte).
uint32_t LerpPackedColors(uint32_t c0, uint32_t c1, int fraction);
// A particle's random byte: bits 15..22 of the first step of a generator
// seeded with `seed` (the particle's seed plus the use's salt).
inline int RandomByteFromSeed(uint32_t seed)
{
    Rand rand(seed);
    return (int)((rand.Get() & 0x7FFFFFu) >> 15);
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    transfer.Transfer(minColor, "minColor");
    transfer.Transfer(maxColor, "maxColor");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
}
