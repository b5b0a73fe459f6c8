/*
 * Checks the value rules of the particle modules and their small helpers on plain stack objects,
 * without creating a particle system. A typical test writes out-of-range values straight into a
 * module's fields, calls CheckConsistency and reads the fields back, since assignment alone
 * corrects nothing. Other tests pin the arithmetic of seeding, legacy migration and colour
 * blending to exact numbers. Seeding with 0 draws on state that outlives a single call, so those
 * results are compared relatively or by a bound, not with a fixed value.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/InheritVelocityModule.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/RotationModule.h"
#include "Runtime/Particles/SizeModule.h"
#include "Runtime/Particles/SubModule.h"
#include "Runtime/Particles/UVModule.h"

TEST(ParticleModuleDefaultsTests, UVCheckConsistencyClamps)
{
    UVModule uv;
    uv.m_TilesX = 0;
    uv.m_TilesY = 4;
    uv.m_Cycles = 2.7f;
    // The limit comes from m_TilesY: with 4 rows the last valid index is 3, so 9 becomes 3.
    uv.m_RowIndex = 9;
    uv.m_AnimationType = 5;
    uv.m_FrameOverTime.SetScalar(1.5f);
    uv.CheckConsistency();
    EXPECT_EQ(uv.m_TilesX, 1);
    EXPECT_EQ(uv.m_Cycles, 2.0f);
    EXPECT_EQ(uv.m_RowIndex, 3);
    EXPECT_EQ(uv.m_AnimationType, 1);
    EXPECT_EQ(uv.m_FrameOverTime.GetScalar(), 1.0f);

    // Now the lower ends. Cycles are whole numbers of at least 1, so 2.7 dropped to 2 above and
    // 0.5 comes up to 1 here.
    uv.m_Cycles = 0.5f;
    uv.m_FrameOverTime.SetScalar(-2.0f);
    uv.CheckConsistency();
    EXPECT_EQ(uv.m_Cycles, 1.0f);
    EXPECT_EQ(uv.m_FrameOverTime.GetScalar(), 0.0f);
}

TEST(ParticleModuleDefaultsTests, ClampVelocityCheckConsistency)
{
    ClampVelocityModule clamp;
    clamp.m_Dampen = 3.0f;
    clamp.m_X.SetScalar(-1.0f);
    // NaN compares false with everything, so a clamp built only from comparisons could let it
    // through; the rule is that it ends as 0.
    clamp.m_Magnitude.SetScalar(std::numeric_limits<float>::quiet_NaN());
    clamp.CheckConsistency();
    EXPECT_EQ(clamp.m_Dampen, 1.0f);
    EXPECT_EQ(clamp.m_X.GetScalar(), 0.0f);
    EXPECT_EQ(clamp.m_Magnitude.GetScalar(), 0.0f);
    clamp.m_Dampen = -0.5f;
    clamp.CheckConsistency();
    EXPECT_EQ(clamp.m_Dampen, 0.0f);
}

TEST(ParticleModuleDefaultsTests, CollisionDefaultsAndClamps)
{
    CollisionModule collision;
    EXPECT_FALSE(collision.GetEnabled());
    EXPECT_EQ(collision.m_Bounce.Evaluate(0.3f, 0.5f), 1.0f);
    EXPECT_EQ(collision.m_Dampen.Evaluate(0.3f, 0.5f), 0.0f);
    EXPECT_EQ(collision.m_CollidesWith.m_Bits, 0xFFFFFFFFu);
    EXPECT_EQ(collision.m_MaxCollisionShapes, 256);
    collision.m_Dampen.SetScalar(2.0f);
    // Bounce may go up to 2, while dampen stops at 1.
    collision.m_Bounce.SetScalar(5.0f);
    collision.m_EnergyLossOnCollision.SetScalar(-1.0f);
    collision.m_RadiusScale = 0.0f;
    collision.CheckConsistency();
    EXPECT_EQ(collision.m_Dampen.GetScalar(), 1.0f);
    EXPECT_EQ(collision.m_Bounce.GetScalar(), 2.0f);
    EXPECT_EQ(collision.m_EnergyLossOnCollision.GetScalar(), 0.0f);
    EXPECT_FLOAT_EQ(collision.m_RadiusScale, 0.01f);
}

TEST(ParticleModuleDefaultsTests, CollisionSeedsItsOwnWay)
{
    CollisionModule collision;
    collision.ResetSeed(7);
    EXPECT_EQ(collision.m_Random.x, 7u);
    // Each further word is the previous one times 1812433253 plus 1, wrapping at 32 bits; the seed
    // itself is the first word.
    EXPECT_EQ(collision.m_Random.y, 7u * 1812433253u + 1u);
    EXPECT_EQ(collision.m_Random.z, collision.m_Random.y * 1812433253u + 1u);
    EXPECT_EQ(collision.m_Random.w, collision.m_Random.z * 1812433253u + 1u);
    collision.ResetSeed(0);
    EXPECT_GT(collision.m_Random.x, 4919u);
}

TEST(ParticleModuleDefaultsTests, UnseededModulesTakeSuccessiveCounterValues)
{
    Rand a, b;
    ResetModuleRandSeed(a, 0);
    ResetModuleRandSeed(b, 0);
    // Measured against a, because the absolute value depends on how many unseeded resets ran
    // before.
    EXPECT_EQ(b.x, a.x + 1);
    ResetModuleRandSeed(a, 1234);
    EXPECT_EQ(a.x, 1234u);
}

TEST(ParticleModuleDefaultsTests, SpeedRangesKeepTheirWidth)
{
    ColorBySpeedModule color;
    // An empty or reversed range is opened to a width of 0.001. Colour and size keep the upper end
    // and move the lower: (5, 5) gives 4.999 and (3, 1) gives 0.999.
    color.m_Range = Vector2f(5.0f, 5.0f);
    color.CheckConsistency();
    EXPECT_FLOAT_EQ(color.m_Range.x, 4.999f);
    EXPECT_EQ(color.m_Range.y, 5.0f);

    SizeBySpeedModule size;
    size.m_Range = Vector2f(3.0f, 1.0f);
    size.CheckConsistency();
    EXPECT_FLOAT_EQ(size.m_Range.x, 0.999f);

    RotationBySpeedModule rotation;
    // Rotation does the opposite: the lower end stays and the upper one moves to 5.001.
    rotation.m_Range = Vector2f(5.0f, 5.0f);
    rotation.CheckConsistency();
    EXPECT_EQ(rotation.m_Range.x, 5.0f);
    EXPECT_FLOAT_EQ(rotation.m_Range.y, 5.001f);
}

TEST(ParticleModuleDefaultsTests, LegacyInheritVelocityMigration)
{
    InheritVelocityModule inherit;
    inherit.m_Mode = kInheritVelocityCurrent;
    inherit.MigrateLegacyInheritVelocity(0.3f);
    EXPECT_TRUE(inherit.GetEnabled());
    EXPECT_EQ(inherit.m_Curve.GetState(), kMMCScalar);
    EXPECT_FLOAT_EQ(inherit.m_Curve.Evaluate(0.5f, 0.5f), 0.3f);
    EXPECT_EQ(inherit.m_Mode, kInheritVelocityCurrent);

    // A legacy value of 0 means nothing to migrate: the module stays disabled and its curve keeps
    // 0.7.
    InheritVelocityModule untouched;
    untouched.m_Curve.SetScalar(0.7f);
    untouched.MigrateLegacyInheritVelocity(0.0f);
    EXPECT_FALSE(untouched.GetEnabled());
    EXPECT_FLOAT_EQ(untouched.m_Curve.GetScalar(), 0.7f);
}

TEST(ParticleModuleDefaultsTests, SubEmittersWithoutLiveSystems)
{
    SubModule sub;
    ParticleSystem* systems[SubModule::kMaxSubEmitters];
    EXPECT_EQ(sub.GetSubEmitters(systems), 0);
    // The range starts at -1 so that a negative kind must also be answered with 0.
    for (int kind = -1; kind <= 3; ++kind)
        EXPECT_EQ(sub.GetSubEmitterCount(kind), 0);
    // A reference to an object that does not exist resolves to nothing.
    sub.m_SubEmitters[1] = PPtr<ParticleSystem>::FromInstanceID(987654);
    EXPECT_EQ(sub.GetBirthSubEmitters(systems), 0);
}

TEST(ParticleModuleDefaultsTests, GradientHelpersForStartColours)
{
    EXPECT_EQ(GradientTimeFromNormalized(-0.5f), 0);
    // 0.5 x 65535 is 32767.5, so the expected time is the half rounded up.
    EXPECT_EQ(GradientTimeFromNormalized(0.5f), 32768);
    EXPECT_EQ(GradientTimeFromNormalized(1.5f), 65535);

    // The weight is out of 256, so 128 is halfway. Steps round down: red gains 127.5 and lands on
    // 127, alpha gains 0.5 and stays at 10.
    ColorRGBA32 c = LerpColorBytes(ColorRGBA32(0, 255, 100, 10), ColorRGBA32(255, 0, 100, 11), 128);
    EXPECT_EQ(c.r, 127);
    EXPECT_EQ(c.g, 127);   // 255 + floor(-255 · 128 / 256) = 255 - 128
    EXPECT_EQ(c.b, 100);
    EXPECT_EQ(c.a, 10);
    // Only a weight of 256 reaches the second colour exactly; 255 would give 199.
    EXPECT_EQ(LerpColorBytes(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(200, 0, 0, 0), 256).r, 200);

    // The random byte is bits 15..22 of the first generator step.
    Rand rand(1234);
    EXPECT_EQ(RandomByteFromSeed(1234), (int)((rand.Get() & 0x7FFFFFu) >> 15));
    EXPECT_LE(RandomByteFromSeed(0xFFFFFFFFu), 255);

    MinMaxGradient gradient;
    // Both keys get the same colour, so the time 0.3 has no influence and only the blend weight is
    // tested.
    gradient.maxGradient.m_Keys[0] = gradient.maxGradient.m_Keys[1] = ColorRGBA32(200, 0, 0, 255);
    gradient.minGradient.m_Keys[0] = gradient.minGradient.m_Keys[1] = ColorRGBA32(0, 0, 200, 255);
    ColorRGBA32 out;
    // Weight 64 is a quarter of the way from the minimum to the maximum gradient: red 200 x 64 /
    // 256 = 50, blue 200 - 50 = 150.
    gradient.EvaluateTwoGradients(0.3f, 64, out);
    EXPECT_EQ(out.r, 50);
    EXPECT_EQ(out.b, 150);
    EXPECT_EQ(out.a, 255);
}
