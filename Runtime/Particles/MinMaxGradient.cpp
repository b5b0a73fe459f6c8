#include "Runtime/Particles/MinMaxGradient.h"

MinMaxGradient::MinMaxGradient()
    : minColor(255, 255, 255, 255), maxColor(255, 255, 255, 255), minMaxState(kMMGColor)
{
}

void MinMaxGradient::BuildOptimized(OptimizedGradient& maxBuffer, OptimizedGradient& minBuffer) const
{
    OptimizedGradient::Build(maxGradient, maxBuffer);
    if (minMaxState == kMMGTwoGradients)
        OptimizedGradient::Build(minGradient, minBuffer);
}

uint16_t GradientTimeFromNormalized(float time)
{
    float a = time > 0.0f ? time : 0.0f;
    return a > 1.0f ? 65535 : (uint16_t)(unsigned)(a * 65535.0f + 0.5f);
}

uint32_t LerpPackedColors(uint32_t c0, uint32_t c1, int fraction)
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

ColorRGBA32 LerpColorBytes(ColorRGBA32 c0, ColorRGBA32 c1, int fraction)
{
    return ColorRGBA32::FromUInt32(LerpPackedColors(c0.GetUInt32(), c1.GetUInt32(), fraction));
}

void MinMaxGradient::EvaluateTwoGradients(float time, int fraction, ColorRGBA32& out) const
{
    const uint16_t k = GradientTimeFromNormalized(time);
    out = LerpColorBytes(minGradient.Evaluate(k), maxGradient.Evaluate(k), fraction);
}
