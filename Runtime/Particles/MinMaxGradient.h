#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

enum MinMaxGradientState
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

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;
};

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
