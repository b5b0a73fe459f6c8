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
