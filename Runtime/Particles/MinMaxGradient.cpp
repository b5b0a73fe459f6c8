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
