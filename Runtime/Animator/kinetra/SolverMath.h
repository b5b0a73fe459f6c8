#pragma once

#include "Runtime/Animator/kinetra/Float4Math.h"

// The small numeric kit the humanoid solvers share: square roots through the
// refined reciprocal estimate, shortest arcs that stay finite for opposite or
// zero vectors, the limb solver's arc cosine and the fast power used to ease
// the top bone. Every function is pure and allocates nothing.
namespace kinetra
{
// sqrt(x) as x * rsqrt(x); 0 for x = 0 (the raw estimate would make it NaN).
float SqrtByRsqrt(float x);
// |v| over x, y, z by SqrtByRsqrt.
float Length3ByRsqrt(const float4& v);

// Normalised, or the identity when `q` has no length: a rotation built from
// degenerate vectors turns nothing rather than spreading NaN through a pose.
float4 NormalizeRotation(const float4& q);

// The rotation that takes the direction of `from` to that of `to`:
// normalize(from x to, from . to + |from||to|). Opposite vectors give a half
// turn about an axis perpendicular to `from`; a zero vector gives the
// identity.
float4 ShortestArc(const float4& from, const float4& to);
// The same with the half turn of opposite vectors about `halfTurnAxis` (a
// unit vector perpendicular to both).
float4 ShortestArc(const float4& from, const float4& to, const float4& halfTurnAxis);

// `arc` with its vector part scaled by `weight` and normalised again: weight 1
// is the whole arc, 0 the identity.
float4 WeightArc(const float4& arc, float weight);

// (axis sin(angle / 2), cos(angle / 2)) with the runtime's sine and cosine.
float4 AxisAngleRotation(const float4& axis, float angle);

// Polynomial arc cosine (within 1e-3 rad); `c` must lie in [-1, 1].
float ArcCos(float c);

// log2(x) for x >= 0 from the exponent bits and a cubic of the mantissa;
// log2(0) is -127.
float FastLog2(float x);
// 2^x for x >= -127: the integer part in the exponent bits, a quadratic of the
// fraction; 2^-127 is 0.
float FastExp2(float x);
// x^4 for x in [0, 1] as 2^(4 log2 x), the exponent clamped at -127.
float FastPow4(float x);
}
