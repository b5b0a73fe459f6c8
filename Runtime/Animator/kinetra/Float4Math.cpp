/*
 * Implements the scalar trigonometry, quaternion extraction and transform algebra declared in the
 * header. Sine, cosine and the half-angle tangent all end in CosOfTurns, so they share one
 * approximation. Transforms come in two forms: xform keeps translation, rotation and scale apart,
 * while affineX holds scaled axis columns and a translation column. XformToAffine leads from the
 * first to the second, and each form has its own inverse product.
 */
#include "Runtime/Animator/kinetra/Float4Math.h"

#include <cmath>

namespace kinetra
{
namespace
{
// Round to nearest by adding and subtracting 2^23 with the argument's sign:
// the float's mantissa then has no room for a fraction.
float RoundByMagic(float t)
{
    // Between 2^23 and 2^24 floats are 1 apart, so the sum itself rounds: 0.3 gives 0 and 0.7
    // gives 1. The parentheses matter, because regrouping the sum would cancel the constant and
    // leave t unrounded.
    const float magic = t < 0.0f ? -8388608.0f : 8388608.0f;
    return (t + magic) - magic;
}

// cos(2 pi t) from the quarter-period polynomial.
float CosOfTurns(float t)
{
    // The distance to the nearest whole turn is at most 0.5, so a lies in [-0.25, 0.25] and the
    // odd polynomial approximates sin(2 pi a). For t = 0, a is 0.25 and the result about 1; for t
    // = 0.5, a is -0.25 and the result about -1.
    const float a = 0.25f - std::fabs(t - RoundByMagic(t));
    const float a2 = a * a;
    return a * (6.2831855f - 41.283184f * a2 + 76.035461f * a2 * a2);
}

float Determinant3(const affineX& m)
{
    return Dot3(m.m_Col[0], Cross(m.m_Col[1], m.m_Col[2]));
}

// The rows of the 3x3 inverse by cofactors, as columns of the transpose.
void Inverse3(const affineX& m, float4 (&inverse)[3])
{
    const float det = Determinant3(m);
    // Guards the division below. The test measures volume, so three perpendicular axes of length
    // 0.005 (determinant 0.000000125) also take the identity.
    if (std::fabs(det) < 0.000001f)
    {
        inverse[0] = {1, 0, 0, 0};
        inverse[1] = {0, 1, 0, 0};
        inverse[2] = {0, 0, 1, 0};
        return;
    }
    const float k = 1.0f / det;
    // Row i of the inverse is the cross product of the other two columns.
    inverse[0] = Cross(m.m_Col[1], m.m_Col[2]) * k;
    inverse[1] = Cross(m.m_Col[2], m.m_Col[0]) * k;
    inverse[2] = Cross(m.m_Col[0], m.m_Col[1]) * k;
}

float4 ApplyRows(const float4 (&rows)[3], const float4& v)
{
    return float4{Dot3(rows[0], v), Dot3(rows[1], v), Dot3(rows[2], v), 0.0f};
}

// Applies only the axis columns, without the translation; v.w is ignored.
float4 Axis(const affineX& m, const float4& v)
{
    return m.m_Col[0] * v.x + m.m_Col[1] * v.y + m.m_Col[2] * v.z;
}
}

float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

float Cos(float x)
{
    // The factor is 1 / (2 pi), turning radians into turns.
    return CosOfTurns(0.15915494f * x);
}

float Sin(float x)
{
    // Sine is cosine a quarter turn later, hence the 0.25 subtracted in turns.
    return CosOfTurns(0.15915494f * x - 0.25f);
}

float WrapAngle(float angle)
{
    const float pi = 3.14159265f;
    const float twoPi = 6.28318531f;
    // Working on the absolute value lets trunc act as floor; the sign is put back at the end. For
    // 3 pi / 2 the sum is 5 pi / 2, one full turn is removed and the result is -pi / 2; for -3 pi
    // / 2 it is pi / 2.
    float a = std::fabs(angle) + pi;
    a = a - twoPi * std::trunc(a / twoPi) - pi;
    return angle < 0.0f ? -a : a;
}

float HalfAngleTangent(float angle)
{
    float half = WrapAngle(angle) * 0.5f;
    // The limit lies just below pi / 2, where the cosine used as divisor reaches zero.
    if (half > 1.5707954f)
        half = 1.5707954f;
    else if (half < -1.5707954f)
        half = -1.5707954f;
    return Sin(half) / Cos(half);
}

float4 QuatFromMatrixColumns(const float4& x, const float4& y, const float4& z)
{
    // m[row][column]: column vectors x, y, z.
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    const float trace = m00 + m11 + m22;
    float4 q;
    // In each branch s is four times the component that gets 0.25 * s, and the choice keeps that
    // divisor well away from zero. The identity has trace 3, so s = 4 and w = 1. A half turn about
    // x has trace -1 and m00 = 1, so s = 4 and x = 1. The columns must be free of scale.
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Normalize(q);
}

xform XformInvMul(const xform& p, const xform& g)
{
    const float4 inverse = QuatConj(p.q);
    xform result;
    // Undoes XformMul in reverse order: translation, rotation, then scale. With no rotation, p.t.x
    // = 1, p.s.x = 2 and g.t.x = 5 this gives 2. The conjugate is the inverse only for a unit p.q,
    // and p's scale must not be zero.
    result.t = QuatRotate(inverse, g.t - p.t) / p.s;
    result.q = Normalize(QuatMul(inverse, g.q));
    result.s = g.s / p.s;
    return result;
}

affineX AffineIdentity()
{
    return affineX{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
}

affineX XformToAffine(const xform& v)
{
    const float x = v.q.x, y = v.q.y, z = v.q.z, w = v.q.w;
    affineX m;
    // Each column is a rotated axis times its own scale, so scale acts before rotation. The
    // formula expects a unit quaternion.
    m.m_Col[0] = float4{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0} * v.s.x;
    m.m_Col[1] = float4{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0} * v.s.y;
    m.m_Col[2] = float4{2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0} * v.s.z;
    m.m_Col[3] = v.t;
    return m;
}

affineX AffineMul(const affineX& a, const affineX& b)
{
    affineX m;
    for (int i = 0; i < 3; ++i)
        m.m_Col[i] = Axis(a, b.m_Col[i]);
    // b's origin is carried through a's axes and then shifted by a's translation; the axis columns
    // above are directions and take no shift.
    m.m_Col[3] = a.m_Col[3] + Axis(a, b.m_Col[3]);
    return m;
}

affineX AffineInvMul(const affineX& a, const affineX& b)
{
    float4 rows[3];
    Inverse3(a, rows);
    affineX m;
    for (int i = 0; i < 3; ++i)
        m.m_Col[i] = ApplyRows(rows, b.m_Col[i]);
    // a's translation is removed before its axes are inverted. If a's axes were nearly singular,
    // the rows are the identity and the result is b less a's translation.
    m.m_Col[3] = ApplyRows(rows, b.m_Col[3] - a.m_Col[3]);
    return m;
}
}
