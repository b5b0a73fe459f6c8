/*
 * Checks rotations and 4x4 matrices: how they are built, combined, inverted, compared, hashed and
 * printed. Results that must not change by a single bit go through ExpectBits or SameElements, and
 * those with harmless rounding go through ExpectNear. Some tests also lean on the scripting
 * runtime, to box values, catch raised exceptions or invoke members by name, and one captures the
 * log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/LogAssert.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "Tests/ScriptAPI/math/MathTestWorld.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

using namespace KemraEngine;
using namespace mathtests;

namespace
{
// Stricter than ==: it tells -0 from +0, and it accepts a NaN that has the same bits.
void ExpectBits(Quaternion actual, Quaternion expected)
{
    EXPECT_EQ(Bits(actual.x), Bits(expected.x));
    EXPECT_EQ(Bits(actual.y), Bits(expected.y));
    EXPECT_EQ(Bits(actual.z), Bits(expected.z));
    EXPECT_EQ(Bits(actual.w), Bits(expected.w));
}

void ExpectBits(Vector3 actual, Vector3 expected)
{
    EXPECT_EQ(Bits(actual.x), Bits(expected.x));
    EXPECT_EQ(Bits(actual.y), Bits(expected.y));
    EXPECT_EQ(Bits(actual.z), Bits(expected.z));
}

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Fills the matrix with 0.5, 1, 1.5 up to 8 by flat index. The values are distinct and exact in
// float, so a swapped row and column shows up and a product with the identity loses nothing.
Matrix4x4 Counting()
{
    Matrix4x4 m{};
    for (int32_t i = 0; i < 16; ++i)
        m.set_Item(i, static_cast<float>(i + 1) * 0.5f);
    return m;
}

// Compares bits, so a matrix holding -0 differs from one holding +0.
bool SameElements(const Matrix4x4& a, const Matrix4x4& b)
{
    for (int32_t i = 0; i < 16; ++i)
    {
        if (Bits(a.get_Item(i)) != Bits(b.get_Item(i)))
            return false;
    }
    return true;
}
}

TEST(QuaternionTests, ConstantsAndLayout)
{
    // Four and sixteen floats with no header or padding.
    EXPECT_EQ(sizeof(Quaternion), 16u);
    EXPECT_EQ(sizeof(Matrix4x4), 64u);
    EXPECT_EQ(Bits(Quaternion::kDegreesToRadians), 0x3C8EFA35u);
    EXPECT_EQ(Bits(Quaternion::kRadiansToDegrees), 0x42652EE1u);
    // The threshold is the float 17 steps below 1, about 0.999998987. The equality test further
    // down uses it as its boundary value.
    EXPECT_EQ(Bits(Quaternion::kEqualityThreshold), 0x3F7FFFEFu);
}

// Bit for bit: these rows were computed apart from the code.
TEST(QuaternionTests, EulerBuildsYThenXThenZAndRotatesVectors)
{
    // Half of 90 degrees goes into the quaternion, so y and w are the sine and cosine of 45
    // degrees.
    Quaternion yaw = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    ExpectBits(yaw, Quaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    // A quarter turn about y takes x to -z. The leftover 5.96e-8 and the 0.99999994 are float
    // rounding, and they are part of the expected result.
    ExpectBits(yaw * Vector3(1.0f, 0.0f, 0.0f), Vector3(5.9604645e-08f, 0.0f, -0.99999994f));
    ExpectBits(Quaternion::Euler(Vector3(90.0f, 0.0f, 0.0f)) * Vector3(0.0f, 1.0f, 0.0f),
        Vector3(0.0f, 5.9604645e-08f, 0.99999994f));
    // z first, then x, then y: (qY * qX) * qZ.
    Quaternion qX = Quaternion::Euler(20.0f, 0.0f, 0.0f);
    Quaternion qY = Quaternion::Euler(0.0f, 30.0f, 0.0f);
    Quaternion qZ = Quaternion::Euler(0.0f, 0.0f, 40.0f);
    // The product is grouped as the function groups it, because float multiplication is not
    // associative and another grouping could change the last bits.
    ExpectBits(Quaternion::Euler(20.0f, 30.0f, 40.0f), (qY * qX) * qZ);
}

TEST(QuaternionTests, EulerAnglesComeBackInDegrees)
{
    ExpectNear(Quaternion::Euler(30.0f, 40.0f, 50.0f).get_eulerAngles(), Vector3(30.0f, 40.0f, 50.0f), 1e-3f);
    // Negative angles come back in the positive range: -90 reads as 270.
    EXPECT_NEAR(Quaternion::Euler(0.0f, -90.0f, 0.0f).get_eulerAngles().y, 270.0f, 1e-3f);
    Vector3 identity = Quaternion::get_identity().get_eulerAngles();
    EXPECT_EQ(identity.x, 0.0f);
    EXPECT_EQ(identity.y, 0.0f);
    EXPECT_EQ(identity.z, 0.0f);
    // A non-unit quaternion is normalised first; a near-zero one reads as identity.
    ExpectNear(Quaternion(0.0f, 0.0f, 0.0f, 3.0f).get_eulerAngles(), Vector3(0.0f, 0.0f, 0.0f), 1e-6f);
    // Normalising this one would give a half turn about y. Its length of 1e-6 is treated as zero
    // instead.
    ExpectNear(Quaternion(0.0f, 1e-6f, 0.0f, 0.0f).get_eulerAngles(), Vector3(0.0f, 0.0f, 0.0f), 1e-6f);
}

TEST(QuaternionTests, AngleAxisNormalisesTheAxis)
{
    // The axis of length 2 is scaled to 1 first. Half of 180 degrees gives a sine of 1 and a
    // cosine that is not quite zero, because pi is rounded in float.
    Quaternion half = Quaternion::AngleAxis(180.0f, Vector3(0.0f, 2.0f, 0.0f));
    ExpectBits(half, Quaternion(0.0f, 1.0f, 0.0f, FromBits(0xB33BBD2Eu)));
    EXPECT_EQ(half.w, -4.3711388e-08f);
    // An axis with no usable direction, zero or as short as 1e-7, gives the identity instead of
    // dividing by its length.
    ExpectBits(Quaternion::AngleAxis(90.0f, Vector3(0.0f, 0.0f, 0.0f)), Quaternion::get_identity());
    ExpectBits(Quaternion::AngleAxis(90.0f, Vector3(1e-7f, 0.0f, 0.0f)), Quaternion::get_identity());
}

TEST(QuaternionTests, InverseIsTheConjugate)
{
    // The vector part is negated and nothing is divided by the squared length, so w stays 2. The
    // result is a true inverse for unit quaternions only. Negating the zeros gives -0, which the
    // bit comparison sees.
    ExpectBits(Quaternion::Inverse(Quaternion(0.0f, 0.0f, 0.0f, 2.0f)), Quaternion(-0.0f, -0.0f, -0.0f, 2.0f));
    ExpectBits(Quaternion::Inverse(Quaternion(1.0f, -2.0f, 3.0f, 4.0f)), Quaternion(-1.0f, 2.0f, -3.0f, 4.0f));
}

TEST(QuaternionTests, EqualityComparesTheDotProduct)
{
    Quaternion identity = Quaternion::get_identity();
    // Against the identity the dot product is simply w. 0.9999995 lies above the threshold and
    // counts as equal.
    EXPECT_TRUE(identity == Quaternion(0.0f, 0.0f, 0.0f, 0.9999995f));
    EXPECT_FALSE(identity != Quaternion(0.0f, 0.0f, 0.0f, 0.9999995f));
    // Here w is the threshold itself. Equality needs a larger dot product, so this pair differs.
    EXPECT_FALSE(identity == Quaternion(0.0f, 0.0f, 0.0f, 0.999998987f));
    EXPECT_TRUE(identity != Quaternion(0.0f, 0.0f, 0.0f, 0.999998987f));
    Quaternion q = Quaternion::Euler(10.0f, 20.0f, 30.0f);
    // Negating each component describes the same rotation, but the dot product is about -1, so ==
    // calls the two different.
    EXPECT_FALSE(q == Quaternion(-q.x, -q.y, -q.z, -q.w));
    Quaternion nan(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f);
    // The dot product is NaN, and both operators compare it with the threshold, so both are false.
    // != must therefore not be replaced by a negated ==.
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan != nan);
    EXPECT_TRUE(nan.Equals(Box(nan)));
    EXPECT_FALSE(identity.Equals(Box(Vector4(0.0f, 0.0f, 0.0f, 1.0f))));
    // With x, y and z at zero only w counts: the bits of 1.0f shifted right by one give
    // 0x1FC00000.
    EXPECT_EQ(static_cast<uint32_t>(identity.GetHashCode()), 0x1FC00000u);
}

TEST(QuaternionTests, SlerpClampsT)
{
    Quaternion a = Quaternion::Euler(0.0f, 10.0f, 0.0f);
    Quaternion b = Quaternion::Euler(0.0f, 80.0f, 0.0f);
    ExpectBits(Quaternion::Slerp(a, b, 1.5f), Quaternion::Slerp(a, b, 1.0f));
    ExpectBits(Quaternion::Slerp(a, b, -0.5f), Quaternion::Slerp(a, b, 0.0f));
    // Halfway between 10 and 80 degrees about one axis is 45.
    EXPECT_NEAR(Quaternion::Slerp(a, b, 0.5f).get_eulerAngles().y, 45.0f, 1e-3f);
}

TEST(QuaternionTests, LookRotationOfZeroLogsAndGivesTheIdentity)
{
    LogCapture log;
    ExpectBits(Quaternion::LookRotation(Vector3(0.0f, 0.0f, 0.0f)), Quaternion::get_identity());
    ASSERT_EQ(log.CountContaining("Look rotation viewing vector is zero"), 1u);
    // The message must be an ordinary log entry: the log flag is set and the error flag is not.
    EXPECT_EQ(log.Entries()[0].mode & kLogModeLog, kLogModeLog);
    EXPECT_EQ(log.Entries()[0].mode & kLogModeError, 0);

    // Emptied here so that the count at the end covers just the two valid directions, which must
    // log nothing.
    log.Clear();
    ExpectNear(Quaternion::LookRotation(Vector3(1.0f, 0.0f, 0.0f)) * Vector3::get_forward(), Vector3::get_right(), 1e-6f);
    // Along up the look-rotation routine fails: the shortest arc from z is taken.
    ExpectNear(Quaternion::LookRotation(Vector3(0.0f, 3.0f, 0.0f)) * Vector3::get_forward(), Vector3::get_up(), 1e-6f);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(QuaternionTests, ToStringFormatsXYZW)
{
    EXPECT_EQ(covane::StringToUTF8(Quaternion(1.0f, 2.0f, 3.0f, 4.0f).ToString()), "(1.0, 2.0, 3.0, 4.0)");
}

TEST(MatrixTests, IndicesRunColumnByColumn)
{
    Matrix4x4 m = Counting();
    // The flat index is row + 4 * column: index 4 is row 0 of column 1, and row 3 of column 2 is
    // index 11.
    EXPECT_EQ(m.get_Item(4), m.get_Item(0, 1));
    EXPECT_EQ(m.get_Item(4), m.m01);
    EXPECT_EQ(m.get_Item(3, 2), m.m32);
    EXPECT_TRUE(m.GetColumn(2).EqualsValue(Vector4(m.m02, m.m12, m.m22, m.m32)));
    // A row is spread over four columns, so this writes the flat indices 1, 5, 9 and 13.
    m.SetRow(1, Vector4(-1.0f, -2.0f, -3.0f, -4.0f));
    EXPECT_EQ(m.m10, -1.0f);
    EXPECT_EQ(m.m13, -4.0f);
    m.SetColumn(3, Vector4(9.0f, 8.0f, 7.0f, 6.0f));
    EXPECT_EQ(m.m03, 9.0f);
    EXPECT_EQ(m.m33, 6.0f);
}

TEST(MatrixTests, IndexOutsideTheMatrixRaises)
{
    Matrix4x4 m = Counting();
    // RaisedBy runs the call and reports the class name of the exception it raised.
    for (int32_t index : {16, -1, 1000})
        EXPECT_EQ(RaisedBy([&] { m.get_Item(index); }).className, "System.IndexOutOfRangeException") << index;
    EXPECT_EQ(RaisedBy([&] { m.set_Item(16, 1.0f); }).className, "System.IndexOutOfRangeException");
    // Row 0 of column 4 is flat index 16, one past the end.
    EXPECT_EQ(RaisedBy([&] { m.get_Item(0, 4); }).className, "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { m.GetColumn(4); }).className, "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { m.GetColumn(-1); }).className, "System.IndexOutOfRangeException");
    // Elements written before the bad index keep their new values.
    EXPECT_EQ(RaisedBy([&] { m.SetRow(4, Vector4(-1.0f, -2.0f, -3.0f, -4.0f)); }).className,
        "System.IndexOutOfRangeException");
    // Row 4 maps to the indices 4, 8, 12 and 16. The first three are valid and land in row 0 of
    // the next columns. Only the last one raises, so the range check sees the flat index and not
    // the row.
    EXPECT_EQ(m.get_Item(4), -1.0f);
    EXPECT_EQ(m.get_Item(8), -2.0f);
    EXPECT_EQ(m.get_Item(12), -3.0f);
    // The counterpart to the cases above: a valid index raises nothing, which shows as an empty
    // name.
    EXPECT_EQ(RaisedBy([&] { m.get_Item(0); }).className, "");
}

TEST(MatrixTests, InverseOfASingularMatrixIsZero)
{
    Matrix4x4 zero{};
    EXPECT_TRUE(SameElements(Matrix4x4::Inverse(zero), zero));
    // Scales that are powers of two have exact reciprocals, so the inverse can be compared without
    // a tolerance.
    Matrix4x4 scale = Matrix4x4::TRS(Vector3(0.0f, 0.0f, 0.0f), Quaternion::get_identity(), Vector3(2.0f, 4.0f, 8.0f));
    Matrix4x4 inverse = scale.get_inverse();
    EXPECT_EQ(inverse.m00, 0.5f);
    EXPECT_EQ(inverse.m11, 0.25f);
    EXPECT_EQ(inverse.m22, 0.125f);
    EXPECT_EQ(inverse.m33, 1.0f);
}

TEST(MatrixTests, ProductsAndTransforms)
{
    Matrix4x4 m = Counting();
    EXPECT_TRUE(SameElements(Matrix4x4::get_identity() * m, m));
    EXPECT_TRUE(SameElements(m * Matrix4x4::get_identity(), m));
    EXPECT_TRUE(m.Equals(Box(m)));
    EXPECT_FALSE(m.Equals(Box(Matrix4x4::get_identity())));

    // Scale comes first, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), then (0, 0,
    // -2), then (1, 2, 1). MultiplyVector leaves the translation out and stops at (0, 0, -2).
    Matrix4x4 trs = Matrix4x4::TRS(Vector3(1.0f, 2.0f, 3.0f), Quaternion::Euler(0.0f, 90.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    ExpectNear(trs.MultiplyPoint3x4(Vector3(1.0f, 0.0f, 0.0f)), Vector3(1.0f, 2.0f, 1.0f), 1e-6f);
    ExpectNear(trs.MultiplyPoint(Vector3(1.0f, 0.0f, 0.0f)), Vector3(1.0f, 2.0f, 1.0f), 1e-6f);
    ExpectNear(trs.MultiplyVector(Vector3(1.0f, 0.0f, 0.0f)), Vector3(0.0f, 0.0f, -2.0f), 1e-6f);

    // The reciprocal of w is multiplied in.
    Matrix4x4 projective = Matrix4x4::get_identity();
    // The bottom row now yields w = 3 for any point.
    projective.m33 = 3.0f;
    Vector3 p = projective.MultiplyPoint(Vector3(1.0f, 2.0f, 3.0f));
    float k = 1.0f / 3.0f;
    // Dividing by 3 directly could round differently in the last bit, so the expected value is
    // formed in the same way as the result.
    ExpectBits(p, Vector3(1.0f * k, 2.0f * k, 3.0f * k));
    // With w = 0 the reciprocal is infinite and is not guarded against: 1 * inf stays infinite,
    // while 0 * inf is NaN.
    projective.m33 = 0.0f;
    Vector3 infinite = projective.MultiplyPoint(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isinf(infinite.x));
    EXPECT_TRUE(std::isnan(infinite.y));
}

TEST(MatrixTests, HashAndToStringGoByColumnsAndRows)
{
    Matrix4x4 m = Counting();
    // Rebuilds the hash from the four column hashes. The left shift is done unsigned to avoid
    // signed overflow, while the right shifts stay signed and carry the sign bit down.
    int32_t expected = m.GetColumn(0).GetHashCode() ^
        static_cast<int32_t>(static_cast<uint32_t>(m.GetColumn(1).GetHashCode()) << 2) ^
        (m.GetColumn(2).GetHashCode() >> 2) ^ (m.GetColumn(3).GetHashCode() >> 1);
    EXPECT_EQ(m.GetHashCode(), expected);
    std::string text = covane::StringToUTF8(Matrix4x4::get_identity().ToString());
    // Rows are printed with tabs between elements and a newline after each row. The match must
    // begin at position 0, and the rest of the text is not checked.
    EXPECT_EQ(text.find("1.00000\t0.00000\t0.00000\t0.00000\n0.00000\t1.00000"), 0u) << text;
}

// The static members are invocable by name, as engine code calls script members.
TEST(QuaternionTests, StaticMembersAreFoundAndInvokedByName)
{
    // The lookup goes by name and parameter count. Euler also has a form that takes one vector, so
    // the 3 selects the one with three floats.
    const covane::Method* euler =
        covane::ClassGetMethod(covane::ClassFromFullName(Quaternion::kScriptTypeName), "Euler", 3);
    ASSERT_NE(euler, nullptr);
    float x = 0.0f, y = 90.0f, z = 0.0f;
    // Value arguments are passed as pointers to the raw values, and the result comes back boxed. A
    // static method takes no instance, hence the null.
    void* args[] = {&x, &y, &z};
    covane::Object* exception = nullptr;
    covane::Object* boxed = covane::RuntimeInvoke(euler, nullptr, args, 3, nullptr, &exception);
    // Checked before unboxing, since after an exception there may be no result to read.
    ASSERT_EQ(exception, nullptr);
    ExpectBits(*static_cast<const Quaternion*>(covane::UnboxValue(boxed)), Quaternion::Euler(0.0f, 90.0f, 0.0f));

    const covane::Method* lerp = covane::ClassGetMethod(covane::ClassFromFullName(Vector3::kScriptTypeName), "Lerp", 3);
    ASSERT_NE(lerp, nullptr);
    Vector3 a(0.0f, 0.0f, 0.0f), b(2.0f, 4.0f, 8.0f);
    float t = 0.5f;
    void* lerpArgs[] = {&a, &b, &t};
    boxed = covane::RuntimeInvoke(lerp, nullptr, lerpArgs, 3, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    // Halfway from zero to (2, 4, 8) is exact in float, so the bits can be compared.
    ExpectBits(*static_cast<const Vector3*>(covane::UnboxValue(boxed)), Vector3(1.0f, 2.0f, 4.0f));
}
