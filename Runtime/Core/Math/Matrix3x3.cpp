/*
 * Builds, multiplies and inverts 3x3 matrices stored column by column; the setters return the
 * matrix itself so that calls can be chained. Inversion widens the matrix to 4x4 and uses the
 * general elimination there, so both classes share one rule for singular input.
 */
#include "Runtime/Core/Math/Matrix3x3.h"

#include <cmath>
#include <utility>

#include "Runtime/Core/Math/Matrix4x4.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[4] = m_Data[8] = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[3] = { &x, &y, &z };
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (*columns[c])[r];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f wide(*this);
    // Widening adds only a 1 in the corner, so the upper-left block of the 4x4 inverse is the 3x3
    // inverse. InvertFull accepts the same matrix as input and output.
    bool ok = Matrix4x4f::InvertFull(wide, wide);
    *this = Matrix3x3f(wide);
    return ok;
}

void Matrix3x3f::InvertTranspose()
{
    // The result can be ignored: a singular matrix has become all zeros, which transposing leaves
    // alone.
    Invert();
    Transpose();
}

float Matrix3x3f::GetDeterminant() const
{
    return Get(0, 0) * (Get(1, 1) * Get(2, 2) - Get(1, 2) * Get(2, 1))
        - Get(0, 1) * (Get(1, 0) * Get(2, 2) - Get(1, 2) * Get(2, 0))
        + Get(0, 2) * (Get(1, 0) * Get(2, 1) - Get(1, 1) * Get(2, 0));
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    *this = *this * b;
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    // A separate result keeps both operands intact while they are read, which operator*= relies
    // on.
    Matrix3x3f r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r.Get(row, c) = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
    return r;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    float rows[3][3];
    double e = Dot(from, to);
    // For nearly equal vectors the cross product is almost zero, and the general case would divide
    // by its squared length.
    if (e > 0.999999)
        return SetIdentity();
    if (e < -0.999999)
    {
        // Nearly opposite: a half turn about an axis perpendicular to from.
        Vector3f n(0.0f, from.z, -from.y);
        // A `from` close to the x axis makes the first candidate vanish, so another perpendicular
        // is taken.
        if (static_cast<double>(n.y * n.y + n.z * n.z) < 1e-6)
            n = Vector3f(-from.z, 0.0f, from.x);
        n = Normalize(n);
        Vector3f c = Cross(n, from);
        // A half turn about c: it keeps c and negates from and n. For from = (1, 0, 0), n is (0,
        // 0, 1), c is (0, 1, 0), and the matrix is diag(-1, 1, -1).
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                rows[r][k] = c[r] * c[k] - from[r] * from[k] - n[r] * n[k];
    }
    else
    {
        Vector3f v = Cross(from, to);
        float ef = static_cast<float>(e);
        // For unit vectors this equals 1 / (1 + e). Turning x onto y gives e = 0, v = (0, 0, 1)
        // and h = 1, a quarter turn about z.
        float h = (1.0f - ef) / Dot(v, v);
        rows[0][0] = ef + h * v.x * v.x;
        rows[0][1] = h * v.x * v.y - v.z;
        rows[0][2] = h * v.x * v.z + v.y;
        rows[1][0] = h * v.x * v.y + v.z;
        rows[1][1] = ef + h * v.y * v.y;
        rows[1][2] = h * v.y * v.z - v.x;
        rows[2][0] = h * v.x * v.z - v.y;
        rows[2][1] = h * v.y * v.z + v.x;
        rows[2][2] = ef + h * v.z * v.z;
    }
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            Get(r, k) = rows[r][k];
    return *this;
}
