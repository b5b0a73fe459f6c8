#include <cmath>

#include <gtest/gtest.h>

#include "Game/GameTime.h"
#include "Game/Gameplay/DebugTools.h"
#include "Game/Gameplay/WorldBehaviours.h"
#include "Game/UIKit/UISprite.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"

namespace gameplay
{
using KemraEngine::Vector3;

using WorldBehaviourTest = RunWorldTest;

TEST_F(WorldBehaviourTest, APendulumSwingsToItsAmplitudeInAQuarterCycleAndBack)
{
    PendulumRotator* pendulum = MakeWith<PendulumRotator>("Pendulum");
    pendulum->swingAxis = Vector3(0.0f, 0.0f, 1.0f);
    pendulum->swingAmplitude = 30.0f;
    pendulum->swingFrequency = 0.5f;
    pendulum->swingTime = 0.5f - kFrame;
    RunFrames(1);
    EXPECT_NEAR(30.0f, TransformOf(pendulum)->get_eulerAngles().z, 0.01f);
    pendulum->swingTime = 1.0f - kFrame;
    RunFrames(1);
    const float z = TransformOf(pendulum)->get_eulerAngles().z;
    EXPECT_NEAR(0.0f, std::fmin(z, 360.0f - z), 0.01f);
}

TEST_F(WorldBehaviourTest, ThePowerupArrowGoesAtOnceWhenThePlayerIsDown)
{
    PlayerCharacter* player = NewPlayer();
    PowerupArrow* arrow = MakeWith<PowerupArrow>("Arrow");
    arrow->arrowPlayer = player;
    arrow->arrowWidget = MakeWith<UISprite>("ArrowSprite");
    player->powerupActive = true;
    player->powerupRemaining = 200.0f;
    RunFrames(1);
    EXPECT_TRUE(arrow->arrowWidget->get_enabled());
    EXPECT_FLOAT_EQ(0.8f, arrow->GetAlpha());
    player->isDown = true;
    RunFrames(1);
    EXPECT_FALSE(arrow->arrowWidget->get_enabled());
}

TEST_F(WorldBehaviourTest, ThePowerupArrowBlinksThroughTheTailAndGoesWhenItEnds)
{
    PlayerCharacter* player = NewPlayer();
    PowerupArrow* arrow = MakeWith<PowerupArrow>("Arrow");
    arrow->arrowPlayer = player;
    arrow->arrowWidget = MakeWith<UISprite>("ArrowSprite");
    player->powerupActive = true;
    player->powerupRemaining = 20.0f;
    RunFrames(1);
    EXPECT_NEAR(0.8f - 2.0f * kFrame, arrow->GetAlpha(), 1e-4f);
    player->powerupRemaining = 0.0f;
    for (int32_t frame = 0; frame < 64 && arrow->arrowWidget->get_enabled(); ++frame)
        RunFrames(1);
    EXPECT_FALSE(arrow->arrowWidget->get_enabled());
    EXPECT_FLOAT_EQ(0.8f, arrow->GetAlpha());
}

TEST_F(WorldBehaviourTest, AttachingAgainKeepsTheInstanceAndForcingReplacesItAfterASecond)
{
    KemraEngine::GameObject* prefab = MakeObject("Prop");
    prefab->set_active(false);
    PrefabAttachment* attachment = MakeWith<PrefabAttachment>("Holder");
    attachment->attachedPrefab = prefab;
    attachment->Attach(false);
    KemraEngine::GameObject* first = attachment->attachedInstance.Get();
    ASSERT_NE(nullptr, first);
    attachment->Attach(false);
    EXPECT_EQ(first, attachment->attachedInstance.Get());
    RunFrames(128);
    ASSERT_TRUE(Game::IsLive(first));
    EXPECT_EQ(TransformOf(attachment), TransformOf(first)->get_parent());

    attachment->Attach(true);
    KemraEngine::GameObject* second = attachment->attachedInstance.Get();
    EXPECT_NE(first, second);
    RunFrames(70);
    EXPECT_FALSE(Game::IsLive(first));
    EXPECT_TRUE(Game::IsLive(second));
}

TEST(FrameRateLimiterTests, TheSleepIsWhatIsLeftOfTheIntervalAndNeverMore)
{
    const struct
    {
        float interval;
        float elapsed;
        int32_t sleep;
    } rows[] = {
        {1.0f / 60.0f, 0.010f, 6},
        {1.0f / 60.0f, 0.020f, 0},
        {1.0f / 60.0f, 1.0f / 60.0f, 0},
        // A clock that went back sleeps at most one interval.
        {1.0f / 60.0f, -5.0f, 16},
        {0.0f, 0.0f, 0},
        {INFINITY, 0.010f, 0},
        {-1.0f, 0.0f, 0},
        {NAN, 0.0f, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.sleep, FrameRateLimiter::SleepFor(row.interval, row.elapsed))
            << row.interval << " " << row.elapsed;
}

TEST_F(WorldBehaviourTest, TheLimiterSleepsTheRestOfAShortFrameAndNotAtRateZero)
{
    FrameRateLimiter* limiter = MakeWith<FrameRateLimiter>("Limiter");
    limiter->limitEnabled = true;
    RunFrames(1);
    limiter->lastFrameTime = Game::GameTime::GetRealtimeSinceStartup() - 0.010f;
    limiter->Update();
    EXPECT_EQ(6, limiter->sleptMilliseconds);
    limiter->lastFrameTime = Game::GameTime::GetRealtimeSinceStartup() - 0.020f;
    limiter->Update();
    EXPECT_EQ(0, limiter->sleptMilliseconds);

    limiter->targetFrameRate = 0;
    limiter->Start();
    limiter->lastFrameTime = Game::GameTime::GetRealtimeSinceStartup();
    limiter->Update();
    EXPECT_EQ(0, limiter->sleptMilliseconds);
}

TEST_F(WorldBehaviourTest, TheFrameRateDisplayKeepsTheNewestThousandSamples)
{
    FrameRateDisplay* display = MakeWith<FrameRateDisplay>("Display");
    for (int32_t i = 0; i < 1500; ++i)
        display->AddSample(static_cast<float>(i));
    ASSERT_EQ(1000, display->SampleCount());
    EXPECT_EQ(500.0f, display->SampleAt(0));
    EXPECT_EQ(1499.0f, display->SampleAt(999));
}
}
