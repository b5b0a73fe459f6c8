/*
 * Checks the script vector types where a plausible rewrite would change the result: at thresholds,
 * with NaN and negative zero, and where rounding depends on the order of operations. Where the
 * last bit or the sign of zero matters, floats are compared as bit patterns; elsewhere ordinary
 * float comparison is enough. The tests keep no state between them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "Tests/ScriptAPI/math/MathTestWorld.h"

using namespace KemraEngine;
using namespace mathtests;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares bit patterns because float equality would accept -0 for 0 and would reject a NaN that
// was expected.
void ExpectBits(Vector3 actual, Vector3 expected)
{
    EXPECT_EQ(Bits(actual.x), Bits(expected.x));
    EXPECT_EQ(Bits(actual.y), Bits(expected.y));
    EXPECT_EQ(Bits(actual.z), Bits(expected.z));
}
}

TEST(VectorTests, LayoutsMatchTheEngineVectors)
{
    EXPECT_EQ(sizeof(Vector2), 8u);
    EXPECT_EQ(sizeof(Vector3), 12u);
    EXPECT_EQ(sizeof(Vector4), 16u);
    // The equality threshold is one bit below 1e-10f (0x2EDBE6FF). It is what 1e-5f squared rounds
    // to, so the strict comparison in the equality tests depends on this exact pattern.
    EXPECT_EQ(Bits(Vector2::kNormalizeThreshold), 0x3727C5ACu);
    EXPECT_EQ(Bits(Vector2::kEqualityThreshold), 0x2EDBE6FEu);
    EXPECT_EQ(Bits(Vector2::kDegreesPerRadian), 0x42652EE1u);
}

// At or below the threshold (and for NaN) a vector normalises to zero.
TEST(VectorTests, NormalizeGivesZeroAtOrBelowTheThreshold)
{
    // The square root of the rounded square gives back 1e-5f exactly, so the second vector below
    // sits on the threshold and not just under it.
    EXPECT_EQ(Bits(Vector3::Magnitude(Vector3(1e-5f, 0.0f, 0.0f))), 0x3727C5ACu);
    const Vector3 zeros[] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1e-5f, 0.0f, 0.0f), Vector3(kNaN, 1.0f, 0.0f)};
    for (Vector3 v : zeros)
    {
        ExpectBits(Vector3::Normalize(v), Vector3(0.0f, 0.0f, 0.0f));
        Vector3 inPlace = v;
        inPlace.Normalize();
        ExpectBits(inPlace, Vector3(0.0f, 0.0f, 0.0f));
    }
    // The length is 5. The expected values are written as the same divisions, so that their bits
    // can match.
    ExpectBits(Vector3(3.0f, 0.0f, 4.0f).get_normalized(), Vector3(3.0f / 5.0f, 0.0f, 4.0f / 5.0f));
    Vector2 small(1e-5f, 0.0f);
    EXPECT_EQ(small.get_normalized().x, 0.0f);
    EXPECT_EQ(small.x, 1e-5f) << "normalized leaves the value alone";
    EXPECT_EQ(Vector2(0.0f, 2.0f).get_normalized().y, 1.0f);
}

// A zero vector normalises to zero, so the dot product is 0 and its arc cosine is 90 degrees, even
// against another zero vector.
TEST(VectorTests, AngleOfTheZeroVectorIs90)
{
    const Vector3 others[] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(-3.0f, 2.0f, 7.0f)};
    for (Vector3 v : others)
        EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::get_zero(), v), 90.0f);
    Vector3 v(0.3f, -0.7f, 0.1f);
    // Rounding can leave the dot product of a unit vector with itself just off 1. One float step
    // below 1 already gives about 0.02 degrees, hence the tolerance; a NaN from a value above 1
    // would fail the lower bound.
    float self = Vector3::Angle(v, v);
    EXPECT_TRUE(self >= 0.0f && self < 0.1f) << self;
    EXPECT_FLOAT_EQ(Vector2::Angle(Vector2(1.0f, 0.0f), Vector2(0.0f, -5.0f)), 90.0f);
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::get_right(), Vector3::get_left()), 180.0f);
}

TEST(VectorTests, EqualityComparesTheSquaredDistance)
{
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    // 3e-6 squared is 9e-12, below the threshold of about 1e-10.
    EXPECT_TRUE(zero == Vector3(3e-6f, 0.0f, 0.0f));
    EXPECT_FALSE(zero != Vector3(3e-6f, 0.0f, 0.0f));
    // 1e-5 squared is exactly the threshold, which is not below it.
    EXPECT_FALSE(zero == Vector3(1e-5f, 0.0f, 0.0f));
    EXPECT_TRUE(zero != Vector3(1e-5f, 0.0f, 0.0f));
    EXPECT_FALSE(Vector2(0.0f, 0.0f) == Vector2(1e-5f, 0.0f));
    EXPECT_TRUE(Vector4(0.0f, 0.0f, 0.0f, 3e-6f) == Vector4::get_zero());
}

TEST(VectorTests, NaNIsNeitherEqualNorUnequalButEqualsItsCopy)
{
    Vector3 v(kNaN, 1.0f, 2.0f);
    // Both operators compare the squared distance with the threshold, and each comparison with NaN
    // is false. Writing != as the negation of == would therefore change the result. Equals goes
    // component by component and lets NaN match NaN.
    EXPECT_FALSE(v == v);
    EXPECT_FALSE(v != v);
    EXPECT_FALSE(v == Vector3::get_zero());
    EXPECT_FALSE(v != Vector3::get_zero());
    EXPECT_TRUE(v.Equals(Box(v)));
    Vector4 w(1.0f, kNaN, 0.0f, 0.0f);
    EXPECT_FALSE(w == w);
    EXPECT_FALSE(w != w);
    EXPECT_TRUE(w.Equals(Box(w)));
}

TEST(VectorTests, NegativeZeroEqualsZeroButHashesByBits)
{
    Vector3 zero(0.0f, 0.0f, 0.0f);
    Vector3 negative(-0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(zero.Equals(Box(negative)));
    EXPECT_EQ(zero.GetHashCode(), 0);
    EXPECT_EQ(negative.GetHashCode(), INT_MIN);
    // The hash is x ^ (y << 2) ^ (z >> 2) on the bits: 0x3F800000 ^ 0 ^ 0x10100000 = 0x2F900000.
    // The 2.0f is 0x40000000, whose one set bit is shifted out.
    EXPECT_EQ(static_cast<uint32_t>(Vector3(1.0f, 2.0f, 3.0f).GetHashCode()), 0x2F900000u);
    EXPECT_EQ(static_cast<uint32_t>(Vector2(1.0f, 2.0f).GetHashCode()), 0x3F800000u);  // y's bits leave the word
    // Negation has to flip the sign bit; computing 0 - v would give positive zeros here.
    ExpectBits(-Vector3::get_zero(), Vector3(-0.0f, -0.0f, -0.0f));
    EXPECT_TRUE(std::signbit((-Vector2::get_zero()).y));
}

TEST(VectorTests, EqualsWantsTheSameBoxedType)
{
    Vector4 v(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_TRUE(v.Equals(Box(v)));
    // The same four floats in a box of another type do not count as equal.
    EXPECT_FALSE(v.Equals(Box(Quaternion(1.0f, 2.0f, 3.0f, 4.0f))));
    EXPECT_FALSE(v.Equals(nullptr));
    EXPECT_FALSE(Vector3(1.0f, 2.0f, 3.0f).Equals(Box(Vector4(1.0f, 2.0f, 3.0f, 0.0f))));
    EXPECT_FALSE(Vector2(1.0f, 2.0f).Equals(Box(Vector2(1.0f, 2.5f))));
}

TEST(VectorTests, LerpClampsTAndKeepsItsOrder)
{
    Vector2 a(1.0f, -2.0f), b(0.1f, 0.7f);
    // With t clamped to 1 both calls do the same arithmetic, so even the last bit agrees.
    Vector2 atTwo = Vector2::Lerp(a, b, 2.0f), atOne = Vector2::Lerp(a, b, 1.0f);
    EXPECT_EQ(Bits(atTwo.x), Bits(atOne.x));
    EXPECT_EQ(Bits(atTwo.y), Bits(atOne.y));
    EXPECT_EQ(Vector2::Lerp(a, b, -1.0f).x, a.x);
    EXPECT_EQ(Vector2::Lerp(a, b, -1.0f).y, a.y);
    // a + (b - a) at t = 1, which may differ from b in the last bit.
    Vector3 p(0.1f, 1e8f, -3.3f), q(0.7f, 1.0f, 2.2f);
    ExpectBits(Vector3::Lerp(p, q, 1.0f), Vector3(p.x + (q.x - p.x), p.y + (q.y - p.y), p.z + (q.z - p.z)));
    // Floats near 1e8 are 8 apart, so 1 - 1e8 rounds to -1e8 and the sum is 0 where q.y is 1.
    EXPECT_NE(Vector3::Lerp(p, q, 1.0f).y, q.y);
}

TEST(VectorTests, ConversionsDropAndZeroComponents)
{
    Vector2 flat = Vector3(1.0f, 2.0f, 3.0f);
    Vector3 back = flat;
    ExpectBits(back, Vector3(1.0f, 2.0f, 0.0f));
    Vector4 wide = Vector2(1.0f, 2.0f);
    EXPECT_TRUE(wide.EqualsValue(Vector4(1.0f, 2.0f, 0.0f, 0.0f)));
    Vector4 fromThree = Vector3(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(fromThree.EqualsValue(Vector4(1.0f, 2.0f, 3.0f, 0.0f)));
    ExpectBits(Vector3(5.0f, 6.0f), Vector3(5.0f, 6.0f, 0.0f));
}

TEST(VectorTests, ProductsAndComponentWiseRoutines)
{
    ExpectBits(Vector3::Cross(Vector3::get_right(), Vector3::get_up()), Vector3::get_forward());
    EXPECT_EQ(Vector3::Dot(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, -5.0f, 6.0f)), 12.0f);
    EXPECT_EQ(Vector4::Dot(Vector4(1.0f, 2.0f, 3.0f, 4.0f), Vector4(1.0f, 1.0f, 1.0f, 1.0f)), 10.0f);
    EXPECT_EQ(Vector4::SqrMagnitude(Vector4(1.0f, 2.0f, 3.0f, 4.0f)), 30.0f);
    Vector3 scaled(1.0f, 2.0f, 3.0f);
    scaled.Scale(Vector3(2.0f, 3.0f, 4.0f));
    ExpectBits(scaled, Vector3(2.0f, 6.0f, 12.0f));
    // Each component is a < b ? a : b, so a comparison with NaN picks the second operand: NaN
    // against 2 gives 2, while 5 against NaN gives NaN.
    ExpectBits(Vector3::Min(Vector3(kNaN, 1.0f, 5.0f), Vector3(2.0f, 3.0f, kNaN)), Vector3(2.0f, 1.0f, kNaN));
    ExpectBits(Vector3(1.0f, 2.0f, 3.0f) / 3.0f, Vector3(1.0f / 3.0f, 2.0f / 3.0f, 1.0f));
    EXPECT_EQ(Vector2::Distance(Vector2(0.0f, 0.0f), Vector2(3.0f, 4.0f)), 5.0f);
    EXPECT_EQ(Vector3::Distance(Vector3(1.0f, 1.0f, 1.0f), Vector3(1.0f, 4.0f, 5.0f)), 5.0f);
    EXPECT_EQ(Vector2(3.0f, 4.0f).SqrMagnitude(), 25.0f);
}

TEST(VectorTests, ToStringFormatsTheComponentsInOrder)
{
    EXPECT_EQ(covane::StringToUTF8(Vector3(1.0f, -2.5f, 3.0f).ToString()), "(1.0, -2.5, 3.0)");
    EXPECT_EQ(covane::StringToUTF8(Vector2(0.0f, 7.0f).ToString()), "(0.0, 7.0)");
    EXPECT_EQ(covane::StringToUTF8(Vector4(1.0f, 2.0f, 3.0f, 4.0f).ToString()), "(1.0, 2.0, 3.0, 4.0)");
}
