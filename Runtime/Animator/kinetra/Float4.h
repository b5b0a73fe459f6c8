#pragma once

namespace kinetra
{
// The runtime's four-lane single-precision vector.
struct alignas(16) float4
{
    float x, y, z, w;
};
static_assert(sizeof(float4) == 16, "four 32-bit lanes");
}
