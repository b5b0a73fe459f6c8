#pragma once

#include <algorithm>

#include "Runtime/Core/Math/Vector2.h"

// The by-speed modules map speeds range.x..range.y onto 0..1; these keep the
// range at least 0.001 wide so the mapping never divides by zero.
inline void ClampSpeedRangeMovingMin(Vector2f& range)
{
    range.x = std::min(range.x, range.y - 0.001f);
}

inline void ClampSpeedRangeMovingMax(Vector2f& range)
{
    range.y = std::max(range.y, range.x + 0.001f);
}

// The mapping of speeds range.x..range.y onto 0..1 as a scale and an offset:
// a = speed × scale + offset.
struct SpeedRange
{
    float scale;
    float offset;
};

inline SpeedRange MakeSpeedRange(const Vector2f& range)
{
    const float scale = 1.0f / (range.y - range.x);
    return SpeedRange{scale, -range.x * scale};
}

// The normalized speed of a particle, clamped to [0, 1] (a NaN speed is 0).
inline float NormalizedSpeed(const SpeedRange& range, float speed)
{
    const float a = speed * range.scale + range.offset;
    return a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
}
