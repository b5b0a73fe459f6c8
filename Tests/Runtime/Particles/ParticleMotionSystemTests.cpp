// The lifetime pass of a playing system runs the motion modules in order:
// a force pushes, the limit that follows holds the total speed.
#include <gtest/gtest.h>

#include "Runtime/Particles/ParticleArrays.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using namespace particletests;

class ParticleMotionSystemTests : public ParticleFixture
{
};

TEST_F(ParticleMotionSystemTests, AForceLimitedToTwoMovesAtTwo)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 0.0f, 10.0f, 5.0f, true);
    system->GetInitialModule().GetSpeedCurve().SetConstant(0.0f);
    ForceModule& force = system->GetForceModule();
    force.SetEnabled(true);
    force.m_X.SetConstant(4.0f);
    force.m_Y.SetConstant(0.0f);
    force.m_Z.SetConstant(0.0f);
    ClampVelocityModule& limit = system->GetClampVelocityModule();
    limit.SetEnabled(true);
    limit.m_Magnitude.SetConstant(2.0f);
    limit.m_Dampen = 1.0f;
    VelocityModule& velocity = system->GetVelocityModule();
    velocity.SetEnabled(true);
    velocity.m_X.SetConstant(0.0f);
    velocity.m_Y.SetConstant(1.0f);
    velocity.m_Z.SetConstant(0.0f);
    system->Play();
    system->Emit(3);
    for (int frame = 0; frame < 40; ++frame)
        RunFrame(0.02);
    ASSERT_EQ(3, system->GetParticleCount());
    const ParticleArrays& ps = *system->GetParticles();
    for (int i = 0; i < 3; ++i)
    {
        // The total, animated part included, is held at the limit.
        EXPECT_NEAR(Magnitude(ps.velocity[i] + ps.animatedVelocity[i]), 2.0f, 1e-4f);
        EXPECT_NEAR(ps.animatedVelocity[i].y, 1.0f, 1e-6f);
        EXPECT_GT(ps.position[i].x, 1.0f);
    }
}
