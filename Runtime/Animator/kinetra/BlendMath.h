#pragma once

#include <cmath>

#include "Runtime/Animator/kinetra/Float4Math.h"

// The rotation arithmetic every blending kernel shares: weighted sums that
// flip each rotation onto the sum's hemisphere, completion of a sum to
// weight 1 by the identity, and the sign-corrected interpolation of layers.
namespace kinetra
{
// sum += w q, with q negated when it points away from the sum so far (a
// negative or negative-zero dot product).
inline void AccumulateRotation(float4& sum, const float4& q, float w)
{
    const float4 t = q * w;
    sum = std::signbit(Dot4(sum, q)) ? sum - t : sum + t;
}

// The sum completed by the identity rotation at `identityWeight`, normalised.
inline void CompleteRotation(float4& q, float identityWeight)
{
    q = Normalize(q + float4{0, 0, 0, identityWeight});
}

inline float4 Lerp(const float4& a, const float4& b, float w)
{
    return a + (b - a) * w;
}

// From `from` towards `to` (flipped onto from's hemisphere) by w, normalised.
inline float4 LerpRotation(const float4& from, const float4& to, float w)
{
    const float4 s = std::signbit(Dot4(to, from)) ? -to : to;
    return Normalize(from + (s - from) * w);
}
}
