/*
 * Samples colour gradients, either baked into the caller's buffers or directly with a byte blend
 * of both.
 */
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

// A fraction of 256 gives c1 exactly; 128 between 0 and 255 gives 127.
ColorRGBA32 LerpColorBytes(ColorRGBA32 c0, ColorRGBA32 c1, int fraction)
{
    return ColorRGBA32::FromUInt32(LerpPackedColors(c0.GetUInt32(), c1.GetUInt32(), fraction));
}

void MinMaxGradient::EvaluateTwoGradients(float time, int fraction, ColorRGBA32& out) const
{
    // One 16-bit time serves both gradients, so they are sampled at the same point: 0.5 becomes
    // 32768.
    const uint16_t k = GradientTimeFromNormalized(time);
    out = LerpColorBytes(minGradient.Evaluate(k), maxGradient.Evaluate(k), fraction);
}
