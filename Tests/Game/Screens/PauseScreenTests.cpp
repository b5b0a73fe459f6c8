#include <gtest/gtest.h>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/Screens/PauseScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UITable.h"
#include "Tests/Game/Screens/ScreensFixture.h"

namespace screens
{
namespace
{
// A pause screen over a running run, with the dialog its questions use.
class PauseScreenTests : public RunScreensTest
{
public:
    void SetUp() override
    {
        RunScreensTest::SetUp();
        m_Run->running = true;

        m_Dialog = MakeDialog(m_Table);

        KemraEngine::GameObject* pause = MakeObject("Pause");
        pause->set_active(false);
        Add<UIPanel>(pause);
        m_Window = MakeObject("Window", pause);
        m_Score = MakeWith<UILabel>("Score", m_Window);
        m_Screen = Add<PauseScreen>(pause);
        m_Screen->window = m_Window;
        m_Screen->scoreLabel = m_Score;
        pause->set_active(true);
        m_Run->specialPanel = m_Screen;
    }

    // The HUD's pause button: the run's special panel, then the screen's open.
    void PressPause()
    {
        m_Run->ShowSpecialPanel();
    }
    bool Shown() { return IsActive(m_Screen->get_gameObject()); }
    bool Asking() { return IsActive(m_Dialog->get_gameObject()); }
    KemraEngine::GameObject* DialogButton(int index)
    {
        return TransformOf(m_Table)->GetChild(index)->get_gameObject();
    }

    UiHelper* m_Dialog = nullptr;
    UITable* m_Table = nullptr;
    PauseScreen* m_Screen = nullptr;
    KemraEngine::GameObject* m_Window = nullptr;
    UILabel* m_Score = nullptr;
};

TEST_F(PauseScreenTests, PressingPauseTwiceOpensOnceAndFillsTheScore)
{
    EXPECT_FALSE(Shown());
    m_Player->statScore = 1234;
    PressPause();
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(m_Run->IsPaused());
    EXPECT_EQ("1234", UTF8(m_Score->GetText()));
    RunFrames(10);
    const KemraEngine::Vector3 sliding = TransformOf(m_Window)->get_localPosition();
    m_Player->statScore = 99;
    PressPause();
    EXPECT_EQ("1234", UTF8(m_Score->GetText()));
    RunFrames(60);
    EXPECT_LT(TransformOf(m_Window)->get_localPosition().y, sliding.y);
    EXPECT_NEAR(0.0f, TransformOf(m_Window)->get_localPosition().y, 1e-3f);
    EXPECT_TRUE(m_Screen->panel->widgetsAreStatic) << m_Run->IsPaused() << IsActive(m_Screen->get_gameObject());
}

TEST_F(PauseScreenTests, APauseDuringAMiniGameIsRefused)
{
    KemraEngine::GameObject* game = MakeObject("MiniGame");
    Add<MiniGameController>(game);
    MiniGameController::Instance->get_gameObject()->set_active(true);
    m_Screen->CallOpen();
    EXPECT_FALSE(m_Run->IsPaused());
}

TEST_F(PauseScreenTests, ResumePlaysTheMusicOfTheSpawnModeAndResumesTheRun)
{
    for (bool alt : {false, true})
    {
        PressPause();
        m_Run->altMode = alt;
        const int32_t menu = m_Sound->menuMusicStarts;
        const int32_t run = m_Sound->runMusicStarts;
        m_Screen->Resume();
        EXPECT_FALSE(Shown()) << alt;
        EXPECT_FALSE(m_Run->IsPaused()) << alt;
        EXPECT_EQ(alt ? menu : menu + 1, m_Sound->menuMusicStarts) << alt;
        EXPECT_EQ(alt ? run + 1 : run, m_Sound->runMusicStarts) << alt;
    }
}

TEST_F(PauseScreenTests, TheFirstAnswerOrBackKeepsThePause)
{
    PressPause();
    m_Screen->AskRestart();
    ASSERT_TRUE(Asking());
    m_Dialog->OnButtonClicked(DialogButton(0));
    EXPECT_FALSE(Asking());
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(m_Run->IsPaused());

    m_Screen->AskLeave();
    ASSERT_TRUE(Asking());
    m_Dialog->OnBack();
    EXPECT_FALSE(Asking());
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(m_Run->IsPaused());
}

TEST_F(PauseScreenTests, LeavingDuringAnInterruptionEndsTheRunHalfASecondAfterIt)
{
    PressPause();
    m_Audio->interrupted = true;
    m_Run->runTime = 5.0f;
    m_Screen->AskLeave();
    m_Dialog->OnButtonClicked(DialogButton(1));
    RunFrames(10);
    EXPECT_TRUE(Shown());
    m_Audio->interrupted = false;
    RunFrames(2);
    EXPECT_FALSE(Shown());
    RunFrames(29);
    EXPECT_EQ(5.0f, m_Run->runTime);
    RunFrames(4);
    EXPECT_EQ(0.0f, m_Run->runTime);
}

TEST_F(PauseScreenTests, AHeldInputLockButtonBlocksSwipesUntilItIsReleased)
{
    TouchTiltInput* touch = MakeWith<TouchTiltInput>("Touch");
    KeyMouseInput* keys = MakeWith<KeyMouseInput>("Keys");
    InputLockButton* button = MakeWith<InputLockButton>("PauseButton");
    button->OnPress(true);
    EXPECT_TRUE(touch->inputLocked);
    EXPECT_TRUE(keys->inputLocked);
    button->OnPress(false);
    EXPECT_FALSE(touch->inputLocked);
    EXPECT_FALSE(keys->inputLocked);
    button->OnClick();
    EXPECT_TRUE(touch->inputLocked);
    EXPECT_TRUE(keys->inputLocked);
}
}
}
