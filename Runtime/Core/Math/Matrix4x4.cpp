/*
 * Builds, combines, inverts and classifies 4x4 transforms held column by column, with translation
 * in column 3, and keeps a stack of them. Full products and the strided transforms are handed to
 * vector kernels, while the other operations are written out here. Two inversions are offered:
 * InvertFull takes any matrix, and InvertGeneral3D assumes the bottom row is 0, 0, 0, 1. Both
 * write zeros and return false on failure, and both allow input and output to be the same matrix.
 */
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace
{
const float kPI = 3.1415927f;

// Lets the inversions catch NaN, infinity and overflow once, on the finished result, instead of at
// each step.
bool AllFinite(const float* data, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(data[i]))
            return false;
    return true;
}

// Shared failure exit, so a caller that ignores the return value gets zeros and not a half-built
// inverse. When out is also the input, the input is lost.
bool FailInversion(Matrix4x4f& out)
{
    out.SetZero();
    return false;
}
} // namespace

Matrix4x4f::Matrix4x4f(const float data[16])
{
    memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    SetFrom3x3Axes(m);
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrom3x3Axes(const Matrix3x3f& m)
{
    // Supplies what the 3x3 block does not cover: zero translation and the bottom row 0, 0, 0, 1.
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetAxesAndPosition(Vector3f::zero, x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        // The vectors become rows here, not columns. For perpendicular unit vectors this is the
        // inverse of what SetBasis builds.
        Get(0, c) = x[c];
        Get(1, c) = y[c];
        Get(2, c) = z[c];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxesAndPosition(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[4] = { &x, &y, &z, &pos };
    for (int c = 0; c < 4; ++c)
    {
        Get(0, c) = columns[c]->x;
        Get(1, c) = columns[c]->y;
        Get(2, c) = columns[c]->z;
        // The bottom row 0, 0, 0, 1 keeps w at 1 for transformed points.
        Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& pos, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    // Scaling the columns of the rotation multiplies by the scale on the right, so a point is
    // scaled first, then rotated, then moved.
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) *= s.x;
        Get(r, 1) *= s.y;
        Get(r, 2) *= s.z;
    }
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& pos, const Quaternionf& q)
{
    // The inverse of "rotate, then move" is "move back, then rotate back", so the translation is
    // applied on the right of the inverse rotation. The conjugate is the inverse only for a unit
    // quaternion.
    QuaternionToMatrix(Conjugate(q), *this);
    Translate(-pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // Half of the vertical angle, from degrees to radians: 90 becomes 45 degrees, whose cotangent
    // is 1.
    float halfAngle = ((fovY * 0.5f) / 360.0f) * 2.0f * kPI;
    float cotan = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotan, zNear, zFar);
    // Must follow SetPerspectiveCotan, which clears the matrix and puts the plain cotangent here.
    // Dividing by the aspect ratio narrows x for a wide view.
    m_Data[0] = cotan / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotan, float zNear, float zFar)
{
    SetZero();
    // The view looks down -z, and depth runs from -1 at the near plane to 1 at the far one, which
    // must differ. With near 1 and far 3 the terms are -2 and -3: z = -1 gives -1 / 1 = -1, and z
    // = -3 gives 3 / 3 = 1.
    float depth = zNear - zFar;
    Get(0, 0) = cotan;
    Get(1, 1) = cotan;
    Get(2, 2) = (zNear + zFar) / depth;
    Get(2, 3) = 2.0f * zNear * zFar / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f * zNear / (right - left);
    // Shifts an off-centre window back to the middle; it is 0 when left = -right. The term sits in
    // the z column, so the shift grows with distance and survives the division by w.
    Get(0, 2) = (right + left) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zFar + zNear) / (zFar - zNear);
    Get(2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    // Maps left to -1 and right to 1: with 0 and 800, x = 800 gives 2 - 1 = 1. No term depends on
    // z except depth itself, and w stays 1, so size does not change with distance.
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(right + left) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(top + bottom) / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(2, 3) = -(zFar + zNear) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    // The kernel writes to a separate matrix so that neither operand changes while it is read,
    // even for m *= m.
    Matrix4x4f product;
    MultiplyMatrices4x4NEON(this, &b, &product);
    *this = product;
    return *this;
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f product;
    MultiplyMatrices4x4NEON(&a, &b, &product);
    return product;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Equals multiplying by a scale matrix on the right, so the scale acts before the existing
    // transform. Row 3 is included to keep this true for projections.
    for (int r = 0; r < 4; ++r)
    {
        Get(r, 0) *= s.x;
        Get(r, 1) *= s.y;
        Get(r, 2) *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Multiplies by a translation on the right: t is measured along the matrix's own axes, not the
    // outer ones. Only column 3 changes, so the columns read here stay intact.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) = Get(r, 3) + Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Starting at r + 1 swaps each pair once; a full loop would swap it back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    // Doubles limit the rounding loss when large products nearly cancel.
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);
    // 2x2 minors of rows 2 and 3, then expansion along rows 0 and 1.
    double s0 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
    double s1 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    double s2 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    double s3 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    double s4 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    double s5 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
    double c0 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    double c1 = m[0][0] * m[1][2] - m[0][2] * m[1][0];
    double c2 = m[0][0] * m[1][3] - m[0][3] * m[1][0];
    double c3 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    double c4 = m[0][1] * m[1][3] - m[0][3] * m[1][1];
    double c5 = m[0][2] * m[1][3] - m[0][3] * m[1][2];
    // Each minor of rows 0 and 1 meets the minor of rows 2 and 3 from the other two columns: c0
    // uses columns 0 and 1, s5 columns 2 and 3.
    return static_cast<float>(c0 * s5 - c1 * s4 + c2 * s3 + c3 * s2 - c4 * s1 + c5 * s0);
}

bool Matrix4x4f::InvertFull(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Rows of [in | I]; the input is copied first so in and out may alias.
    float w[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            w[r][c] = in.Get(r, c);
            w[r][4 + c] = r == c ? 1.0f : 0.0f;
        }

    for (int k = 0; k < 4; ++k)
    {
        // The largest magnitude bubbles up into row k; equal ones keep their order.
        for (int r = 3; r > k; --r)
            if (std::fabs(w[r][k]) > std::fabs(w[r - 1][k]))
                for (int c = 0; c < 8; ++c)
                    std::swap(w[r][c], w[r - 1][c]);
        // After the bubbling, a zero here means that the column is zero from row k down, so the
        // matrix is singular. A NaN pivot gets past this test and is caught by the final check.
        float pivot = w[k][k];
        if (pivot == 0.0f)
            return FailInversion(out);
        for (int r = k + 1; r < 4; ++r)
        {
            float m = w[r][k] / pivot;
            // Column k itself is not cleared, since its entries below the pivot are not used
            // again.
            for (int c = k + 1; c < 4; ++c)
                w[r][c] -= m * w[k][c];
            // Skipping zeros changes nothing for a finite m, and keeps an infinite m times 0 from
            // producing NaN.
            for (int c = 4; c < 8; ++c)
                if (w[k][c] != 0.0f)
                    w[r][c] -= m * w[k][c];
        }
    }

    // Back substitution from the last row up. Only the right half is updated; the left half would
    // become the identity and is not read for its finished values.
    for (int r = 3; r >= 0; --r)
    {
        float s = 1.0f / w[r][r];
        for (int c = 4; c < 8; ++c)
            w[r][c] *= s;
        for (int i = 0; i < r; ++i)
        {
            float m = w[i][r];
            for (int c = 4; c < 8; ++c)
                w[i][c] -= m * w[r][c];
        }
    }

    Matrix4x4f result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.Get(r, c) = w[r][4 + c];
    // An infinite or NaN input survives elimination as a non-finite result.
    if (!AllFinite(result.m_Data, 16))
        return FailInversion(out);
    out = result;
    return true;
}

bool Matrix4x4f::InvertGeneral3D(const Matrix4x4f& inRef, Matrix4x4f& out)
{
    // The output is written before the input is fully read; work on a copy.
    const Matrix4x4f in = inRef;
    auto m = [&in](int r, int c) { return in.Get(r, c); };

    const float terms[6] = {
        m(0, 0) * m(1, 1) * m(2, 2), m(0, 1) * m(1, 2) * m(2, 0), m(0, 2) * m(1, 0) * m(2, 1),
        -m(0, 2) * m(1, 1) * m(2, 0), -m(0, 1) * m(1, 0) * m(2, 2), -m(0, 0) * m(1, 2) * m(2, 1)
    };
    // Adding positive and negative products apart leaves cancellation to one final addition.
    float positive = 0.0f, negative = 0.0f;
    for (float t : terms)
    {
        if (t >= 0.0f)
            positive += t;
        else
            negative += t;
    }
    float det = positive + negative;
    // Rejects determinants below about 3.2e-13 in magnitude, and NaN through the negated
    // comparison. A uniform scale of 1e-4 has determinant 1e-12 and passes; 5e-5 has 1.25e-13 and
    // fails.
    if (!(static_cast<double>(det) * static_cast<double>(det) >= 1e-25))
        return FailInversion(out);

    float invDet = 1.0f / det;
    Matrix4x4f r;
    // Cofactors, transposed and divided by the determinant, give the inverse of the upper-left
    // block.
    r.Get(0, 0) = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) * invDet;
    r.Get(0, 1) = (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) * invDet;
    r.Get(0, 2) = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * invDet;
    r.Get(1, 0) = (m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2)) * invDet;
    r.Get(1, 1) = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * invDet;
    r.Get(1, 2) = (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) * invDet;
    r.Get(2, 0) = (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) * invDet;
    r.Get(2, 1) = (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) * invDet;
    r.Get(2, 2) = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * invDet;
    // The inverse must undo the translation in the inverted axes, so this needs the 3x3 block of r
    // filled in first.
    Vector3f t = r.MultiplyVector3(in.GetPosition());
    r.Get(0, 3) = -t.x;
    r.Get(1, 3) = -t.y;
    r.Get(2, 3) = -t.z;
    // The input's bottom row is not consulted, so a projection matrix needs InvertFull.
    r.Get(3, 0) = r.Get(3, 1) = r.Get(3, 2) = 0.0f;
    r.Get(3, 3) = 1.0f;
    if (!AllFinite(r.m_Data, 16))
        return FailInversion(out);
    out = r;
    return true;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
{
    float x = m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12];
    float y = m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13];
    float z = m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14];
    float w = m_Data[3] * p.x + m_Data[7] * p.y + m_Data[11] * p.z + m_Data[15];
    // A point with w near 0 has no finite projection; out is zeroed so that no huge or infinite
    // values leak to the caller.
    if (std::fabs(w) <= 1.0e-7f)
    {
        out = Vector3f::zero;
        return false;
    }
    out = Vector3f(x / w, y / w, z / w);
    return true;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Collected apart from out, so out may be a or b.
    Matrix4x4f r;
    for (int row = 0; row < 3; ++row)
    {
        for (int c = 0; c < 4; ++c)
        {
            float v = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
            // Both bottom rows are taken as 0, 0, 0, 1, so a's translation enters column 3 alone.
            r.Get(row, c) = c == 3 ? v + a.Get(row, 3) : v;
        }
    }
    r.Get(3, 0) = r.Get(3, 1) = r.Get(3, 2) = 0.0f;
    r.Get(3, 3) = 1.0f;
    out = r;
}

int ComputeTransformType(const Matrix4x4f& m, float epsilon)
{
    // Only axis lengths decide the type; angles between axes and mirroring do not affect it.
    float lengths[3] = { Magnitude(m.GetAxisX()), Magnitude(m.GetAxisY()), Magnitude(m.GetAxisZ()) };
    float minLength = std::fmin(lengths[0], std::fmin(lengths[1], lengths[2]));
    float maxLength = std::fmax(lengths[0], std::fmax(lengths[1], lengths[2]));
    if (static_cast<double>(minLength) >= 1.0 - epsilon && static_cast<double>(maxLength) <= 1.0 + epsilon)
        return kNoScaleTransform;
    // Handled before the ratio below, which would divide by zero.
    if (minLength == 0.0f)
        return kNonUniformScaleTransform;
    // Compares relative size, so the tolerance works at any scale: lengths 2, 2, 2 give ratio 1
    // and count as uniform, while 1, 1, 2 give 2 and do not.
    if (maxLength / minLength < 1.0f + epsilon)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* src, Vector3f* dst, int count)
{
    // A packed array is the strided case with a step of one vector.
    TransformDirectionsStrided(m, src, sizeof(Vector3f), dst, sizeof(Vector3f), count);
}

void TransformDirectionsStrided(const Matrix4x4f& m, const void* src, int srcStride, void* dst, int dstStride, int count)
{
    // Empty or negative counts stop here, so the kernels are called with at least one element.
    if (count < 1)
        return;
    GetActiveVectorKernels().transformDirectionsStrided(&m, src, srcStride, dst, dstStride, count);
}

void TransformPointsStrided(const Matrix4x4f& m, const void* src, int srcStride, void* dst, int dstStride, int count)
{
    if (count < 1)
        return;
    GetActiveVectorKernels().transformPointsStrided(&m, src, srcStride, dst, dstStride, count);
}

void MatrixStack::Reset()
{
    // Depth starts at 1, not 0, and Pop does not go below it.
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kMaxDepth)
    {
        LogError("Matrix stack full depth reached");
        return;
    }
    // The matrix goes into slot m_Depth - 1 before the depth grows, so the first push after Reset
    // replaces the identity in slot 0 and leaves the depth at 2. A push refused above changes
    // nothing.
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        LogError("Matrix stack empty");
        return;
    }
    // Only the depth changes; the stored matrices stay as they are until a later push overwrites
    // them.
    --m_Depth;
}
