// World-space particles take on part of their emitter's velocity: the one at
// birth (once, or through a curve over their age) or the present one.
#include <gtest/gtest.h>

#include "Runtime/Particles/InheritVelocityModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Tests/Runtime/Particles/ParticleCurveSupport.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using namespace particletests;

namespace
{
// Keeps three sources of motion on separate axes, so a result shows where it came from: the
// particles' own velocity is on x, the emitter velocity at birth on y and the present one on z.
struct InheritFixture
{
    explicit InheritFixture(size_t n, bool withBirthVelocity)
    {
        // Switched on before Resize, so that the optional birth velocities are sized with the
        // other arrays before the loop writes them.
        if (withBirthVelocity)
            particles.EnableEmitterVelocity();
        particles.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            particles.velocity[i] = Vector3f(1.0f, 0.0f, 0.0f);
            particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
            particles.randomSeed[i] = uint32_t(i);
            particles.agePercent[i] = 50.0f;
            if (withBirthVelocity)
                particles.emitterVelocity[i] = Vector3f(0.0f, 4.0f, 0.0f);
        }
        settings.moveWithTransform = false;
        state.emitterVelocity = Vector3f(0.0f, 0.0f, 10.0f);
    }
    ParticleSystemReadOnlySettings settings;
    ParticleSystemPlaybackState state;
    ParticleArrays particles;
};
}

TEST(InheritVelocityTests, LocalSystemsAreUntouchedInEveryMode)
{
    for (int mode : {kInheritVelocityInitial, kInheritVelocityCurrent})
    {
        InheritVelocityModule module;
        module.m_Mode = mode;
        InheritFixture f(2, false);
        // Particles that move with the transform already follow the emitter, so inheriting its
        // velocity too would count that motion twice.
        f.settings.moveWithTransform = true;
        module.Start(f.settings, f.state, f.particles, 0, 0.0f);
        module.Update(f.settings, f.state, f.particles, 0, 2);
        EXPECT_EQ(f.particles.velocity[0], Vector3f(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(f.particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, 0.0f));
    }
}

TEST(InheritVelocityTests, InitialConstantActsOnceAtBirth)
{
    InheritVelocityModule module;
    module.m_Curve.SetConstant(1.0f);
    InheritFixture f(2, false);
    // Starts from index 1, so particle 0 counts as already alive and keeps its velocity. Particle
    // 1 gains 1.0 times the present 10 on z.
    module.Start(f.settings, f.state, f.particles, 1, 0.0f);
    EXPECT_EQ(f.particles.velocity[0], Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(f.particles.velocity[1], Vector3f(1.0f, 0.0f, 10.0f));
    // The constant was added to the lasting velocity at birth; adding it again here would double
    // it.
    module.Update(f.settings, f.state, f.particles, 0, 2);
    EXPECT_EQ(f.particles.animatedVelocity[1], Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(InheritVelocityTests, CurrentModeFollowsThePresentEmitterVelocity)
{
    InheritVelocityModule module;
    module.m_Mode = kInheritVelocityCurrent;
    module.m_Curve.SetConstant(0.5f);
    InheritFixture f(2, false);
    module.Start(f.settings, f.state, f.particles, 0, 0.0f);
    module.Update(f.settings, f.state, f.particles, 0, 2);
    EXPECT_EQ(f.particles.velocity[0], Vector3f(1.0f, 0.0f, 0.0f));
    // Half of 10. It goes into the animated velocity, so the particle's own velocity stays as it
    // was.
    EXPECT_EQ(f.particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, 5.0f));
    // Cleared by hand so that the second update starts from zero, as the first one did. With the
    // emitter at rest it must stay zero.
    f.particles.animatedVelocity[0] = Vector3f(0.0f, 0.0f, 0.0f);
    f.state.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    module.Update(f.settings, f.state, f.particles, 0, 2);
    EXPECT_EQ(f.particles.animatedVelocity[0], Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(InheritVelocityTests, InitialCurveFadesTheBirthVelocityOverTheAge)
{
    InheritVelocityModule module;
    // A straight line from 1 down to 0: the slopes of -1 match the line between the keys. Ages of
    // 0, 50 and 100 percent give 1, 0.5 and 0 of the birth velocity 4, hence 4, 2 and 0.
    module.m_Curve.SetMaxCurve(MakeCurve({Keyframe(0.0f, 1.0f, -1.0f, -1.0f), Keyframe(1.0f, 0.0f, -1.0f, -1.0f)}));
    module.m_Curve.SetState(kMMCCurve);
    InheritFixture f(3, true);
    f.particles.agePercent[0] = 0.0f;
    f.particles.agePercent[2] = 100.0f;
    module.Update(f.settings, f.state, f.particles, 0, 3);
    EXPECT_NEAR(f.particles.animatedVelocity[0].y, 4.0f, 1e-5f);
    EXPECT_NEAR(f.particles.animatedVelocity[1].y, 2.0f, 1e-5f);
    EXPECT_NEAR(f.particles.animatedVelocity[2].y, 0.0f, 1e-5f);
    // The present emitter velocity of 10 on z must not leak into this mode.
    EXPECT_EQ(f.particles.animatedVelocity[1].z, 0.0f);
}

class InheritVelocitySystemTests : public ParticleFixture
{
};

TEST_F(InheritVelocitySystemTests, AParticleBornOnAMovingEmitterKeepsItsVelocity)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 0.0f, 10.0f, 5.0f, true);
    system->GetSettings().moveWithTransform = false;
    // No start speed, so the velocity found at the end comes from the emitter alone.
    system->GetInitialModule().GetSpeedCurve().SetConstant(0.0f);
    system->GetInheritVelocityModule().SetEnabled(true);
    system->GetInheritVelocityModule().m_Curve.SetConstant(1.0f);
    system->Play();
    Transform* transform = system->GetGameObjectPtr()->GetTransformComponent();
    RunFrame(0.02);
    // A move of 0.2 in a frame of 0.02 s is 10 units per second. The frame before it gives the
    // emitter a position to measure from.
    transform->SetPosition(Vector3f(0.0f, 0.0f, 0.2f));
    RunFrame(0.02);
    system->Emit(1);
    // The emitter now rests for two frames, and the particle must keep the 10 it had at birth.
    RunFrame(0.02);
    RunFrame(0.02);
    ASSERT_EQ(1u, system->GetParticles()->array_size());
    EXPECT_NEAR(system->GetParticles()->velocity[0].z, 10.0f, 1e-3f);
}
