// The legacy emitter and animator on the main thread, frame by frame on the
// fixture's clock through the legacy module's hook.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Particles/ParticleSystemTestSupport.h"

using namespace particletests;

namespace
{
// Frame counts in the tests rest on this length: 0.5 s of energy, for example, lasts 30 frames.
constexpr double kFrame = 1.0 / 60.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Adds to the base fixture a manager for delayed calls and fresh random generators. Tests either
// step whole frames with LegacyFrame or call the emitter and animator directly.
class LegacyParticleTests : public ParticleFixture
{
protected:
    void SetUp() override
    {
        ParticleFixture::SetUp();
        delayed = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kDelayedCallManager, delayed);
        // The generators are shared by all emitters and outlive a test, so each test starts them
        // anew.
        LegacyParticles::ResetRandomGenerators();
    }
    void TearDown() override
    {
        // The base fixture is torn down while the manager is still registered. The context is
        // cleared before the manager is deleted, so it never holds a dangling pointer.
        ParticleFixture::TearDown();
        SetManagerInContext(kDelayedCallManager, nullptr);
        DeleteObject(delayed);
    }

    // A game object with an ellipsoid emitter (and an animator when asked),
    // made while the world does not play; then the world plays.
    EllipsoidParticleEmitter* MakeEmitter(bool withAnimator, const char* name = "Legacy")
    {
        SetWorldPlaying(false);
        Kemra::GameObject* gameObject = withAnimator
                                            ? CreateGameObject(name, "Transform", "EllipsoidParticleEmitter", "ParticleAnimator")
                                            : CreateGameObject(name, "Transform", "EllipsoidParticleEmitter");
        SetWorldPlaying(true);
        made.push_back(gameObject);
        madeIDs.push_back(gameObject->GetInstanceID());
        return gameObject->QueryComponent<EllipsoidParticleEmitter>();
    }

    // One frame: the clock moves, the legacy hook runs, then the delayed calls.
    void LegacyFrame(double seconds = kFrame)
    {
        s_Now += seconds;
        // Has to come before the hook, which would otherwise work with the previous frame's delta.
        time->Update();
        LegacyParticles::UpdateAll();
        delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    // Owned by the fixture: made in SetUp and deleted in TearDown.
    DelayedCallManager* delayed = nullptr;
};

// Equal minimum and maximum take chance out of the rate and the energy, so tests can expect exact
// counts.
void SetRates(ParticleEmitter& emitter, float emission, float energy)
{
    emitter.m_MinEmission = emitter.m_MaxEmission = emission;
    emitter.m_MinEnergy = emitter.m_MaxEnergy = energy;
}
}

TEST_F(LegacyParticleTests, LegacyRoomIsTheCeilingOfEmissionTimesEnergyWithinTheCaps)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(false);
    // A continuous emitter needs room for emission times energy: 10 times 3.05 is 30.5, rounded up
    // to 31. A one-shot emitter holds a single burst, so its energy does not count and 10.4 gives
    // 10. The caps differ by one, 16251 and 16250.
    const struct
    {
        bool oneShot;
        float emission, energy;
        int room;
    } rows[] = {
        {false, 10.0f, 3.0f, 30},          // not 31: the sum runs in double
        {false, 10.0f, 3.05f, 31},
        {false, 10000.0f, 2.0f, 16251},
        {true, 10.4f, 3.0f, 10},
        {true, 20000.0f, 3.0f, 16250},
        // Settings no valid data has: nothing is reserved.
        {false, -10.0f, 3.0f, 0},
        {false, 10.0f, -3.0f, 0},
        {false, kNaN, 3.0f, 0},
        {false, 10.0f, kNaN, 0},
        {true, -5.0f, 3.0f, 0},
        {true, kNaN, 3.0f, 0},
    };
    for (const auto& row : rows)
    {
        emitter->m_OneShot = row.oneShot;
        // The maxima are what the room is computed from, so the minima stay as they are.
        emitter->m_MaxEmission = row.emission;
        emitter->m_MaxEnergy = row.energy;
        EXPECT_EQ(row.room, emitter->ComputeRoom()) << row.emission << " x " << row.energy << " one-shot " << row.oneShot;
    }
}

TEST_F(LegacyParticleTests, LegacyEmissionCarriesTheFractionUntilTheRoomIsFull)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(false);
    SetRates(*emitter, 10.0f, 3.0f);
    ASSERT_TRUE(emitter->IsInEmitterList());
    // Frames at which the count first rises. At 10 per second a frame of 1/60 s owes a sixth of a
    // particle, so one appears every sixth frame if the fraction is carried.
    int firstParticles[3] = {};
    int found = 0;
    for (int frame = 1; frame <= 60; ++frame)
    {
        const int before = emitter->GetParticleCount();
        LegacyFrame();
        if (emitter->GetParticleCount() > before && found < 3)
            firstParticles[found++] = frame;
    }
    EXPECT_EQ(6, firstParticles[0]);
    EXPECT_EQ(12, firstParticles[1]);
    EXPECT_EQ(18, firstParticles[2]);
    EXPECT_EQ(10, emitter->GetParticleCount());
    for (int frame = 61; frame <= 180; ++frame)
        LegacyFrame();
    // 180 frames are three seconds, which give 30 particles, exactly the room of 10 times 3.
    EXPECT_EQ(30, emitter->GetParticleCount());
    // Without an animator nothing dies, and the room is full.
    for (int frame = 0; frame < 60; ++frame)
        LegacyFrame();
    EXPECT_EQ(30, emitter->GetParticleCount());
}

TEST_F(LegacyParticleTests, LegacyShortFramesAndInactiveEmittersDoNothing)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(false);
    SetRates(*emitter, 600.0f, 3.0f);
    // A scaled frame delta below 0.0001 s skips the whole update.
    time->SetTimeScale(0.001f);
    LegacyFrame(0.05);
    EXPECT_EQ(0, emitter->GetParticleCount());
    time->SetTimeScale(1.0f);
    // Shows that emission works again at normal speed before the emitter is switched off; its
    // particles are cleared so the next counts start from zero.
    LegacyFrame(0.1);
    emitter->ClearParticles();
    emitter->GetGameObject().Deactivate(0);
    EXPECT_FALSE(emitter->IsInEmitterList());
    LegacyFrame();
    EXPECT_EQ(0, emitter->GetParticleCount());
    emitter->GetGameObject().Activate();
    EXPECT_TRUE(emitter->IsInEmitterList());
    LegacyFrame(0.1);
    // 600 per second over 0.1 s. The frame spent inactive adds nothing afterwards.
    EXPECT_EQ(60, emitter->GetParticleCount());
    // Disabling stops new particles but keeps the living ones: another 0.1 s would otherwise have
    // added 60.
    emitter->SetEnabled(false);
    LegacyFrame(0.1);
    EXPECT_EQ(60, emitter->GetParticleCount());
}

TEST_F(LegacyParticleTests, LegacyOneShotBurstsOnlyWhenTheLastBurstHasDied)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(true);
    // For a one-shot emitter the emission is the size of the burst, not a rate. The animator is
    // needed here because it does the ageing.
    SetRates(*emitter, 5.0f, 0.5f);
    emitter->m_OneShot = true;
    LegacyFrame();
    EXPECT_EQ(5, emitter->GetParticleCount());
    int frames = 1;
    // The limit of 100 frames ends the loop if the particles never die.
    while (emitter->GetParticleCount() > 0 && frames < 100)
    {
        LegacyFrame();
        ++frames;
        // No second burst may begin while particles of the first are alive.
        EXPECT_LE(emitter->GetParticleCount(), 5);
    }
    // The burst lived its half second; the next frame starts a new one.
    EXPECT_NEAR(31, frames, 1);
    LegacyFrame();
    EXPECT_EQ(5, emitter->GetParticleCount());
}

TEST_F(LegacyParticleTests, LegacyOneShotWithAnArmedAnimatorDestroysItsObjectOnceTheBurstIsGone)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(true);
    SetRates(*emitter, 3.0f, 0.2f);
    emitter->m_OneShot = true;
    // Kept because the emitter pointer is no longer usable once the object is destroyed; the
    // lookup by ID then gives null.
    const int32_t id = emitter->GetGameObject().GetInstanceID();
    emitter->GetGameObject().QueryComponent<ParticleAnimator>()->SetAutodestruct(true);
    int frame = 0;
    // The count is zero before the first frame, so the second condition lets the loop begin.
    // Reading the emitter here relies on the object outliving the frame in which its last particle
    // dies.
    while (emitter->GetParticleCount() > 0 || frame == 0)
    {
        LegacyFrame();
        ++frame;
        ASSERT_LT(frame, 60);
    }
    // The frame whose ageing removed the last particle leaves the object.
    EXPECT_NE(nullptr, Object::IDToPointer(id));
    // Now the emitter finds its burst gone at the start of the frame, and the object is destroyed
    // within it.
    LegacyFrame();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
}

TEST_F(LegacyParticleTests, LegacyScriptEmitResetsThePositionsAndEmitsEvenWhenEmissionIsOff)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(false);
    emitter->SetEmit(false);
    // With full velocity inheritance, a move of 100 units from the origin would show up as speed
    // unless the emitter's previous position is reset first.
    emitter->m_EmitterVelocityScale = 1.0f;
    emitter->GetGameObject().GetTransformComponent()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    // An ellipsoid without extent puts the particles exactly at the emitter.
    emitter->m_Ellipsoid = Vector3f(0.0f, 0.0f, 0.0f);
    emitter->EmitNow(4);
    ASSERT_EQ(4, emitter->GetParticleCount());
    for (const LegacyParticle& particle : emitter->GetParticles())
    {
        // Born where the emitter is, without the jump from the origin as velocity.
        EXPECT_NEAR(100.0f, particle.position.x, 1e-4f);
        EXPECT_EQ(0.0f, particle.velocity.x);
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), particle.color);
    }
    // Negative and zero counts add nothing, so the four particles stay.
    emitter->EmitNow(-3);
    emitter->Emit(0, 1.0f);
    EXPECT_EQ(4, emitter->GetParticleCount());
    emitter->Emit(20000, 1.0f);
    // The cap applies to the total, including the four already there.
    EXPECT_EQ(ParticleEmitter::kMaxParticles, emitter->GetParticleCount());
}

TEST_F(LegacyParticleTests, LegacyInnerRangeOnePlacesParticlesOnTheSurfaceAndANegativeOneStaysFinite)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(false);
    // In local space positions are relative to the emitter, so their length is the radius to
    // check.
    emitter->m_UseWorldSpace = false;
    emitter->m_Ellipsoid = Vector3f(2.0f, 2.0f, 2.0f);
    // Range 1 allows just the surface at radius 2, and 0 opens the whole volume. The invalid -8
    // must still stay within the ellipsoid. The 0.001 leaves room for rounding.
    const struct
    {
        float range;
        float minRadius, maxRadius;
    } rows[] = {{1.0f, 1.999f, 2.001f}, {0.0f, 0.0f, 2.001f}, {-8.0f, 0.0f, 2.001f}};
    for (const auto& row : rows)
    {
        emitter->ClearParticles();
        emitter->m_MinEmitterRange = row.range;
        emitter->EmitNow(50);
        for (const LegacyParticle& particle : emitter->GetParticles())
        {
            const float radius = Magnitude(particle.position);
            // Checked first, since a value that is not a number would fail the bounds below
            // without telling why.
            ASSERT_TRUE(std::isfinite(radius)) << row.range;
            EXPECT_GE(radius, row.minRadius) << row.range;
            EXPECT_LE(radius, row.maxRadius) << row.range;
        }
    }
}

TEST_F(LegacyParticleTests, LegacySingleSceneLoadsReplayTheRandomSequences)
{
    // A second start-up of the module keeps one entry per list.
    LegacyParticles::Create();
    const int unloadCount = GlobalCallbacks::Get().unloadUnusedAssets.Count();
    const int loadCount = GlobalCallbacks::Get().singleSceneLoaded.Count();
    LegacyParticles::Create();
    EXPECT_EQ(unloadCount, GlobalCallbacks::Get().unloadUnusedAssets.Count());
    EXPECT_EQ(loadCount, GlobalCallbacks::Get().singleSceneLoaded.Count());
    EllipsoidParticleEmitter* emitter = MakeEmitter(false);
    // Random rotation and velocity are switched on so that their sequences are compared too, not
    // just the positions.
    emitter->m_RndRotation = true;
    emitter->m_RndVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    emitter->EmitNow(5);
    // A copy, because the emitter's own array is cleared and refilled below. It was drawn from
    // generators freshly reset in SetUp, so a later reset can reproduce it.
    const LegacyParticleArray first = emitter->GetParticles();
    emitter->ClearParticles();
    emitter->EmitNow(5);
    // Without a reset the sequence runs on, so the second batch must differ. This shows that the
    // match further down is not trivial.
    EXPECT_NE(first[0].position.x, emitter->GetParticles()[0].position.x);
    GlobalCallbacks::Get().singleSceneLoaded.Invoke();
    emitter->ClearParticles();
    emitter->EmitNow(5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(first[i].position.x, emitter->GetParticles()[i].position.x) << i;
        EXPECT_EQ(first[i].rotation, emitter->GetParticles()[i].rotation) << i;
        EXPECT_EQ(first[i].velocity.z, emitter->GetParticles()[i].velocity.z) << i;
    }
}

TEST_F(LegacyParticleTests, LegacyAnimatorColoursFadeInAndOutThroughTheKeys)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(true);
    ParticleAnimator* animator = emitter->GetGameObject().QueryComponent<ParticleAnimator>();
    LegacyParticleArray particles(kMemParticles);
    const float dt = 0.1f;
    // The alpha rises from birth to mid-life and falls again. 0.875 and 0.125 are equally far from
    // the two ends and give the same 95.
    const struct
    {
        float lifeLeft;
        uint8_t alpha;
    } rows[] = {{1.0f, 10}, {0.875f, 95}, {0.5f, 255}, {0.125f, 95}, {0.01f, 16}};
    for (const auto& row : rows)
    {
        LegacyParticle particle{};
        particle.startEnergy = 2.0f;
        // The update takes dt off the energy before choosing the colour, so dt is added here. For
        // 0.875 that is 1.85, which becomes 1.75 of 2.
        particle.energy = 2.0f * row.lifeLeft + dt;
        particle.size = 1.0f;
        particles.push_back(particle);
    }
    LegacyParticleInfo info;
    info.useWorldSpace = true;
    animator->Update(particles, info, dt);
    ASSERT_EQ(5u, particles.size());
    for (size_t i = 0; i < particles.size(); ++i)
    {
        EXPECT_EQ(rows[i].alpha, particles[i].color.a) << rows[i].lifeLeft;
        EXPECT_EQ(255, particles[i].color.r);
    }
}

TEST_F(LegacyParticleTests, LegacyAnimatorDampsPushesGrowsAndRemovesTheDead)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(true);
    ParticleAnimator* animator = emitter->GetGameObject().QueryComponent<ParticleAnimator>();
    animator->m_Force = Vector3f(0.0f, -10.0f, 0.0f);
    // One update of 0.1 s with a force of -10 changes the y velocity by -1. Damping 1 keeps the
    // old x velocity of 4.
    const struct
    {
        float damping, sizeGrow;
        bool stop;
        float velocityX, velocityY, size;
        size_t alive;
    } rows[] = {
        {1.0f, 0.0f, false, 4.0f, -1.0f, 1.0f, 1},
        // Damping 0 drops the old velocity: only this frame's force moves it.
        {0.0f, 0.0f, false, 0.0f, -1.0f, 1.0f, 1},
        // Growth -1 shrinks to nothing in one update.
        {1.0f, -1.0f, false, 4.0f, -1.0f, 0.0f, 1},
        // Frozen: nothing ages, moves or dies.
        {1.0f, 0.0f, true, 4.0f, 0.0f, 1.0f, 2},
    };
    for (const auto& row : rows)
    {
        animator->m_Damping = row.damping;
        animator->m_SizeGrow = row.sizeGrow;
        animator->m_StopSimulation = row.stop;
        LegacyParticleArray particles(kMemParticles);
        LegacyParticle living{};
        living.velocity = Vector3f(4.0f, 0.0f, 0.0f);
        living.energy = living.startEnergy = 1.0f;
        living.size = 1.0f;
        LegacyParticle dying = living;
        // Less than the 0.1 s about to pass, so this particle dies unless the simulation is
        // stopped.
        dying.energy = 0.05f;
        // The dying particle goes in first, so its removal has to close the gap without losing or
        // skipping the living one.
        particles.push_back(dying);
        particles.push_back(living);
        LegacyParticleInfo info;
        animator->Update(particles, info, 0.1f);
        ASSERT_EQ(row.alive, particles.size()) << row.damping;
        // The living particle moves to slot 0 when the other is removed and stays in slot 1 when
        // nothing dies.
        const LegacyParticle& kept = particles[row.stop ? 1 : 0];
        EXPECT_NEAR(row.velocityX, kept.velocity.x, 1e-6f) << row.damping;
        EXPECT_NEAR(row.velocityY, kept.velocity.y, 1e-6f) << row.damping;
        EXPECT_NEAR(row.size, kept.size, 1e-6f) << row.sizeGrow;
    }
}

TEST_F(LegacyParticleTests, LegacyAnimatorStoresAutodestructAsABoolAndClampsDamping)
{
    EllipsoidParticleEmitter* emitter = MakeEmitter(true);
    ParticleAnimator* animator = emitter->GetGameObject().QueryComponent<ParticleAnimator>();
    // The state is an int in memory but a bool in the data. A stored true turns 0 into 1 but
    // leaves a 2 alone, so reading does not undo that state; a stored false clears it.
    const struct
    {
        int stored;
        int before;
        int after;
    } rows[] = {{1, 2, 2}, {1, 0, 1}, {0, 2, 0}, {1, 1, 1}};
    for (const auto& row : rows)
    {
        animator->m_Autodestruct = row.stored;
        // Above the valid range, so the value of 1 after the round trip shows the limit at work.
        animator->m_Damping = 3.0f;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        MemoryCacheWriter sink(buffer);
        StreamedWriter writer(0);
        writer.GetCachedWriter().InitWrite(sink);
        animator->VirtualRedirectTransfer(writer);
        // Ends the buffered writing, so that the buffer and its size are complete before the
        // reader is set up on them.
        writer.GetCachedWriter().CompleteWriting();

        // Replaces the value after it was written, so the read meets a different earlier state.
        animator->m_Autodestruct = row.before;
        MemoryCacheReader source(buffer);
        StreamedReader reader(0, kMemTempAlloc);
        reader.GetCachedReader().InitRead(source, 0, buffer.size());
        animator->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        EXPECT_EQ(row.after, animator->GetAutodestructState()) << row.stored << " over " << row.before;
        EXPECT_EQ(1.0f, animator->m_Damping);
    }
}

TEST_F(LegacyParticleTests, LegacyEmitterListFollowsActivationInLinkOrder)
{
    // Counts are compared with this baseline, so emitters that are already active do not matter.
    const size_t before = ParticleEmitter::GetActiveEmitterCount();
    EllipsoidParticleEmitter* first = MakeEmitter(false, "First");
    EllipsoidParticleEmitter* second = MakeEmitter(false, "Second");
    EXPECT_EQ(before + 2, ParticleEmitter::GetActiveEmitterCount());
    first->GetGameObject().Deactivate(0);
    EXPECT_FALSE(first->IsInEmitterList());
    EXPECT_FALSE(first->GetInfo().hadEverEmitted);
    EXPECT_TRUE(second->IsInEmitterList());
    EXPECT_EQ(before + 1, ParticleEmitter::GetActiveEmitterCount());
    // Destroying an active emitter must unlink it too. `second` is gone afterwards, so the count
    // alone is checked.
    DestroyObjectImmediate(&second->GetGameObject(), false);
    EXPECT_EQ(before, ParticleEmitter::GetActiveEmitterCount());
}
