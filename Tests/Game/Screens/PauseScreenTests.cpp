/*
 * Tests the pause screen together with the run controller that opens it, the shared question
 * dialog, the music, the input lock and the objective item. The fixture makes the screen the run's
 * special panel, so a test pauses as the game does, then answers through the screen or the dialog
 * and checks both the visible objects and the run's state. The screen has to be fully wired before
 * its object is activated. Time passes only through RunFrames, at 64 frames to the second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/KeyMouseInput.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/TouchTiltInput.h"
#include "Game/Screens/ObjectiveLevel.h"
#include "Game/Screens/ObjectiveListItem.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Screens/PauseScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"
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
        // The object sleeps while the screen is added and its fields are filled, so that waking
        // finds them all set. Activating it earlier would run the wake with null fields.
        pause->set_active(false);
        Add<UIPanel>(pause);
        m_Window = MakeObject("Window", pause);
        m_Score = MakeWith<UILabel>("Score", m_Window);
        m_Screen = Add<PauseScreen>(pause);
        m_Screen->window = m_Window;
        m_Screen->scoreLabel = m_Score;
        m_ObjectiveParent = MakeObject("Objective", m_Window);
        m_Screen->objectiveParent = TransformOf(m_ObjectiveParent);
        m_Screen->objectivePrefab = MakeObjectivePrefab();
        pause->set_active(true);
        // ShowSpecialPanel opens whatever is stored here, so PressPause depends on this
        // assignment.
        m_Run->specialPanel = m_Screen;
    }

    // The HUD's pause button: the run's special panel, then the screen's open.
    void PressPause()
    {
        m_Run->ShowSpecialPanel();
    }
    bool Shown() { return IsActive(m_Screen->get_gameObject()); }
    bool Asking() { return IsActive(m_Dialog->get_gameObject()); }
    // The answers are the table's children in order: index 0 keeps the pause and index 1 confirms
    // the question. Valid only once a question has filled the table.
    KemraEngine::GameObject* DialogButton(int index)
    {
        return TransformOf(m_Table)->GetChild(index)->get_gameObject();
    }

    // The list item the pause copies: an icon and the number and progress labels.
    KemraEngine::GameObject* MakeObjectivePrefab()
    {
        KemraEngine::GameObject* prefab = MakeObject("ObjectivePrefab");
        ObjectiveListItem* item = Add<ObjectiveListItem>(prefab);
        item->icon = MakeWith<UISprite>("Icon", prefab);
        item->numberLabel = MakeWith<UILabel>("Number", prefab);
        item->progressLabel = MakeWith<UILabel>("Progress", prefab);
        return prefab;
    }

    // The objectives screen the pause asks for a level's sprite: two levels,
    // asleep, since the pause needs only their tables.
    void MakeObjectivesScreen()
    {
        KemraEngine::GameObject* screen = MakeObject("Objectives");
        // An inactive object does not wake its components, so the screen cannot register itself
        // and Instance is assigned by hand at the end.
        screen->set_active(false);
        ObjectivesScreen* objectives = Add<ObjectivesScreen>(screen);
        objectives->levels = covane::ArrayNew(covane::ClassFromFullName(ObjectiveLevel::kScriptTypeName), 2);
        const std::pair<std::vector<int32_t>, const char*> tables[] = {{{0, 1, 2}, "level-one"}, {{5, 6}, "level-two"}};
        for (size_t i = 0; i < 2; ++i)
        {
            ObjectiveLevel* level = MakeWith<ObjectiveLevel>("Level", screen);
            // The array must have its final size before the raw copy below, which writes straight
            // into its elements with no bounds check: three ids for the first level, two for the
            // second.
            level->ResizeIds(static_cast<int32_t>(tables[i].first.size()));
            std::copy(tables[i].first.begin(), tables[i].first.end(),
                reinterpret_cast<int32_t*>(covane::ArrayElements(level->ids)));
            level->openSpriteName = Text(tables[i].second);
            covane::ArraySetObject(objectives->levels, i, level);
        }
        ObjectivesScreen::Instance = objectives;
    }

    UiHelper* m_Dialog = nullptr;
    KemraEngine::GameObject* m_ObjectiveParent = nullptr;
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
    // The score changes while the screen is open, so a label still at 1234 shows that the second
    // press did not fill it again.
    m_Player->statScore = 99;
    PressPause();
    EXPECT_EQ("1234", UTF8(m_Score->GetText()));
    RunFrames(60);
    // Ten frames in, the window was still above its resting place; 60 frames later it has come
    // down to 0 and its widgets are static.
    EXPECT_LT(TransformOf(m_Window)->get_localPosition().y, sliding.y);
    EXPECT_NEAR(0.0f, TransformOf(m_Window)->get_localPosition().y, 1e-3f);
    EXPECT_TRUE(m_Screen->panel->widgetsAreStatic) << m_Run->IsPaused() << IsActive(m_Screen->get_gameObject());
}

TEST_F(PauseScreenTests, APauseDuringAMiniGameIsRefused)
{
    KemraEngine::GameObject* game = MakeObject("MiniGame");
    Add<MiniGameController>(game);
    // The controller's object is switched on explicitly, since the refusal is for a mini-game that
    // is active. CallOpen is then used directly, without going through the run's special panel.
    MiniGameController::Instance->get_gameObject()->set_active(true);
    m_Screen->CallOpen();
    EXPECT_FALSE(m_Run->IsPaused());
}

TEST_F(PauseScreenTests, ResumePlaysTheMusicOfTheSpawnModeAndResumesTheRun)
{
    for (bool alt : {false, true})
    {
        PressPause();
        // The mode is set and both counters are read after the pause has opened, so the
        // differences below come from Resume alone. With altMode false the menu music starts once
        // more, with true the run music does, and the other counter stays put.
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
    // Fatal on failure, because the next step presses a button that exists only while the question
    // is open.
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
    // Confirms leaving, but nothing closes while the interruption lasts: ten frames later the
    // screen is still up.
    m_Dialog->OnButtonClicked(DialogButton(1));
    RunFrames(10);
    EXPECT_TRUE(Shown());
    m_Audio->interrupted = false;
    RunFrames(2);
    EXPECT_FALSE(Shown());
    // The screen was gone within 2 frames of the interruption's end. At 31 frames the run time is
    // still 5, and by 35 it is 0, which brackets the half second of 32 frames.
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
    // A click locks both inputs again, even though the release just before it had freed them.
    button->OnClick();
    EXPECT_TRUE(touch->inputLocked);
    EXPECT_TRUE(keys->inputLocked);
}
TEST_F(PauseScreenTests, TheObjectiveItemShowsTheCurrentObjectiveWithItsLevelsSpriteAndHidesWithoutOne)
{
    ProfileStore* store = MakeWith<ProfileStore>("Profile");
    MakeObjectivesScreen();
    // The screen makes its item from the prefab by the end of this frame, and the item stays
    // hidden until a pause has an objective to show.
    RunFrames(1);
    ObjectiveListItem* item = m_Screen->objectiveItem.Get();
    ASSERT_NE(nullptr, item);
    EXPECT_FALSE(IsActive(item->get_gameObject()));

    // The catalogue's first objective, 0, is open and done in one run.
    PressPause();
    EXPECT_TRUE(IsActive(item->get_gameObject()));
    EXPECT_EQ("#0", UTF8(item->numberLabel->GetText()));
    EXPECT_EQ(ObjectiveListItem::kOpenInOneRunText, UTF8(item->progressLabel->GetText()));
    EXPECT_EQ("level-one", UTF8(item->icon->GetSpriteName()));
    m_Screen->Resume();

    // Once it is met the next one, 5, of the second level, is shown by the same item.
    store->SetObjectiveProgress(1, 0, 100.0f, true);
    PressPause();
    // The number follows the catalogue's order, which goes from 0 to 5, not the level's ids 0, 1,
    // 2. The sprite comes from the level whose ids contain the number: 5 is in {5, 6}, hence
    // level-two.
    EXPECT_EQ("#5", UTF8(item->numberLabel->GetText()));
    EXPECT_EQ("level-two", UTF8(item->icon->GetSpriteName()));
    // A single child after two pauses: the item is refilled, not copied again.
    EXPECT_EQ(1, TransformOf(m_ObjectiveParent)->get_childCount());
    m_Screen->Resume();

    // With this mode the pause has no objective to show, so the item is hidden again.
    store->objectiveMode = 2;
    PressPause();
    EXPECT_FALSE(IsActive(item->get_gameObject()));
}
}
}
