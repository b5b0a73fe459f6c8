// The rotation modules add to the rotational speeds each pass, and the
// procedural step turns regenerated particles by the integral of their age.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/RotationModule.h"
#include "Tests/Runtime/Particles/ParticleCurveSupport.h"

using namespace particletests;

namespace
{
// The optional arrays are enabled after the resize. The loop leaves the rotational speeds alone,
// so the tests rely on freshly enabled ones being zero and clear them by hand when they fill the
// same arrays twice.
void Fill(ParticleArrays& ps, size_t n, bool rotationalSpeed, bool threeD)
{
    ps.Resize(n);
    if (threeD)
        ps.Enable3DRotation();
    if (rotationalSpeed)
        ps.EnableRotationalSpeed();
    for (size_t i = 0; i < n; ++i)
    {
        ps.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.rotation[i] = 0.0f;
        ps.randomSeed[i] = uint32_t(i);
        ps.agePercent[i] = 30.0f;
        ps.invStartLifetime[i] = 1.0f;
    }
}
}

// Two passes sum to 2 × 3.14159, so Update adds to the speeds and doesn't overwrite them. The X
// and Y speeds are read only with 3D rotation on. The second argument, 0, turns no particle
// backwards.
TEST(RotationModuleTests, ConstantAddsEachPassOnTheProcessedAxes)
{
    for (bool threeD : {false, true})
    {
        RotationModule module;
        module.m_Curve.SetConstant(3.14159f);
        ParticleArrays ps;
        Fill(ps, 3, true, threeD);
        module.Update(ps, 0.0f, 0, 3);
        module.Update(ps, 0.0f, 0, 3);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(ps.rotationalSpeed[i], 2.0f * 3.14159f);
            if (threeD)
            {
                EXPECT_FLOAT_EQ(ps.rotationalSpeedX[i], 2.0f * 3.14159f);
                EXPECT_FLOAT_EQ(ps.rotationalSpeedY[i], 2.0f * 3.14159f);
            }
        }
    }
}

TEST(RotationModuleTests, SeparateAxesUseTheirOwnCurves)
{
    RotationModule module;
    module.m_SeparateAxes = true;
    module.m_X.SetConstant(1.0f);
    module.m_Y.SetConstant(2.0f);
    // The plain curve drives the third axis, the one whose speed array has no suffix.
    module.m_Curve.SetConstant(3.0f);
    ParticleArrays ps;
    Fill(ps, 1, true, true);
    module.Update(ps, 0.0f, 0, 1);
    EXPECT_EQ(ps.rotationalSpeedX[0], 1.0f);
    EXPECT_EQ(ps.rotationalSpeedY[0], 2.0f);
    EXPECT_EQ(ps.rotationalSpeed[0], 3.0f);
}

TEST(RotationModuleTests, RandomDirectionTurnsParticlesBackwards)
{
    RotationModule module;
    module.m_Curve.SetConstant(1.0f);
    ParticleArrays ps;
    Fill(ps, 1235, true, false);
    module.Update(ps, 1.0f, 0, 1235);
    for (size_t i = 0; i < 1235; ++i)
        ASSERT_EQ(ps.rotationalSpeed[i], -1.0f) << i;

    Fill(ps, 1235, true, false);
    // Fill doesn't write the speeds and Update adds to them, so the -1 values of the first pass
    // have to be cleared before another share is tried.
    for (float& s : ps.rotationalSpeed)
        s = 0.0f;
    // The particles differ in nothing but their seed, so the choice follows from it: at a share of
    // 0.95, seeds 0 and 1 turn backwards and 1234 doesn't.
    module.Update(ps, 0.95f, 0, 1235);
    EXPECT_EQ(ps.rotationalSpeed[0], -1.0f);
    EXPECT_EQ(ps.rotationalSpeed[1], -1.0f);
    EXPECT_EQ(ps.rotationalSpeed[1234], 1.0f);
}

TEST(RotationModuleTests, BySpeedUsesTheRangeAndItsClamp)
{
    RotationBySpeedModule module;
    module.m_Curve.SetMaxCurve(Ramp());
    module.m_Curve.SetState(kMMCCurve);
    module.m_Range = Vector2f(0.0f, 5.0f);
    ParticleArrays ps;
    Fill(ps, 2, true, false);
    ps.velocity[1] = Vector3f(0.0f, 10.0f, 0.0f);
    module.Update(ps, 0.0f, 0, 2);
    EXPECT_NEAR(ps.rotationalSpeed[0], 0.0f, 1e-6f);
    EXPECT_NEAR(ps.rotationalSpeed[1], 1.0f, 1e-5f);

    // Here x is kept and y is raised to 4 + 0.001, the reverse of the colour and size ranges,
    // which keep y and lower x.
    module.m_Range = Vector2f(4.0f, 2.0f);
    module.CheckConsistency();
    EXPECT_EQ(module.m_Range.x, 4.0f);
    EXPECT_FLOAT_EQ(module.m_Range.y, 4.001f);
}

TEST(RotationModuleTests, WithoutRotationalSpeedNothingChanges)
{
    RotationModule lifetime;
    lifetime.m_Curve.SetConstant(2.0f);
    RotationBySpeedModule bySpeed;
    bySpeed.m_Curve.SetConstant(2.0f);
    ParticleArrays ps;
    Fill(ps, 4, false, false);
    lifetime.Update(ps, 0.0f, 0, 4);
    bySpeed.Update(ps, 0.0f, 0, 4);
    EXPECT_TRUE(ps.rotationalSpeed.empty());
    for (float r : ps.rotation)
        EXPECT_EQ(r, 0.0f);
}

// An inverse lifetime of 0.5 means 2 seconds of life, so age 50 is 1 second lived, and a constant
// speed of 1 integrates to a turn of 1. The step writes the rotation directly and works without
// the speed arrays.
TEST(RotationModuleTests, ProceduralTurnsByTheIntegralOfTheAge)
{
    RotationModule module;
    module.m_Curve.SetConstant(1.0f);
    ParticleArrays ps;
    Fill(ps, 1, false, false);
    ps.agePercent[0] = 50.0f;
    ps.invStartLifetime[0] = 0.5f;
    module.UpdateProcedural(ps, 0.0f);
    EXPECT_NEAR(ps.rotation[0], 1.0f, 1e-5f);
}

TEST(RotationModuleTests, TheFourLoopsAgreeOnRandomParticles)
{
    ParticleArrays ps;
    Fill(ps, 1000, true, false);
    Rand rand(9);
    for (size_t i = 0; i < 1000; ++i)
    {
        ps.agePercent[i] = rand.Random01() * 100.0f;
        ps.randomSeed[i] = rand.Get();
    }
    RotationModule module;
    // The two constants have opposite signs, so the draws cover turns both ways; the speeds start
    // at zero, so after one pass they equal the curve's value.
    module.m_Curve.SetTwoConstants(-2.0f, 3.0f);
    ASSERT_TRUE(module.m_Curve.IsOptimized());
    module.Update(ps, 0.0f, 0, 1000);
    for (size_t i = 0; i < 1000; ++i)
    {
        const float r = RandomFromSeed(ps.randomSeed[i] + RotationModule::kRandomSalt);
        EXPECT_NEAR(ps.rotationalSpeed[i], module.m_Curve.Evaluate(ps.agePercent[i] * 0.01f, r), 1e-5f) << i;
    }
}
