/*
 * Checks conversions between Euler angles, quaternions and matrices, then interpolation, look
 * rotation and the rotation from one vector to another. Expected rotations are built from
 * single-axis turns, and results are compared as matrices or quaternions rather than as angles,
 * because different angle triples can describe one rotation. A quaternion and its negative also
 * describe one rotation, so the round-trip tests flip the sign when the dot product is negative
 * before they compare. Other tests fix what a rejected input leaves in the output.
 */
#include "Runtime/Core/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
const float kPI = 3.14159265f;

// Builds the turn from the half-angle form, sin(angle/2) along the axis and cos(angle/2) in w,
// without going through the Euler code under test.
Matrix3x3f AxisRotation(int axis, float angle)
{
    Vector3f v = Vector3f::zero;
    v[axis] = 1.0f;
    Matrix3x3f m;
    QuaternionToMatrix3x3(Quaternionf(v.x * std::sin(angle / 2), v.y * std::sin(angle / 2), v.z * std::sin(angle / 2),
        std::cos(angle / 2)), m);
    return m;
}

// Compares component by component, so q and -q count as different. Callers must align the signs
// first where either is acceptable.
void ExpectNearQuaternion(const Quaternionf& a, const Quaternionf& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

void ExpectNearMatrix(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance, int order)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], tolerance) << "order " << order << " element " << i;
}
} // namespace

TEST(QuaternionTests, EulerToQuaternionKnownAnswers)
{
    // The same angles in two orders share z and w but differ in x and y, so mixing up the orders
    // is caught.
    Vector3f angles(0.3f, 0.5f, 0.7f);
    ExpectNearQuaternion(EulerToQuaternion(angles, kOrderXYZ), Quaternionf(0.0521324f, 0.2794439f, 0.2937772f, 0.9126271f), 1e-6f, "order 0");
    ExpectNearQuaternion(EulerToQuaternion(angles, kOrderZXY), Quaternionf(0.2198958f, 0.1801459f, 0.2937772f, 0.9126271f), 1e-6f, "order 4");
}

TEST(QuaternionTests, EveryOrderIsItsAxisProductAndRoundTrips)
{
    // Axis matrices in product order (the last applied first).
    const int kProducts[6][3] = { { 2, 1, 0 }, { 1, 2, 0 }, { 0, 2, 1 }, { 2, 0, 1 }, { 1, 0, 2 }, { 0, 1, 2 } };
    const Vector3f samples[] = { Vector3f(0.3f, 0.5f, 0.7f), Vector3f(1.2f, -0.4f, 2.9f), Vector3f(-2.0f, 1.1f, 0.05f) };
    for (int order = 0; order < 6; ++order)
        for (const Vector3f& angles : samples)
        {
            // For order 0 the row { 2, 1, 0 } means Rz · Ry · Rx, so x acts first on a vector.
            Matrix3x3f expected = AxisRotation(kProducts[order][0], angles[kProducts[order][0]])
                * AxisRotation(kProducts[order][1], angles[kProducts[order][1]])
                * AxisRotation(kProducts[order][2], angles[kProducts[order][2]]);
            Quaternionf q = EulerToQuaternion(angles, order);
            Matrix3x3f actual;
            QuaternionToMatrix3x3(q, actual);
            ExpectNearMatrix(actual, expected, 1e-6f, order);

            // The angles may come back a full turn away from the samples: -2.0 can return as 2π -
            // 2.0. A full turn in one angle is half a turn in the half-angle form, which negates
            // the quaternion.
            Quaternionf back = EulerToQuaternion(QuaternionToEuler(q, order), order);
            if (Dot(back, q) < 0.0f)
                back = -back;
            ExpectNearQuaternion(back, q, 1e-6f, "round trip");
        }
    Matrix3x3f euler;
    // EulerToMatrix3x3 takes no order and must agree with kOrderZXY.
    EulerToMatrix3x3(samples[1], euler);
    Matrix3x3f order4;
    QuaternionToMatrix3x3(EulerToQuaternion(samples[1], kOrderZXY), order4);
    ExpectNearMatrix(euler, order4, 1e-6f, 4);
}

TEST(QuaternionTests, QuaternionToEulerWrapsAndHandlesTheSingularBand)
{
    for (int order = 0; order < 6; ++order)
        EXPECT_EQ(QuaternionToEuler(Quaternionf(0, 0, 0, 1), order), Vector3f(0, 0, 0)) << order;

    // Angles are wrapped to be non-negative: -π/2 + 2π = 4.712389.
    Vector3f minusQuarterZ = QuaternionToEuler(EulerToQuaternion(Vector3f(0, 0, -kPI / 2), kOrderXYZ), kOrderXYZ);
    EXPECT_NEAR(minusQuarterZ.z, 4.712389f, 1e-6);

    // With y at π/2 the x and z turns share one axis, so one of them is free. x is set to 0 and z
    // takes the whole turn: -0.4 + 2π = 5.8831854.
    Vector3f singular = QuaternionToEuler(EulerToQuaternion(Vector3f(0.4f, kPI / 2, 0.0f), kOrderXYZ), kOrderXYZ);
    EXPECT_EQ(singular.x, 0.0f);
    // In single precision 2t comes to -0.99999994, whose arcsine lies 3.5e-4
    // below π/2: the steep arcsine near 1 magnifies one rounding step.
    EXPECT_NEAR(singular.y, 1.5707964f, 4e-4);
    EXPECT_NEAR(singular.z, 5.8831854f, 1e-6);

    // NaN takes the singular row too: the zeroed angle of each order is exactly 0.
    const float nan = std::nanf("");
    // The zeroed angle is that of the axis applied first in each order, the last entry in the
    // product table above.
    const int zeroed[6] = { 0, 0, 1, 1, 2, 2 };
    for (int order = 0; order < 6; ++order)
        EXPECT_EQ(QuaternionToEuler(Quaternionf(nan, 0, 0, 1), order)[zeroed[order]], 0.0f) << order;
}

TEST(QuaternionTests, OrderOutsideRangeWritesNothing)
{
    // The valid orders are 0 to 5, so 6 and -1 are the nearest values outside. The preset outputs
    // must survive unchanged.
    Quaternionf q(1, 2, 3, 4);
    EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f), 6, q);
    EXPECT_EQ(q, Quaternionf(1, 2, 3, 4));
    Vector3f e(7, 8, 9);
    QuaternionToEuler(Quaternionf(0, 0, 0, 1), -1, e);
    EXPECT_EQ(e, Vector3f(7, 8, 9));
}

TEST(QuaternionTests, MatrixToQuaternionInvertsQuaternionToMatrix)
{
    // The largest component is w, x, y and z in turn, so a conversion that divides by the largest
    // one meets all four choices.
    const Quaternionf samples[] = { Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Normalize(Quaternionf(0.9f, 0.1f, -0.2f, 0.05f)),
        Normalize(Quaternionf(0.1f, 0.95f, 0.2f, -0.1f)), Normalize(Quaternionf(-0.1f, 0.2f, 0.97f, 0.02f)) };
    for (const Quaternionf& q : samples)
    {
        Matrix4x4f m;
        QuaternionToMatrix(q, m);
        Quaternionf back = Matrix4x4ToQuaternion(m);
        if (Dot(back, q) < 0.0f)
            back = -back;
        ExpectNearQuaternion(back, q, 1e-6f, "matrix round trip");
    }
}

TEST(QuaternionTests, SlerpTakesTheShortPath)
{
    Quaternionf q1 = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    // Both ends are the same rotation, so the result must stay at q1 for each t. Even t = 1 gives
    // q1 and not -q1.
    for (float t : { 0.0f, 0.3f, 1.0f })
        ExpectNearQuaternion(QuaternionSlerp(q1, -q1, t), q1, 1e-6f, "opposite sign");
    Quaternionf a(0, 0, 0, 1), b = EulerToQuaternion(Vector3f(0, 0, kPI / 2), kOrderXYZ);
    // Half of a 90° turn about z is 45° about z.
    Quaternionf half = QuaternionSlerp(a, b, 0.5f);
    ExpectNearQuaternion(half, EulerToQuaternion(Vector3f(0, 0, kPI / 4), kOrderXYZ), 1e-6f, "halfway");
}

TEST(QuaternionTests, LookRotation)
{
    Matrix3x3f m;
    m.SetScale(Vector3f(5, 5, 5));
    // Forward is parallel to up, so no sideways axis exists. The matrix must become identity, and
    // the scale of 5 set before shows that it was written.
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 2, 0), Vector3f(0, 1, 0), m));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.m_Data[i], i % 4 == 0 ? 1.0f : 0.0f);

    // Unlike the matrix version, the quaternion version leaves its output alone on failure.
    Quaternionf q(1, 2, 3, 4);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf(1, 2, 3, 4));
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    Vector3f forward = RotateVectorByQuat(q, Vector3f(0, 0, 1));
    EXPECT_NEAR(forward.x, 1.0f, 1e-6);
    EXPECT_NEAR(forward.z, 0.0f, 1e-6);
}

TEST(QuaternionTests, FromToRotationMapsFromOntoTo)
{
    // For equal or opposite vectors the cross product is zero and gives no rotation axis. The
    // opposite pair is tried both along x and along an oblique direction.
    const struct { Vector3f from, to; } cases[] = {
        { Vector3f(1, 0, 0), Vector3f(1, 0, 0) },
        { Vector3f(1, 0, 0), Vector3f(-1, 0, 0) },
        { Normalize(Vector3f(0.2f, 0.7f, -0.3f)), Normalize(Vector3f(-0.2f, -0.7f, 0.3f)) },
        { Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.5f)) },
    };
    for (const auto& c : cases)
    {
        Matrix3x3f r;
        r.SetFromToRotation(c.from, c.to);
        Vector3f mapped = r.MultiplyVector3(c.from);
        EXPECT_NEAR(mapped.x, c.to.x, 1e-5);
        EXPECT_NEAR(mapped.y, c.to.y, 1e-5);
        EXPECT_NEAR(mapped.z, c.to.z, 1e-5);
        // Rules out a reflection: diag(-1, 1, 1) also maps (1, 0, 0) onto (-1, 0, 0), but its
        // determinant is -1.
        EXPECT_NEAR(r.GetDeterminant(), 1.0f, 1e-5);
    }
}
