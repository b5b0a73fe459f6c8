#pragma once

#include "Runtime/Animator/kinetra/Float4.h"

namespace kinetra
{
// The sign and unit vectors of the runtime's vector math, in their fixed
// order: one constant table for every unit, not one set-up per source file.
alignas(16) constexpr float4 kMathConstants[12] = {
    {1, 1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1}, {1, 1, -1, -1},
    {1, -1, 1, 1}, {-1, 1, 1, 1}, {1, 1, 1, 1}, {-1, 1, 1, -1},
    {1, -1, 1, 1}, {1, 1, -1, 1}, {1, -1, 1, 1}, {1, 1, 1, -1},
};
}
