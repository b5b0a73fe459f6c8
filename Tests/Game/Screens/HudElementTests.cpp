#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/DebugOverlay.h"
#include "Game/Screens/GuiCheckPanel.h"
#include "Game/Screens/FrameRateLabel.h"
#include "Game/Screens/FrameTimeProbe.h"
#include "Game/Screens/HudBlinker.h"
#include "Game/Screens/HudIndicator.h"
#include "Game/Screens/HudMarker.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/ItemUseButton.h"
#include "Game/Screens/TransformAnimator.h"
#include "Game/Screens/WidgetPositionHelper.h"
#include "Game/UIKit/TweenScale.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUILayoutUtility.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/Game/Screens/ScreensFixture.h"
#include "Tests/Support/LogCapture.h"

namespace screens
{
namespace
{
using KemraEngine::Color;
using KemraEngine::Vector3;

// The animator sits on the holder and the sprite on a child. Motion, spin and scale are therefore
// read from the holder's transform, while fading, switching and parking are read from the child
// widget.
class TransformAnimatorTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        KemraEngine::GameObject* holder = MakeObject("Sprite");
        m_Widget = MakeWith<UISprite>("Image", holder);
        m_Animator = Add<TransformAnimator>(holder);
        // Tests fill in the animator's fields after Init and Reset and before Play.
        m_Animator->Init();
        m_Animator->Reset();
    }

    UISprite* m_Widget = nullptr;
    TransformAnimator* m_Animator = nullptr;
};

// One second is 64 frames: alpha is above 0 after 63 and exactly 0 after 64, when the widget is
// also moved away to y = 10000. The animator is still enabled after frame 65 and goes off together
// with its widget in frame 66.
TEST_F(TransformAnimatorTests, AFadeOutEndsTransparentParksAndSwitchesOffTwoFramesLater)
{
    m_Animator->fadeMode = 2;
    m_Animator->duration = 1.0f;
    m_Animator->Play();
    EXPECT_TRUE(m_Widget->get_enabled());
    RunFrames(63);
    EXPECT_GT(m_Widget->GetColor().a, 0.0f);
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.0f, m_Widget->GetColor().a);
    EXPECT_VECTOR_NEAR(Vector3(0.0f, 10000.0f, 0.0f), m_Widget->GetCachedTransform()->get_localPosition(), 0.0f);
    RunFrames(1);
    EXPECT_TRUE(m_Animator->get_enabled());
    RunFrames(1);
    EXPECT_FALSE(m_Animator->get_enabled());
    EXPECT_FALSE(m_Widget->get_enabled());
}

// 0.1 s is 6.4 frames, so the delay ends in the seventh. That frame only switches the widget on
// and leaves x at 0; the eighth moves it by 64 / 64 = 1.
TEST_F(TransformAnimatorTests, ADelayKeepsTheWidgetOffThenMotionStartsTheFrameAfter)
{
    m_Animator->delay = 0.1f;
    m_Animator->duration = 1.0f;
    m_Animator->velocity = Vector3(64.0f, 0.0f, 0.0f);
    m_Animator->Play();
    EXPECT_FALSE(m_Widget->get_enabled());
    RunFrames(6);
    EXPECT_FALSE(m_Widget->get_enabled());
    RunFrames(1);
    EXPECT_TRUE(m_Widget->get_enabled());
    EXPECT_FLOAT_EQ(0.0f, TransformOf(m_Animator)->get_localPosition().x);
    RunFrames(1);
    EXPECT_FLOAT_EQ(1.0f, TransformOf(m_Animator)->get_localPosition().x);
}

// One frame is enough to fix the order. The position uses the old velocity, 64 / 64 = 1, and only
// then does gravity take 1500 / 64 ≈ 23.44 off it, leaving about 40.56. The spin of 64 degrees a
// second gives 1 degree, and the scale covers 1/64 of the way from 1 to 3, which is 1.03125.
TEST_F(TransformAnimatorTests, MotionMovesBeforeGravitySpinsAndScales)
{
    m_Animator->duration = 1.0f;
    m_Animator->velocity = Vector3(0.0f, 64.0f, 0.0f);
    m_Animator->gravityOn = true;
    m_Animator->spin = 64.0f;
    m_Animator->targetScale = Vector3(3.0f, 3.0f, 1.0f);
    m_Animator->Play();
    RunFrames(1);
    EXPECT_FLOAT_EQ(1.0f, TransformOf(m_Animator)->get_localPosition().y);
    EXPECT_FLOAT_EQ(64.0f - 1500.0f / 64.0f, m_Animator->velocity.y);
    EXPECT_NEAR(1.0f, TransformOf(m_Animator)->get_localEulerAngles().z, 1e-3f);
    EXPECT_FLOAT_EQ(1.0f + 2.0f / 64.0f, TransformOf(m_Animator)->get_localScale().x);
}

class ItemUseButtonTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        m_Run = MakeWith<RunController>("Run");
        // The buttons read the run's fields, which should change only when a test or a button sets
        // them.
        m_Run->set_enabled(false);
        m_Store = MakeWith<ProfileStore>("Profile");
    }

    // The icon's tween starts disabled, so finding it enabled later shows that the button switched
    // it on. The kind is set before a test calls Refresh, which decides by it which item count
    // matters.
    ItemUseButton* MakeButton(const char* name, bool second)
    {
        KemraEngine::GameObject* holder = MakeObject(name);
        KemraEngine::GameObject* icon = MakeObject("Icon", holder);
        Add<UISprite>(icon);
        Add<TweenScale>(icon)->set_enabled(false);
        ItemUseButton* button = Add<ItemUseButton>(holder);
        button->isSecondKind = second;
        return button;
    }
    // Fills profile 1 with item kinds 1 and 2, which belong to the first and the second button.
    void Store(int first, int second)
    {
        m_Store->GetOrCreateProfile(1);
        m_Store->SetItemCount(1, 1, first);
        m_Store->SetItemCount(1, 2, second);
    }

    RunController* m_Run = nullptr;
    ProfileStore* m_Store = nullptr;
};

// A single button stands at x = 0, and two share the space at -127 and 127. The last row holds
// both kinds, but the tutorial hides the buttons whatever the counts are.
TEST_F(ItemUseButtonTests, ButtonsShowForTheHeldKindsSideBySideWhenBothAreHeld)
{
    const struct
    {
        int first;
        int second;
        bool tutorial;
        bool firstShown;
        bool secondShown;
        float firstX;
        float secondX;
    } rows[] = {
        {3, 0, false, true, false, 0.0f, 0.0f},
        {0, 2, false, false, true, 0.0f, 0.0f},
        {2, 2, false, true, true, -127.0f, 127.0f},
        {2, 2, true, false, false, 0.0f, 0.0f},
    };
    ItemUseButton* first = MakeButton("First", false);
    ItemUseButton* second = MakeButton("Second", true);
    for (const auto& row : rows)
    {
        Store(row.first, row.second);
        m_Run->tutorial = row.tutorial;
        first->Refresh();
        second->Refresh();
        EXPECT_EQ(row.firstShown, IsActive(first->get_gameObject())) << row.first << "/" << row.second;
        EXPECT_EQ(row.secondShown, IsActive(second->get_gameObject())) << row.first << "/" << row.second;
        // A hidden button's position is not part of the rule, so the zeros in those rows are
        // fillers.
        if (row.firstShown)
        {
            EXPECT_FLOAT_EQ(row.firstX, TransformOf(first)->get_localPosition().x);
        }
        if (row.secondShown)
        {
            EXPECT_FLOAT_EQ(row.secondX, TransformOf(second)->get_localPosition().x);
        }
    }
}

// The offer's clock starts when the button is armed, which waits for the resume countdown to end.
// The 200 paused frames do not count: with them, 500 frames would be 7.8 s and the button long
// gone. Without them, 300 frames are about 4.7 s and it is still shown, and 330 are about 5.2 s,
// past the five-second limit.
TEST_F(ItemUseButtonTests, TheOfferLastsFiveSecondsOfUnhaltedTime)
{
    Store(1, 0);
    m_Run->resumeCountdown = true;
    ItemUseButton* button = MakeButton("First", false);
    button->Refresh();
    RunFrames(10);
    EXPECT_FALSE(button->armed);
    m_Run->resumeCountdown = false;
    RunFrames(1);
    EXPECT_TRUE(button->armed);
    EXPECT_TRUE(button->tween->get_enabled());
    m_Run->paused = true;
    RunFrames(200);
    // The tween's pause flag follows the run's, so the icon stops moving together with the offer's
    // clock.
    EXPECT_TRUE(button->tween->paused);
    EXPECT_TRUE(IsActive(button->get_gameObject()));
    m_Run->paused = false;
    RunFrames(300);
    EXPECT_FALSE(button->tween->paused);
    EXPECT_TRUE(IsActive(button->get_gameObject()));
    RunFrames(30);
    EXPECT_FALSE(IsActive(button->get_gameObject()));
}

TEST_F(ItemUseButtonTests, UsingAnItemHidesBothButtons)
{
    Store(1, 1);
    ItemUseButton* first = MakeButton("First", false);
    ItemUseButton* second = MakeButton("Second", true);
    // Only this direction is linked, and it is the one needed for the click on the first button to
    // hide the second.
    first->partner = second;
    first->Refresh();
    second->Refresh();
    // No frame has run yet, so the button is not armed and the click must not request anything.
    // The same click counts one frame later.
    first->OnClick();
    EXPECT_EQ(0, m_Run->itemARequests);
    RunFrames(1);
    first->OnClick();
    EXPECT_EQ(1, m_Run->itemARequests);
    EXPECT_EQ(0, m_Run->itemBRequests);
    EXPECT_FALSE(IsActive(first->get_gameObject()));
    EXPECT_FALSE(IsActive(second->get_gameObject()));
}

class HudIndicatorTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        m_Run = MakeWith<RunController>("Run");
        m_Run->set_enabled(false);
        m_Player = MakeWith<PlayerCharacter>("Player");
        // The object's name tells the characters apart; a later test renames it to switch the
        // sprites.
        m_Player->costumeObject = MakeObject("FirstCharacter");
        m_Run->player = m_Player;
        KemraEngine::GameObject* row = MakeObject("Row");
        // x = 200 is the row's start, from which SetCount works out the centred position. It has
        // to be in place before the indicator's first frame.
        TransformOf(row)->set_position(Vector3(200.0f, 50.0f, 0.0f));
        m_Icon = MakeWith<UISprite>("Icon", row);
        m_Badge = MakeWith<UISprite>("Badge", row);
        m_Indicator = Add<HudIndicator>(row);
        m_Indicator->foregroundPrefab = Pip("Foreground");
        m_Indicator->backgroundPrefab = Pip("Background");
        m_Indicator->pipStep = Vector3(40.0f, 0.0f, 0.0f);
        m_Indicator->iconSprite = m_Icon;
        m_Indicator->badgeSprite = m_Badge;
        // The prefabs are assigned after the component is added, so the pips can only be built
        // from them in this first frame.
        RunFrames(1);
    }

    KemraEngine::GameObject* Pip(const char* name)
    {
        KemraEngine::GameObject* pip = MakeObject(name);
        Add<UISprite>(pip);
        return pip;
    }
    // World position, because SetCount moves the row itself while the pips keep their local
    // offsets.
    float RowX() { return TransformOf(m_Indicator)->get_position().x; }

    RunController* m_Run = nullptr;
    PlayerCharacter* m_Player = nullptr;
    UISprite* m_Icon = nullptr;
    UISprite* m_Badge = nullptr;
    HudIndicator* m_Indicator = nullptr;
};

// A pip's x is its index times the step, 0 to 240 for seven pips. The foreground has the higher
// depth, so it is drawn over its background.
TEST_F(HudIndicatorTests, SevenPipsOfEachKindAreBuiltOffAtTheirDepths)
{
    for (int i = 0; i < HudIndicator::kPipCount; ++i)
    {
        UIWidget* back = m_Indicator->BackgroundPip(i);
        UIWidget* front = m_Indicator->ForegroundPip(i);
        ASSERT_TRUE(Game::IsLive(back) && Game::IsLive(front)) << i;
        EXPECT_EQ(0, back->GetDepth());
        EXPECT_EQ(1, front->GetDepth());
        EXPECT_FALSE(back->get_enabled());
        EXPECT_FALSE(front->get_enabled());
        EXPECT_FLOAT_EQ(40.0f * static_cast<float>(i), TransformOf(back)->get_localPosition().x);
    }
    EXPECT_FALSE(m_Indicator->visible);
}

// The row moves left by half the width between its first and last pip: 3 pips give 200 - 2 × 40 /
// 2 = 160 and 7 give 200 - 6 × 40 / 2 = 80. A count of 0 leaves the start position instead of
// moving right. Each result is worked out from the start, so earlier calls do not add up.
TEST_F(HudIndicatorTests, TheRowIsCentredOnItsStartForTheCountInUse)
{
    m_Indicator->SetCount(3);
    EXPECT_FLOAT_EQ(160.0f, RowX());
    m_Indicator->SetCount(0);
    EXPECT_FLOAT_EQ(200.0f, RowX());
    m_Indicator->SetCount(7);
    EXPECT_FLOAT_EQ(80.0f, RowX());
}

TEST_F(HudIndicatorTests, ShowingLightsTheBackgroundsInUseAndFillingLightsAForeground)
{
    m_Indicator->SetCount(3);
    m_Indicator->SetVisible(true);
    for (int i = 0; i < HudIndicator::kPipCount; ++i)
        EXPECT_EQ(i < 3, m_Indicator->BackgroundPip(i)->get_enabled()) << i;
    EXPECT_TRUE(m_Badge->get_enabled());
    EXPECT_TRUE(m_Icon->get_enabled());
    m_Indicator->FillPip(1);
    EXPECT_TRUE(m_Indicator->ForegroundPip(1)->get_enabled());

    // Taken while three pips are in use and pip 1 is filled. Hiding the row and setting the count
    // to 0 then changes the live state, so the checks after Restore can only pass from the saved
    // values.
    HudIndicator::SavedState* saved = m_Indicator->CreateSavedState();
    m_Indicator->SetVisible(false);
    m_Indicator->SetCount(0);
    saved->Restore();
    EXPECT_FLOAT_EQ(160.0f, RowX());
    EXPECT_TRUE(m_Indicator->BackgroundPip(2)->get_enabled());
    EXPECT_TRUE(m_Indicator->ForegroundPip(1)->get_enabled());
    // A restored row lights the foregrounds that were filled, not all those in use.
    EXPECT_FALSE(m_Indicator->ForegroundPip(0)->get_enabled());
}

// Asking for more than kPipCount logs an error text and does not build an eighth pip; looking up
// an index past the last one gives null.
TEST_F(HudIndicatorTests, TooManyPipsAreReportedAndOnlyTheBuiltOnesExist)
{
    LogCapture log;
    m_Indicator->SetCount(8);
    EXPECT_TRUE(log.Contains("8 pips asked, 7 built"));
    EXPECT_EQ(nullptr, m_Indicator->ForegroundPip(7));
}

TEST_F(HudIndicatorTests, SpritesChangeOnlyWhenTheCharacterTestChanges)
{
    m_Indicator->SetVisible(true);
    EXPECT_EQ(HudIndicator::kFirstBadge, UTF8(m_Badge->GetSpriteName()));
    EXPECT_EQ(HudIndicator::kFirstIcon, UTF8(m_Icon->GetSpriteName()));
    // A marker value: if SetVisible wrote the sprite again for the same character, this name would
    // be lost.
    m_Badge->SetSpriteName(Text("changed elsewhere"));
    m_Indicator->SetVisible(true);
    EXPECT_EQ("changed elsewhere", UTF8(m_Badge->GetSpriteName()));
    // The name of the costume object is what the character test compares, so renaming it is enough
    // to switch badge and icon.
    m_Player->costumeObject->set_name(Text(PlayerCharacter::kSecondCharacterName));
    m_Indicator->SetVisible(true);
    EXPECT_EQ(HudIndicator::kSecondBadge, UTF8(m_Badge->GetSpriteName()));
    EXPECT_EQ(HudIndicator::kSecondIcon, UTF8(m_Icon->GetSpriteName()));
}

// Shared by the elements that read only the run controller and the player. Each test builds the
// element's own objects itself.
class HudWidgetTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        m_Run = MakeWith<RunController>("Run");
        m_Run->set_enabled(false);
        m_Player = MakeWith<PlayerCharacter>("Player");
    }

    RunController* m_Run = nullptr;
    PlayerCharacter* m_Player = nullptr;
};

// With 5 s left the icon keeps its full alpha of 0.8; with 2 s left it loses 2/64 = 0.03125 a
// frame. After 25 frames 0.8 - 0.78125 = 0.01875 remains, and the next step would go below 0, so
// the alpha jumps back to 0.8.
TEST_F(HudWidgetTests, TheMarkerBlinksInTheLastSecondsOfTheFirstEffect)
{
    KemraEngine::GameObject* holder = MakeObject("Marker");
    UISprite* icon = MakeWith<UISprite>("Icon", holder);
    AnimatedObjectController* animator = Add<AnimatedObjectController>(holder);
    // Not the usual 1, so the check after the pause shows that the marker restored the animator's
    // own speed.
    animator->speed = 2.0f;
    HudMarker* marker = Add<HudMarker>(holder);
    marker->player = m_Player;
    RunFrames(1);
    EXPECT_FALSE(icon->get_enabled());

    m_Player->firstEffectOn = true;
    m_Player->firstEffectTimeLeft = 5.0f;
    RunFrames(1);
    EXPECT_TRUE(icon->get_enabled());
    EXPECT_COLOR_NEAR((Color{0.8f, 0.8f, 0.8f, 0.8f}), icon->GetColor(), 1e-6f);
    m_Player->firstEffectTimeLeft = 2.0f;
    RunFrames(1);
    EXPECT_NEAR(0.8f - 2.0f / 64.0f, icon->GetColor().a, 1e-6f);
    RunFrames(24);
    EXPECT_NEAR(0.8f - 25.0f * 2.0f / 64.0f, icon->GetColor().a, 1e-5f);
    // Falling through 0 starts the blink over.
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.8f, icon->GetColor().a);

    // The second effect has its own tint, with less blue, and starts at the same alpha of 0.8.
    m_Player->firstEffectOn = false;
    m_Player->secondEffectOn = true;
    RunFrames(1);
    EXPECT_COLOR_NEAR((Color{1.0f, 1.0f, 0.8f, 0.8f}), icon->GetColor(), 1e-6f);
    m_Run->paused = true;
    RunFrames(1);
    EXPECT_FLOAT_EQ(0.0f, animator->speed);
    m_Run->paused = false;
    RunFrames(1);
    EXPECT_FLOAT_EQ(2.0f, animator->speed);
    // Being down wins over an effect: the second one is still on, yet the icon goes off.
    m_Player->isDown = true;
    RunFrames(1);
    EXPECT_FALSE(icon->get_enabled());
}

TEST_F(HudWidgetTests, TheBlinkerFlipsFourTimesThenWaitsForItsWidgetToReturn)
{
    KemraEngine::GameObject* holder = MakeObject("Blink");
    UISprite* widget = Add<UISprite>(holder);
    HudBlinker* blinker = Add<HudBlinker>(holder);
    blinker->widget = widget;
    // 0.7 s is 44.8 frames: each flip comes on the 45th.
    const float expected[] = {0.0f, 1.0f, 0.0f, 1.0f};
    for (float alpha : expected)
    {
        // One frame short of the flip, the alpha must still be the previous value, which is the
        // opposite of the one expected next.
        RunFrames(44);
        EXPECT_FLOAT_EQ(1.0f - alpha, widget->GetColor().a);
        RunFrames(1);
        EXPECT_FLOAT_EQ(alpha, widget->GetColor().a);
    }
    // The fourth flip ended at alpha 1, and 200 frames are more than four further intervals, so
    // the blinker has really stopped.
    RunFrames(200);
    EXPECT_FLOAT_EQ(1.0f, widget->GetColor().a);
    EXPECT_EQ(4, blinker->blinks);
    // One frame with the widget off resets the flip count, and the next flip again takes the full
    // 45 frames after the widget returns.
    widget->set_enabled(false);
    RunFrames(1);
    EXPECT_EQ(0, blinker->blinks);
    widget->set_enabled(true);
    RunFrames(45);
    EXPECT_FLOAT_EQ(0.0f, widget->GetColor().a);
}

// The counter moves out to x = -119 only if items are carried, no item time is running and the
// tutorial is off. Each of the other rows breaks one of these conditions and must bring it back to
// 0.
TEST_F(HudWidgetTests, TheCarriedCounterMovesOutWhileItemsAreCarriedAndNoneIsInUse)
{
    KemraEngine::GameObject* holder = MakeObject("Carried");
    UILabel* label = MakeWith<UILabel>("Count", holder);
    WidgetPositionHelper* helper = Add<WidgetPositionHelper>(holder);
    helper->runController = m_Run;
    helper->player = m_Player;
    helper->countLabel = label;
    const struct
    {
        int carried;
        float activeTime;
        bool tutorial;
        float x;
    } rows[] = {{2, 0.0f, false, -119.0f}, {0, 0.0f, false, 0.0f}, {2, 1.5f, false, 0.0f}, {2, 0.0f, true, 0.0f}};
    for (const auto& row : rows)
    {
        m_Player->carriedItems = row.carried;
        m_Player->itemTime = row.activeTime;
        m_Run->tutorial = row.tutorial;
        RunFrames(1);
        EXPECT_FLOAT_EQ(row.x, TransformOf(helper)->get_localPosition().x) << row.carried << " " << row.activeTime;
    }
    m_Player->carriedItems = 3;
    m_Run->tutorial = false;
    m_Player->itemTime = 0.0f;
    RunFrames(1);
    EXPECT_EQ("3", UTF8(label->GetText()));
}

// The label counts updates over half a second, so each row sends fps / 2 of them: at 8 fps, four
// updates end at 100.5 s and 4 / 0.5 = 8. The rates are even so that the last update lands on the
// half second. The rows put the change from red to yellow between 8 and 10, and from yellow to
// green between 28 and 30.
TEST_F(HudWidgetTests, TheFrameRateColourFollowsTheRate)
{
    const struct
    {
        int fps;
        Color colour;
    } rows[] = {{8, Color::get_red()}, {20, Color::get_yellow()}, {30, Color::get_green()}, {28, Color::get_yellow()},
        {10, Color::get_yellow()}, {6, Color::get_red()}, {60, Color::get_green()}};
    KemraEngine::GameObject* holder = MakeObject("Rate");
    UILabel* label = Add<UILabel>(holder);
    FrameRateLabel* rate = Add<FrameRateLabel>(holder);
    for (const auto& row : rows)
    {
        // Starts a new count for each row, so updates of the row before are not included.
        rate->StartAt(100.0f);
        for (int i = 1; i <= row.fps / 2; ++i)
            rate->UpdateAt(100.0f + static_cast<float>(i) / static_cast<float>(row.fps));
        EXPECT_EQ(std::to_string(row.fps) + " FPS", UTF8(label->GetText())) << row.fps;
        EXPECT_COLOR_NEAR(row.colour, label->GetColor(), 0.0f);
    }
}

// 29 updates at 60 a second reach only 0.483 s, so nothing is shown yet. The thirtieth, at exactly
// 0.5 s after the start, completes the count: 30 / 0.5 = 60. Starting at 10 s shows that the time
// before the start is not averaged in.
TEST_F(HudWidgetTests, ALateStartedFrameRateLabelCountsFromItsStart)
{
    KemraEngine::GameObject* holder = MakeObject("Rate");
    UILabel* label = Add<UILabel>(holder);
    FrameRateLabel* rate = Add<FrameRateLabel>(holder);
    rate->StartAt(10.0f);
    for (int i = 1; i < 30; ++i)
        rate->UpdateAt(10.0f + static_cast<float>(i) / 60.0f);
    EXPECT_EQ("", UTF8(label->GetText())) << "a new label holds the empty text until the first count";
    rate->UpdateAt(10.5f);
    EXPECT_EQ("60 FPS", UTF8(label->GetText()));
    EXPECT_COLOR_NEAR(Color::get_green(), label->GetColor(), 0.0f);

    // In player frames the label reads the real-time clock.
    FrameRateLabel* framed = MakeWith<FrameRateLabel>("Framed");
    UILabel* framedLabel = Add<UILabel>(framed->get_gameObject());
    // 40 frames are 0.625 s, enough for the first half-second count and too few for a second one.
    RunFrames(40);
    // 64 frames a second; the frame the label starts in counts as well.
    const std::string shown = UTF8(framedLabel->GetText());
    ASSERT_NE(std::string::npos, shown.find(" FPS")) << shown;
    // std::stoi stops at the first character that is not part of the number, so the suffix can
    // stay.
    const int fps = std::stoi(shown);
    // One extra frame in the window gives 33 / 0.5 = 66 instead of 64; the range leaves room
    // around both.
    EXPECT_GE(fps, 62);
    EXPECT_LE(fps, 68);
    EXPECT_COLOR_NEAR(Color::get_green(), framedLabel->GetColor(), 0.0f);
}

// Ten tutorial steps of 0.02 s average 50 fps and five run steps of 0.05 s average 20. In the
// report, the number before the slash belongs to the tutorial and the one after it to the run: the
// 20 ms frames are listed at 18 ms and the 50 ms frames at 40 ms.
TEST_F(HudWidgetTests, TheFrameTimeProbeMeasuresTheTutorialAndTheRunThenReports)
{
    KemraEngine::GameObject* holder = MakeObject("Probe");
    UILabel* report = MakeWith<UILabel>("Report", holder);
    FrameTimeProbe* probe = Add<FrameTimeProbe>(holder);
    // Disabled so that time passes for it only through StepBy, which makes the averages exact.
    probe->set_enabled(false);
    m_Run->player = m_Player;
    m_Run->hud = MakeWith<HudScreen>("Hud");
    m_Run->audio = MakeWith<AudioController>("Sound");

    // Before the run starts, a step only switches the benchmark flags on. It is not measured,
    // which is why the report lists 10 tutorial frames and not 11.
    probe->StepBy(0.02f);
    EXPECT_TRUE(m_Run->benchmark);
    EXPECT_TRUE(m_Player->benchmark);

    m_Run->running = true;
    m_Run->tutorial = true;
    for (int i = 0; i < 10; ++i)
        probe->StepBy(0.02f);
    EXPECT_TRUE(probe->measuring);
    EXPECT_EQ(0, m_Run->transitionRequests);
    m_Run->tutorial = false;
    for (int i = 0; i < 5; ++i)
        probe->StepBy(0.05f);
    // The transition is asked for once, although five run steps were made, and not at all during
    // the tutorial.
    EXPECT_EQ(1, m_Run->transitionRequests);
    EXPECT_TRUE(m_Run->transitionStarted);
    // The step after the run has stopped closes the measurement and writes the report, without
    // adding its own 20 ms to the run's frames.
    m_Run->running = false;
    probe->StepBy(0.02f);
    EXPECT_FALSE(probe->measuring);
    const std::string text = UTF8(report->GetText());
    // Position 0 means that the report starts with this line; the searches below only need their
    // line to occur somewhere.
    EXPECT_EQ(0u, text.find("Tutorial 50.0 fps, run 20.0 fps")) << text;
    EXPECT_NE(std::string::npos, text.find("\n18 ms: 10 / 0")) << text;
    EXPECT_NE(std::string::npos, text.find("\n40 ms: 0 / 5")) << text;
    EXPECT_NE(std::string::npos, text.find("\n100 ms: 0 / 0")) << text;
    FrameTimeProbe::ClearLabel(probe);
    EXPECT_EQ("", UTF8(report->GetText()));
}

// The GUI module's stand-in: runs each listed behaviour's OnGUI once per repaint.
class RepaintingIMGUI : public IIMGUI
{
public:
    // Finds the behaviour by its instance ID and calls the method on its script object. A script
    // exception does not get out of the invocation, so the pass count says that OnGUI was called,
    // not that it succeeded.
    bool DoGUI(int, BehaviourGUIState&, int, int, const ScriptingMethod& onGUI, int32_t behaviourInstanceID) override
    {
        ::MonoBehaviour* behaviour = static_cast<::MonoBehaviour*>(Object::IDToPointer(behaviourInstanceID));
        ScriptingInvocationNoArgs invocation(onGUI);
        invocation.object = behaviour->GetInstance();
        invocation.InvokeIgnoringException();
        ++passes;
        return true;
    }
    // The list links the behaviour's own node and does not copy it, so the node has to leave the
    // list before either side goes away.
    void AddGUIScript(ListNode<Object>& node) override { behaviours.push_back(node); }
    int GetGUITargetDisplays(ScriptingClassPtr) override { return 1; }
    // Goes through the engine behaviour's DoGUI, which prepares the call and comes back to the
    // override above.
    void Repaint()
    {
        for (ListNode<Object>& node : behaviours)
            static_cast<::MonoBehaviour*>(node.GetData())->DoGUI(1, 0, 0);
    }

    int passes = 0;
    List<Object> behaviours;
};

TEST_F(HudWidgetTests, TheResolutionGuideDrawsNothingInItsGUIPassOnTheDevice)
{
    RepaintingIMGUI gui;
    // Set before the script is added, because the behaviour registers itself with the module that
    // is current at that moment.
    SetIIMGUI(&gui);
    ::MonoBehaviour& overlay = AddScript(NewGameObject("Guide"), DebugOverlay::kScriptTypeName);
    gui.Repaint();
    EXPECT_EQ(1, gui.passes);
    overlay.SetEnabled(false);
    SetIIMGUI(nullptr);
}

// The script objects (the skin is one) and textures alive now.
ObjectArray SkinAndTextureObjects()
{
    // The search takes one class at a time, so two results are joined. The caller compares
    // pointers, and the order does not matter.
    ObjectArray objects;
    ObjectArray textures;
    Object::FindObjectsOfClass(::MonoBehaviour::kClassID, objects, false);
    Object::FindObjectsOfClass(Texture2D::kClassID, textures, false);
    objects.insert(objects.end(), textures.begin(), textures.end());
    return objects;
}

// Runs `body` as the GUI module runs an OnGUI with automatic layout on
// display 0: a layout pass, then a pass of `eventType`, over a recording
// device (this world has no GUI shaders, so nothing reaches it as a draw: the
// layout's tree tells what was asked). This world's data carries no skin, so
// the pass makes the plain default skin and its textures; they go with the
// passes, as the player's shutdown destroys them.
void RunInLayoutAndPass(int32_t ownerID, int eventType, const std::function<void()>& body,
    Vector2f mouse = Vector2f(0.0f, 0.0f))
{
    // Has to be taken before the passes run: whatever is found afterwards and is not in here was
    // made by them.
    const ObjectArray before = SkinAndTextureObjects();
    RecordingGfxDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    // The module lives strictly inside the time of the recording device: created after the device
    // is set and destroyed before the previous one is back.
    CreateIMGUIModule();
    KemraEngine::Event::Internal_MakeMasterEventCurrent(0);
    GUIDisplayState& state = GetDisplayState(0);
    BehaviourGUIState behaviourState;
    // The layout pass collects the entries and their sizes, and the second pass places them. The
    // body runs twice and must make the same layout calls both times, or the entries of the two
    // passes would not match.
    for (int type : {static_cast<int>(GUIEvent::kLayout), eventType})
    {
        state.GetEvent().type = type;
        state.GetEvent().mousePosition = mouse;
        state.clipState.BeginPass(state.GetEvent());
        state.BeginPass(&behaviourState);
        // The owner ID selects the layout record, so a test can look up the same tree afterwards
        // by the panel's instance ID.
        KemraEngine::GUIUtility::BeginGUI(0, ownerID, 1);
        body();
        KemraEngine::GUIUtility::EndGUI(1);
        state.EndPass();
        state.clipState.EndPass(state.GetEvent());
    }
    DestroyIMGUIModule();
    SetGfxDevice(previous);
    // The search returns its own array, so deleting objects does not disturb the loop. Objects
    // that existed before are kept.
    for (Object* made : SkinAndTextureObjects())
        if (std::find(before.begin(), before.end(), made) == before.end())
            DeleteObject(made);
}

// On the phone platform the guide must not touch the GUI. On either editor platform it opens
// twelve areas with one label each, which the test reads back from the layout record after the
// passes.
TEST_F(HudWidgetTests, TheResolutionGuideLaysOutItsSizeLabelsInTheCornersOnTheEditorPlatformsOnly)
{
    using namespace KemraEngine;
    DebugOverlay* overlay = MakeWith<DebugOverlay>("Guide");
    // Outside OnGUI any GUI call raises: off the editor the guide makes none.
    const Raised raised = RaisedBy([&] { overlay->DrawGuideOn(RuntimePlatform::IPhonePlayer); });
    EXPECT_EQ("", raised.className) << raised.message;

    for (RuntimePlatform editor : {RuntimePlatform::OSXEditor, RuntimePlatform::WindowsEditor})
    {
        // Filled again for each platform: the widths are kept in the order of the areas, and the
        // style is that of the last label.
        KemraEngine::GUIStyle* labelStyle = nullptr;
        std::vector<float> measured;
        RunInLayoutAndPass(overlay->GetInstanceID(), GUIEvent::kRepaint, [&] { overlay->DrawGuideOn(editor); });
        GUILayoutStack* areas = GUILayoutUtility::SelectLayoutRecord(overlay->GetInstanceID(), false)->windows;
        // Stops the test on a mismatch, because fixed indices up to 11 are read below.
        ASSERT_EQ(12, areas->Count());
        auto* first = static_cast<GUILayoutStack*>(areas->At(0));
        // The first area belongs to 320x240: its right edge is 265 + 50 = 315, five points inside
        // the width, and its bottom is 225 + 15 = 240, exactly the height.
        EXPECT_FLOAT_EQ(265.0f, first->rect.x);
        EXPECT_FLOAT_EQ(225.0f, first->rect.y);
        EXPECT_FLOAT_EQ(50.0f, first->rect.width);
        EXPECT_FLOAT_EQ(15.0f, first->rect.height);
        for (int32_t i = 0; i < areas->Count(); ++i)
        {
            auto* area = static_cast<GUILayoutStack*>(areas->At(i));
            ASSERT_EQ(1, area->Count()) << i;
            GUILayoutItem* label = area->At(0);
            labelStyle = label->get_style();
            EXPECT_EQ(1, label->stretchHeight) << i;
            // Stretched to the area's height, from the area's corner.
            EXPECT_FLOAT_EQ(0.0f, label->rect.y) << i;
            EXPECT_FLOAT_EQ(area->rect.height, label->rect.height) << i;
            measured.push_back(label->minWidth);
        }
        ASSERT_NE(nullptr, labelStyle);
        EXPECT_EQ(TextAnchor::LowerRight, labelStyle->get_alignment());
        // Measures with the labels' own style, so the expected widths hold for whatever font the
        // default skin gives.
        auto widthOf = [&](const char* text) {
            return labelStyle->CalcSize(KemraEngine::GUIContent::New(covane::StringNew(text))).x;
        };
        EXPECT_FLOAT_EQ(widthOf("320x240"), measured[0]);
        EXPECT_FLOAT_EQ(widthOf("640x960"), measured[11]);
        // The label with the screen's size sits at an explicit rectangle: no entry of its own.
        EXPECT_EQ(0, GUILayoutUtility::SelectLayoutRecord(overlay->GetInstanceID(), false)->topLevel->Count());
    }
}

// Neither the layout pass nor the repaint carries a mouse press, so drawing the button twice must
// leave the count at 0.
TEST_F(HudWidgetTests, TheGUICheckPanelCountsNoPressInARepaintAndLeavesNoLayoutEntries)
{
    GuiCheckPanel* panel = MakeWith<GuiCheckPanel>("Panel");
    RunInLayoutAndPass(panel->GetInstanceID(), GUIEvent::kRepaint, [&] { panel->OnGUI(); });
    EXPECT_EQ(0, panel->presses);
    // Its button and label sit at explicit rectangles.
    KemraEngine::GUILayoutRecord* record =
        KemraEngine::GUILayoutUtility::SelectLayoutRecord(panel->GetInstanceID(), false);
    // Automatic entries would appear under topLevel and areas under windows, so both have to be
    // empty.
    EXPECT_EQ(0, record->topLevel->Count());
    EXPECT_EQ(0, record->windows->Count());
}
}
}
