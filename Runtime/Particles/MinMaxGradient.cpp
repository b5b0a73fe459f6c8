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

ColorRGBA32 LerpColorBytes(ColorRGBA32 c0, ColorRGBA32 c1, int fraction)
{
    // An arithmetic shift floors the negative steps too.
    auto channel = [fraction](uint8_t a, uint8_t b) { return (uint8_t)(a + (((int)b - (int)a) * fraction >> 8)); };
    return ColorRGBA32(channel(c0.r, c1.r), channel(c0.g, c1.g), channel(c0.b, c1.b), channel(c0.a, c1.a));
}

void MinMaxGradient::EvaluateTwoGradients(float time, int fraction, ColorRGBA32& out) const
{
    const uint16_t k = GradientTimeFromNormalized(time);
    out = LerpColorBytes(minGradient.Evaluate(k), maxGradient.Evaluate(k), fraction);
}
