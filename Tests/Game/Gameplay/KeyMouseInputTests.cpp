#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/Gameplay/RunSnapshot.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/input/Input.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::KeyCode;
}

// A started run past its countdown with no section near the player, and the
// keyboard input set up (so disabled: each test steps it with Update). Keys
// go down on the frames' input manager.
class KeyMouseInputTest : public RunTest
{
public:
    void SetUp() override
    {
        RunTest::SetUp();
        m_Run->StartRun();
        m_Run->intro = false;
        m_Run->DestroySectionTree();
        m_Run->currentSection = nullptr;
        m_Keys = MakeWith<KeyMouseInput>("Keys");
        m_Keys->Start();
        ASSERT_FALSE(m_Keys->get_enabled()) << "the set-up disables it";
        ASSERT_FALSE(m_Keys->holdVariant);
        ASSERT_EQ(m_Keys, KeyMouseInput::Instance);
        m_Player->lateralTargetSpeed = 0.0f;
        m_Player->sidewaysSpeed = 0.0f;
    }
    void TearDown() override
    {
        KeyMouseInput::Instance = nullptr;
        RunTest::TearDown();
    }
    void Set(KeyCode key, bool down)
    {
        m_Scoped.Get().SetKeyState(static_cast<::KeyCode>(key), down ? 1 : 0);
    }
    // Presses the keys, steps the input once, then releases them and ends
    // the input's frame.
    void Press(std::vector<KeyCode> keys)
    {
        for (KeyCode key : keys)
            Set(key, true);
        m_Keys->Update();
        for (KeyCode key : keys)
            Set(key, false);
        m_Scoped.Get().NextFrame();
    }
    // Steps KeySteer for `frames` frames with Z held.
    void HoldZ(int frames)
    {
        Set(KeyCode::Z, true);
        for (int i = 0; i < frames; ++i)
            m_Keys->KeySteer();
        Set(KeyCode::Z, false);
        m_Scoped.Get().NextFrame();
    }

    ScopedInputManager m_Scoped;
    KeyMouseInput* m_Keys = nullptr;
};

TEST_F(KeyMouseInputTest, HoldingZSteersLeftAtItsRateUpToTheEndAndLettingGoReturns)
{
    const float frame = KemraEngine::Time::get_smoothDeltaTime();
    const int half = static_cast<int>(0.5f / frame + 0.5f);
    HoldZ(half);
    EXPECT_NEAR(-0.5f, m_Keys->steer, frame);
    EXPECT_TRUE(m_Keys->sidewaysKey);
    EXPECT_EQ(-1, m_Keys->sidewaysDirection);
    EXPECT_FLOAT_EQ(m_Keys->steer, m_Keys->CallReadTilt()) << "the steering input";
    for (int i = 0; i < half + 2; ++i)
        m_Keys->KeySteer();
    EXPECT_EQ(0.0f, m_Keys->steer) << "back to 0, not past it";
    EXPECT_FALSE(m_Keys->sidewaysKey);
    HoldZ(4 * half);
    EXPECT_EQ(-1.0f, m_Keys->steer) << "held at -1";
}

TEST_F(KeyMouseInputTest, DAtTheLaneCentreAsksRightAndDodgesShortWithAShake)
{
    Press({KeyCode::D});
    EXPECT_TRUE(m_Keys->turnRightRequest);
    EXPECT_FLOAT_EQ(-9.5f, m_Player->sidewaysSpeed);
    EXPECT_FALSE(m_Camera->shakePending) << "a shake at once";
    EXPECT_FLOAT_EQ(1.0f, m_Camera->shakeAmplitude);
    EXPECT_FLOAT_EQ(0.5f, m_Camera->shakeDuration);
    Press({KeyCode::A});
    EXPECT_TRUE(m_Keys->turnLeftRequest);
    EXPECT_FLOAT_EQ(9.5f, m_Player->sidewaysSpeed);

    // The steering sets the offset each frame; the bounds by the dodge itself.
    m_Player->lateralTargetSpeed = -8.0f;
    m_Keys->DodgeSideways(true, true);
    EXPECT_FLOAT_EQ(-15.0f, m_Player->sidewaysSpeed) << "beyond the lower bound";
    m_Player->lateralTargetSpeed = 8.0f;
    m_Keys->DodgeSideways(false, true);
    EXPECT_FLOAT_EQ(9.5f, m_Player->sidewaysSpeed) << "the plain keys test only the lower bound";
    m_Keys->DodgeSideways(false, false);
    EXPECT_FLOAT_EQ(15.0f, m_Player->sidewaysSpeed) << "swipes and held keys test both";
    m_Player->dodgeBlockB = true;
    m_Player->sidewaysSpeed = 0.0f;
    Press({KeyCode::LeftArrow});
    EXPECT_EQ(0.0f, m_Player->sidewaysSpeed) << "a blocking flag";
}

TEST_F(KeyMouseInputTest, UpAndDownRaiseTheirRequests)
{
    Press({KeyCode::W});
    EXPECT_TRUE(m_Keys->jumpRequest);
    Press({KeyCode::DownArrow});
    EXPECT_TRUE(m_Keys->specialMoveRequest);
}

TEST_F(KeyMouseInputTest, DuringTheStartCountdownKeysDoNothing)
{
    m_Run->intro = true;
    Press({KeyCode::D, KeyCode::W, KeyCode::I});
    Set(KeyCode::Z, true);
    m_Keys->Update();
    Set(KeyCode::Z, false);
    EXPECT_FALSE(m_Keys->turnRightRequest);
    EXPECT_FALSE(m_Keys->jumpRequest);
    EXPECT_FALSE(m_Player->firstEffectOn);
    EXPECT_EQ(0.0f, m_Keys->steer);
    EXPECT_EQ(0.0f, m_Player->sidewaysSpeed);
}

TEST_F(KeyMouseInputTest, EachDebugKeyMakesItsCall)
{
    struct Row
    {
        const char* name;
        std::vector<KeyCode> keys;
        std::function<bool(KeyMouseInputTest&)> made;
    };
    const std::vector<Row> rows = {
        {"I", {KeyCode::I}, [](KeyMouseInputTest& t) { return t.m_Player->firstEffectOn && t.m_Player->firstEffectTimeLeft == 256.0f; }},
        {"E", {KeyCode::E}, [](KeyMouseInputTest& t) { return t.m_Player->secondEffectOn && t.m_Player->secondEffectValue == 25.0f; }},
        {"Q", {KeyCode::Q}, [](KeyMouseInputTest& t) { return t.m_Player->powerupActive && t.m_Player->powerupRemaining == 2560.0f + 50.0f; }},
        {"Shift Q", {KeyCode::LeftShift, KeyCode::Q}, [](KeyMouseInputTest& t) { return t.m_Player->powerupRemaining == 256.0f + 50.0f; }},
        {"Shift T", {KeyCode::RightShift, KeyCode::T}, [](KeyMouseInputTest& t) { return t.m_Player->powerupRemaining == 10000000.0f + 50.0f; }},
        {"R", {KeyCode::R}, [](KeyMouseInputTest& t) { return t.m_Run->carriedItemRequests == 1; }},
        {"Shift R", {KeyCode::LeftShift, KeyCode::R}, [](KeyMouseInputTest& t) { return t.m_Player->itemActive && t.m_Player->itemTime == 5.0f; }},
        {"N", {KeyCode::N}, [](KeyMouseInputTest& t) { return t.m_Run->transitionRequests == 1; }},
    };
    for (const Row& row : rows)
    {
        Press(row.keys);
        EXPECT_TRUE(row.made(*this)) << row.name;
    }
    m_Run->transitionRequests = 0;
    m_Run->altMode = true;
    Press({KeyCode::N});
    EXPECT_EQ(0, m_Run->transitionRequests) << "not in the alternative mode";
    m_Player->powerupRemaining = 0.0f;
    Press({KeyCode::T});
    EXPECT_EQ(0.0f, m_Player->powerupRemaining) << "T without Shift";
}

TEST_F(KeyMouseInputTest, F1SavesTheRunsSnapshotAndF2ReadsItBack)
{
    std::filesystem::create_directories(Documents());
    RunSnapshot::Delete();
    ASSERT_TRUE(m_Run->running);
    Press({KeyCode::F1});
    EXPECT_TRUE(RunSnapshot::Exists()) << "F1 saves the run in progress";
    Press({KeyCode::F2});
    EXPECT_FALSE(RunSnapshot::Exists()) << "F2 reads the snapshot, which goes once read";
}

TEST_F(KeyMouseInputTest, TheHoldVariantTurnsOnASecondPressAndResetsOnRelease)
{
    m_Keys->holdVariant = true;
    Press({KeyCode::D});
    EXPECT_FALSE(m_Keys->turnRightRequest) << "the first press counts";
    EXPECT_EQ(1, m_Keys->sidePressCount);
    Press({KeyCode::D});
    EXPECT_TRUE(m_Keys->turnRightRequest);
    EXPECT_FLOAT_EQ(-9.5f, m_Player->sidewaysSpeed);
    Set(KeyCode::RightArrow, true);
    m_Scoped.Get().NextFrame();
    Set(KeyCode::RightArrow, false);
    m_Keys->Update();
    EXPECT_EQ(0, m_Keys->sidePressCount) << "an arrow's release";
}
}
