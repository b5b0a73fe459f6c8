/*
 * Checks what a single MovePlayer call does to a player whose position, heading and velocity are
 * known. A test sets the state with Place, switches on the mode it is about, calls MovePlayer and
 * reads the result from three separate outputs. Steering moves the transform at once, damping and
 * acceleration are left in pendingVelocityChange for the next frame to apply, and speed limits are
 * written straight into velocity.z. Frame length comes from FrameTime::timeScale, so a long frame
 * can be tried without running one.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/SectionFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

// The section stays at the origin unless a test moves it, so the steering target on x is simply
// minus the lateral target: 6 gives x = -6.
class MovePlayerTest : public SectionTest
{
public:
    // The base SetUp must run first, because m_Run and the factory helpers come from it. A
    // referenceSpeed of 0 puts the player in the cruise phase; tests that want the start phase set
    // it themselves.
    void SetUp() override
    {
        SectionTest::SetUp();
        m_Player = NewPlayer();
        m_Touch = MakeWith<TouchTiltInput>("Touch");
        m_Section = Make(5, 1);
        m_Run->currentSection = m_Section;
        m_Run->lastSectionTheme = 1;
        m_Player->topSpeed = 100.0f;
        m_Player->referenceSpeed = 0.0f;
        m_Player->speedFactor = 1.0f;
        m_Player->lateralTargetSpeed = 6.0f;
        Place(0.0f, 0.0f, 100.0f);
    }
    // The time scale and the two Instance pointers are static and outlive the test, so they are
    // put back here; a leftover scale of 12.8 would change the frame length of whatever test runs
    // next.
    void TearDown() override
    {
        FrameTime::timeScale = 1.0f;
        TouchTiltInput::Instance = nullptr;
        KeyMouseInput::Instance = nullptr;
        SectionTest::TearDown();
    }
    // Clears the pending change as well as setting pose and velocity, so a later reading shows the
    // effect of one MovePlayer call and not a sum. The rotation makes the player face +z, which
    // makes x the lateral axis and z the forward one.
    void Place(float x, float vx, float vz)
    {
        TransformOf(m_Player)->set_position(Vector3(x, 0.0f, 0.0f));
        TransformOf(m_Player)->set_rotation(KemraEngine::Quaternion::Euler(0.0f, 0.0f, 0.0f));
        m_Player->velocity = Vector3(vx, 0.0f, vz);
        m_Player->ClearVelocityChange();
    }
    float X() { return TransformOf(m_Player)->get_position().x; }

    PlayerCharacter* m_Player = nullptr;
    TouchTiltInput* m_Touch = nullptr;
    SectionGenerator* m_Section = nullptr;
};
}

TEST_F(MovePlayerTest, SteeringStepsByTheCappedFrameTimeAndTheSensitivity)
{
    // The expected step is k * f * distance * 0.1. k is the speed times the frame time, capped at
    // 1/15 s: 50 / 64 = 0.78125 for a normal frame, 50 / 15 = 3.33 for both long ones. f is 0.25 +
    // 1.75 * sensitivity, so 0.5 gives 1.125. The first row moves the player by 0.78125 * 1.125 *
    // -6 * 0.1 = -0.527.
    struct Row
    {
        const char* what;
        float timeScale;
        float sensitivity;
        float k;
        float f;
    };
    // The counted frame is 1/64 s; the time scale makes the other frame times.
    const Row rows[] = {
        {"a 1/64 s frame", 1.0f, 0.5f, 50.0f / 64.0f, 1.125f},
        {"a 0.2 s frame is capped", 12.8f, 0.5f, 3.3333335f, 1.125f},
        {"a 1/15 s frame", 64.0f / 15.0f, 0.5f, 3.3333335f, 1.125f},
        {"sensitivity 0", 1.0f, 0.0f, 50.0f / 64.0f, 0.25f},
        {"sensitivity 1", 1.0f, 1.0f, 50.0f / 64.0f, 2.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row must start from x = 0 again, since the step is proportional to the distance
        // left to the target.
        Place(0.0f, 0.0f, 50.0f);
        FrameTime::timeScale = row.timeScale;
        m_Touch->sensitivity = row.sensitivity;
        m_Run->MovePlayer();
        // Target: the section's centre minus the lateral target along the right vector.
        EXPECT_NEAR(row.k * row.f * -6.0f * 0.1f, X(), 2e-6f);
    }
}

// Damping is -10 times the lateral speed, so a drift of 3 gives -30. The value is a rate per
// second: one frame of 1/64 s takes the drift from 3 to 3 - 30 / 64 = 2.53125.
TEST_F(MovePlayerTest, DriftIsDampedAlongTheRightVectorThroughThePendingChange)
{
    m_Player->topSpeed = 200.0f;
    Place(0.0f, 3.0f, 100.0f);
    m_Run->MovePlayer();
    EXPECT_FLOAT_EQ(-30.0f, m_Player->pendingVelocityChange.x);
    EXPECT_FLOAT_EQ(0.0f, m_Player->pendingVelocityChange.y);
    EXPECT_FLOAT_EQ(10.0f, m_Player->pendingVelocityChange.z) << "q 0.5 in the cruise phase";
    m_Player->lateralTargetSpeed = 0.0f;
    RunFrames(1);
    EXPECT_FLOAT_EQ(2.53125f, m_Player->velocity.x);
}

// The same ratio q gives different steps in the two phases: at 0.65 cruising still gets 10 where
// the start phase has dropped to 7.5, while at 0.7 the start phase keeps 7.5 and cruising is down
// to 1.5.
TEST_F(MovePlayerTest, AccelerationFollowsTheSpeedRatioWithItsBoundsPerPhase)
{
    struct Row
    {
        float q;
        bool start;
        float a;
    };
    const Row rows[] = {
        {0.4f, false, 30.0f}, {0.4f, true, 30.0f},
        {0.6f, false, 10.0f}, {0.6f, true, 10.0f},
        {0.65f, false, 10.0f}, {0.65f, true, 7.5f},
        {0.7f, false, 1.5f}, {0.7f, true, 7.5f},
        {0.85f, false, 1.5f}, {0.85f, true, 2.5f},
        {0.9f, false, 0.5f}, {0.9f, true, 2.5f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "q " << row.q << (row.start ? " start" : " cruise"));
        m_Player->topSpeed = 200.0f;
        // x = -6 is the steering target itself, so there is no lateral distance left and no drift
        // to damp.
        Place(-6.0f, 0.0f, row.q * 200.0f);
        // The highest row runs at 0.9 * 200 = 180, far below 0.85 * 1000 = 850, so a reference of
        // 1000 keeps the start phase from ending within the table.
        m_Player->referenceSpeed = row.start ? 1000.0f : 0.0f;
        m_Run->MovePlayer();
        EXPECT_FLOAT_EQ(row.a, m_Player->pendingVelocityChange.z);
        EXPECT_FLOAT_EQ(row.q * 200.0f, m_Run->currentSpeed);
    }
    // The start phase ends once the speed reaches 0.85 of the reference speed.
    Place(-6.0f, 0.0f, 85.0f);
    // topSpeed is still 200 from the loop, which makes q 85 / 200 = 0.425, and 85 is exactly 0.85
    // of this reference.
    m_Player->referenceSpeed = 100.0f;
    m_Run->MovePlayer();
    EXPECT_FLOAT_EQ(0.0f, m_Player->referenceSpeed);
    EXPECT_FLOAT_EQ(30.0f, m_Player->pendingVelocityChange.z) << "q 0.425: this frame's step is chosen before";
}

// The steps share one player and run in order, so a mode is switched off again before the next
// step depends on its absence.
TEST_F(MovePlayerTest, CapsModesAndAMissingSection)
{
    // At the top speed: the forward speed is set to it.
    Place(-6.0f, 0.0f, 130.0f);
    m_Run->MovePlayer();
    EXPECT_FLOAT_EQ(100.0f, m_Player->velocity.z);
    EXPECT_FLOAT_EQ(0.0f, m_Player->pendingVelocityChange.z);
    // A tutorial run stops at its own limit.
    m_Run->tutorial = m_Run->forcedTutorial = true;
    // The 70 used below lies under the top speed of 100 and over this limit, so only the tutorial
    // limit can explain a result of 60.
    m_Player->tutorialMaxSpeed = 60.0f;
    Place(-6.0f, 0.0f, 70.0f);
    m_Run->MovePlayer();
    EXPECT_FLOAT_EQ(60.0f, m_Player->velocity.z);
    m_Run->tutorial = false;
    // Alternative mode: damping and steering only.
    m_Run->altMode = true;
    // Speed 50 of 100 would normally be accelerated, so a forward change of 0 shows that the mode
    // leaves the speed alone, while -20 is the usual damping of a drift of 2.
    Place(0.0f, 2.0f, 50.0f);
    m_Run->MovePlayer();
    EXPECT_FLOAT_EQ(-20.0f, m_Player->pendingVelocityChange.x);
    EXPECT_FLOAT_EQ(0.0f, m_Player->pendingVelocityChange.z);
    EXPECT_LT(X(), 0.0f);
    EXPECT_FLOAT_EQ(50.0f, m_Player->velocity.z);
    m_Run->altMode = false;
    // A power-up accelerates hard, and in its tail falls back to its speed.
    m_Player->powerupActive = true;
    // 300 left is more than the tail of 50, so the full push of 150 applies even at 120, above the
    // top speed of 100. With 40 left the tail has begun, and 210 is pulled down towards
    // powerupSpeed.
    m_Player->powerupRemaining = 300.0f;
    m_Player->powerupTail = 50.0f;
    m_Player->powerupSpeed = 80.0f;
    Place(-6.0f, 0.0f, 120.0f);
    m_Run->MovePlayer();
    EXPECT_FLOAT_EQ(150.0f, m_Player->pendingVelocityChange.z);
    m_Player->powerupRemaining = 40.0f;
    Place(-6.0f, 0.0f, 210.0f);
    m_Run->MovePlayer();
    EXPECT_FLOAT_EQ(-150.0f, m_Player->pendingVelocityChange.z) << "above the top speed in the tail: no cap";
    m_Player->powerupActive = false;
    // No section under the player: nothing changes this frame.
    m_Run->currentSection = nullptr;
    // Both a drift and a speed below the top are given, so damping, steering or acceleration would
    // each show up if the call got that far.
    Place(0.0f, 3.0f, 50.0f);
    m_Run->MovePlayer();
    EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f), m_Player->pendingVelocityChange);
    EXPECT_FLOAT_EQ(0.0f, X());
    // Nor for a character that is down.
    m_Run->currentSection = m_Section;
    // Place is not called again: the drift of 3 and the empty pending change from the step before
    // are still there, and must stay untouched.
    m_Player->isDown = true;
    m_Run->MovePlayer();
    EXPECT_EQ(Vector3(0.0f, 0.0f, 0.0f), m_Player->pendingVelocityChange);
    m_Player->isDown = false;
    // Steering suspended: the speed is still driven.
    m_Player->steeringSuspended = true;
    // q is 40 / 100 = 0.4, which asks for the strongest normal step of 30.
    Place(0.0f, 0.0f, 40.0f);
    m_Run->MovePlayer();
    EXPECT_FLOAT_EQ(0.0f, X());
    EXPECT_FLOAT_EQ(30.0f, m_Player->pendingVelocityChange.z);
}

// The section centre is moved to z = 10, so the target is 10 + 6 = 16 and one step covers 0.527 of
// the way: z becomes about 10.527. Using world x as the lateral axis would fail here.
TEST_F(MovePlayerTest, ASideSectionSteersAlongZWhenThePlayerRunsAlongX)
{
    // Facing +x, the right vector is -z: the target is the centre's z plus
    // the offset times the forward x.
    TransformOf(m_Section)->set_position(Vector3(0.0f, 0.0f, 10.0f));
    TransformOf(m_Player)->set_position(Vector3(0.0f, 0.0f, 10.0f));
    TransformOf(m_Player)->set_rotation(KemraEngine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
    m_Player->velocity = Vector3(50.0f, 0.0f, 0.0f);
    m_Run->MovePlayer();
    EXPECT_NEAR(10.0f + (50.0f / 64.0f) * 1.125f * 6.0f * 0.1f, TransformOf(m_Player)->get_position().z, 1e-4f);
}
}

namespace gameplay
{
// A held key overwrites lateralTargetSpeed with -6 times the direction, and direction 0 centres
// the target. Without a held key the direction is ignored and the earlier value stays.
TEST_F(MovePlayerTest, AHeldSidewaysKeyPutsTheTargetToThatSide)
{
    KeyMouseInput* keys = MakeWith<KeyMouseInput>("Keys");
    struct Row
    {
        bool held;
        int32_t direction;
        float target;
    };
    // Direction 1 is the player's right: the offset is taken off along the right vector.
    const Row rows[] = {{true, 1, -6.0f}, {true, -1, 6.0f}, {true, 0, 0.0f}, {false, 1, 3.0f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.held << " " << row.direction);
        // Starts from 3, a value the key never writes, so the row without a held key can be told
        // from the others.
        m_Player->lateralTargetSpeed = 3.0f;
        keys->sidewaysKey = row.held;
        keys->sidewaysDirection = row.direction;
        Place(0.0f, 0.0f, 50.0f);
        m_Run->MovePlayer();
        EXPECT_FLOAT_EQ(row.target, m_Player->lateralTargetSpeed);
        EXPECT_NEAR((50.0f / 64.0f) * 1.125f * -row.target * 0.1f, X(), 2e-6f);
    }
}
}
