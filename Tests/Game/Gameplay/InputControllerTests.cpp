#include <gtest/gtest.h>

#include "Tests/Game/Gameplay/TouchInputFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector3;

// The base's per-frame step as the touch input runs it from its Update.
class InputControllerTest : public TouchInputTest
{
};
}

TEST_F(InputControllerTest, AGraceLockEndsOnItsFifthFrameAndThatFrameGoesOn)
{
    m_Touch->turnRightRequest = true;
    m_Touch->SetInputLock(true);
    m_Touch->GraceFrames();
    EXPECT_EQ(5, m_Touch->lockFrames);
    for (int frame = 1; frame <= 4; ++frame)
    {
        RunFrames(1);
        EXPECT_TRUE(m_Touch->inputLocked) << frame;
        EXPECT_EQ(0.0f, m_Touch->turnRequestTime) << frame;
    }
    RunFrames(1);
    EXPECT_FALSE(m_Touch->inputLocked);
    EXPECT_EQ(0, m_Touch->lockFrames);
    EXPECT_EQ(0.015625f, m_Touch->turnRequestTime);
}

TEST_F(InputControllerTest, ALockWithoutFramesHoldsUntilCleared)
{
    m_Touch->jumpRequest = true;
    m_Touch->SetInputLock(true);
    RunFrames(40);
    EXPECT_TRUE(m_Touch->inputLocked);
    EXPECT_TRUE(m_Touch->jumpRequest);
    EXPECT_EQ(0.0f, m_Touch->jumpRequestTime);
    m_Touch->SetInputLock(false);
    RunFrames(1);
    EXPECT_EQ(0.015625f, m_Touch->jumpRequestTime);
}

TEST_F(InputControllerTest, RequestsExpireAfterASecondSidewaysAndHalfASecondUpAndDown)
{
    m_Touch->turnLeftRequest = m_Touch->turnRightRequest = true;
    m_Touch->jumpRequest = m_Touch->specialMoveRequest = true;
    const struct
    {
        int frames;
        bool sideways;
        bool upAndDown;
    } rows[] = {
        // Frame 32 reaches 0.5 s exactly, frame 64 1.0 s: a request goes
        // once its age is past the limit.
        {32, true, true},
        {33, true, false},
        {64, true, false},
        {65, false, false},
    };
    int run = 0;
    for (const auto& row : rows)
    {
        RunFrames(row.frames - run);
        run = row.frames;
        SCOPED_TRACE(row.frames);
        EXPECT_EQ(row.sideways, m_Touch->turnLeftRequest);
        EXPECT_EQ(row.sideways, m_Touch->turnRightRequest);
        EXPECT_EQ(row.upAndDown, m_Touch->jumpRequest);
        EXPECT_EQ(row.upAndDown, m_Touch->specialMoveRequest);
    }
    EXPECT_EQ(0.0f, m_Touch->turnRequestTime);
    EXPECT_EQ(0.0f, m_Touch->jumpRequestTime);
    EXPECT_EQ(0.0f, m_Touch->specialMoveRequestTime);
}

TEST_F(InputControllerTest, ClearRequestsZeroesEveryFlagAndAgeButNotTheLock)
{
    m_Touch->turnCooldown = m_Touch->turnLeftRequest = m_Touch->turnRightRequest = true;
    m_Touch->jumpRequest = m_Touch->specialMoveRequest = true;
    m_Touch->turnRequestTime = m_Touch->turnCooldownTime = 0.3f;
    m_Touch->jumpRequestTime = m_Touch->specialMoveRequestTime = 0.2f;
    m_Touch->SetInputLock(true);
    m_Touch->GraceFrames();
    m_Touch->ClearRequests();
    EXPECT_EQ("", Requests());
    EXPECT_FALSE(m_Touch->turnCooldown);
    EXPECT_EQ(0.0f, m_Touch->turnRequestTime + m_Touch->turnCooldownTime + m_Touch->jumpRequestTime +
                        m_Touch->specialMoveRequestTime);
    EXPECT_TRUE(m_Touch->inputLocked);
    EXPECT_EQ(5, m_Touch->lockFrames);
    m_Touch->Init();
    EXPECT_FALSE(m_Touch->inputLocked);
    EXPECT_EQ(0, m_Touch->lockFrames);
}

TEST_F(InputControllerTest, SteeringTurnsTheTiltIntoTheSidewaysTargetUnlessTheCountdownRuns)
{
    const struct
    {
        const char* what;
        float tilt;
        bool countdown;
        bool staggering;
        float target;
    } rows[] = {
        {"a small tilt right", 0.05f, false, false, -3.54375f},
        {"a small tilt left", -0.05f, false, false, 3.54375f},
        {"level", 0.0f, false, false, 0.0f},
        {"a full tilt", 0.2f, false, false, -7.0f},
        {"during the start countdown", 0.2f, true, false, 1.25f},
        {"while staggering", 0.2f, false, true, 1.25f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Held steady, so the filter reads the tilt itself.
        SetAcceleration(row.tilt, 0.0f, 0.0f);
        m_Touch->tilt = Vector3(row.tilt, 0.0f, 0.0f);
        m_Run->intro = row.countdown;
        m_Player->staggering = row.staggering;
        m_Player->lateralTargetSpeed = 1.25f;
        m_Touch->UpdateRequests();
        EXPECT_FLOAT_EQ(row.target, m_Player->lateralTargetSpeed);
        // The filter stepped once either way.
        EXPECT_FLOAT_EQ(row.tilt, m_Touch->tilt.x);
    }
}

TEST_F(InputControllerTest, TheBaseSteersWithoutTilt)
{
    InputController* base = MakeWith<InputController>("Base");
    EXPECT_EQ(0.0f, base->CallReadTilt());
    m_Player->lateralTargetSpeed = 4.0f;
    base->UpdateRequests();
    EXPECT_EQ(0.0f, m_Player->lateralTargetSpeed);
}
}
