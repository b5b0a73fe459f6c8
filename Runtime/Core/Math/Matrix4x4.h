#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class Matrix3x3f;
struct Quaternionf;

// 4x4 floats, column-major: row r, column c at index 4c + r (so e01 is index 4).
// Columns 0-2 are the axes, column 3 the translation. Points are column vectors:
// p maps to M · (p, 1). No alignment beyond a float's: kernels load unaligned.
// Default construction leaves the elements undefined, as for a float.
class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() = default;
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);   // 3x3 block, translation 0, row 3 (0, 0, 0, 1)

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data + 0); }
    Vector3f GetAxisY() const { return Vector3f(m_Data + 4); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data + 8); }
    Vector3f GetPosition() const { return Vector3f(m_Data + 12); }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data[c * 4], m_Data[c * 4 + 1], m_Data[c * 4 + 2], m_Data[c * 4 + 3]); }
    Vector4f GetRow(int r) const { return Vector4f(m_Data[r], m_Data[r + 4], m_Data[r + 8], m_Data[r + 12]); }
    void SetPosition(const Vector3f& p) { m_Data[12] = p.x; m_Data[13] = p.y; m_Data[14] = p.z; }

    // Setters return the matrix they wrote.
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetFrom3x3Axes(const Matrix3x3f& m);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetAxesAndPosition(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetTR(const Vector3f& pos, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s);
    Matrix4x4f& SetTRInverse(const Vector3f& pos, const Quaternionf& q);
    // fovY is the full vertical field of view in degrees; camera looks down -z,
    // clip z runs from -w to w.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotan, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // this = this · b.
    Matrix4x4f& operator*=(const Matrix4x4f& b);
    // this = this · diag(s, 1).
    Matrix4x4f& Scale(const Vector3f& s);
    // this = this · T(t).
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& Transpose();
    // All products and sums in double precision.
    float GetDeterminant() const;

    // General inverse by Gauss-Jordan elimination; `in` and `out` may be the
    // same. False, with all 16 elements of `out` zero, when a pivot is exactly
    // 0 or the result is not finite.
    static bool InvertFull(const Matrix4x4f& in, Matrix4x4f& out);
    // Inverse of an affine matrix (row 3 of `in` is not read); `in` and `out`
    // may be the same. False, with all zeros, when det² < 1e-25 or the result
    // is not finite.
    static bool InvertGeneral3D(const Matrix4x4f& in, Matrix4x4f& out);

    // (M · (p, 1)).xyz, no projective divide.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
            m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
            m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    // The 3x3 block applied to v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    // Full projective transform; false, with `out` (0, 0, 0), when |w| <= 1e-7.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const;

    static Matrix4x4f Identity() { Matrix4x4f m; m.SetIdentity(); return m; }
};
static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f is sixteen packed floats");
static_assert(alignof(Matrix4x4f) == alignof(float), "Matrix4x4f carries no extra alignment");

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b);

// Affine product: rows 0-2 of a · b with row 3 of both taken as (0, 0, 0, 1);
// out row 3 is (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

enum TransformType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2
};
// Classifies the scale of the three axis columns.
int ComputeTransformType(const Matrix4x4f& m, float epsilon);

// Strides in bytes; a count below 1 does nothing.
void TransformDirections(const Matrix4x4f& m, const Vector3f* src, Vector3f* dst, int count);
void TransformDirectionsStrided(const Matrix4x4f& m, const void* src, int srcStride, void* dst, int dstStride, int count);
void TransformPointsStrided(const Matrix4x4f& m, const void* src, int srcStride, void* dst, int dstStride, int count);

// The stack behind the script functions that push and pop the current
// matrices: 16 slots and a depth that starts at 1, slot 0 holding the
// identity. Push at depth d stores into slot d - 1, so the pop that matches a
// push exposes the matrix given to it; at most 15 pushes are held. Overflow
// ("Matrix stack full depth reached") and underflow ("Matrix stack empty")
// are logged as errors and ignored.
// Thread safety: the main thread.
struct MatrixStack
{
    static const int kMaxDepth = 16;
    Matrix4x4f m_Matrices[kMaxDepth];
    int m_Depth;

    MatrixStack() { Reset(); }
    // Depth 1 with the identity on top.
    void Reset();
    void Push(const Matrix4x4f& matrix);
    void Pop();
    Matrix4x4f& GetTop() { return m_Matrices[m_Depth - 1]; }
    const Matrix4x4f& Top() const { return m_Matrices[m_Depth - 1]; }
};
