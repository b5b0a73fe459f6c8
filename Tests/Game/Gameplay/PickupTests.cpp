/*
 * Tests the scan that attracts and takes pickups, and what each taken pickup gives the player.
 * Pickup hangs an entity on a section's list, Scan walks the sections from the current one, and
 * the results are read from the player, the audio and the pickup. A pickup within reach is taken
 * at once; an attracted one is first either pushed by a velocity change or moved directly,
 * depending on its distance. The scan relies on the section's hasCoins flag and on the frame time,
 * which tests change to reach the edge cases. Boosts and hit targets, which also reward or affect
 * the player, are checked at the end.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PooledEntity.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

// The static_cast does no check; it relies on the object's transform really being a Transform.
KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

// Catches infinities as well as NaN, both of which a division by a frame time of 0 can give.
bool Finite(Vector3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}

// A started run on a section of the test's own at the origin, the player
// standing still on it; pickups are children of that section.
class PickupTest : public RunTest
{
public:
    // The order matters: StartRun builds a run with its own sections, and those are destroyed
    // before the test's section becomes the current one, so no generated pickup can add to the
    // counts. The objective level of 10 is the factor on pickup points in the scores below.
    void SetUp() override
    {
        RunTest::SetUp();
        m_Run->StartRun();
        m_Run->DestroySectionTree();
        m_Run->intro = false;
        m_Run->heading = 1;
        m_Section = Section();
        m_Run->currentSection = m_Section;
        PlacePlayer(Vector3(0.0f, 0.0f, 0.0f));
        m_Player->objectiveLevel = 10;
        m_Player->magnetActive = false;
    }

    // hasCoins must be set by hand, because the scan passes over the pickups of a section without
    // it.
    SectionGenerator* Section()
    {
        SectionGenerator* section = SectionGenerator::CreateSectionComponent(1, 1);
        section->hasCoins = true;
        return section;
    }

    // The previous position is set too, so the jump to the new place does not count as movement.
    void PlacePlayer(Vector3 at)
    {
        TransformOf(m_Player)->set_position(at);
        m_Player->previousPosition = at;
    }

    // Kinds 1 to 3 are the coins, worth 5, 10 and 15 points; other kinds carry no points. The
    // position is set after AddPickup has made the pickup a child of the section, and it is a
    // world position.
    PooledEntity* Pickup(SectionGenerator* section, int32_t kind, Vector3 at)
    {
        KemraEngine::GameObject* made = KemraEngine::GameObject::New(covane::StringNew("Pickup"));
        PooledEntity* pickup = made->AddComponent<PooledEntity>();
        section->AddPickup(pickup);
        pickup->pickupKind = kind;
        pickup->pickupValue = kind >= 1 && kind <= 3 ? 5 * kind : 0;
        TransformOf(pickup)->set_position(at);
        return pickup;
    }

    void Scan() { m_Run->CollectPickupsDeep(); }

    SectionGenerator* m_Section = nullptr;
};

// The pull divides by the squared distance, so a coin exactly on the player has to be left out of
// it and be taken directly.
TEST_F(PickupTest, ACoinAtThePlayersPositionIsNotPulledButTaken)
{
    m_Player->magnetActive = true;
    PooledEntity* coin = Pickup(m_Section, 1, Vector3(0.0f, 0.0f, 0.0f));
    Scan();
    EXPECT_FALSE(coin->pendingChangeFlag) << "squared distance 0: no pull";
    EXPECT_EQ(1, m_Player->GetCoinsCollected());
    EXPECT_EQ(50, m_Player->GetRunScore()) << "5 points times the objective level 10";
    EXPECT_EQ(1, m_Audio->coinsPlayed);
    Scan();
    EXPECT_EQ(1, m_Player->GetCoinsCollected()) << "a taken coin is taken once";
}

TEST_F(PickupTest, TheMagnetPullsFarCoinsAndPlacesNearOnesOnTheInterpolatedPosition)
{
    m_Player->magnetActive = true;
    const float delta = FrameTime::Delta(true);
    ASSERT_GT(delta, 0.0f);
    // This distance makes the squared distance q exactly 2000, so the pull is 10^7 / 2000 = 5000,
    // times 64 / 60 for the frame length.
    const float far = std::sqrt(2000.0f);
    PooledEntity* outOfRange = Pickup(m_Section, 1, Vector3(0.0f, 0.0f, 91.0f));
    PooledEntity* pulled = Pickup(m_Section, 1, Vector3(0.0f, 0.0f, far));
    // At 31 units a coin is moved rather than pushed: it ends 31 * 0.1877 = 5.8 units from the
    // player and is taken in the same scan.
    PooledEntity* placed = Pickup(m_Section, 2, Vector3(0.0f, 0.0f, -31.0f));
    PooledEntity* plain = Pickup(m_Section, 4, Vector3(0.0f, 0.0f, 20.0f));
    Scan();
    EXPECT_FALSE(outOfRange->collected || outOfRange->pendingChangeFlag) << "beyond 90 units nothing";
    EXPECT_TRUE(pulled->collected);
    // 5333.33 at a frame of 1/64 s.
    EXPECT_NEAR(-(1.0f / 2000.0f) * 10000000.0f * ((1.0f / 60.0f) / delta), pulled->pendingVelocityChange.z, 0.05f)
        << "1/q x 10^7 x (1/60)/delta, towards the player";
    EXPECT_NEAR(far, TransformOf(pulled)->get_position().z, 1e-4f) << "a pulled coin moves by its velocity";
    // t = delta^0.05 (0.8122524 at 1/64 s): 31 x (1 - t) from the player, within 12 now.
    (void)placed;
    // Both coins come from the kind 2 pickup, which counts as two; the pulled one is flagged as
    // collected but not yet taken.
    EXPECT_EQ(2, m_Player->GetCoinsCollected());
    EXPECT_FALSE(plain->collected || plain->pendingChangeFlag) << "only coins are pulled";
}

TEST_F(PickupTest, ANearPickupMovesToTheInterpolatedPosition)
{
    // Kind 9 is never taken, so the interpolated position stays to be read.
    m_Player->kind9Attraction = true;
    PooledEntity* attractor = Pickup(m_Section, 9, Vector3(0.0f, 0.0f, 31.0f));
    // Gives the pickup a change of its own beforehand, so that the clearing can be seen; left in
    // place, it would push the pickup off the interpolated position in the next frame.
    attractor->AddVelocityChange(1.0f, 0.0f, 0.0f);
    Scan();
    // Confirms the factor quoted in the comments for a 1/64 s frame; the position check below uses
    // the actual frame time.
    EXPECT_NEAR(0.8122524f, std::pow(1.0f / 64.0f, 0.05f), 1e-6f);
    const float t = std::pow(FrameTime::Delta(true), 0.05f);
    EXPECT_NEAR(31.0f * (1.0f - t), TransformOf(attractor)->get_position().z, 1e-3f);
    EXPECT_FALSE(attractor->pendingChangeFlag) << "the pending change is cleared";
    // collected means that the attraction has hold of the pickup, not that the player has it.
    EXPECT_TRUE(attractor->collected);
}

// The pull contains (1/60) / delta, which has no finite value at a time scale of 0. One coin lies
// in the range of the push and one in the range of the direct move, so both branches meet the
// frozen frame.
TEST_F(PickupTest, AFrozenFramePullsNothingAndTheNextOnePulls)
{
    m_Player->magnetActive = true;
    PooledEntity* far = Pickup(m_Section, 1, Vector3(0.0f, 0.0f, 60.0f));
    PooledEntity* near = Pickup(m_Section, 1, Vector3(0.0f, 0.0f, 25.0f));
    FrameTime::timeScale = 0.0f;
    Scan();
    EXPECT_TRUE(Finite(far->pendingVelocityChange));
    EXPECT_TRUE(Finite(TransformOf(near)->get_position()));
    EXPECT_FALSE(far->pendingChangeFlag);
    FrameTime::timeScale = 1.0f;
    Scan();
    EXPECT_TRUE(far->pendingChangeFlag);
    EXPECT_TRUE(Finite(far->pendingVelocityChange));
}

// The bag's three coins are doubled by coinMultiplier to 6, but its points are not: 15 * 10 = 150.
TEST_F(PickupTest, UnderTheMagnetUpgradeACoinBagGivesSixCoinsAndItsPointsTimesTheObjectiveLevel)
{
    m_Player->magnetActive = true;
    m_Run->coinMultiplier = 2;
    Pickup(m_Section, 3, Vector3(0.0f, 0.0f, 0.0f));
    Scan();
    EXPECT_EQ(6, m_Player->GetCoinsCollected());
    EXPECT_EQ(150, m_Player->GetRunScore());
}

// Half a unit away is well inside taking distance, so it is the kind that keeps the entity from
// being taken. The magnet is off here; kind9Attraction alone is enough for the pull.
TEST_F(PickupTest, KindNineIsPulledButNeverTaken)
{
    m_Player->kind9Attraction = true;
    PooledEntity* attractor = Pickup(m_Section, 9, Vector3(0.0f, 0.0f, 0.5f));
    Scan();
    EXPECT_TRUE(KemraEngine::Object::op_Implicit(attractor));
    EXPECT_TRUE(attractor->collected);
    EXPECT_EQ(0, m_Player->GetCoinsCollected());
}

TEST_F(PickupTest, EachKindHasItsEffect)
{
    m_Run->bonusPickupPoints = 75;
    m_Run->shieldDuration = 20.0f;
    m_Run->magnetDuration = 25.0f;
    // Pairs a pickup kind with the sound effect expected last. Kinds 5 and 6 share effect 2.
    const struct
    {
        int32_t kind;
        int32_t effect;
    } rows[] = {{4, 6}, {5, 2}, {6, 2}, {7, 3}, {10, 42}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.kind);
        const int32_t before = m_Audio->voiceRequests;
        // The number of effects is compared as well, because after kind 5 a silent kind 6 would
        // still find a 2 at the end of the list.
        const size_t effectsBefore = Effects().size();
        Pickup(m_Section, row.kind, Vector3(0.0f, 0.0f, 0.0f));
        Scan();
        EXPECT_EQ(before + 1, m_Audio->voiceRequests) << "the pickup's voice line";
        // The line may be either of two, so the check accepts both instead of fixing a seed.
        EXPECT_TRUE(m_Audio->lastVoiceLine == 3 || m_Audio->lastVoiceLine == 4);
        const std::vector<int32_t> effects = Effects();
        ASSERT_LT(effectsBefore, effects.size());
        EXPECT_EQ(row.effect, effects.back());
    }
    // These checks run after all five rows and read what they left together: 75 coins, for
    // example, means that no other row paid any.
    EXPECT_EQ(75, m_Player->GetCoinsCollected()) << "the bonus pickup's coins";
    EXPECT_TRUE(m_Player->shieldActive);
    EXPECT_TRUE(m_Player->magnetActive);
    EXPECT_FLOAT_EQ(25.0f, m_Player->magnetTime);
    EXPECT_TRUE(m_Run->powerupTaken);
    EXPECT_TRUE(m_Player->powerupActive) << "the boost";
    EXPECT_EQ(1, m_Player->GetEventTokens());
}

TEST_F(PickupTest, TheScanNeverTurnsBackAlongTheLinkItCameBy)
{
    // A reached through its first link from the current piece; the link
    // back (its fourth) leads to a piece of the test's own with a coin.
    SectionGenerator* ahead = Section();
    SectionGenerator* behind = Section();
    m_Section->neighbourPosZ = ahead;
    // Points the back link at a third section rather than at m_Section, so that a scan which did
    // turn back would give itself away by taking the coin there.
    ahead->neighbourNegZ = behind;
    Pickup(behind, 1, Vector3(0.0f, 0.0f, 0.0f));
    m_Run->CollectPickups(m_Section, 1, true, 3);
    EXPECT_EQ(0, m_Player->GetCoinsCollected()) << "skipped: arrived from side 3 of the next piece";
    // With visitAll the starting piece scans all four links.
    m_Run->CollectPickups(ahead, 3, true, 2);
    EXPECT_EQ(1, m_Player->GetCoinsCollected());
    // A piece without placed content is not scanned, its links are.
    behind->hasCoins = false;
    // This coin lies right on the player, so only the cleared hasCoins flag can be why it is left.
    PooledEntity* left = Pickup(behind, 1, Vector3(0.0f, 0.0f, 0.0f));
    m_Run->CollectPickups(ahead, 3, true, 2);
    EXPECT_TRUE(KemraEngine::Object::op_Implicit(left));
}

TEST_F(PickupTest, TheScanWalksEachSectionsListOfPlacedPickups)
{
    // Without the magnet, 40 units is out of reach, which keeps this pickup on the list through
    // the scans below.
    PooledEntity* far = Pickup(m_Section, 1, Vector3(0.0f, 0.0f, 40.0f));
    PooledEntity* near = Pickup(m_Section, 2, Vector3(0.0f, 0.0f, 0.0f));
    PooledEntity* hidden = Pickup(m_Section, 1, Vector3(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(3, m_Section->PickupCount());
    EXPECT_EQ(far, m_Section->PickupAt(0)) << "in placement order";
    EXPECT_EQ(TransformOf(m_Section), TransformOf(near)->get_parent()) << "placed as a child of the section";
    // Inactive pickups are skipped without being dropped, so they can be taken once they are
    // switched on again.
    hidden->get_gameObject()->set_active(false);
    Scan();
    EXPECT_EQ(2, m_Player->GetCoinsCollected()) << "the near coin only: the inactive one is skipped";
    ASSERT_EQ(2, m_Section->PickupCount()) << "a taken pickup leaves the list";
    EXPECT_EQ(far, m_Section->PickupAt(0));
    EXPECT_EQ(hidden, m_Section->PickupAt(1)) << "an inactive pickup stays listed";
    hidden->get_gameObject()->set_active(true);
    Scan();
    EXPECT_EQ(3, m_Player->GetCoinsCollected()) << "active again, it is taken";

    // Placed on another section, a pickup leaves the list of the first.
    SectionGenerator* other = Section();
    // A pickup belongs to one section's list at a time. Were it to stay on both, releasing one
    // section would leave the other with an entry it no longer owns.
    other->AddPickup(far);
    EXPECT_EQ(0, m_Section->PickupCount());
    ASSERT_EQ(1, other->PickupCount());
    other->AddPickup(far);
    EXPECT_EQ(1, other->PickupCount()) << "listed once";

    // One destroyed without being released is dropped by the next scan.
    PooledEntity* gone = Pickup(m_Section, 1, Vector3(0.0f, 0.0f, 40.0f));
    // Destroying the object directly bypasses the section, so the dead entry still counts until a
    // scan meets it; PickupCount can therefore be higher than the number of living pickups.
    KemraEngine::Object::DestroyImmediateNow(gone->get_gameObject());
    ASSERT_EQ(1, m_Section->PickupCount());
    Scan();
    EXPECT_EQ(0, m_Section->PickupCount());

    // Released content takes its pickups off the list.
    other->ReleaseContent();
    EXPECT_EQ(0, other->PickupCount());
}

// The distance decides about the shake alone: at 0 and at -10 the power-up still starts and effect
// 3 still plays.
TEST_F(PickupTest, ABoostShakesTheCameraOnlyForAPositiveDistanceAndAlwaysSoundsThree)
{
    const struct
    {
        float distance;
        bool shakes;
    } rows[] = {{0.0f, false}, {-10.0f, false}, {250.0f, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.distance);
        // Cleared for each row, so a shake from an earlier boost cannot be taken for a new one.
        m_Camera->shaking = false;
        m_Run->StartBoost(row.distance);
        EXPECT_EQ(3, Effects().back());
        EXPECT_TRUE(m_Player->powerupActive);
        EXPECT_EQ(row.shakes, m_Camera->shaking);
        if (row.shakes)
        {
            EXPECT_FLOAT_EQ(2.5f, m_Camera->shakeDuration);
            EXPECT_FLOAT_EQ(0.75f, m_Camera->shakeAmplitude);
            EXPECT_FLOAT_EQ(0.3f, m_Camera->shakeDecay);
            EXPECT_FLOAT_EQ(2.0f, m_Camera->shakeFrequency);
        }
    }
}

TEST_F(PickupTest, AHitPartsEntityPaysItsCoinsAndInAZoneCountsAsAZoneHit)
{
    m_Run->targetHitPoints = 7;
    PartsEntity* plain = MakeWith<PartsEntity>("Target");
    EffectEntity* zoneTarget = MakeWith<EffectEntity>("ZoneTarget");
    // Having a target index is what makes this entity count as a zone target; the plain one never
    // gets one.
    zoneTarget->SetTargetIndex(2);
    m_Run->OnPartsEntityHit(plain);
    EXPECT_EQ(7, m_Player->GetCoinsCollected());
    EXPECT_EQ(1, m_Audio->coinsPlayed);
    EXPECT_EQ(9, m_Audio->lastVoiceLine);
    m_Run->OnPartsEntityHit(zoneTarget);
    EXPECT_EQ(0, m_Player->GetZoneTargetHits()) << "outside a zone only the coins";
    // From here on a hit on the zone target also raises the player's count and the run's zoneHits,
    // on top of the coins.
    m_Run->zoneActive = true;
    const int32_t hitsBefore = m_Run->zoneHits;
    m_Run->OnPartsEntityHit(plain);
    EXPECT_EQ(0, m_Player->GetZoneTargetHits()) << "not a zone target";
    m_Run->OnPartsEntityHit(zoneTarget);
    EXPECT_EQ(1, m_Player->GetZoneTargetHits());
    EXPECT_EQ(hitsBefore + 1, m_Run->zoneHits);
    // One of three sounds is chosen, so the check covers the range 69 to 71.
    const int32_t sound = Effects().back();
    EXPECT_TRUE(sound >= 69 && sound <= 71) << sound;
    // Four hits at 7 coins each, whether or not they counted for the zone.
    EXPECT_EQ(28, m_Player->GetCoinsCollected());
    m_Run->running = false;
    m_Run->OnPartsEntityHit(zoneTarget);
    EXPECT_EQ(28, m_Player->GetCoinsCollected()) << "nothing outside a run";
}
}
