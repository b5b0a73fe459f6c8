// Sub systems emit at their parent's particles: while they live after the
// sub system's delay and within its cycle, and in a burst when they die.
#include <gtest/gtest.h>

#include "Runtime/Particles/ParticleArrays.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using namespace particletests;

namespace
{
class SubEmitterTests : public ParticleFixture
{
protected:
    // A parent emitting `count` particles at once that live `lifetime`.
    ParticleSystem* MakeParent(int count, float lifetime)
    {
        ParticleSystem* parent = MakeSystem("Parent");
        MakePlain(*parent, 0.0f, lifetime, 100.0f, false);
        parent->GetInitialModule().GetSpeedCurve().SetConstant(1.0f);
        // The burst count comes first, as SetBurst then fills slot 0 of that list. The smallest
        // and largest count are the same, so the number of parents is exact.
        parent->GetEmissionModule().SetBurstCount(1);
        parent->GetEmissionModule().SetBurst(0, 0.0f, (uint16_t)count, (uint16_t)count);
        parent->GetSubModule().SetEnabled(true);
        return parent;
    }
    // A stopped sub system whose particles outlive the test.
    ParticleSystem* MakeSub(float rate)
    {
        ParticleSystem* sub = MakeSystem("Sub");
        MakePlain(*sub, rate, 1000.0f, 1.0f, true);
        return sub;
    }
    void RunFor(double seconds)
    {
        // Adding 0.5 before the cast rounds to the nearest frame, so a quotient just below a whole
        // number loses none: 0.06 gives 3 frames, 0.1 gives 5.
        for (int i = 0; i < (int)(seconds / 0.02 + 0.5); ++i)
            RunFrame(0.02);
    }
};
}

TEST_F(SubEmitterTests, OnlyTheSecondBirthReferenceIsIndexZero)
{
    ParticleSystem* parent = MakeParent(1, 1.0f);
    ParticleSystem* sub = MakeSub(0.0f);
    // Slot 0 stays empty on purpose: the lookup must skip it and pack the references it finds from
    // the front, so this one comes out as births[0].
    parent->GetSubModule().m_SubEmitters[1] = PPtr<ParticleSystem>(sub);
    ParticleSystem* births[SubModule::kPerKind] = {};
    ASSERT_EQ(1, parent->GetSubModule().GetBirthSubEmitters(births));
    EXPECT_EQ(sub, births[0]);
    EXPECT_EQ(1, parent->GetSubModule().GetSubEmitterCount(kSubEmitterBirth));
    EXPECT_EQ(0, parent->GetSubModule().GetSubEmitterCount(kSubEmitterDeath));
    // A kind that is neither birth nor death counts as having no sub systems.
    EXPECT_EQ(0, parent->GetSubModule().GetSubEmitterCount(7));
}

TEST_F(SubEmitterTests, EveryDyingParentBurstsItsDeathSystem)
{
    ParticleSystem* parent = MakeParent(3, 0.1f);
    // With a rate of 0 the burst is the sole source of particles, so the total is 3 deaths times
    // 10.
    ParticleSystem* sub = MakeSub(0.0f);
    sub->GetEmissionModule().SetBurstCount(1);
    sub->GetEmissionModule().SetBurst(0, 0.0f, 10, 10);
    parent->GetSubModule().m_SubEmitters[4] = PPtr<ParticleSystem>(sub);
    parent->Play();
    // Three frames reach 0.06 s, short of the 0.1 s lifetime; the five after them reach 0.16 s,
    // when all three parents are dead.
    RunFor(0.06);
    ASSERT_EQ(3, parent->GetParticleCount());
    EXPECT_EQ(0, sub->GetParticleCount());
    RunFor(0.1);
    EXPECT_EQ(0, parent->GetParticleCount());
    EXPECT_EQ(30, sub->GetParticleCount());
}

TEST_F(SubEmitterTests, BirthSystemsRunOnTheParentsAgeWithinTheirCycle)
{
    ParticleSystem* parent = MakeParent(1, 10.0f);
    ParticleSystem* sub = MakeSub(10.0f);
    sub->GetSettings().looping = false;
    sub->GetSettings().lengthInSec = 2.0f;
    // Delay and length together let the sub system emit while its parent is 1 s to 3 s old: 2 s at
    // 10 per second make 20 particles.
    sub->GetSettings().startDelay.SetConstant(1.0f);
    parent->GetSubModule().m_SubEmitters[0] = PPtr<ParticleSystem>(sub);
    parent->Play();
    RunFor(0.9);
    EXPECT_EQ(0, sub->GetParticleCount());
    // The parent is now 1.9 s old, so about 0.9 s of emission lies behind it.
    RunFor(1.0);
    const int midway = sub->GetParticleCount();
    EXPECT_NEAR(midway, 10, 2);
    RunFor(1.2);
    const int after = sub->GetParticleCount();
    EXPECT_NEAR(after, 20, 2);
    // Sub particles live 1000 s, so an unchanged count means that nothing was emitted after the
    // cycle.
    RunFor(1.0);
    EXPECT_EQ(after, sub->GetParticleCount());
}

TEST_F(SubEmitterTests, ADisabledModuleEmitsNothing)
{
    ParticleSystem* parent = MakeParent(2, 0.1f);
    parent->GetSubModule().SetEnabled(false);
    ParticleSystem* sub = MakeSub(10.0f);
    sub->GetEmissionModule().SetBurstCount(1);
    sub->GetEmissionModule().SetBurst(0, 0.0f, 10, 10);
    // One system sits in a birth and a death slot, with a rate and a burst, so either path would
    // show. The 0.3 s run covers the parents' whole life and their death at 0.1 s.
    parent->GetSubModule().m_SubEmitters[0] = PPtr<ParticleSystem>(sub);
    parent->GetSubModule().m_SubEmitters[4] = PPtr<ParticleSystem>(sub);
    parent->Play();
    RunFor(0.3);
    EXPECT_EQ(0, sub->GetParticleCount());
}
