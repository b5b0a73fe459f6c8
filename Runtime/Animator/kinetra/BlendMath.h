#pragma once

#include <cmath>
#include <cstdint>

#include "Runtime/Animator/kinetra/Float4Math.h"

// The rotation arithmetic every blending kernel shares: weighted sums that
// flip each rotation onto the sum's hemisphere, completion of a sum to
// weight 1 by the identity, and the sign-corrected interpolation of layers.
namespace kinetra
{
// sum += w q, with q negated when it points away from the sum so far (a
// negative or negative-zero dot product). The dot product's sign bit flips
// the term in the vector lanes: a branch on it mispredicts whenever the
// inputs alternate hemispheres, which blends of opposite clips do.
inline void AccumulateRotation(float4& sum, const float4& q, float w)
{
    const __m128 s = Load(sum);
    const __m128 rotation = Load(q);
    const __m128 sign = _mm_and_ps(Dot4Lanes(s, rotation), _mm_set1_ps(-0.0f));
    sum = Store(_mm_add_ps(s, _mm_xor_ps(_mm_mul_ps(rotation, _mm_set1_ps(w)), sign)));
}

// The sum completed by the identity rotation at `identityWeight`, normalised.
inline void CompleteRotation(float4& q, float identityWeight)
{
    q = Normalize(q + float4{0, 0, 0, identityWeight});
}

// A value's first write in a blend starts its sum (integers at weight -1);
// later writes add to it.
template<class T>
inline void StartBlendSum(T& value, float& weight, uint8_t& written, const T& zero, float startWeight)
{
    if (written != 0)
        return;
    value = zero;
    weight = startWeight;
    written = 1;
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
