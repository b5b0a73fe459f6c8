/*
 * Steps one coin by hand through waiting, waking, near, in reach and collected, and checks what
 * each move of the player brings about. The fixture starts a run, builds the coin and leaves it
 * waiting with the player 200 units away; a test then places the player, calls Update and reads
 * the coin's state, parts, emitters or the player's run coins. The order matters, because the coin
 * reacts to a new player position only at the next Update, and timed changes need further frames.
 * Later tests save and restore the coin through a snapshot record and credit it from outside,
 * through the run's controller.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Game/Gameplay/CoinEntity.h"
#include "Game/Gameplay/DeviceQualityPreset.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PooledEntitySnapshot.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/particles/Particles.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

Kemra::GameObject& Native(KemraEngine::GameObject* object)
{
    // The cached native pointer is dereferenced unchecked, so the object passed in must still have
    // its native side.
    return *static_cast<Kemra::GameObject*>(ScriptingObjectGetCachedPtr(object));
}
}

// A coin on its own object with five parts, an emitter under each of the
// first four ("Attractor" under the first, "Sparkle" under the others). The
// coin's own component is disabled: each test steps it with Update at the
// frame time of 1/64 s, the player standing where the test puts it.
class CoinEntityTest : public RunTest
{
public:
    void SetUp() override
    {
        RunTest::SetUp();
        m_Run->StartRun();
        m_Run->intro = false;
        ASSERT_TRUE(m_Run->running);
        KemraEngine::GameObject* root = MakeObject("Coin");
        // The object stays inactive while it is assembled and is switched on only after part1 to
        // part5 are assigned, so the coin is never active with its parts unset.
        root->set_active(false);
        for (int i = 0; i < 5; ++i)
        {
            m_Parts[i] = MakeObject(("Part" + std::to_string(i + 1)).c_str(), root);
            if (i < 4)
                m_Emitters[i] = AddEmitter(MakeObject(i == 0 ? "Attractor" : "Sparkle", m_Parts[i]));
        }
        m_Coin = root->AddComponent<CoinEntity>();
        ASSERT_NE(nullptr, m_Coin);
        m_Coin->part1 = m_Parts[0];
        m_Coin->part2 = m_Parts[1];
        m_Coin->part3 = m_Parts[2];
        m_Coin->part4 = m_Parts[3];
        m_Coin->part5 = m_Parts[4];
        root->set_active(true);
        m_Coin->set_enabled(false);
        // Start is called by hand because the component is disabled; Reset then puts the coin in
        // kWaiting, the state the tests begin from.
        m_Coin->Start();
        m_Coin->Reset();
        PlacePlayer(Vector3(0.0f, 0.0f, 200.0f));
        m_Player->velocity = Vector3(0.0f, 0.0f, 0.0f);
    }

    ::EllipsoidParticleEmitter* AddEmitter(KemraEngine::GameObject* holder)
    {
        // The components are added by name on the native object, so the emitter has to be looked
        // up afterwards to get a typed pointer.
        AddComponentsByNames(Native(holder), "EllipsoidParticleEmitter", "ParticleAnimator");
        return Native(holder).QueryComponent<::EllipsoidParticleEmitter>();
    }

    void PlacePlayer(Vector3 at)
    {
        TransformOf(m_Player)->set_position(at);
        TransformOf(m_Player)->set_rotation(KemraEngine::Quaternion::get_identity());
    }

    // Steps the coin for `seconds` of frames of 1/64 s.
    void Step(float seconds)
    {
        // Rounds to whole frames: 1.0 s is 64 Updates, while 0.3 s is 19.2 and so runs 19, about
        // 0.297 s.
        for (int frame = 0; frame < static_cast<int>(std::lround(seconds * 64.0f)); ++frame)
            m_Coin->Update();
    }

    // Walks the coin to state 4 with the player on it.
    void Collect()
    {
        // Three Updates are enough because a waking coin with the player already close goes on to
        // kInReach without the timed change to kNear. A failed ASSERT here returns from this
        // helper only, and the calling test carries on.
        PlacePlayer(Vector3(0.0f, 0.0f, 140.0f));
        m_Coin->Update();
        PlacePlayer(Vector3(0.0f, 0.0f, 0.0f));
        m_Coin->Update();
        m_Coin->Update();
        ASSERT_EQ(CoinEntity::kCollected, m_Coin->state);
    }

    KemraEngine::GameObject* m_Parts[5] = {};
    ::EllipsoidParticleEmitter* m_Emitters[4] = {};
    CoinEntity* m_Coin = nullptr;
};

TEST_F(CoinEntityTest, TheCoinWakesInStagesIsPickedUpRidesASecondThenCreditsOneCoinAndGoesBack)
{
    m_Coin->Update();
    EXPECT_EQ(CoinEntity::kWaiting, m_Coin->state) << "at 200";
    for (KemraEngine::GameObject* part : m_Parts)
        EXPECT_FALSE(part->get_active());

    PlacePlayer(Vector3(0.0f, 0.0f, 140.0f));
    m_Coin->Update();
    EXPECT_EQ(CoinEntity::kWaking, m_Coin->state) << "at 140";
    EXPECT_FLOAT_EQ(1.0f, m_Coin->approachLevel);
    EXPECT_TRUE(m_Parts[0]->get_active());
    EXPECT_TRUE(m_Emitters[0]->IsEmitting());

    // The change to kNear is a pending one that runs on a timer, so the player can stay at 140 and
    // only time has to pass.
    Step(0.3f);
    EXPECT_EQ(CoinEntity::kNear, m_Coin->state) << "0.3 s later";
    EXPECT_TRUE(m_Parts[1]->get_active());
    EXPECT_TRUE(m_Parts[4]->get_active());
    EXPECT_FALSE(m_Emitters[0]->IsEmitting());
    EXPECT_TRUE(m_Emitters[1]->IsEmitting());

    PlacePlayer(Vector3(0.0f, 0.0f, 49.0f));
    m_Coin->Update();
    EXPECT_EQ(CoinEntity::kInReach, m_Coin->state) << "within 50";
    EXPECT_FLOAT_EQ(0.0f, m_Coin->approachLevel);
    EXPECT_TRUE(m_Coin->WasNear());

    PlacePlayer(Vector3(3.0f, 0.0f, 0.0f));
    m_Coin->Update();
    EXPECT_EQ(CoinEntity::kInReach, m_Coin->state) << "3 units aside is beyond the pick-up radius";
    // The distance to (2, 5, 0) is about 5.4 with height and 2 without it. Only the second is
    // under the 2.5 unit pick-up radius, so this fails if height is ever counted.
    PlacePlayer(Vector3(2.0f, 5.0f, 0.0f));
    m_Coin->Update();
    EXPECT_EQ(CoinEntity::kCollected, m_Coin->state) << "through the track point, height aside";
    EXPECT_FALSE(m_Parts[4]->get_active());
    EXPECT_TRUE(m_Parts[3]->get_active());
    EXPECT_EQ(nullptr, TransformOf(m_Coin)->get_parent()) << "detached";

    // Read after the pick-up, so the one coin gained below must come from the ride and not from
    // the moment of contact.
    const int32_t before = m_Player->GetRunCoins();
    PlacePlayer(Vector3(10.0f, 0.0f, 30.0f));
    m_Coin->Update();
    const Vector3 rides = TransformOf(m_Coin)->get_position();
    EXPECT_NEAR(10.0f, rides.x, 1e-4f);
    EXPECT_NEAR(32.0f, rides.z, 1e-4f) << "two units ahead of the player";
    Step(1.0f);
    EXPECT_EQ(before + 1, m_Player->GetRunCoins());
    EXPECT_FALSE(m_Coin->get_gameObject()->get_active()) << "back in its pool";
}

// The approach sound sets the coin source's pitch to 0.9-1.05, and only
// while a run is in progress.
TEST_F(CoinEntityTest, TheApproachSoundPlaysOnlyWhileTheRunIsInProgress)
{
    auto* source = m_Coin->get_gameObject()->AddComponent<KemraEngine::AudioSource>();
    ASSERT_NE(nullptr, source);
    m_Coin->audioSource = source;
    // 2.0 lies outside the range the approach sound sets, so finding it unchanged proves that the
    // sound was not started.
    source->set_pitch(2.0f);
    m_Run->running = false;
    PlacePlayer(Vector3(0.0f, 0.0f, 140.0f));
    m_Coin->Update();
    ASSERT_EQ(CoinEntity::kWaking, m_Coin->state);
    EXPECT_EQ(2.0f, source->get_pitch()) << "no run, no sound";
    // The sound belongs to the waking step, so the coin must go back to kWaiting before the same
    // player position can wake it again.
    m_Coin->Reset();
    m_Run->running = true;
    m_Coin->Update();
    EXPECT_GE(source->get_pitch(), 0.9f);
    EXPECT_LE(source->get_pitch(), 1.05f);
}

TEST_F(CoinEntityTest, AResetFromEveryStateNeverDeactivatesTheCoin)
{
    for (int32_t state = 0; state <= 6; ++state)
    {
        // The state is written directly, without the walk that normally leads to it, so Reset has
        // to cope with any state value by itself.
        m_Coin->state = state;
        m_Coin->Reset();
        EXPECT_TRUE(m_Coin->get_gameObject()->get_active()) << "from state " << state;
        EXPECT_EQ(CoinEntity::kWaiting, m_Coin->state);
        EXPECT_EQ(CoinEntity::kNone, m_Coin->pendingState);
        // A timer of -1 together with kNone means that no change is pending.
        EXPECT_FLOAT_EQ(-1.0f, m_Coin->pendingTimer);
        EXPECT_FLOAT_EQ(0.0f, m_Coin->phase);
    }
}

TEST_F(CoinEntityTest, WhileTheGameIsFrozenPendingChangesWaitAndThePhaseMoves)
{
    PlacePlayer(Vector3(0.0f, 0.0f, 140.0f));
    m_Coin->Update();
    ASSERT_EQ(CoinEntity::kWaking, m_Coin->state);
    // The flag is static and so shared by everything that reads FrameTime; it has to be cleared
    // again before the pending change can run out.
    FrameTime::frozen = true;
    const float phase = m_Coin->phase;
    Step(1.0f);
    EXPECT_EQ(CoinEntity::kWaking, m_Coin->state) << "the pending change waits";
    // At 1/64 s a frame, 64 frames at rate 5 move the phase by about 5. The expected value uses
    // the engine's time because the game's own is frozen.
    EXPECT_NEAR(phase + 64 * KemraEngine::Time::get_smoothDeltaTime() * 5.0f, m_Coin->phase, 1e-3f) << "on the engine's own frame time";
    FrameTime::frozen = false;
    // The frozen second was longer than the whole delay, so reaching kNear only now shows that
    // none of it was counted.
    Step(0.3f);
    EXPECT_EQ(CoinEntity::kNear, m_Coin->state);
}

TEST_F(CoinEntityTest, AnAttractedCoinIsCollectedWithinFifteenUnits)
{
    PlacePlayer(Vector3(0.0f, 0.0f, 40.0f));
    m_Coin->Update();
    m_Coin->Update();
    ASSERT_EQ(CoinEntity::kInReach, m_Coin->state);
    PlacePlayer(Vector3(14.0f, 0.0f, 0.0f));
    m_Coin->Update();
    EXPECT_EQ(CoinEntity::kInReach, m_Coin->state) << "not attracted: 2.5 units";
    // The collected field is not the kCollected state: on a coin in reach it marks attraction and
    // widens the pick-up radius from 2.5 to 15 units, which takes in the player at 14.
    m_Coin->collected = true;
    m_Coin->Update();
    EXPECT_EQ(CoinEntity::kCollected, m_Coin->state);
}

TEST_F(CoinEntityTest, OnALowEndDeviceOnlyTheKeptEmitterSwitches)
{
    auto* preset = m_Run->get_gameObject()->AddComponent<DeviceQualityPreset>();
    ASSERT_NE(nullptr, preset);
    preset->isListedDevice = true;
    // SetEmitters is static and gets no coin, so the low-end setting has to reach it through the
    // run.
    m_Run->qualitySettingsHolder = preset;
    // The argument true includes inactive children. The parts are inactive while the coin waits,
    // so without it their emitters would be missing from the array.
    covane::Array* both = m_Coin->get_gameObject()->GetComponentsInChildren<KemraEngine::ParticleEmitter>(true);
    ASSERT_EQ(4u, covane::ArrayLength(both));
    CoinEntity::SetEmitters(both, true);
    EXPECT_TRUE(m_Emitters[0]->IsEmitting()) << "the kept emitter";
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(m_Emitters[i]->GetEnabled()) << "switched off for good";
}

TEST_F(CoinEntityTest, TheSnapshotRecordKeepsTheCoinsTwelveValues)
{
    // The numbers all differ, so two fields swapped in the record would show up. The squared
    // distances match their plain ones: 40 gives 1600 and 120 gives 14400.
    m_Coin->approachLevel = 0.25f;
    m_Coin->phase = 1.5f;
    m_Coin->pendingTimer = 0.125f;
    m_Coin->pendingState = 2;
    m_Coin->wasNear = true;
    m_Coin->inReachDistance = 40.0f;
    m_Coin->approachDelay = 0.5f;
    m_Coin->approachDistance = 120.0f;
    m_Coin->tuningSpare = 3.0f;
    m_Coin->phaseRate = 7.0f;
    m_Coin->inReachDistanceSq = 1600.0f;
    m_Coin->approachDistanceSq = 14400.0f;
    m_Coin->collected = true;
    PooledEntitySnapshot* record = m_Coin->CallCreateSnapshot();
    ASSERT_NE(nullptr, PooledEntitySnapshotB::Cast(record)) << "a coin record";
    EXPECT_TRUE(record->collected);

    // Reset wipes the phase and the pending change, and inReachDistance is cleared by hand, so
    // their values after the load can only come from the record.
    m_Coin->Reset();
    m_Coin->inReachDistance = 0.0f;
    m_Coin->CallLoadState(record);
    EXPECT_FLOAT_EQ(0.25f, m_Coin->approachLevel);
    EXPECT_FLOAT_EQ(1.5f, m_Coin->phase);
    EXPECT_FLOAT_EQ(0.125f, m_Coin->pendingTimer);
    EXPECT_EQ(2, m_Coin->pendingState);
    EXPECT_TRUE(m_Coin->wasNear);
    EXPECT_FLOAT_EQ(40.0f, m_Coin->inReachDistance);
    EXPECT_FLOAT_EQ(0.5f, m_Coin->approachDelay);
    EXPECT_FLOAT_EQ(120.0f, m_Coin->approachDistance);
    EXPECT_FLOAT_EQ(3.0f, m_Coin->tuningSpare);
    EXPECT_FLOAT_EQ(7.0f, m_Coin->phaseRate);
    EXPECT_FLOAT_EQ(1600.0f, m_Coin->inReachDistanceSq);
    EXPECT_FLOAT_EQ(14400.0f, m_Coin->approachDistanceSq);
    EXPECT_TRUE(m_Coin->collected);
    // The load brings back pendingState 2 but leaves the state that Reset set.
    EXPECT_EQ(CoinEntity::kWaiting, m_Coin->state) << "the state is not kept";
}

// The controller collects every active coin each frame: a riding coin
// credits once however often it is asked, and its own credit a second
// later adds nothing more.
TEST_F(CoinEntityTest, ACoinCreditsItsCoinOnceWhateverCollectsIt)
{
    Collect();
    const int32_t before = m_Player->GetRunCoins();
    m_Coin->CreditIfCollected();
    m_Coin->CreditIfCollected();
    // Runs the ride to its end, where the coin makes its own credit; the triggered flag set by the
    // first credit keeps the total at one.
    Step(1.0f);
    EXPECT_EQ(before + 1, m_Player->GetRunCoins());
    m_Coin->Reset();
    // Coins are reused from a pool, so a flag left set would stop the next pick-up from being
    // credited.
    EXPECT_FALSE(m_Coin->triggered) << "the reset clears the counted flag";
}

TEST_F(CoinEntityTest, TheControllersCollectOfAllCoinsCreditsOnlyRidingCoins)
{
    const int32_t before = m_Player->GetRunCoins();
    m_Run->CollectAllCoins();
    EXPECT_EQ(before, m_Player->GetRunCoins()) << "a waiting coin";
    Collect();
    // The second call finds the same coin still riding and must add nothing.
    m_Run->CollectAllCoins();
    m_Run->CollectAllCoins();
    EXPECT_EQ(before + 1, m_Player->GetRunCoins());
}
}
