#include "artifacts/generated/common/runtime/KemraEngineRandomBindings.h"

#include <bit>

#include "Runtime/Core/RandomState.h"

namespace
{
// 1.19209304e-07, one step above 2^-23, so 0x7FFFFF maps to exactly 1.
const float kUnitScale = std::bit_cast<float>(0x34000001u);

float NextUnit()
{
    uint32_t w = GetGlobalRandom()->Next();
    return static_cast<float>(w & 0x7FFFFFu) * kUnitScale;
}
}

float Random_Get_Custom_PropValue()
{
    return NextUnit();
}

float Random_CUSTOM_RangeFloat(float min, float max)
{
    float t = NextUnit();
    return min * t + max * (1.0f - t);
}

int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max)
{
    if (min == max)
        return min;
    uint32_t w = GetGlobalRandom()->Next();
    // The distance and the sum wrap as unsigned, so the full int32 range works.
    if (min < max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) + w % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    return static_cast<int32_t>(static_cast<uint32_t>(min) - w % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
}
