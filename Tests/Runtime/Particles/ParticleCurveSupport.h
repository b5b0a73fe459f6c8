/*
 * Builds animation curves from lists of keys for the particle tests, among them a ramp whose value
 * equals its time.
 */
#pragma once

#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"

namespace particletests
{
inline AnimationCurve MakeCurve(std::vector<Keyframe> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// A rising line 0 → 1 over [0, 1].
inline AnimationCurve Ramp()
{
    // Tangents equal to the slope of 1 keep the segment straight.
    return MakeCurve({Keyframe(0.0f, 0.0f, 1.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
}
}
