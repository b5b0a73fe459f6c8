/*
 * Checks the vector, quaternion, xform and matrix helpers against identities and hand-worked
 * values. Two kinds of expectation are mixed: products and inverses are held to the exact
 * mathematics within a small tolerance, while sine and cosine are held to the results of their
 * approximation. Round trips use sample transforms with a different scale on each axis, so an
 * error in the order of scale and rotation shows up. Where a fourth component has no meaning, the
 * tests overwrite it before comparing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animator/kinetra/Float4Math.h"
#include "KinetraExpect.h"

using namespace kinetra;
using kinetra::fixture::ExpectNear4;

namespace
{
// The expected w of the translation and scale is copied into the actual side, so those two are
// compared in x, y and z only. The rotation is compared in all four components.
void ExpectNearXform(const xform& expected, const xform& actual, float tolerance, const char* what)
{
    ExpectNear4(expected.t, float4{actual.t.x, actual.t.y, actual.t.z, expected.t.w}, tolerance, what);
    ExpectNear4(expected.q, actual.q, tolerance, what);
    ExpectNear4(expected.s, float4{actual.s.x, actual.s.y, actual.s.z, expected.s.w}, tolerance, what);
}

// The raw quaternion is not of unit length, so it is normalised before use. For the values of k
// used here, from -2 to 3, the x scale runs from 0.8 to 1.3 and stays positive, which keeps the
// transform invertible.
xform SampleXform(float k)
{
    xform x;
    x.t = {0.3f * k, -1.2f, 0.7f + k, 0};
    x.q = Normalize(float4{0.2f, -0.4f * k, 0.1f, 0.9f});
    x.s = {1.0f + 0.1f * k, 0.8f, 1.3f, 1};
    return x;
}
}

TEST(Float4MathTests, SineAndCosineFollowTheQuarterPeriodPolynomial)
{
    const float pi = 3.14159265f;
    // The expected numbers are those of the approximation, not the true ones: sin(pi/3) is really
    // about 0.8660254, some 1.8e-4 away. At a tolerance of 2e-7 even a more accurate formula would
    // fail. In the last case 7 pi is three full turns plus pi, hence -1.
    const struct
    {
        const char* name;
        float value;
        float expected;
    } cases[] = {
        {"cos(pi/3)", Cos(pi / 3), 0.5000137f},
        {"sin(pi/3)", Sin(pi / 3), 0.8658499f},
        {"cos(pi/4)", Cos(pi / 4), 0.7070874f},
        {"sin(pi/4)", Sin(pi / 4), 0.7070874f},
        {"cos(pi)", Cos(pi), -1.0f},
        {"sin(0)", Sin(0.0f), 0.0f},
        {"sin(-pi/2)", Sin(-pi / 2), -1.0f},
        {"cos(7 pi) wraps", Cos(7 * pi), -1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, c.value, 2e-7f) << c.name;
}

TEST(Float4MathTests, NormalizeRefinesTheEstimateToUnitLength)
{
    // The squares 9 + 16 + 144 + 7056 add up to 7225, which is 85 squared, so the exact result is
    // each component over 85.
    const float4 v = Normalize(float4{3, -4, 12, 84});
    EXPECT_NEAR(1.0f, std::sqrt(Dot4(v, v)), 1e-6f);
    ExpectNear4({3.0f / 85, -4.0f / 85, 12.0f / 85, 84.0f / 85}, v, 1e-6f, "direction kept");
}

TEST(Float4MathTests, QuaternionProductsAreHamiltonProducts)
{
    // Components are stored x, y, z, w with the real part last. These products involve only 0 and
    // 1, so they can be compared with no tolerance. Swapping the operands changes the sign, which
    // fixes the argument order.
    const float4 i = {1, 0, 0, 0}, j = {0, 1, 0, 0}, k = {0, 0, 1, 0};
    ExpectNear4(k, QuatMul(i, j), 0, "i j = k");
    ExpectNear4(-k, QuatMul(j, i), 0, "j i = -k");
    ExpectNear4(i, QuatMul(j, k), 0, "j k = i");
    ExpectNear4({0, 0, 0, -1}, QuatMul(i, i), 0, "i i = -1");
    // Neither quaternion has unit length, so this also shows that the product does not normalise
    // its result.
    const float4 a = {0.1f, 0.2f, 0.3f, 0.9f}, b = {-0.4f, 0.5f, 0.2f, 0.7f};
    const float4 expected = {
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
    };
    ExpectNear4(expected, QuatMul(a, b), 1e-6f, "general product");
}

TEST(Float4MathTests, RotateTurnsAVectorByTheQuaternion)
{
    // 90 degrees about y takes +x to -z.
    const float4 q = {0, 0.70710678f, 0, 0.70710678f};
    ExpectNear4({0, 0, -1, 0}, QuatRotate(q, float4{1, 0, 0, 0}), 1e-6f, "x about y");
    const float4 r = Normalize(float4{0.3f, -0.2f, 0.5f, 0.8f});
    const float4 v = {1.5f, -2, 0.25f, 0};
    // The conjugate is the inverse only for a unit quaternion, which is why r is normalised first.
    // The vector goes in with w = 0.
    const float4 sandwich = QuatMul(QuatMul(r, v), QuatConj(r));
    ExpectNear4({sandwich.x, sandwich.y, sandwich.z, 0}, QuatRotate(r, v), 1e-5f, "q v conj(q)");
}

TEST(Float4MathTests, RelativeXformUndoesTheProduct)
{
    const xform parent = SampleXform(1), child = SampleXform(-2);
    ExpectNearXform(child, XformInvMul(parent, XformMul(parent, child)), 1e-5f, "P^-1 (P C) = C");
}

TEST(Float4MathTests, MatrixOfAnXformAgreesWithTheXformProduct)
{
    const xform parent = SampleXform(0.5f);
    xform child;
    child.t = {0.25f, 2, -1, 0};
    const affineX m = XformToAffine(parent);
    const float4 expected = XformMul(parent, child).t;
    const float4 p = child.t;
    // A point is placed by weighting the three axis columns with its coordinates and adding the
    // translation column. The child's translation is that point.
    const float4 actual = m.m_Col[0] * p.x + m.m_Col[1] * p.y + m.m_Col[2] * p.z + m.m_Col[3];
    ExpectNear4({expected.x, expected.y, expected.z, 0}, {actual.x, actual.y, actual.z, 0}, 1e-5f, "point placed");
}

TEST(Float4MathTests, SingularParentMatrixInvertsToTheIdentity)
{
    affineX flat = AffineIdentity();
    // A zero axis makes the determinant zero, so no inverse exists. The axes then come back as if
    // the parent's were the identity, but its translation is still subtracted: (0.6, -1.2, 2.7)
    // less (1, 2, 3) gives (-0.4, -3.2, -0.3).
    flat.m_Col[2] = {0, 0, 0, 0};
    flat.m_Col[3] = {1, 2, 3, 0};
    affineX child = XformToAffine(SampleXform(2));
    const affineX local = AffineInvMul(flat, child);
    for (int c = 0; c < 3; ++c)
        ExpectNear4(child.m_Col[c], local.m_Col[c], 1e-6f, "axes unchanged");
    ExpectNear4(child.m_Col[3] - flat.m_Col[3], {local.m_Col[3].x, local.m_Col[3].y, local.m_Col[3].z, child.m_Col[3].w - flat.m_Col[3].w},
        1e-6f, "translation made relative");
}

TEST(Float4MathTests, MatrixInverseUndoesTheMatrixProduct)
{
    const affineX parent = XformToAffine(SampleXform(1)), child = XformToAffine(SampleXform(3));
    const affineX back = AffineInvMul(parent, AffineMul(parent, child));
    for (int c = 0; c < 4; ++c)
        ExpectNear4({child.m_Col[c].x, child.m_Col[c].y, child.m_Col[c].z, 0}, {back.m_Col[c].x, back.m_Col[c].y, back.m_Col[c].z, 0},
            1e-5f, "column");
}

TEST(Float4MathTests, HalfAngleTangentWrapsAndClamps)
{
    // The polynomial sine and cosine are good to about 1e-4 here.
    EXPECT_NEAR(std::tan(0.2f), HalfAngleTangent(0.4f), 2e-4f);
    EXPECT_NEAR(HalfAngleTangent(0.4f), HalfAngleTangent(0.4f + 6.28318531f), 1e-5f);
    EXPECT_NEAR(HalfAngleTangent(-0.4f), -HalfAngleTangent(0.4f), 1e-6f);
    // Half of pi is clamped below the pole: large but finite.
    EXPECT_TRUE(std::isfinite(HalfAngleTangent(3.14159265f)));
    // Only the size is checked, so the result may fall on either side of the pole.
    EXPECT_GT(std::fabs(HalfAngleTangent(3.14159265f)), 1000.0f);
}

TEST(Float4MathTests, MatrixToQuaternionRecoversTheRotation)
{
    const float4 q = Normalize(float4{-0.3f, 0.6f, 0.1f, 0.5f});
    xform x;
    x.q = q;
    const affineX m = XformToAffine(x);
    float4 back = QuatFromMatrixColumns(m.m_Col[0], m.m_Col[1], m.m_Col[2]);
    // A quaternion and its negative describe the same rotation, so the result is brought to the
    // sign of q first. The w of q is about 0.59, far enough from zero for its sign to decide.
    if (back.w * q.w < 0)
        back = -back;
    ExpectNear4(q, back, 1e-5f, "rotation");
}
