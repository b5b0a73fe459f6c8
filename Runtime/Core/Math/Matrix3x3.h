#pragma once

#include "Runtime/Core/Math/Vector3.h"

class Matrix4x4f;

// 3x3 floats, column-major: row r, column c at index 3c + r.
// Default construction leaves the elements undefined, as for a float.
class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default;
    explicit Matrix3x3f(const Matrix4x4f& m);   // the upper-left 3x3 block

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    Vector3f GetColumn(int c) const { return Vector3f(m_Data + c * 3); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& s);
    // The rotation R with R · from = to, for unit vectors.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    Matrix3x3f& Transpose();

    // Inverted through the 4x4 general inverse; false, with all zeros, when singular.
    bool Invert();
    // Inverse transposed: the normal matrix. All zeros when singular.
    void InvertTranspose();
    float GetDeterminant() const;

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
            m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
            m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }

    Matrix3x3f& operator*=(const Matrix3x3f& b);

    static Matrix3x3f Identity() { Matrix3x3f m; m.SetIdentity(); return m; }
};
static_assert(sizeof(Matrix3x3f) == 36, "Matrix3x3f is nine packed floats");

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
