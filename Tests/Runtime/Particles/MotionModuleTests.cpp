// The modules that move particles: velocity over lifetime adds to the
// animated velocity, force accelerates, the limit damps the excess speed;
// each also in the closed forms of procedural systems.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Particles/ClampVelocityModule.h"
#include "Runtime/Particles/ForceModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModuleLoops.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/VelocityModule.h"
#include "Tests/Runtime/Particles/ParticleCurveSupport.h"

using namespace particletests;

namespace
{
// Holds the three inputs of the modules' Update. After construction the particles are at rest at
// the origin, with identity matrices and an inverse lifetime of 1, which makes a life of one
// second. A test then changes only the values it is about.
struct MotionFixture
{
    // The age is a percentage of the lifetime, so 30 means a curve is read at 0.3.
    explicit MotionFixture(size_t n, float age = 30.0f)
    {
        particles.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            // Seeds are 1000, 8919, 16838 and so on. They differ per particle so that a loop using
            // one particle's random factor for another gives a wrong value.
            particles.randomSeed[i] = uint32_t(1000 + 7919 * i);
            particles.agePercent[i] = age;
            particles.invStartLifetime[i] = 1.0f;
        }
        state.localToWorld.SetIdentity();
        state.worldToLocal.SetIdentity();
    }
    // The system turned 90 degrees about y, simulating in world space.
    void TurnAndSimulateInWorld()
    {
        // Clearing this flag is what makes the system simulate in world space; the matrices below
        // then matter to modules whose values are local.
        settings.moveWithTransform = false;
        const Quaternionf q = EulerToQuaternion(Vector3f(0.0f, 1.57079633f, 0.0f));
        // The translation of 5 is there to be ignored: a velocity or force treated as a point
        // instead of a direction would come out 5 too large in x.
        state.localToWorld.SetTRS(Vector3f(5.0f, 0.0f, 0.0f), q, Vector3f(1.0f, 1.0f, 1.0f));
        // Both matrices have to be set together, since a module may go into local space with one
        // and back with the other.
        Matrix4x4f::InvertFull(state.localToWorld, state.worldToLocal);
    }
    ParticleSystemReadOnlySettings settings;
    ParticleSystemPlaybackState state;
    ParticleArrays particles;
};

// Compares each component on its own, so a failure names the axis that is off.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void SetConstants(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, const Vector3f& v)
{
    x.SetConstant(v.x);
    y.SetConstant(v.y);
    z.SetConstant(v.z);
}
}

TEST(VelocityModuleTests, ScalarsAddToTheAnimatedVelocityEachPass)
{
    // Constants do not depend on age, which is why particle 2 is set to 90 percent and still has
    // to match the others. Two passes tell adding from assigning: 1 + 1 = 2 in x, where an
    // assigning module would leave 1.
    VelocityModule module;
    SetConstants(module.m_X, module.m_Y, module.m_Z, Vector3f(1.0f, 2.0f, 3.0f));
    MotionFixture f(4);
    f.particles.agePercent[2] = 90.0f;
    module.Update(f.settings, f.state, f.particles, 0, 4);
    module.Update(f.settings, f.state, f.particles, 0, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(f.particles.animatedVelocity[i], Vector3f(2.0f, 4.0f, 6.0f));
        // The module writes only the animated velocity; the particle's own velocity stays as it
        // was.
        EXPECT_EQ(f.particles.velocity[i], Vector3f(0.0f, 0.0f, 0.0f));
    }
}

TEST(VelocityModuleTests, LocalValuesOfAWorldSpaceSystemFollowItsRotation)
{
    VelocityModule module;
    SetConstants(module.m_X, module.m_Y, module.m_Z, Vector3f(1.0f, 0.0f, 0.0f));
    MotionFixture f(1);
    f.TurnAndSimulateInWorld();
    module.Update(f.settings, f.state, f.particles, 0, 1);
    // The local x axis turned about y, without the system's translation.
    ExpectNear(f.particles.animatedVelocity[0], f.state.localToWorld.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f)));
    // Says the same in plain numbers, so the check does not rest on the matrix alone: a quarter
    // turn about y takes local +x to world -z.
    ExpectNear(f.particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, -1.0f));
    // World values in a world-space system need no conversion.
    module.m_InWorldSpace = true;
    // Update adds to what is there, so without this reset the second result would be (1, 0, -1).
    f.particles.animatedVelocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
    module.Update(f.settings, f.state, f.particles, 0, 1);
    EXPECT_EQ(f.particles.animatedVelocity[0], Vector3f(1.0f, 0.0f, 0.0f));
}

// Every loop the states select gives the value the curve gives at the
// particle's age with its own random factor.
TEST(VelocityModuleTests, EveryLoopGivesTheCurvesValues)
{
    // A single curve with a scalar of 2: at 40 percent of life it gives 0.4 * 2 = 0.8, whatever
    // the random factor.
    MinMaxCurve ramp;
    ramp.SetMaxCurve(Ramp());
    ramp.SetState(kMMCCurve);
    ramp.SetScalar(2.0f);
    MinMaxCurve two;
    // The upper curve rises from 0 to 1 and the lower one stays at -1, so the two are far apart
    // and a wrong random factor shows clearly.
    two.SetMaxCurve(Ramp());
    two.SetMinCurve(MakeCurve({Keyframe(0.0f, -1.0f, 0.0f, 0.0f), Keyframe(1.0f, -1.0f, 0.0f, 0.0f)}));
    two.SetState(kMMCTwoCurves);
    MinMaxCurve constants;
    constants.SetTwoConstants(-2.0f, 4.0f);
    // Twelve keys: more segments than the optimized form holds.
    std::vector<Keyframe> wiggle;
    // The keys sit at k / 11 with the values 0, 1, 2 repeating and flat tangents, which makes
    // eleven segments.
    for (int k = 0; k < 12; ++k)
        wiggle.push_back(Keyframe(float(k) / 11.0f, float(k % 3), 0.0f, 0.0f));
    MinMaxCurve general;
    general.SetMaxCurve(MakeCurve(wiggle));
    general.SetState(kMMCCurve);
    // Without this check the last case could slip into an optimized loop and the general one would
    // go untested.
    ASSERT_FALSE(general.IsOptimized());
    struct Case { MinMaxCurve x, y, z; };
    // In order: the same single curve on each axis, each axis picking between two values, a mix of
    // the two kinds, and a mix with one curve that cannot be optimized. The last forces the
    // general loop on all three axes, even for those that could be optimized.
    const Case cases[] = {{ramp, ramp, ramp}, {two, constants, two}, {ramp, two, constants}, {general, two, constants}};
    for (const Case& c : cases)
    {
        VelocityModule module;
        module.m_X = c.x;
        module.m_Y = c.y;
        module.m_Z = c.z;
        MotionFixture f(5);
        // Ages 0, 20, 40, 60 and 80 percent, so the curves are read at several places, the very
        // start included.
        for (size_t i = 0; i < 5; ++i)
            f.particles.agePercent[i] = 20.0f * float(i);
        module.Update(f.settings, f.state, f.particles, 0, 5);
        const bool optimized = c.x.IsOptimized() && c.y.IsOptimized() && c.z.IsOptimized();
        // The comparison with >= relies on the order of the state values: states from
        // kMMCTwoCurves upward count as picking between two.
        const bool allPickBetweenTwo = c.x.GetState() >= kMMCTwoCurves && c.y.GetState() >= kMMCTwoCurves &&
                                       c.z.GetState() >= kMMCTwoCurves;
        for (size_t i = 0; i < 5; ++i)
        {
            const float t = f.particles.agePercent[i] * 0.01f;
            // The salt has to be the module's own, as it is added to the seed before the three
            // factors are drawn. With another salt the expected factors would belong to a
            // different random sequence.
            const Vector3f r = RandomsFromSeed(f.particles.randomSeed[i] + VelocityModule::kRandomSalt);
            // Mixed states read the max curves; only the general loop still
            // picks between two curves.
            auto expected = [&](const MinMaxCurve& curve, float rr) {
                // When each axis picks between two values, the curve's own Evaluate is the
                // reference, random factor included.
                if (optimized && allPickBetweenTwo)
                    return curve.Evaluate(t, rr);
                const float vMax = curve.GetMaxCurve().EvaluateWithoutCache(t) * curve.GetScalar();
                // Two constants also end here in the general loop, since only the state
                // kMMCTwoCurves goes on to blend. In an optimized mix the two-curve axis gives its
                // upper curve alone, 0.4 at 40 percent, whatever the factor.
                if (optimized || curve.GetState() != kMMCTwoCurves)
                    return vMax;
                // A factor of 1 gives the upper curve and 0 the lower. At 40 percent of life with
                // a factor of 0.25 and a scalar of 1, that is 0.25 * 0.4 + 0.75 * -1 = -0.65.
                return rr * vMax + (1.0f - rr) * curve.GetMinCurve().EvaluateWithoutCache(t) * curve.GetScalar();
            };
            ExpectNear(f.particles.animatedVelocity[i],
                Vector3f(expected(c.x, r.x), expected(c.y, r.y), expected(c.z, r.z)));
        }
    }
}

TEST(VelocityModuleTests, ProceduralStepAddsTheDistanceAndTheValue)
{
    VelocityModule module;
    // Only the state and the scalar are set. The expected values below take the untouched curve to
    // read 1 throughout, so x is a steady 2 that still goes through the curve path.
    module.m_X.SetState(kMMCCurve);
    module.m_X.SetScalar(2.0f);
    module.m_Y.SetConstant(0.0f);
    module.m_Z.SetConstant(0.0f);
    MotionFixture f(2, 50.0f);
    // A particle just born has covered no distance and has to stay at the origin.
    f.particles.agePercent[1] = 0.0f;
    for (size_t i = 0; i < 2; ++i)
        f.particles.invStartLifetime[i] = 0.25f;
    module.UpdateProcedural(f.settings, f.state, f.particles);
    // An inverse lifetime of 0.25 is a life of 4 s, and half of it is 2 s, so the distance is 2 *
    // 2 = 4.
    ExpectNear(f.particles.position[0], Vector3f(4.0f, 0.0f, 0.0f));
    ExpectNear(f.particles.animatedVelocity[0], Vector3f(2.0f, 0.0f, 0.0f));
    ExpectNear(f.particles.position[1], Vector3f(0.0f, 0.0f, 0.0f));
    // The bounds cover the whole life of 4 s, not the present age: 2 * 4 = 8. They include the
    // starting point, hence the minimum of 0.
    const MinMaxAABB box = module.CalculateProceduralBounds(f.state.worldToLocal, 4.0f);
    ExpectNear(box.m_Max, Vector3f(8.0f, 0.0f, 0.0f));
    ExpectNear(box.m_Min, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(ForceModuleTests, ConstantForceAddsItsImpulseEachUpdate)
{
    ForceModule module;
    SetConstants(module.m_X, module.m_Y, module.m_Z, Vector3f(0.0f, -10.0f, 0.0f));
    MotionFixture f(3);
    // The impulse is force times frame time, -10 * 0.1 = -1. It goes into the velocity and stays
    // there, so the second update reaches -2.
    module.Update(f.settings, f.state, f.particles, 0, 3, 0.1f);
    for (size_t i = 0; i < 3; ++i)
        ExpectNear(f.particles.velocity[i], Vector3f(0.0f, -1.0f, 0.0f));
    module.Update(f.settings, f.state, f.particles, 0, 3, 0.1f);
    for (size_t i = 0; i < 3; ++i)
        ExpectNear(f.particles.velocity[i], Vector3f(0.0f, -2.0f, 0.0f));
    // Force leaves the animated velocity alone, unlike the velocity module.
    EXPECT_EQ(f.particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(ForceModuleTests, PerFrameRandomDiffersByFrameTheSeededOneDoesNot)
{
    for (bool perFrame : {false, true})
    {
        ForceModule module;
        // With a range from 0 to 1 and a frame time of 1, the resulting velocity is the random
        // factor itself and can be compared directly.
        module.m_X.SetTwoConstants(0.0f, 1.0f);
        module.m_Y.SetTwoConstants(0.0f, 1.0f);
        module.m_Z.SetTwoConstants(0.0f, 1.0f);
        module.m_RandomizePerFrame = perFrame;
        MotionFixture f(1);
        module.Update(f.settings, f.state, f.particles, 0, 1, 1.0f);
        const Vector3f first = f.particles.velocity[0];
        // Force accumulates, so the velocity has to go back to zero for the second result to stand
        // alone.
        f.particles.velocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
        module.Update(f.settings, f.state, f.particles, 0, 1, 1.0f);
        const Vector3f second = f.particles.velocity[0];
        if (perFrame)
        {
            // The module's generator moves on between updates, so the same particle gets new
            // factors.
            EXPECT_NE(first, second);
            // Three draws per particle of the module's generator seeded 0.
            Rand rand(0);
            // The first draw belongs to x. Drawing the axes in another order would change this
            // value.
            const float rx = rand.Random01();
            EXPECT_FLOAT_EQ(first.x, rx);
        }
        else
        {
            EXPECT_EQ(first, second);
            // The factor comes from the particle's seed and the module's salt alone, so it repeats
            // in each update.
            EXPECT_FLOAT_EQ(first.x, RandomFromSeed(f.particles.randomSeed[0] + ForceModule::kRandomSalt));
        }
    }
}

TEST(ForceModuleTests, ProceduralStepIntegratesOnceAndTwice)
{
    ForceModule module;
    // As with the velocity module, the untouched curve is taken to read 1, which makes a steady
    // force of 4.
    module.m_X.SetState(kMMCCurve);
    module.m_X.SetScalar(4.0f);
    module.m_Y.SetConstant(0.0f);
    module.m_Z.SetConstant(0.0f);
    MotionFixture f(1, 50.0f);
    // A life of 2 s at 50 percent gives 1 s of elapsed time. The velocity is 4 * 1 = 4 and the
    // distance 0.5 * 4 * 1 * 1 = 2.
    f.particles.invStartLifetime[0] = 0.5f;
    module.UpdateProcedural(f.settings, f.state, f.particles);
    ExpectNear(f.particles.velocity[0], Vector3f(4.0f, 0.0f, 0.0f));
    ExpectNear(f.particles.position[0], Vector3f(2.0f, 0.0f, 0.0f));
    // Over a whole life of 2 s: 4 * 0.5 * 2 * 2.
    const MinMaxAABB box = module.CalculateProceduralBounds(f.state.worldToLocal, 2.0f);
    EXPECT_NEAR(box.m_Max.x, 8.0f, 1e-4f);
}

TEST(ForceModuleTests, LocalForceOfAWorldSpaceSystemFollowsItsRotation)
{
    ForceModule module;
    SetConstants(module.m_X, module.m_Y, module.m_Z, Vector3f(2.0f, 0.0f, 0.0f));
    MotionFixture f(1);
    f.TurnAndSimulateInWorld();
    module.Update(f.settings, f.state, f.particles, 0, 1, 0.5f);
    // The impulse is 2 * 0.5 = 1 along local x, which the quarter turn points to world -z.
    ExpectNear(f.particles.velocity[0], Vector3f(0.0f, 0.0f, -1.0f));
}

namespace
{
// One row of the table below: the module's settings, the velocity before the update and the one
// expected after it.
struct LimitCase
{
    float dampen, limit, deltaTime;
    Vector3f velocity, expected;
};
}

TEST(LimitVelocityTests, MagnitudeLimitDampsTheExcessByFrameTime)
{
    // The expected values fit an excess multiplied by (1 - dampen) to the power of 30 * deltaTime.
    // With 0.5 at a thirtieth of a second, 10 keeps half its excess of 5 and becomes 7.5; at a
    // fifteenth it keeps a quarter and becomes 6.25. Lengths of exactly 5 and below stay
    // untouched, and (0, -6, 8) of length 10 shrinks to half without turning.
    const LimitCase cases[] = {
        {1.0f, 5.0f, 1.0f / 30.0f, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(5.0f, 0.0f, 0.0f)},
        {0.5f, 5.0f, 1.0f / 30.0f, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(7.5f, 0.0f, 0.0f)},
        {0.5f, 5.0f, 1.0f / 15.0f, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(6.25f, 0.0f, 0.0f)},
        {1.0f, 5.0f, 1.0f / 30.0f, Vector3f(0.0f, 3.0f, -4.0f), Vector3f(0.0f, 3.0f, -4.0f)},
        {1.0f, 5.0f, 1.0f / 30.0f, Vector3f(1.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.0f)},
        {1.0f, 5.0f, 1.0f / 30.0f, Vector3f(0.0f, -6.0f, 8.0f), Vector3f(0.0f, -3.0f, 4.0f)},
    };
    for (const LimitCase& c : cases)
    {
        ClampVelocityModule module;
        module.m_Dampen = c.dampen;
        module.m_Magnitude.SetConstant(c.limit);
        MotionFixture f(1);
        // The animated velocity stays zero here, so the own velocity is the whole of what is
        // limited.
        f.particles.velocity[0] = c.velocity;
        module.Update(f.settings, f.state, f.particles, 0, 1, c.deltaTime);
        ExpectNear(f.particles.velocity[0], c.expected, 1e-4f);
    }
}

TEST(LimitVelocityTests, ATinyTotalIsStoppedThroughTheOwnVelocity)
{
    ClampVelocityModule module;
    module.m_Magnitude.SetConstant(5.0f);
    MotionFixture f(1);
    // The own velocity is zero, so the total is this tiny z alone, far below the limit of 5.
    f.particles.animatedVelocity[0] = Vector3f(0.0f, 0.0f, 0.000001f);
    module.Update(f.settings, f.state, f.particles, 0, 1, 1.0f / 30.0f);
    // Only the own velocity is written back, as the limited total minus the animated part. A total
    // taken to zero therefore leaves 0 - 0.000001, and the two cancel out.
    EXPECT_EQ(f.particles.velocity[0], Vector3f(0.0f, 0.0f, -0.000001f));
    EXPECT_EQ(f.particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, 0.000001f));
}

TEST(LimitVelocityTests, SeparateAxesKeepTheirSigns)
{
    ClampVelocityModule module;
    module.m_SeparateAxis = true;
    // Each axis has its own limit, compared by absolute value: -3 goes to -1, 1 stays below 2, and
    // -4 stays within 10. The excess of 2 in x goes entirely, since the dampening is left at its
    // default.
    SetConstants(module.m_X, module.m_Y, module.m_Z, Vector3f(1.0f, 2.0f, 10.0f));
    MotionFixture f(1);
    f.particles.velocity[0] = Vector3f(-3.0f, 1.0f, -4.0f);
    module.Update(f.settings, f.state, f.particles, 0, 1, 1.0f / 30.0f);
    ExpectNear(f.particles.velocity[0], Vector3f(-1.0f, 1.0f, -4.0f));
}

// Limits in the system's local axes on a world-space system turned about y:
// the world z motion is the local x axis, limited there.
TEST(LimitVelocityTests, SeparateAxesLimitInTheirOwnSpace)
{
    ClampVelocityModule module;
    module.m_SeparateAxis = true;
    // The limits of 100 keep y and z out of play, so a change can come only from the local x axis.
    SetConstants(module.m_X, module.m_Y, module.m_Z, Vector3f(1.0f, 100.0f, 100.0f));
    MotionFixture f(1);
    f.TurnAndSimulateInWorld();
    // Own and animated velocity add up to -3 in world z, which is +3 in local x. The limit takes
    // it to 1, or -1 back in world z. Limiting in world axes would have left it at -3.
    f.particles.velocity[0] = Vector3f(0.0f, 0.0f, -2.0f);
    f.particles.animatedVelocity[0] = Vector3f(0.0f, 0.0f, -1.0f);
    module.Update(f.settings, f.state, f.particles, 0, 1, 1.0f / 30.0f);
    ExpectNear(f.particles.velocity[0] + f.particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, -1.0f));
    // The animated part keeps its -1, so the own velocity has to take up the whole change and ends
    // near 0.
    ExpectNear(f.particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, -1.0f));
}

TEST(LimitVelocityTests, ConsistencyClampsDampenAndLimits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Dampening is kept within 0 to 1. Infinity goes to 0 like not-a-number and not to the upper
    // bound, so a value that is not finite switches the dampening off.
    const struct { float stored, read; } cases[] = {{2.0f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {nan, 0.0f}, {inf, 0.0f}};
    for (const auto& c : cases)
    {
        ClampVelocityModule module;
        module.m_Dampen = c.stored;
        // A negative limit is raised to 0, and one that is not a number also becomes 0.
        module.m_Magnitude.SetConstant(-3.0f);
        module.m_X.SetConstant(nan);
        module.CheckConsistency();
        // Not-a-number never equals anything, itself included, so this would also fail if one were
        // left in place.
        EXPECT_EQ(module.m_Dampen, c.read);
        EXPECT_EQ(module.m_Magnitude.GetScalar(), 0.0f);
        EXPECT_EQ(module.m_X.GetScalar(), 0.0f);
    }
}

TEST(LimitVelocityTests, NotANumberDampenLeavesVelocitiesFinite)
{
    ClampVelocityModule module;
    module.m_Dampen = std::numeric_limits<float>::quiet_NaN();
    module.m_Magnitude.SetConstant(1.0f);
    // This has to run before Update: it turns the dampening into 0, and no not-a-number reaches
    // the velocities.
    module.CheckConsistency();
    MotionFixture f(1);
    f.particles.velocity[0] = Vector3f(10.0f, 0.0f, 0.0f);
    module.Update(f.settings, f.state, f.particles, 0, 1, 1.0f / 30.0f);
    EXPECT_TRUE(std::isfinite(f.particles.velocity[0].x));
    // With a dampening of 0 none of the excess goes, so 10 stays 10 although the limit is 1.
    EXPECT_EQ(f.particles.velocity[0], Vector3f(10.0f, 0.0f, 0.0f));
}
