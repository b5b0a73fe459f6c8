/*
 * Supplies the solvers' roots, arcs and fast powers. Both ShortestArc forms share ArcBetween and
 * differ only in the half-turn axis, while FastPow4 chains FastLog2 and FastExp2.
 */
#include "Runtime/Animator/kinetra/SolverMath.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace kinetra
{
float SqrtByRsqrt(float x)
{
    if (x == 0.0f)
        return 0.0f;
    return x * _mm_cvtss_f32(RsqrtRefined(_mm_set_ss(x)));
}

float Length3ByRsqrt(const float4& v)
{
    return SqrtByRsqrt(Dot3(v, v));
}

float4 NormalizeRotation(const float4& q)
{
    if (Dot4(q, q) == 0.0f)
        return float4{0, 0, 0, 1};
    return Normalize(q);
}

namespace
{
// The arc, or false for opposite directions (the arc has no length).
bool ArcBetween(const float4& from, const float4& to, float4& arc)
{
    const float lengths = SqrtByRsqrt(Dot3(from, from) * Dot3(to, to));
    if (lengths == 0.0f)
    {
        arc = float4{0, 0, 0, 1};
        return true;
    }
    arc = Cross(from, to);
    // Normalising this sum halves the angle: (1,0,0) to (0,1,0) gives (0,0,1,1), then
    // (0,0,0.707,0.707), a quarter turn about z.
    arc.w = Dot3(from, to) + lengths;
    // Scaling by the squared lengths makes the test depend on the angle, not on vector size.
    if (Dot4(arc, arc) <= 1e-12f * lengths * lengths)
        return false;
    arc = Normalize(arc);
    return true;
}
}

float4 ShortestArc(const float4& from, const float4& to)
{
    float4 arc;
    if (ArcBetween(from, to, arc))
        return arc;
    // Any axis perpendicular to `from` makes the half turn.
    const float4 helper = std::fabs(from.x) < std::fabs(from.y) ? float4{1, 0, 0, 0} : float4{0, 1, 0, 0};
    // The helper is never parallel to `from`, so the cross product has length.
    const float4 axis = Normalize(Cross(from, helper));
    return float4{axis.x, axis.y, axis.z, 0.0f};
}

float4 ShortestArc(const float4& from, const float4& to, const float4& halfTurnAxis)
{
    float4 arc;
    if (ArcBetween(from, to, arc))
        return arc;
    return float4{halfTurnAxis.x, halfTurnAxis.y, halfTurnAxis.z, 0.0f};
}

float4 WeightArc(const float4& arc, float weight)
{
    // This scales the half angle's tangent, not the angle: weight 0.5 turns a 90 degree arc into
    // about 53 degrees.
    return NormalizeRotation(float4{arc.x * weight, arc.y * weight, arc.z * weight, arc.w});
}

float4 AxisAngleRotation(const float4& axis, float angle)
{
    const float half = angle * 0.5f;
    const float s = Sin(half);
    return float4{axis.x * s, axis.y * s, axis.z * s, Cos(half)};
}

float ArcCos(float c)
{
    const float a = std::fabs(c);
    // Approximates the arc sine of |c|; the sign is restored below.
    const float inner = 1.57045996f - std::sqrt(1.0f - a) * (1.57045996f - 0.202755004f * a + 0.047259599f * a * a);
    return 1.57079637f - (c < 0.0f ? -inner : inner);
}

float FastLog2(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const float exponent = (float)(int32_t)(bits >> 23 & 0xffu) - 127.0f;
    // Forcing the exponent to 127 leaves a mantissa in [1, 2), so m lies in [0, 1).
    const float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u) - 1.0f;
    return exponent + m * (1.4379071f + m * (-0.632288218f + m * 0.194381133f));
}

float FastExp2(float x)
{
    if (x <= -127.0f)
        return 0.0f;
    // Floor keeps the fraction in [0, 1) for negative x too: -1.5 splits into -2 and 0.5.
    const float whole = std::floor(x);
    const float fraction = x - whole;
    const float scale = std::bit_cast<float>((uint32_t)((int32_t)whole + 127) << 23);
    return scale * (1.0f + fraction * (0.68227011f + fraction * 0.31772992f));
}

float FastPow4(float x)
{
    float exponent = 4.0f * FastLog2(x);
    // For x = 0 the exponent is -508, which the clamp turns into a result of 0.
    if (exponent < -127.0f)
        exponent = -127.0f;
    return FastExp2(exponent);
}
}
