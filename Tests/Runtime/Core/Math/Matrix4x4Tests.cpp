/*
 * Checks the matrix code against hand-worked values, against identities such as M · M⁻¹ = I, and
 * against what a failed call must leave behind. Several outputs are filled with a non-zero value
 * first, so that an element the call does not write shows up. Where an inverse is written over its
 * own input, the result is compared with a separately written one by memcmp, which demands equal
 * bits rather than close values. The last test covers the 3x3 inverse and its failure result.
 */
#include "Runtime/Core/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
// A tolerance of 0 demands exact equality, as the matrix stack test does.
void ExpectIdentity(const Matrix4x4f& m, float tolerance, const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.Get(r, c), r == c ? 1.0f : 0.0f, tolerance) << what << " (" << r << "," << c << ")";
}

// EXPECT_EQ on floats accepts -0 as zero, while a NaN in an element fails the check.
void ExpectAllZero(const Matrix4x4f& m, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m_Data[i], 0.0f) << what << " element " << i;
}

// Used to dirty an output before a call: a zero found afterwards must then have been written by
// that call.
Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    for (float& f : m.m_Data)
        f = value;
    return m;
}
} // namespace

TEST(Matrix4x4Tests, ElementRowColumnIsAtFourTimesColumnPlusRow)
{
    Matrix4x4f m = Filled(0.0f);
    // Row 0, column 1 is element 1·4 + 0 = 4. The translation sits in column 3, so its x, y and z
    // are elements 12, 13 and 14.
    m.Get(0, 1) = 5.0f;
    EXPECT_EQ(m.m_Data[4], 5.0f);
    m.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_EQ(m.m_Data[12], 1.0f);
    EXPECT_EQ(m.m_Data[14], 3.0f);
}

TEST(Matrix4x4Tests, PerspectiveKnownAnswer)
{
    Matrix4x4f m = Filled(7.0f);
    m.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
    // With a vertical angle of 60°, element (1,1) is cot 30° = 1.7320508, and (0,0) is that times
    // 9/16 = 0.9742786. The depth row is -(1000 + 0.3)/(1000 - 0.3) = -1.0006001 and
    // -2·1000·0.3/999.7 = -0.60018.
    struct { int r, c; float value; } expected[] = {
        { 0, 0, 0.9742786f }, { 1, 1, 1.7320508f }, { 2, 2, -1.0006001f }, { 2, 3, -0.6001800f }, { 3, 2, -1.0f },
    };
    // Clearing the five known elements in a copy leaves the other eleven, which must all be zero
    // in spite of the earlier fill with 7.
    Matrix4x4f rest = m;
    for (const auto& e : expected)
    {
        EXPECT_NEAR(m.Get(e.r, e.c), e.value, 1e-6) << e.r << "," << e.c;
        rest.Get(e.r, e.c) = 0.0f;
    }
    ExpectAllZero(rest, "other elements");

    // Element (1,1) does not depend on the aspect ratio, so it keeps its value at aspect 1.
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 1e-6);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
}

TEST(Matrix4x4Tests, FrustumAndOrthoProjectTheirCorners)
{
    Matrix4x4f frustum;
    // Left and right are deliberately unequal, so the off-centre term counts. For the near corner
    // (3, 2, -1), x is 0.5·3 + 0.5·(-1) = 1 and w is 1, which gives (1, 1, -1) after the divide.
    frustum.SetFrustum(-1.0f, 3.0f, -2.0f, 2.0f, 1.0f, 10.0f);
    Vector3f p;
    ASSERT_TRUE(frustum.PerspectiveMultiplyPoint3(Vector3f(3.0f, 2.0f, -1.0f), p));
    EXPECT_NEAR(p.x, 1.0f, 1e-6);
    EXPECT_NEAR(p.y, 1.0f, 1e-6);
    EXPECT_NEAR(p.z, -1.0f, 1e-6);

    Matrix4x4f ortho;
    ortho.SetOrtho(-4.0f, 4.0f, -2.0f, 2.0f, 0.5f, 100.0f);
    // This is the right, bottom, far corner of the box, so it must land on (1, -1, 1). The camera
    // looks along -z, hence the far plane at z = -100.
    Vector3f q = ortho.MultiplyPoint3(Vector3f(4.0f, -2.0f, -100.0f));
    EXPECT_NEAR(q.x, 1.0f, 1e-6);
    EXPECT_NEAR(q.y, -1.0f, 1e-6);
    EXPECT_NEAR(q.z, 1.0f, 1e-6);
}

TEST(Matrix4x4Tests, InvertFullGivesTheInverse)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(75.0f, 1.5f, 0.1f, 500.0f);
    Matrix4x4f trs;
    trs.SetTRS(Vector3f(3, -2, 7), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f)), Vector3f(2, 0.5f, 3));
    // The largest element of column 0 is in row 3: rows must be swapped.
    Matrix4x4f pivotRow3 = Matrix4x4f::Identity();
    // Column 0 now holds a single non-zero element, the 4 in row 3. Elimination that kept row 0 as
    // its pivot would divide by zero.
    pivotRow3.Get(0, 0) = 0.0f;
    pivotRow3.Get(3, 0) = 4.0f;
    pivotRow3.Get(0, 3) = 1.0f;
    pivotRow3.Get(3, 3) = 0.0f;
    const struct { const char* name; Matrix4x4f m; } cases[] = {
        { "perspective", perspective }, { "TRS", trs }, { "pivot in row 3", pivotRow3 },
    };
    for (const auto& c : cases)
    {
        Matrix4x4f inverse;
        ASSERT_TRUE(Matrix4x4f::InvertFull(c.m, inverse)) << c.name;
        ExpectIdentity(c.m * inverse, 1e-5f, c.name);
        // The input is also the output here. Equal bits show that no element is read after it has
        // been overwritten.
        Matrix4x4f inPlace = c.m;
        ASSERT_TRUE(Matrix4x4f::InvertFull(inPlace, inPlace)) << c.name;
        EXPECT_EQ(0, memcmp(&inPlace, &inverse, sizeof(inverse))) << c.name;
    }
}

TEST(Matrix4x4Tests, InvertFullFailsWithZerosForSingularOrNonFiniteInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Matrix4x4f zeroColumn = Matrix4x4f::Identity();
    // A column of zeros offers no pivot, so the matrix is singular although the rest is still
    // identity.
    zeroColumn.Get(0, 2) = zeroColumn.Get(1, 2) = zeroColumn.Get(2, 2) = zeroColumn.Get(3, 2) = 0.0f;
    Matrix4x4f withNaN = Matrix4x4f::Identity();
    withNaN.Get(1, 2) = nan;
    Matrix4x4f withInf = Matrix4x4f::Identity();
    withInf.Get(0, 3) = inf;
    const struct { const char* name; Matrix4x4f m; } cases[] = {
        { "zero column", zeroColumn }, { "NaN", withNaN }, { "infinity", withInf },
    };
    for (const auto& c : cases)
    {
        // The fill with 3 proves that failure writes zeros rather than leaving the output alone.
        Matrix4x4f out = Filled(3.0f);
        EXPECT_FALSE(Matrix4x4f::InvertFull(c.m, out)) << c.name;
        ExpectAllZero(out, c.name);
    }
}

TEST(Matrix4x4Tests, InvertGeneral3DThresholdAndAliasing)
{
    Matrix4x4f tiny, small;
    // The determinants are about 1e-27 and 1e-12. The first must be rejected as singular and the
    // second still inverted, giving 1/1e-4 = 1e4 on the diagonal.
    tiny.SetScale(Vector3f(1e-9f, 1e-9f, 1e-9f));
    small.SetScale(Vector3f(1e-4f, 1e-4f, 1e-4f));
    Matrix4x4f out = Filled(3.0f);
    EXPECT_FALSE(Matrix4x4f::InvertGeneral3D(tiny, out));
    ExpectAllZero(out, "1e-9");
    ASSERT_TRUE(Matrix4x4f::InvertGeneral3D(small, out));
    EXPECT_NEAR(out.Get(0, 0), 1e4f, 1e-1);

    Matrix4x4f trs;
    trs.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.3f, 0.1f, -0.2f, 0.9f)), Vector3f(2, 3, 0.5f));
    Matrix4x4f separate;
    ASSERT_TRUE(Matrix4x4f::InvertGeneral3D(trs, separate));
    ExpectIdentity(trs * separate, 1e-5f, "affine inverse");
    Matrix4x4f inPlace = trs;
    ASSERT_TRUE(Matrix4x4f::InvertGeneral3D(inPlace, inPlace));
    EXPECT_EQ(0, memcmp(&inPlace, &separate, sizeof(separate)));

    Matrix4x4f withNaN = trs;
    // Element (2,3) belongs to the translation and does not enter the determinant of the 3x3 part,
    // so a test of that determinant alone would not notice the NaN.
    withNaN.Get(2, 3) = std::numeric_limits<float>::quiet_NaN();
    // The output still holds the inverse of the small scale, so it is dirtied again.
    out = Filled(3.0f);
    EXPECT_FALSE(Matrix4x4f::InvertGeneral3D(withNaN, out));
    ExpectAllZero(out, "NaN translation");
}

TEST(Matrix4x4Tests, TRInverseUndoesTR)
{
    Vector3f pos(4, -5, 6);
    Quaternionf q = Normalize(Quaternionf(-0.3f, 0.5f, 0.2f, 0.7f));
    Matrix4x4f tr, inverse;
    tr.SetTR(pos, q);
    inverse.SetTRInverse(pos, q);
    ExpectIdentity(inverse * tr, 1e-5f, "TRInverse · TR");
}

TEST(Matrix4x4Tests, ScaleTranslateAndDeterminant)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(1, 1, 1));
    Matrix4x4f scaled = m, translated = m, scale, translate;
    scaled.Scale(Vector3f(2, 3, 4));
    scale.SetScale(Vector3f(2, 3, 4));
    translated.Translate(Vector3f(-1, 5, 2));
    translate.SetTranslate(Vector3f(-1, 5, 2));
    // Scale and Translate must act like a multiplication on the right, so they apply before the
    // transform already in m.
    Matrix4x4f byProduct = m * scale, byTranslate = m * translate;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(scaled.m_Data[i], byProduct.m_Data[i], 1e-5);
        EXPECT_NEAR(translated.m_Data[i], byTranslate.m_Data[i], 1e-5);
    }
    // The rotation has determinant 1, so what remains is 2·3·4 = 24.
    EXPECT_NEAR(scaled.GetDeterminant(), 24.0f, 1e-4);
    Matrix4x4f t = m;
    t.Transpose();
    EXPECT_EQ(t.Get(1, 3), m.Get(3, 1));
    // Element (0,3) of m is the translation x, 1, so this comparison cannot pass on zeros alone.
    EXPECT_EQ(t.Get(3, 0), m.Get(0, 3));
}

TEST(Matrix4x4Tests, ComputeTransformTypeClassifiesScale)
{
    // The third case differs from 1 by about 1e-6, inside the tolerance of 1e-5, and counts as no
    // scale. A zero-length axis is classified as non-uniform.
    const struct { Vector3f lengths; int expected; } cases[] = {
        { Vector3f(2, 2, 2), kUniformScaleTransform },
        { Vector3f(1, 2, 1), kNonUniformScaleTransform },
        { Vector3f(1, 1, 1.000001f), kNoScaleTransform },
        { Vector3f(0, 1, 1), kNonUniformScaleTransform },
    };
    // The rotation spreads the scale over whole columns, so it cannot be read off the diagonal.
    Quaternionf q = Normalize(Quaternionf(0.4f, -0.2f, 0.1f, 0.8f));
    for (const auto& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(5, 5, 5), q, c.lengths);
        EXPECT_EQ(ComputeTransformType(m, 1e-5f), c.expected) << c.lengths.x << "," << c.lengths.y << "," << c.lengths.z;
    }
}

TEST(Matrix4x4Tests, MultiplyMatrices3x4IgnoresStoredRow3)
{
    Matrix4x4f a, b;
    a.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(2, 2, 2));
    b.SetTR(Vector3f(-4, 0, 1), Normalize(Quaternionf(-0.5f, 0.2f, 0.1f, 0.8f)));
    // The expected product is taken before row 3 is spoiled. With row 3 in use, the -9 in b would
    // add a's translation times -9 to column 2.
    Matrix4x4f expected = a * b;
    a.Get(3, 0) = 9.0f;
    b.Get(3, 2) = -9.0f;
    Matrix4x4f out;
    MultiplyMatrices3x4(a, b, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out.m_Data[i], expected.m_Data[i], 1e-5) << i;
}

TEST(Matrix4x4Tests, StridedTransformsAndMatrixStackReset)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 3, 4));
    struct Strided { Vector3f v; float pad; };
    // The 4-byte pad makes the source stride 16 while the output stride is 12. For the second
    // entry, (0, -1, 2) scaled by (2, 3, 4) is (0, -3, 8) as a direction, and adding (1, 2, 3)
    // gives the point (1, -1, 11).
    Strided src[3] = { { Vector3f(1, 1, 1), 9 }, { Vector3f(0, -1, 2), 9 }, { Vector3f(3, 0, 0), 9 } };
    Vector3f points[3], directions[3];
    TransformPointsStrided(m, src, sizeof(Strided), points, sizeof(Vector3f), 3);
    TransformDirectionsStrided(m, src, sizeof(Strided), directions, sizeof(Vector3f), 3);
    EXPECT_EQ(points[1], Vector3f(1, -1, 11));
    EXPECT_EQ(directions[1], Vector3f(0, -3, 8));
    Vector3f packed[3];
    const Vector3f in[3] = { src[0].v, src[1].v, src[2].v };
    TransformDirections(m, in, packed, 3);
    EXPECT_EQ(packed[2], Vector3f(6, 0, 0));

    MatrixStack stack;
    // Depth and matrix are both dirtied, so Reset has to restore both.
    stack.m_Depth = 9;
    stack.m_Matrices[0] = Filled(2.0f);
    stack.Reset();
    EXPECT_EQ(stack.m_Depth, 1);
    ExpectIdentity(stack.GetTop(), 0.0f, "stack top");
}

TEST(Matrix3x3Tests, InvertAndFailure)
{
    Matrix3x3f m;
    // The determinant is 3·(2·4 - 1·1) = 21, well away from singular.
    m.SetBasis(Vector3f(2, 0, 1), Vector3f(0, 3, 0), Vector3f(1, 0, 4));
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f product = m * inverse;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.Get(r, c), r == c ? 1.0f : 0.0f, 1e-6);

    Matrix3x3f singular;
    // The second vector is twice the first, so the determinant is 0 and the failed call must zero
    // all nine elements.
    singular.SetBasis(Vector3f(1, 2, 3), Vector3f(2, 4, 6), Vector3f(0, 0, 1));
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular.m_Data[i], 0.0f);

    Matrix3x3f normal = m;
    normal.InvertTranspose();
    EXPECT_NEAR(normal.Get(2, 0), inverse.Get(0, 2), 1e-7);
}
