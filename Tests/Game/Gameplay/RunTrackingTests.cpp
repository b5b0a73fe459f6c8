/*
 * Exercises a run one rule at a time: finding the section under the player, ground height,
 * obstacles, revival, chasers, targets, distance, difficulty, the zone round, camera shake and the
 * guide colour. The fixture starts a run, throws away its start tree and leaves the test to put
 * its own sections in place with Section and UseRoot. A test then places the player, calls one of
 * the run's update methods directly and reads back the fields it changed. Many settings are
 * statics of SectionGenerator or FrameTime and outlive a test, so values are set before use and
 * some are put back afterwards.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/Gameplay/ChaserEntity.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/ObstacleMarker.h"
#include "Game/Gameplay/PartsEntity.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunFixture.h"
#include "Tests/Support/LogCapture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector2;
using KemraEngine::Vector3;

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

// A square area of half-size `half` about the object's origin.
AreaPolygon* AddSquareArea(KemraEngine::GameObject* object, float half)
{
    // The four corners go round the square in order, so that neighbouring points form its edges;
    // swapping two would give a crossed outline instead of a square.
    AreaPolygon* area = object->AddComponent<AreaPolygon>();
    area->points = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), 4);
    auto* points = reinterpret_cast<Vector2*>(covane::ArrayElements(area->points));
    points[0] = Vector2(-half, -half);
    points[1] = Vector2(half, -half);
    points[2] = Vector2(half, half);
    points[3] = Vector2(-half, half);
    return area;
}
}

// The run started, its start tree given back, and a section of the test's
// own as the root: the player stands on it at the origin.
class RunTrackingTest : public RunTest
{
public:
    // StartRun has to come first, because it builds the tree that DestroySectionTree then gives
    // back. Heading 3 suits the tests that walk the player along +z.
    void SetUp() override
    {
        RunTest::SetUp();
        m_Run->StartRun();
        m_Run->DestroySectionTree();
        m_Run->intro = false;
        m_Run->heading = 3;
    }

    // Gives a section centred at (0, 0, z). The default area of half-size 30 is 60 units long, so
    // sections at z = 0 and z = 60 meet at z = 30. Pass withArea as false to add a smaller area,
    // or a test of standing outside it could not work.
    SectionGenerator* Section(int32_t kind, int32_t theme, float z, bool withArea = true)
    {
        SectionGenerator* section = SectionGenerator::CreateSectionComponent(kind, theme);
        // The position goes in before UpdateFootprint, so that the footprint is worked out for the
        // place where the section ends up.
        TransformOf(section)->set_position(Vector3(0.0f, 0.0f, z));
        section->UpdateFootprint();
        if (withArea)
            AddSquareArea(section->get_gameObject(), 30.0f);
        return section;
    }

    // Clearing the current and previous sections makes the next tracking call find the player's
    // section afresh from this root, with nothing carried over from an earlier row. A null root is
    // allowed; the revival test uses one.
    void UseRoot(SectionGenerator* root)
    {
        m_Run->rootSection = root;
        m_Run->currentSection = nullptr;
        m_Run->previousSection = nullptr;
    }

    // Both positions are set alike, so the player counts as not having moved. Otherwise the jump
    // from the last row's place would look like a path travelled in one frame.
    void StandAt(float x, float y, float z)
    {
        TransformOf(m_Player)->set_position(Vector3(x, y, z));
        m_Player->previousPosition = Vector3(x, y, z);
    }

    // The frame's area of half-size 30 is larger than the 5 some sections get, which lets a test
    // tell ground given by the slope frame from ground given by the section.
    GameEntity* MakeGroundFrame()
    {
        GameEntity* frame = MakeWith<GameEntity>("GroundFrame");
        AddSquareArea(frame->get_gameObject(), 30.0f);
        m_Run->groundFrame = frame;
        return frame;
    }
};

// Theme 2 puts the ground at 15. At y = 15 - 6.0001 = 8.9999 the step is just over 6 and the
// player goes down; at y = 9 it is exactly 6 and the player is lifted onto it, as at y = 14.
TEST_F(RunTrackingTest, ARisingStepCrashesOnlyAPlayerStrictlyMoreThanSixBelowIt)
{
    const struct
    {
        float y;
        bool down;
    } rows[] = {{15.0f - 6.0001f, true}, {9.0f, false}, {14.0f, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.y);
        UseRoot(Section(1, 2, 0.0f));
        StandAt(0.0f, row.y, 0.0f);
        // A crash leaves the player down and the camera shaking, so both are cleared for the next
        // row, along with the ground height that the step is measured against.
        m_Player->isDown = false;
        m_Player->downReason = 0;
        m_Player->grounded = false;
        m_Player->groundHeight = 0.0f;
        m_Camera->shaking = false;
        m_Run->UpdateSectionTracking();
        EXPECT_EQ(m_Run->rootSection.Get(), m_Run->currentSection.Get());
        EXPECT_FLOAT_EQ(15.0f, m_Player->groundHeight);
        EXPECT_TRUE(m_Player->stepUp);
        EXPECT_TRUE(m_Player->grounded);
        EXPECT_EQ(row.down, m_Player->isDown);
        if (row.down)
        {
            // The reason is checked as a range, so the test does not depend on which of 9, 10 and
            // 11 comes out.
            EXPECT_GE(m_Player->downReason, 9);
            EXPECT_LE(m_Player->downReason, 11);
            EXPECT_TRUE(m_Camera->shaking) << "the crash reaction";
            EXPECT_FLOAT_EQ(1.0f, m_Camera->shakeAmplitude);
        }
        // Gives back this row's root before the next row makes its own section in the same place.
        m_Run->DestroySectionTree();
    }
}

TEST_F(RunTrackingTest, OutsideEverySectionAreaTheFrameIsNotGrounded)
{
    // The section's footprint holds the player, its area does not.
    SectionGenerator* root = Section(1, 1, 0.0f, false);
    AddSquareArea(root->get_gameObject(), 5.0f);
    UseRoot(root);
    StandAt(10.0f, 0.0f, 0.0f);
    // Starts as grounded, so that the false below shows the update cleared it rather than never
    // set it.
    m_Player->grounded = true;
    m_Run->UpdateSectionTracking();
    EXPECT_EQ(root, m_Run->currentSection.Get());
    EXPECT_FALSE(m_Player->grounded);
    // x = 2 is inside the area of half-size 5 where x = 10 was not; the section stays the same, so
    // the area alone decides.
    StandAt(2.0f, 0.0f, 0.0f);
    m_Run->UpdateSectionTracking();
    EXPECT_TRUE(m_Player->grounded);
}

// The slope rises from 0 at the middle of the low section to 15 at the middle of the high one, 60
// units on, so the height is 15 * z / 60: z = 15 gives 3.75 and z = 29.9 gives 7.475. The rows
// stop short of z = 30, where the high section begins.
TEST_F(RunTrackingTest, AShieldedPlayerClimbsARisingSectionAlongItsSlope)
{
    MakeGroundFrame();
    SectionGenerator* low = Section(1, 1, 0.0f);
    SectionGenerator* high = Section(1, 2, 60.0f);
    // The sections are made by hand, so the links that BuildAhead would otherwise supply are set
    // here in both directions.
    low->neighbourPosZ = high;
    high->neighbourNegZ = low;
    UseRoot(low);
    m_Player->shieldActive = true;
    const struct
    {
        float z;
        float height;
    } rows[] = {{0.0f, 0.0f}, {15.0f, 3.75f}, {29.9f, 7.475f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.z);
        m_Player->groundHeight = 0.0f;
        // At y = 20 the player is above both ground heights, so no row can turn into a crash
        // against a rising step.
        StandAt(0.0f, 20.0f, row.z);
        m_Run->UpdateSectionTracking();
        EXPECT_EQ(low, m_Run->currentSection.Get());
        EXPECT_NEAR(row.height, m_Player->groundHeight, 1e-4f);
    }
    // The back link goes before the release, so that high no longer refers to low, which is still
    // the run's root.
    high->neighbourNegZ = nullptr;
    high->CallRelease();
}

// x = 20 lies outside the section's area of half-size 5 and inside the frame's of 30. Theme 3
// slopes towards its neighbour, so the frame holds the player; themes 2 and 6 use no slope, which
// leaves nothing to stand on there.
TEST_F(RunTrackingTest, ThemesTwoAndSixMeetTheirNeighboursWithAStepNotASlope)
{
    // Outside the section's own area but inside the slope frame's: only a
    // slope frame keeps a shielded player on the ground there.
    MakeGroundFrame();
    const struct
    {
        int32_t theme;
        bool grounded;
    } rows[] = {{2, false}, {6, false}, {3, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.theme);
        SectionGenerator* section = Section(1, row.theme, 0.0f, false);
        AddSquareArea(section->get_gameObject(), 5.0f);
        SectionGenerator* behind = Section(1, 1, 60.0f);
        section->neighbourPosZ = behind;
        UseRoot(section);
        m_Player->shieldActive = true;
        StandAt(20.0f, 20.0f, 0.0f);
        m_Run->UpdateSectionTracking();
        EXPECT_EQ(row.grounded, m_Player->grounded);
        // The neighbour is unlinked and released by hand first, so that DestroySectionTree
        // afterwards deals with the section alone.
        section->neighbourPosZ = nullptr;
        behind->CallRelease();
        m_Run->DestroySectionTree();
    }
}

// The first update makes the first section current; only the second, with the player at z = 60, is
// a change from one section to another.
TEST_F(RunTrackingTest, ASectionChangeWithoutATutorialRoutineBuildsAhead)
{
    SectionGenerator* first = Section(1, 1, 0.0f);
    UseRoot(first);
    first->BuildAhead(2, 3);
    SectionGenerator* second = first->GetNeighbour(1);
    ASSERT_NE(nullptr, second);
    StandAt(0.0f, 0.0f, 0.0f);
    m_Run->UpdateSectionTracking();
    EXPECT_EQ(nullptr, m_Run->tutorialRoutine);
    StandAt(0.0f, 0.0f, 60.0f);
    // Emptied just before the update, so that a section found here afterwards must have been set
    // by the change itself.
    m_Run->nextSection = nullptr;
    m_Run->UpdateSectionTracking();
    EXPECT_EQ(second, m_Run->currentSection.Get());
    EXPECT_EQ(second, m_Run->rootSection.Get()) << "the new root";
    EXPECT_EQ(3, m_Run->heading);
    EXPECT_NE(nullptr, m_Run->nextSection.Get()) << "built ahead";
    EXPECT_EQ(nullptr, m_Run->lastTurnSection.Get());
}

// Calls VisitSection directly with one obstacle in the section. The flags pick the outcome: guide
// gives reason 4 even though the obstacle is deadly too, high gives 6 or 7, deadly alone gives 8,
// and none of them gives a stumble. A shield prevents the fall, and on section kind 6 it also
// switches the obstacle off.
TEST_F(RunTrackingTest, ObstaclesDownStumbleOrGiveWayByTheirKind)
{
    struct Row
    {
        const char* name;
        bool guide;
        bool high;
        bool deadly;
        bool shield;
        int32_t sectionKind;
        float playerY;
        // The lowest and highest reason accepted; 0 means that the player must stay up.
        int32_t reasonLow;
        int32_t reasonHigh;
        bool stumble;
        bool deactivated;
    };
    const Row rows[] = {
        {"guide deadly", true, false, true, false, 1, 0.0f, 4, 4, false, false},
        {"high deadly", false, true, true, false, 1, 0.0f, 6, 7, false, false},
        {"deadly", false, false, true, false, 1, 0.0f, 8, 8, false, false},
        {"plain", false, false, false, false, 1, 0.0f, 0, 0, true, false},
        {"jumped over", false, true, true, false, 1, 4.0f, 0, 0, false, false},
        {"protected", false, false, true, true, 1, 0.0f, 0, 0, false, false},
        {"protected on kind 6", false, false, true, true, 6, 0.0f, 0, 0, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SectionGenerator* section = Section(row.sectionKind, 1, 0.0f);
        // Set by hand because VisitSection is called without the tracking update that would choose
        // the current section.
        m_Run->currentSection = section;
        KemraEngine::GameObject* obstacleObject = MakeObject("Obstacle", section->get_gameObject());
        ObstacleMarker* obstacle = obstacleObject->AddComponent<ObstacleMarker>();
        obstacle->guide = row.guide;
        obstacle->high = row.high;
        obstacle->deadly = row.deadly;
        // The jumping row has the player at exactly this height, so reaching the top is already
        // enough to clear the obstacle.
        obstacle->height = 4.0f;
        AddSquareArea(obstacleObject, 2.0f);
        m_Player->isDown = false;
        m_Player->downReason = 0;
        m_Player->staggering = false;
        // Puts the last stumble well in the past, so that a row does not begin as if the player
        // had only just stumbled.
        m_Player->timeSinceStumble = 20.0f;
        m_Player->shieldActive = row.shield;
        m_Run->hazardTouched = false;
        m_Camera->shakePending = false;
        // The step from z = -1 to z = 5 starts inside the obstacle's area, which spans -2 to 2,
        // and ends beyond it. A check of the end position alone would miss the hit.
        TransformOf(m_Player)->set_position(Vector3(0.0f, row.playerY, 5.0f));
        m_Player->previousPosition = Vector3(0.0f, row.playerY, -1.0f);
        m_Run->VisitSection(section);
        EXPECT_EQ(row.reasonLow != 0, m_Player->isDown);
        if (row.reasonLow != 0)
        {
            EXPECT_GE(m_Player->downReason, row.reasonLow);
            EXPECT_LE(m_Player->downReason, row.reasonHigh);
        }
        EXPECT_EQ(row.stumble, m_Player->staggering);
        EXPECT_EQ(row.stumble, m_Run->hazardTouched);
        EXPECT_EQ(row.stumble, m_Camera->shakePending) << "the stumble's shake waits for its delay";
        if (row.stumble)
        {
            EXPECT_FLOAT_EQ(0.6666667f, m_Camera->pendingAmplitude);
            EXPECT_FLOAT_EQ(1.5f, m_Camera->pendingFrequency);
        }
        EXPECT_EQ(row.deactivated, !obstacleObject->get_active());
        // The obstacle is a child of the section, so it is destroyed first; otherwise it would
        // still hang on the section when that is released.
        KemraEngine::Object::DestroyImmediateNow(obstacleObject);
        section->CallRelease();
    }
}

TEST_F(RunTrackingTest, ARevivalFacingHeadingOneTurnsThePlayerLeftTwice)
{
    SectionGenerator* root = Section(1, 2, 0.0f);
    UseRoot(root);
    m_Run->heading = 1;
    m_Player->GoDown(4);
    // Written after GoDown, so that the speed checked below is the test's own whatever the fall
    // recorded.
    m_Player->crashSpeed = 50.0f;
    ASSERT_TRUE(m_Run->RevivePlayer(true));
    EXPECT_EQ(root, m_Run->rootSection.Get());
    EXPECT_EQ(1, m_Run->heading);
    EXPECT_TRUE(m_Run->resumeCountdown);
    EXPECT_EQ(1, m_Run->reviveCount);
    EXPECT_FALSE(m_Player->isDown);
    // The height of a theme 2 section, so the player is set on the root's ground and not at 0.
    EXPECT_FLOAT_EQ(15.0f, m_Player->groundHeight);
    // Two left turns of 90 degrees make 180, which turns forward from +z to -z; the crash speed of
    // 50 therefore shows up as -50 in z.
    EXPECT_NEAR(180.0f, TransformOf(m_Player)->get_eulerAngles().y, 1e-3f);
    EXPECT_NEAR(-50.0f, m_Player->velocity.z, 1e-3f) << "forward at the crash speed";
    EXPECT_TRUE(m_Player->shieldActive);
    EXPECT_FLOAT_EQ(0.0f, m_Player->GetAlpha());
    EXPECT_TRUE(SectionGenerator::guideVisible);
}

// Covers two ways to fail, told apart by their log lines: a tree with no section fit to revive on,
// and no root at all. Neither may count as a revival.
TEST_F(RunTrackingTest, ElevenUnsafeSectionsInARowEndTheRevival)
{
    LogCapture log;
    SectionGenerator* root = Section(1, 1, 0.0f);
    root->BuildAhead(12, 3);
    UseRoot(root);
    MarkTreeUnsafe();
    EXPECT_FALSE(m_Run->RevivePlayer(true));
    EXPECT_EQ(1u, log.CountContaining("RunController: no safe section behind the player to revive on"));
    EXPECT_EQ(0, m_Run->reviveCount);
    UseRoot(nullptr);
    EXPECT_FALSE(m_Run->RevivePlayer(true));
    EXPECT_EQ(1u, log.CountContaining("RunController: no root section to revive on"));
    // Hands the tree back to the run, which lost sight of it when the root was set to null.
    m_Run->rootSection = root;
}

// Follows the chasers' spacing and the level of the extra loop as the last stumble recedes: close
// and loud at 0, then 75 apart and silent from 14.8 on.
TEST_F(RunTrackingTest, ChasersCloseInAfterAStumbleAndFallBackLater)
{
    UseRoot(Section(1, 1, 0.0f));
    for (int32_t i = 0; i < 8; ++i)
    {
        ChaserEntity* chaser = MakeWith<ChaserEntity>("Chaser");
        // ListAdd takes the address of the element, hence the pointer to the local variable.
        covane::ListAdd(m_Run->chasers, &chaser);
    }
    // The intro keeps all eight chasers in the list; outside it the update cuts them to three, as
    // the end of the test shows.
    m_Run->intro = true;
    const struct
    {
        float sinceStumble;
        float spacing;
        float loop;
    } rows[] = {{0.0f, 21.5f, 1.0f}, {9.7f, 21.62f, 0.99489f}, {14.7f, 44.62f, 0.01617f}, {14.8f, 75.0f, 0.0f},
        {20.0f, 75.0f, 0.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.sinceStumble);
        m_Player->timeSinceStumble = row.sinceStumble;
        // Long enough to reach the target from anywhere.
        for (int32_t frame = 0; frame < 64; ++frame)
            m_Run->UpdateEntities();
        EXPECT_NEAR(row.spacing, m_Run->chaserSpacing, 0.01f);
        EXPECT_NEAR(row.loop, m_Audio->GetExtraLoopLevel(), 1e-3f);
    }
    EXPECT_EQ(8, m_Run->chasers->_size) << "all eight follow in the intro";
    ChaserEntity* first = *static_cast<ChaserEntity**>(covane::ListElementAddress(m_Run->chasers, 0));
    const Vector3 player = TransformOf(m_Player)->get_position();
    // The first chaser is 85 units behind the player: a fixed 10 plus the spacing of 75 left by
    // the last row.
    EXPECT_NEAR(player.z - (10.0f + 75.0f), TransformOf(first)->get_position().z, 1e-3f);
    EXPECT_TRUE(first->groundFollowing);
    m_Run->intro = false;
    m_Run->UpdateEntities();
    EXPECT_EQ(3, m_Run->chasers->_size);
}

// The waiting target stands between the two that leave, so the update has to remove entries on
// both sides of it without skipping or dropping it. Once off the list, the other two are not
// reached by a later update through it.
TEST_F(RunTrackingTest, HitAndMissedTargetsHopOnceAndLeaveTheList)
{
    PartsEntity* hit = MakeWith<PartsEntity>("Hit");
    PartsEntity* waiting = MakeWith<PartsEntity>("Waiting");
    PartsEntity* missed = MakeWith<PartsEntity>("Missed");
    hit->hit = true;
    missed->missed = true;
    for (PartsEntity* target : {hit, waiting, missed})
        covane::ListAdd(m_Run->targets, &target);
    m_Run->UpdateEntities();
    ASSERT_EQ(1, m_Run->targets->_size);
    EXPECT_EQ(waiting, *static_cast<PartsEntity**>(covane::ListElementAddress(m_Run->targets, 0)));
    EXPECT_TRUE(hit->hopping);
    EXPECT_TRUE(missed->hopping);
    EXPECT_FALSE(waiting->hopping);
}

// ---- Distance and rules ----

TEST_F(RunTrackingTest, AtTopSpeedTheDistanceGrowsByItsSquareEachFrame)
{
    // One frame lasts 1/64 s, so a speed of 124.8 is a move of 124.8 / 64 = 1.95 units.
    TransformOf(m_Player)->set_position(Vector3(0.0f, 0.0f, 124.8f / 64.0f));
    m_Player->previousPosition = Vector3(0.0f, 0.0f, 0.0f);
    RunFrames(1);
    // Cleared after the frame has run, so that the total afterwards equals the one delta added by
    // the call below.
    m_Run->distance = 0.0f;
    m_Run->UpdateDistanceCounters();
    EXPECT_NEAR(0.2028f, m_Run->distanceDelta, 1e-4f);
    EXPECT_NEAR(0.2028f, m_Run->distance, 1e-4f);
}

// With a time scale of 0 the player's two positions still differ by 2 units, yet no time has
// passed. The positions are left alone, so the second call, with time running again, counts that
// same move.
TEST_F(RunTrackingTest, AFrozenFrameRunsNoDistanceAndTheNextCounts)
{
    TransformOf(m_Player)->set_position(Vector3(0.0f, 0.0f, 2.0f));
    m_Player->previousPosition = Vector3(0.0f, 0.0f, 0.0f);
    m_Run->distance = 10.0f;
    FrameTime::timeScale = 0.0f;
    m_Run->UpdateDistanceCounters();
    EXPECT_EQ(0.0f, m_Run->distanceDelta);
    EXPECT_EQ(10.0f, m_Run->distance);
    // A division by the zero frame time could leave NaN here, and a carried value would spoil the
    // sums of the frames that follow.
    EXPECT_FALSE(std::isnan(m_Run->scoreCarry));
    FrameTime::timeScale = 1.0f;
    m_Run->UpdateDistanceCounters();
    EXPECT_GT(m_Run->distance, 10.0f);
}

TEST_F(RunTrackingTest, VoiceSevenPlaysOnceWhenTheDistanceCrosses2000)
{
    TransformOf(m_Player)->set_position(Vector3(0.0f, 0.0f, 2.0f));
    m_Player->previousPosition = Vector3(0.0f, 0.0f, 0.0f);
    // Only 0.1 short of the mark. A move of 1.95 units adds about 0.2 in the top speed test, so
    // the 2 units here carry the distance past 2000 in one call; the second call starts beyond it
    // and must stay silent.
    m_Run->distance = 1999.9f;
    m_Audio->voiceRequests = 0;
    m_Run->UpdateDistanceCounters();
    EXPECT_EQ(1, m_Audio->voiceRequests);
    EXPECT_EQ(7, m_Audio->lastVoiceLine);
    m_Run->UpdateDistanceCounters();
    EXPECT_EQ(1, m_Audio->voiceRequests);
}

// A band includes its lower bound: 249.9 still has a coin gap of 12, 250 has 10. The rows have to
// stay in order, because the band from 2000 does not set the longest straight and its 5 is left
// over from the row before.
TEST_F(RunTrackingTest, TheDifficultyBandsFollowTheDistance)
{
    const struct
    {
        float distance;
        int32_t coinGap;
        int32_t maxStraight;
        float featureChance;
    } rows[] = {
        {0.0f, 12, 12, 0.0f},
        {249.9f, 12, 12, 0.0f},
        {250.0f, 10, 10, 0.0f},
        {500.0f, 9, 8, 0.05f},
        {1999.0f, 7, 5, 0.1f},
        {2000.0f, 6, 5, 0.15f},
        {4500.0f, 6, 2, 0.2f},
    };
    SectionGenerator::ResetParameters();
    SectionGenerator::featureChance = 0.0f;
    // Both counters start from 0, so that what earlier updates added to them plays no part in the
    // bands.
    m_Run->altToggleCounter = 0.0f;
    m_Run->specialSpawnCounter = 0.0f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.distance);
        m_Run->distance = row.distance;
        m_Run->UpdateRunRules();
        EXPECT_EQ(row.coinGap, SectionGenerator::coinGap);
        EXPECT_EQ(row.maxStraight, SectionGenerator::maxStraight);
        EXPECT_FLOAT_EQ(row.featureChance, SectionGenerator::featureChance);
        EXPECT_EQ(5, SectionGenerator::coinBlockLength);
    }
    EXPECT_TRUE(SectionGenerator::allowRunStart);
    EXPECT_FLOAT_EQ(375.0f, m_Run->specialSpawnIntervalA);
}

TEST_F(RunTrackingTest, TheCoinPhaseShrinksTheLongestStraightEachFrame)
{
    // The band from 2000 leaves the longest straight alone, so the phase's
    // shrinking adds up frame by frame.
    SectionGenerator::noVariants = true;
    // With the counter at 0 and an interval of 1e9, the phase cannot end during these four
    // updates.
    m_Run->altToggleCounter = 0.0f;
    m_Run->altToggleOffInterval = 1e9f;
    m_Run->distance = 2500.0f;
    SectionGenerator::maxStraight = 12;
    // Starting at 12, the value shrinks with each call until it reaches 2 and then holds there.
    const int32_t expected[] = {7, 4, 2, 2};
    for (int32_t value : expected)
    {
        m_Run->UpdateRunRules();
        EXPECT_EQ(value, SectionGenerator::maxStraight);
        EXPECT_EQ(0, SectionGenerator::coinGap);
    }
    // A static flag: left on, it would carry the coin phase into the tests that follow.
    SectionGenerator::noVariants = false;
}

TEST_F(RunTrackingTest, TheZoneArmsOnlyInANormalRunAndStartsWithADrawnCount)
{
    SectionGenerator::currentTheme = 1;
    const struct
    {
        const char* name;
        // A pointer to the one run flag that the row switches on; null leaves them all off for the
        // normal run.
        bool RunController::*flag;
        bool arms;
    } rows[] = {{"normal", nullptr, true}, {"tutorial", &RunController::tutorial, false},
        {"transition", &RunController::transitionStarted, false}, {"alternative", &RunController::altMode, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Run->zoneArmed = m_Run->zoneActive = false;
        if (row.flag != nullptr)
            m_Run->*row.flag = true;
        m_Run->distance = 300.0f;
        m_Run->zoneArmDistance = 0.0f;
        m_Run->zoneArmThreshold = 250.0f;
        // A gain of 251 passes the threshold of 250 in a single call, so the distance condition is
        // met in all rows and only the flag can prevent arming.
        m_Run->distanceDelta = 251.0f;
        m_Run->UpdateZoneCheck();
        EXPECT_EQ(row.arms, m_Run->zoneArmed);
        if (row.flag != nullptr)
            m_Run->*row.flag = false;
    }
    m_Player->powerupActive = false;
    // Armed by hand, since the last row of the table leaves the zone unarmed. The next check turns
    // armed into active.
    m_Run->zoneArmed = true;
    m_Run->UpdateZoneCheck();
    EXPECT_TRUE(m_Run->zoneActive);
    EXPECT_FALSE(m_Run->zoneArmed);
    EXPECT_GE(m_Run->zoneTargetCount, 3);
    EXPECT_LE(m_Run->zoneTargetCount, 6);
    EXPECT_FALSE(SectionGenerator::featuresEnabled);
    m_Run->EndZoneRound();
    EXPECT_TRUE(SectionGenerator::turnsEnabled);
    // Leaving the zone sets a new threshold for the next one. It is repeated 64 times because a
    // single value within 250 to 350 would prove little about the range.
    for (int32_t i = 0; i < 64; ++i)
    {
        m_Run->SetInZone(true);
        m_Run->SetInZone(false);
        EXPECT_GE(m_Run->zoneArmThreshold, 250.0f);
        EXPECT_LE(m_Run->zoneArmThreshold, 350.0f);
    }
}

// ---- Camera ----

TEST_F(RunTrackingTest, AShakeOfHalfASecondEndsAfter32Frames)
{
    // At 64 frames a second, 0.5 s is 32 frames: the shake is still on after 31 and over after one
    // more. The last argument is the delay, 0 here and 0.25 below.
    m_Camera->Shake(1.0f, 0.5f, 1.0f, 0.0f);
    RunFrames(31);
    EXPECT_TRUE(m_Camera->shaking);
    RunFrames(1);
    EXPECT_FALSE(m_Camera->shaking);
    m_Camera->Shake(1.0f, 0.5f, 1.0f, 0.25f);
    EXPECT_FALSE(m_Camera->shaking) << "a delayed shake only waits";
    EXPECT_TRUE(m_Camera->shakePending);
}

// The snap cuts towards zero and does not round down: -250 gives -200, where rounding down would
// give -400. The cell around zero therefore reaches from just above -200 to just below 200.
TEST(RunCameraGrid, TheGridFollowerSnapsTowardsZeroInStepsOf200)
{
    EXPECT_EQ(-200.0f, RunCamera::GridSnap(-250.0f));
    EXPECT_EQ(0.0f, RunCamera::GridSnap(199.9f));
    EXPECT_EQ(200.0f, RunCamera::GridSnap(200.0f));
    EXPECT_EQ(0.0f, RunCamera::GridSnap(-199.9f));
}
}

namespace gameplay
{
TEST_F(RunTrackingTest, TheGuidesShowWhileProtectedAndBlinkAsTheShieldRunsOut)
{
    // Runs a frame first so that there is a frame time to read; the blink's step is worked out
    // from it, and a delta of 0 would make the division below meaningless.
    RunFrames(1);
    const float delta = FrameTime::Delta(true);
    ASSERT_GT(delta, 0.0f);
    m_Player->shieldActive = false;
    m_Player->stumbleProtection = false;
    // Starts as visible, so that the false below shows the update hid the guides.
    SectionGenerator::guideVisible = true;
    m_Run->UpdateGuides();
    EXPECT_FALSE(SectionGenerator::guideVisible);
    EXPECT_EQ(0.0f, SectionGenerator::guideColour.a);
    EXPECT_EQ(0.0f, SectionGenerator::guideColour.r);

    m_Player->shieldActive = true;
    m_Player->shieldTime = 2.6f;
    m_Run->UpdateGuides();
    EXPECT_TRUE(SectionGenerator::guideVisible);
    EXPECT_EQ(1.0f, SectionGenerator::guideColour.a) << "white while more than 2.5 s of shield are left";

    // Exactly 2.5 already blinks, as solid white needs strictly more. The time is not lowered
    // again, so the calls below all stay in the blinking range.
    m_Player->shieldTime = 2.5f;
    m_Run->UpdateGuides();
    EXPECT_FLOAT_EQ(1.0f - 2.0f * delta, SectionGenerator::guideColour.a);
    EXPECT_FLOAT_EQ(SectionGenerator::guideColour.a, SectionGenerator::guideColour.g);
    // Down to zero and back to 1.0: the blink.
    int calls = 1;
    // The limit of 1000 ends the test with a failure if the colour never returns to 1.
    while (SectionGenerator::guideColour.a < 1.0f && calls < 1000)
    {
        m_Run->UpdateGuides();
        ++calls;
    }
    // The colour falls by 2 * delta per call and jumps back to 1 on reaching zero. With delta =
    // 1/64 the step is 1/32, so it takes 32 calls; the count starts at 1 for the update already
    // made above.
    EXPECT_EQ(int(std::ceil(1.0f / (2.0f * delta))), calls);
    EXPECT_EQ(1.0f, SectionGenerator::guideColour.b);
}
}
