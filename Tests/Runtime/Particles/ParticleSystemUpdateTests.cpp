/*
 * Steps particle systems and checks emission, ageing, death, collision messages, sub-emission and
 * membership of the update list. Some tests call Update directly with a chosen step, which
 * isolates one system's arithmetic; others use RunFrame, which brings in the list and the time
 * settings. Results land in the system's ParticleArrays and playback state, which the tests read
 * back and sometimes set by hand. The time scale and the graphics device reach beyond one system,
 * so the tests that replace them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using particletests::MakePlain;

namespace
{
class ParticleSystemUpdateTests : public particletests::ParticleFixture
{
};

// The steps at which a count changes, stepping `dt` by hand.
std::vector<int> StepsThatEmit(ParticleSystem& system, float dt, int steps)
{
    // Only the particle count is watched, so births and deaths that cancel out go unseen and a net
    // loss counts as a change. The caller uses a lifetime of 100 s to keep deaths out.
    std::vector<int> emitted;
    size_t previous = system.GetParticleCount();
    for (int step = 1; step <= steps; ++step)
    {
        system.Update(*system.GetParticles(), dt, false, false, 0);
        if (system.GetParticleCount() != previous)
            emitted.push_back(step);
        previous = system.GetParticleCount();
    }
    return emitted;
}
}

TEST_F(ParticleSystemUpdateTests, RateTenAtSixtiethSecondStepsEmitsOnTheKnownSteps)
{
    ParticleSystem* system = MakeSystem();
    // The arguments are rate, lifetime, length and looping: ten particles a second, each living
    // 100 s, in a 5 s loop.
    MakePlain(*system, 10.0f, 100.0f, 5.0f, true);
    system->Play(true);
    const float dt = 0.016666668f;
    const std::vector<int> emitted = StepsThatEmit(*system, dt, 60);
    ASSERT_GE(emitted.size(), 7u);
    // Ten a second at sixty steps a second would ideally be one every six steps. The gaps here are
    // 6, 5, 6, 6, 6 and 7, so the list pins the float arithmetic and not just the average rate.
    EXPECT_EQ((std::vector<int>{7, 13, 18, 24, 30, 36, 43}), std::vector<int>(emitted.begin(), emitted.begin() + 7));
    EXPECT_EQ(9u, system->GetParticleCount());
}

TEST_F(ParticleSystemUpdateTests, SubStepsAreAtMostThirtyMilliseconds)
{
    // A delta is split into the fewest equal parts no longer than 0.03: 0.1 / 0.03 is 3.33, hence
    // four parts of 0.025. The other two already fit and stay whole.
    EXPECT_EQ(0.025f, ParticleSystemUpdater::ComputeSubStep(0.1f));
    EXPECT_EQ(0.03f, ParticleSystemUpdater::ComputeSubStep(0.03f));
    EXPECT_EQ(0.02f, ParticleSystemUpdater::ComputeSubStep(0.02f));
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 0.0f, 1.0f, 5.0f, true);
    system->Play(true);
    system->Update(*system->GetParticles(), 0.1f, false, false, 0);
    EXPECT_EQ(4, system->GetState().stepsTaken);
    EXPECT_FLOAT_EQ(0.1f, system->GetState().time);
}

TEST_F(ParticleSystemUpdateTests, BacklogsAreCaughtUpInLargerSteps)
{
    // Sets the size of the fine steps that end the catch-up: the last 5 s take 250 steps of 0.02
    // s, where the 0.03 s limit would give 167.
    time->SetFixedDeltaTime(0.02f);
    struct Row
    {
        float backlog;
        float length;
        int steps;
        int loops;
    } rows[] = {
        // Seven 1 s steps bring 12 s down to 5 s, then 250 steps of 0.02 s.
        {12.0f, 1.0f, 257, 12},
        // Sixteen 0.2 s steps: float leaves 5.0000005 after fifteen; then 240.
        {8.0f, 1.0f, 256, 8},
    };
    for (const Row& row : rows)
    {
        ParticleSystem* system = MakeSystem();
        MakePlain(*system, 0.0f, 1.0f, row.length, true);
        system->Play(true);
        system->Update(*system->GetParticles(), row.backlog, true, false, 0);
        EXPECT_EQ(row.steps, system->GetState().stepsTaken) << row.backlog;
        // One loop of slack, because length and backlog are whole seconds and rounding decides
        // whether the last wrap still falls inside the backlog.
        EXPECT_NEAR(row.loops, system->GetState().loopCount, 1) << row.backlog;
    }
}

TEST_F(ParticleSystemUpdateTests, ParticlesDieAboveOneHundredPercentOnly)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 0.0f, 1.0f, 5.0f, true);
    system->Emit(3);
    ParticleArrays& particles = *system->GetParticles();
    ASSERT_EQ(3u, particles.array_size());
    particles.agePercent[0] = 99.0f;
    particles.agePercent[1] = 50.0f;
    particles.agePercent[2] = 97.5f;
    particles.position[2] = Vector3f(7.0f, 0.0f, 0.0f);
    // 0.01 s at 1 s of lifetime is one percent: 99 reaches exactly 100 and lives.
    system->GetState().playing = true;
    // Leaves the ages at 100, 51 and 98.5. The next step takes the first to 101, so it dies, and
    // the particle moved into its slot goes from 98.5 to 99.5.
    system->Update(particles, 0.01f, false, false, 0);
    EXPECT_EQ(3u, particles.array_size());
    system->Update(particles, 0.01f, false, false, 0);
    // Particle 0 died; the last one moved into its slot and was aged in the same pass.
    ASSERT_EQ(2u, particles.array_size());
    EXPECT_FLOAT_EQ(7.0f, particles.position[0].x);
    EXPECT_NEAR(99.5f, particles.agePercent[0], 0.001f);
}

TEST_F(ParticleSystemUpdateTests, SeveralDeathsInOneStepLeaveTheSurvivorsInSwapOrderWithOrWithoutGravity)
{
    for (const float modifier : {0.0f, 1.0f})
    {
        SCOPED_TRACE(modifier);
        ParticleSystem* system = MakeSystem();
        MakePlain(*system, 0.0f, 1.0f, 5.0f, true);
        system->GetInitialModule().SetGravityModifier(modifier);
        system->Emit(6);
        ParticleArrays& particles = *system->GetParticles();
        ASSERT_EQ(6u, particles.array_size());
        // One percent a step: all but the particles tagged 1 and 4 pass 100.
        const float ages[6] = {99.5f, 10.0f, 99.2f, 99.8f, 20.0f, 99.4f};
        for (size_t i = 0; i < 6; ++i)
        {
            particles.agePercent[i] = ages[i];
            particles.position[i] = Vector3f(float(i), 0.0f, 0.0f);
            particles.velocity[i] = Vector3f(0.0f, 1.0f, 0.0f);
            // Leftover animated velocity that the step must clear before moving anything: if it
            // were added, x would shift by 5 * 0.01 = 0.05 and the tag check would fail.
            particles.animatedVelocity[i] = Vector3f(5.0f, 5.0f, 5.0f);
        }
        system->GetState().playing = true;
        const float h = 0.01f;
        const Vector3f dv = system->GetInitialModule().GetGravity(system->GetSettings(), system->GetState()) * h;
        EXPECT_EQ(modifier != 0.0f, dv.y < 0.0f);
        system->Update(particles, h, false, false, 0);
        // Slot 0 takes the last particle (dead too), then particle 4; slot 2
        // takes particle 3, dead as well.
        ASSERT_EQ(2u, particles.array_size());
        const size_t tags[2] = {4, 1};
        for (size_t slot = 0; slot < 2; ++slot)
        {
            const float v = modifier != 0.0f ? 1.0f + dv.y : 1.0f;
            EXPECT_FLOAT_EQ(float(tags[slot]), particles.position[slot].x);
            EXPECT_FLOAT_EQ(v, particles.velocity[slot].y);
            // The position moves by the velocity that already includes gravity, so velocity has to
            // be updated first.
            EXPECT_FLOAT_EQ(v * h, particles.position[slot].y);
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), particles.animatedVelocity[slot]);
            // The age follows the tag and not the slot: slot 0 holds particle 4, going from 20 to
            // 21. A moved particle that was aged twice or skipped would fail here.
            EXPECT_NEAR(ages[tags[slot]] + 1.0f, particles.agePercent[slot], 0.001f);
        }
    }
}

// Runs of particles of every length up to a few registers' worth, each
// particle with its own velocity (negative zeros among them) and age: each
// one ends exactly where its own velocity, gravity and the step put it.
TEST_F(ParticleSystemUpdateTests, EveryParticleOfALongRunTakesTheWholeStepBitForBit)
{
    // With registers of four floats, 13 particles make three full groups and one left over; the
    // smaller counts cover the other remainders.
    for (const float modifier : {0.0f, 1.0f})
        for (size_t count = 1; count <= 13; ++count)
        {
            SCOPED_TRACE(testing::Message() << "gravity " << modifier << ", " << count << " particles");
            ParticleSystem* system = MakeSystem();
            MakePlain(*system, 0.0f, 1.0f, 5.0f, true);
            system->GetInitialModule().SetGravityModifier(modifier);
            system->GetInitialModule().SetMaxNumParticles(100);
            system->Emit((int)count);
            ParticleArrays& particles = *system->GetParticles();
            ASSERT_EQ(count, particles.array_size());
            std::vector<Vector3f> position(count), velocity(count);
            std::vector<float> age(count);
            for (size_t i = 0; i < count; ++i)
            {
                const float f = float(i);
                position[i] = particles.position[i] = Vector3f(f * 1.5f, -0.0f, 3.0f - f);
                // Particles 0, 3, 6, 9 and 12 get an x velocity of -0.0, whose sign is lost if a
                // zero vector is added to it.
                velocity[i] = particles.velocity[i] = Vector3f(i % 3 == 0 ? -0.0f : f * 0.25f, 2.0f - f, 0.125f * f);
                particles.animatedVelocity[i] = Vector3f(5.0f, -5.0f, 5.0f);
                // The oldest starts at 10 + 3 * 12 = 46 percent and gains one, so none dies and
                // the indices stay in line with the saved copies.
                age[i] = particles.agePercent[i] = 10.0f + 3.0f * f;
            }
            system->GetState().playing = true;
            const float h = 0.01f;
            const Vector3f dv = system->GetInitialModule().GetGravity(system->GetSettings(), system->GetState()) * h;
            system->Update(particles, h, false, false, 0);
            ASSERT_EQ(count, particles.array_size());
            const Vector3f zero(0.0f, 0.0f, 0.0f);
            for (size_t i = 0; i < count; ++i)
            {
                SCOPED_TRACE(i);
                // Without gravity the velocity is taken as it is, since -0.0 + 0.0 gives +0.0 and
                // would change the expected sign.
                const Vector3f v = modifier != 0.0f ? velocity[i] + dv : velocity[i];
                // The added zero is the cleared animated velocity. It is not redundant: it turns a
                // -0.0 velocity into +0.0 before the multiplication, which can decide the sign of
                // a zero result.
                const Vector3f p = position[i] + (v + zero) * h;
                // Keep this order of operations: regrouping the factors can change the last bit,
                // and the age is compared exactly.
                const float a = age[i] + h * 100.0f * particles.invStartLifetime[i];
                for (int axis = 0; axis < 3; ++axis)
                {
                    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check.
                    EXPECT_EQ(std::signbit(v[axis]), std::signbit(particles.velocity[i][axis]));
                    EXPECT_EQ(v[axis], particles.velocity[i][axis]);
                    EXPECT_EQ(p[axis], particles.position[i][axis]);
                    EXPECT_EQ(std::signbit(p[axis]), std::signbit(particles.position[i][axis]));
                    EXPECT_EQ(0.0f, particles.animatedVelocity[i][axis]);
                }
                EXPECT_EQ(a, particles.agePercent[i]);
            }
        }
}

TEST_F(ParticleSystemUpdateTests, ANonLoopingSystemStopsAndLeavesTheListWhenItsParticlesAreGone)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 10.0f, 0.5f, 2.0f, false);
    system->Play(true);
    // Two seconds of emission plus half a second for the last particle take about 125 frames. The
    // bound of 200 ends the loop even if the system stays in the list, which an index of 0 or more
    // means.
    for (int frame = 0; frame < 200 && system->GetUpdateIndex() >= 0; ++frame)
        RunFrame(0.02);
    EXPECT_TRUE(system->GetState().stopped);
    EXPECT_TRUE(system->GetState().stopEmitting);
    EXPECT_FALSE(system->GetState().playing);
    EXPECT_EQ(-1, system->GetUpdateIndex());
    EXPECT_EQ(0u, system->GetParticleCount());
    // The time stays at the 2 s length although frames went on until the last particle was gone.
    EXPECT_FLOAT_EQ(2.0f, system->GetState().time);
}

TEST_F(ParticleSystemUpdateTests, AStartDelayEmitsNothingDuringItsFirstSecond)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 50.0f, 5.0f, 5.0f, true);
    system->GetSettings().startDelay.SetConstant(1.0f);
    system->Play(true);
    // These 49 steps make 0.98 s, just inside the delay. The five after them reach 1.08 s, and at
    // 50 a second a few particles must have appeared by then.
    for (int frame = 0; frame < 49; ++frame)
        system->Update(*system->GetParticles(), 0.02f, false, false, 0);
    EXPECT_EQ(0u, system->GetParticleCount());
    for (int frame = 0; frame < 5; ++frame)
        system->Update(*system->GetParticles(), 0.02f, false, false, 0);
    EXPECT_GT(system->GetParticleCount(), 0u);
}

TEST_F(ParticleSystemUpdateTests, TimeScaleZeroChangesNothingAndSchedulesNothing)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 100.0f, 5.0f, 5.0f, true);
    system->Play(true);
    RunFrame(0.1);
    const size_t count = system->GetParticleCount();
    const float t = system->GetState().time;
    time->SetTimeScale(0.0f);
    for (int i = 0; i < 3; ++i)
        RunFrame(0.1);
    EXPECT_EQ(count, system->GetParticleCount());
    EXPECT_EQ(t, system->GetState().time);
    time->SetTimeScale(1.0f);
}

// Fault: an unbounded rate wrapped the float-to-int conversions.
TEST_F(ParticleSystemUpdateTests, AnUnboundedRateSaturatesAtTheLimit)
{
    ParticleSystem* system = MakeSystem();
    // Over 0.02 s this rate asks for 2e10 particles, far more than the 2147483647 a 32-bit int can
    // hold, so the limit must apply before any conversion.
    MakePlain(*system, 1e12f, 5.0f, 5.0f, true);
    system->GetInitialModule().SetMaxNumParticles(100);
    system->Play(true);
    EXPECT_EQ(100u, system->GetParticles()->position.capacity());
    system->Update(*system->GetParticles(), 0.02f, false, false, 0);
    EXPECT_EQ(100u, system->GetParticleCount());
    // No remainder is carried over, so the particles cut off by the limit are not owed to the next
    // step.
    EXPECT_EQ(0.0f, system->GetState().emissionFraction);
}

// Fault: a speed of 0 never computed the bounds, and their empty box reached
// the renderer as a NaN centre.
TEST_F(ParticleSystemUpdateTests, ASystemAtSpeedZeroHandsOverFiniteBounds)
{
    ParticleSystem* system = MakeSystem();
    system->GetGameObject().GetTransformComponent()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    system->GetSettings().speed = 0.0f;
    system->Play(true);
    RunFrame(0.02);
    RunFrame(0.02);
    const AABB bounds = system->GetRendererBounds();
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_TRUE(std::isfinite(bounds.m_Center[axis])) << axis;
        EXPECT_TRUE(std::isfinite(bounds.m_Extent[axis])) << axis;
    }
    // The box has to sit at the object's height of 2; a finite box left at the origin would pass
    // the loop above.
    EXPECT_FLOAT_EQ(2.0f, bounds.m_Center.y);
}

// Fault: a system emitted on an inactive object stayed in the list after its
// destruction, which skips Deactivate.
TEST_F(ParticleSystemUpdateTests, ASystemDestroyedWhileListedLeavesTheList)
{
    ParticleSystem* system = MakeSystem();
    Kemra::GameObject& gameObject = system->GetGameObject();
    gameObject.SetActive(false);
    const int before = ParticleSystem::GetUpdateListCount();
    // Emitting lists the system even though its object is inactive, and the raised count proves
    // there is an entry for the destruction to remove.
    system->Emit(5);
    EXPECT_EQ(before + 1, ParticleSystem::GetUpdateListCount());
    // Taken out of the fixture's list while the pointer is still valid, so that list keeps no
    // pointer to a destroyed object.
    made.erase(std::find(made.begin(), made.end(), &gameObject));
    DestroyObjectImmediate(&gameObject, false);
    EXPECT_EQ(before, ParticleSystem::GetUpdateListCount());
    for (int frame = 0; frame < 3; ++frame)
        RunFrame(0.02);
}

TEST_F(ParticleSystemUpdateTests, GroupsRunTheirJobsAndFinishedSystemsLeave)
{
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 8; ++i)
    {
        ParticleSystem* system = MakeSystem();
        MakePlain(*system, 20.0f + i, 5.0f, 5.0f, true);
        system->GetCollisionModule().SetEnabled(i % 2 == 0);
        system->Play(true);
        systems.push_back(system);
    }
    // Thirty frames make one second, in which the slowest system emits about 20 particles. The
    // limit of 15 leaves room for rounding, and the 5 s lifetime keeps deaths out.
    for (int frame = 0; frame < 30; ++frame)
        RunFrame(1.0 / 30.0);
    for (ParticleSystem* system : systems)
    {
        EXPECT_GT(system->GetParticleCount(), 15u);
        EXPECT_GE(system->GetUpdateIndex(), 0);
    }
    systems[3]->Stop();
    systems[3]->Clear(false, false);
    // No frame runs in between, so stopping and then clearing takes the system off the list
    // directly.
    EXPECT_EQ(-1, systems[3]->GetUpdateIndex());
}

TEST_F(ParticleSystemUpdateTests, TheRaycastBudgetIsSharedAndQualityTwoCastsEveryFifthFrame)
{
    ParticleSystemUpdateList& list = *GetParticleSystemUpdateList();
    ParticleSystem* fine = MakeSystem("Fine");
    ParticleSystem* coarse = MakeSystem("Coarse");
    for (ParticleSystem* system : {fine, coarse})
    {
        system->GetCollisionModule().SetEnabled(true);
        system->GetCollisionModule().m_Type = 1;
        system->Emit(6);
    }
    fine->GetCollisionModule().m_Quality = 1;
    coarse->GetCollisionModule().m_Quality = 2;
    std::vector<int> coarseBudgets;
    for (int frame = 0; frame < 10; ++frame)
    {
        // Called alone, without simulating, so both systems keep their six particles through all
        // ten rounds.
        ParticleSystemUpdater::DistributeRaycastBudget(list, 8);
        coarseBudgets.push_back(coarse->GetRaycastBudget());
        if (frame == 0)
        {
            // The coarse system is still waiting, so all eight rays are free, yet the fine one
            // gets no more than its six particles can use.
            EXPECT_EQ(6, fine->GetRaycastBudget());
        }
    }
    // Quality 2 waits four frames after its first, then takes part once.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 4, 0, 0, 0, 0, 4}), coarseBudgets);
}

TEST_F(ParticleSystemUpdateTests, TheUnloadCallbackRunsAWholeParticleFrame)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 100.0f, 5.0f, 5.0f, true);
    system->Play(true);
    RunFrame(0.02);
    const size_t before = system->GetParticleCount();
    // Nothing else runs between the two counts, so the growth must come from the callback.
    GlobalCallbacks::Get().unloadUnusedAssets.Invoke();
    EXPECT_GT(system->GetParticleCount(), before);
}

TEST_F(ParticleSystemUpdateTests, CollisionMessagesGoOutOncePerBodyAndFrame)
{
    ParticleSystem* system = MakeSystem("Sprayer");
    auto* own = static_cast<particletests::CollisionProbe*>(
        AddComponentByName(system->GetGameObject(), "ParticleCollisionProbe", nullptr)
            ? system->GetGameObject().QueryComponentByExactClassID(particletests::CollisionProbe::kClassID)
            : nullptr);
    ASSERT_NE(nullptr, own);
    std::vector<particletests::CollisionProbe*> bodies;
    for (const char* name : {"Wall", "Floor"})
    {
        ParticleSystem* holder = MakeSystem(name);
        AddComponentByName(holder->GetGameObject(), "ParticleCollisionProbe", nullptr);
        bodies.push_back(static_cast<particletests::CollisionProbe*>(
            holder->GetGameObject().QueryComponentByExactClassID(particletests::CollisionProbe::kClassID)));
    }
    ParticleArrays& particles = *system->GetParticles();
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // Sorted by body: three hits on the wall, one on the floor, in one frame.
    const int wall = bodies[0]->GetInstanceID();
    const int floor = bodies[1]->GetInstanceID();
    // The floor's hit splits the wall's on purpose: one message per body depends on the sort
    // bringing equal IDs together.
    for (int body : {wall, wall, floor, wall})
        particles.AddCollisionEvent(ParticleCollisionEvent(zero, zero, zero, body, body));
    particles.SortCollisionEvents();
    // Events are collected in one buffer and sent from the other, so sorting, swapping and sending
    // must keep this order.
    particles.SwapCollisionEventBuffers();
    system->SendCollisionMessages();
    // In body order: the events were sorted by body instance ID.
    const bool wallFirst = wall < floor;
    ASSERT_EQ(2u, own->heard.size());
    // Which body has the smaller ID depends on how the IDs were handed out, so either order is
    // accepted.
    EXPECT_EQ(&bodies[wallFirst ? 0 : 1]->GetGameObject(), own->heard[0]);
    EXPECT_EQ(&bodies[wallFirst ? 1 : 0]->GetGameObject(), own->heard[1]);
    ASSERT_EQ(1u, bodies[0]->heard.size());
    EXPECT_EQ(&system->GetGameObject(), bodies[0]->heard[0]);
    EXPECT_EQ(1u, bodies[1]->heard.size());
}

TEST_F(ParticleSystemUpdateTests, QueuedSubEmissionsAreEmittedByTheFinalisation)
{
    ParticleSystem* parent = MakeSystem("Parent");
    ParticleSystem* child = MakeSystem("Child");
    MakePlain(*child, 0.0f, 5.0f, 5.0f, true);
    parent->GetSubModule().SetEnabled(true);
    // Each kind owns two neighbouring slots, so the first one for deaths is at twice the kind's
    // value. The second stays unset, which is why one snapshot is expected.
    parent->GetSubModule().m_SubEmitters[2 * kSubEmitterDeath] = PPtr<ParticleSystem>(child);
    parent->Play(true);
    // Raised by hand before PreUpdate so that the step is prepared as for a job; the snapshots and
    // the queue checked below are the result.
    parent->GetState().inJobUpdate = true;
    parent->PreUpdate(0.02f, false);
    ParticleSystemPlaybackState& state = parent->GetState();
    ASSERT_EQ(1, state.snapshotCounts[kSubEmitterDeath]);
    EXPECT_EQ(child, state.snapshots[kSubEmitterDeath][0].system);
    EXPECT_TRUE(child->GetState().isSubEmitter);
    ASSERT_GT(state.subEmissionCapacity, 0);
    SubEmissionRequest request;
    request.kind = kSubEmitterDeath;
    request.index = 0;
    request.parameters.count = 6;
    request.parameters.position = Vector3f(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(state.QueueSubEmission(request));
    // An index past the kind's list emits nothing.
    request.index = 1;
    // Queueing accepts the bad index too. It is dropped later, which is why the child, whose own
    // rate is 0, ends with 6 particles and not 12.
    EXPECT_TRUE(state.QueueSubEmission(request));
    parent->FinalizeUpdate();
    EXPECT_EQ(6u, child->GetParticleCount());
    EXPECT_EQ(0, state.subEmissionCount);
    EXPECT_EQ(nullptr, state.subEmissionQueue);
}

TEST_F(ParticleSystemUpdateTests, RenderTimeEvaluationCopiesColourAndSizeAndTheFirstFrame)
{
    ParticleSystem* system = MakeSystem();
    MakePlain(*system, 0.0f, 5.0f, 5.0f, true);
    system->GetInitialModule().GetColor().maxColor = ColorRGBA32(9, 8, 7, 6);
    system->GetInitialModule().GetSizeCurve().SetConstant(0.25f);
    system->Emit(3);
    ColorRGBA32 colors[2];
    float sizes[2];
    // Preset to 5 so that the zeros checked below must have been written by the call.
    float frames[2] = {5.0f, 5.0f};
    // The range runs from particle 1 up to but not including 3, and results start at element 0 of
    // the outputs, so two elements are enough.
    ParticleSystem::EvaluateRenderModules(*system->GetParticles(), colors, sizes, frames, 1, 3);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(ColorRGBA32(9, 8, 7, 6), colors[i]);
        EXPECT_EQ(0.25f, sizes[i]);
        EXPECT_EQ(0.0f, frames[i]);
    }
}

namespace
{
// A device that records the CPU fences it is asked to wait for.
class FenceRecordingDevice : public NullGfxDevice
{
public:
    FenceRecordingDevice() : NullGfxDevice(kGfxRendererOpenGLES20) {}
    void WaitOnCPUFence(uint64_t fence) override { waited.push_back(fence); }
    std::vector<uint64_t> waited;
};
}

TEST_F(ParticleSystemUpdateTests, TheGeometryFenceIsWaitedOnceThroughTheDevice)
{
    FenceRecordingDevice device;
    // The previous device must be put back before the test ends, because the recording device is a
    // local that is destroyed there.
    GfxDevice* previous = SetGfxDevice(&device);
    ParticleSystem::SetGeometryFence(42);
    ParticleSystem::WaitForUpdateJobs();
    // The first wait uses up the fence; if it stayed set, 42 would be recorded twice.
    ParticleSystem::WaitForUpdateJobs();
    SetGfxDevice(previous);
    EXPECT_EQ(std::vector<uint64_t>{42}, device.waited);
}
