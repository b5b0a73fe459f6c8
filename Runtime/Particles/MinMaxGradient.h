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
// Inline with the next one: the particle passes call both per particle.
inline uint16_t GradientTimeFromNormalized(float time)
{
    float a = time > 0.0f ? time : 0.0f;
    return a > 1.0f ? 65535 : (uint16_t)(unsigned)(a * 65535.0f + 0.5f);
}

// Each channel c0 + floor((c1 - c0) · fraction / 256), fraction 0..256.
ColorRGBA32 LerpColorBytes(ColorRGBA32 c0, ColorRGBA32 c1, int fraction);
// The same on packed colours (red in the lowest byte).
inline uint32_t LerpPackedColors(uint32_t c0, uint32_t c1, int fraction)
{
    // c0 + floor((c1 - c0) f / 256) is floor((c0 (256 - f) + c1 f) / 256),
    // whose terms are never negative: red and blue, then green and alpha,
    // go two at a time in 16-bit lanes (255 × 256 fits in each).
    const uint32_t f = uint32_t(fraction);
    const uint32_t g = 256u - f;
    const uint32_t redBlue = (((c0 & 0x00FF00FFu) * g + (c1 & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const uint32_t greenAlpha = (((c0 >> 8) & 0x00FF00FFu) * g + ((c1 >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return redBlue | greenAlpha;
}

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
