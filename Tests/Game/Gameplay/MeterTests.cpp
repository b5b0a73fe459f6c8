#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/AnimatedObjectController.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/UISprite.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Game/Gameplay/RunFixture.h"
#include "Tests/Game/UIKit/LegacyClipSupport.h"

namespace gameplay
{
// The HUD meter beside a run past its intro, with four badges and parts.
class MeterTest : public RunTest
{
public:
    void SetUp() override
    {
        RunTest::SetUp();
        m_Run->StartRun();
        RunFrames(1);
        m_Run->ClearIntro();
        m_Run->tutorial = false;
        KemraEngine::GameObject* holder = MakeObject("Meter");
        holder->set_active(false);
        m_Meter = holder->AddComponent<AnimatedObjectController>();
        m_Meter->player = m_Player;
        KemraEngine::Ref<UIWidget>* badges[] = {&m_Meter->badgeA, &m_Meter->badgeB, &m_Meter->badgeC, &m_Meter->badgeD};
        KemraEngine::Ref<KemraEngine::Behaviour>* parts[] = {
            &m_Meter->partA, &m_Meter->partB, &m_Meter->partC, &m_Meter->partD};
        for (int32_t k = 0; k < 4; ++k)
        {
            *badges[k] = MakeWith<UISprite>("Badge");
            *parts[k] = MakeWith<UISprite>("Part");
        }
        m_Meter->chargeMarkerA = MakeObject("MarkerA");
        m_Meter->chargeMarkerB = MakeObject("MarkerB");
        m_Meter->chargeButtonA = MakeObject("ButtonA");
        m_Meter->chargeButtonB = MakeObject("ButtonB");
        m_Meter->chargeButtonC = MakeObject("ButtonC");
        m_Meter->chargeDisplay = MakeObject("ChargeDisplay");
        m_Meter->chargeClipObject = MakeObject("ChargeClip");
        holder->set_active(true);
        m_Player->meterStreak = 1;
    }
    int32_t BonusSounds()
    {
        const std::vector<int32_t> effects = Effects();
        return static_cast<int32_t>(std::count(effects.begin(), effects.end(), 1));
    }

    AnimatedObjectController* m_Meter = nullptr;
};

TEST_F(MeterTest, AStreakRisingFromOneToThreePaysTheThirdLevelsBonusOnce)
{
    RunFrames(1);
    const int32_t before = m_Player->GetRunScore();
    const int32_t sounds = BonusSounds();
    m_Player->meterStreak = 3;
    RunFrames(1);
    EXPECT_EQ(3, m_Meter->level);
    EXPECT_EQ(sounds + 1, BonusSounds());
    const int32_t paid = m_Player->GetRunScore() - before;
    RunFrames(2);
    EXPECT_EQ(sounds + 1, BonusSounds());
    // What 250 level points give at the player's multiplier.
    const int32_t reference = m_Player->GetRunScore();
    m_Player->AddLevelScore(250);
    EXPECT_EQ(m_Player->GetRunScore() - reference, paid);
    EXPECT_TRUE(m_Meter->partA->get_enabled());
    EXPECT_TRUE(m_Meter->partB->get_enabled());
    EXPECT_FALSE(m_Meter->partC->get_enabled());
}

TEST_F(MeterTest, AStreakBackToOneSendsTheBadgesFlyingAndPaysNothing)
{
    m_Player->meterStreak = 3;
    RunFrames(1);
    const int32_t sounds = BonusSounds();
    const int32_t before = m_Player->GetRunScore();
    m_Player->meterStreak = 1;
    RunFrames(1);
    EXPECT_EQ(1, m_Meter->level);
    EXPECT_EQ(sounds, BonusSounds());
    EXPECT_EQ(before, m_Player->GetRunScore());
    for (UIWidget* badge : {m_Meter->badgeA.Get(), m_Meter->badgeB.Get(), m_Meter->badgeC.Get(), m_Meter->badgeD.Get()})
        EXPECT_NE(nullptr, badge->GetComponent<TweenPosition>());
}

TEST_F(MeterTest, WithOneChargeOfRoomTheMarkersStayOffWhileTheClipGrowsIn)
{
    m_Run->maxCharges = 1;
    m_Player->raisedChargeCap = false;
    m_Player->charges = 1;
    m_Meter->Play();
    RunFrames(1);
    EXPECT_FALSE(m_Meter->chargeMarkerA->get_active());
    EXPECT_FALSE(m_Meter->chargeMarkerB->get_active());
    EXPECT_FALSE(m_Meter->chargeButtonA->get_active());
    EXPECT_TRUE(m_Meter->chargeShown);
    EXPECT_TRUE(m_Meter->chargeDisplay->get_active());
    EXPECT_FLOAT_EQ(0.01f, static_cast<KemraEngine::Transform*>(m_Meter->chargeClipObject->get_transform())->get_localScale().x);

    m_Player->raisedChargeCap = true;
    RunFrames(1);
    EXPECT_TRUE(m_Meter->chargeMarkerA->get_active());
    EXPECT_FALSE(m_Meter->chargeMarkerB->get_active());
}

// The charge display shrinks away by playing its clip backwards: from its
// end when the charges are spent, from its start when the alternative mode
// comes (so an engine stepping the clip stops it at once); the display goes
// when the animation has stopped. The frames here do not step legacy
// animations: the test stops the clip itself.
TEST_F(MeterTest, TheChargeClipPlaysBackFromItsEndOrFromZeroInTheAlternativeMode)
{
    auto* animation = m_Meter->chargeClipObject->AddComponent<KemraEngine::Animation>();
    void* clip = uikit::AddLegacyClip(animation, AnimatedObjectController::kChargeClip, 1.0f);
    const struct
    {
        bool altMode;
        float time;
    } rows[] = {{false, 1.0f}, {true, 0.0f}};
    for (const auto& row : rows)
    {
        m_Run->altMode = false;
        m_Player->charges = 1;
        RunFrames(1);
        ASSERT_TRUE(m_Meter->chargeShown) << row.altMode;
        ASSERT_NE(nullptr, m_Meter->chargeClipState);
        EXPECT_FLOAT_EQ(1.0f, KemraEngine::AnimationStateMembers::get_speed(m_Meter->chargeClipState));
        EXPECT_TRUE(animation->get_isPlaying());
        m_Run->altMode = row.altMode;
        m_Player->charges = 0;
        m_Meter->UpdateChargeDisplay();
        EXPECT_FALSE(m_Meter->chargeShown) << row.altMode;
        EXPECT_FLOAT_EQ(-1.0f, KemraEngine::AnimationStateMembers::get_speed(m_Meter->chargeClipState));
        EXPECT_FLOAT_EQ(row.time, KemraEngine::AnimationStateMembers::get_time(m_Meter->chargeClipState))
            << row.altMode;
        RunFrames(1);
        EXPECT_TRUE(m_Meter->chargeDisplay->get_active()) << "while the clip plays: " << row.altMode;
        animation->Stop();
        RunFrames(1);
        EXPECT_FALSE(m_Meter->chargeDisplay->get_active()) << "once it has stopped: " << row.altMode;
    }
    KemraEngine::Object::DestroyImmediateNow(animation);
    uikit::DestroyLegacyClip(clip);
}

TEST_F(MeterTest, ThePulseCyclesThroughTheFiveLevelsEveryThreeSeconds)
{
    // A display of its own: no player, only the pulse.
    m_Meter->player = nullptr;
    PlayerCharacter::Instance = nullptr;
    m_Meter->pulseActive = true;
    std::vector<int32_t> shown;
    int32_t last = m_Meter->level;
    for (int32_t frame = 0; frame < 64 * 17; ++frame)
    {
        RunFrames(1);
        if (m_Meter->level != last)
        {
            last = m_Meter->level;
            shown.push_back(last);
        }
    }
    // The first pulse (at 0.5 s) asks for level 1, which it already is.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 5, 1}), shown);
}
}
