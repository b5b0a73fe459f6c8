/*
 * Checks screen fades and a window's slide-in by running a fixed number of frames and reading
 * colours, panel states and positions. Frames last 1/64 second, so the frame counts below are
 * times multiplied by 64, often with a frame or two of margin. The fade tests use a page with its
 * own panel, a nested panel, a sprite and a label, and raise the audio helper's interruption flag
 * to hold a fade. The slide-in test opens the link screen and follows its window, its sound and
 * its analytics event.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Screens/ExternalLinkButtons.h"
#include "Game/Screens/StaticPageScreen.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"
#include "Tests/Game/Screens/ScreensFixture.h"

namespace screens
{
namespace
{
// Black as well as transparent: the default fade-in moves the colour channels together with alpha.
const KemraEngine::Color kClear = {0.0f, 0.0f, 0.0f, 0.0f};
const KemraEngine::Color kWhite = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kTolerance = 1e-4f;

class FadeTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        m_Audio = MakeWith<AudioHelper>("Audio");
        KemraEngine::GameObject* page = MakeObject("Page");
        m_Panel = Add<UIPanel>(page);
        m_Sprite = MakeWith<UISprite>("Sprite", page);
        m_Label = MakeWith<UILabel>("Label", page);
        m_Nested = MakeWith<UIPanel>("Nested", page);
        // Added last, when the panels and widgets it has to pick up are already on the page.
        m_Page = Add<StaticPageScreen>(page);
    }

    bool PanelsEnabled() { return m_Panel->get_enabled() && m_Nested->get_enabled(); }
    // Not the opposite of PanelsEnabled: with one panel on and the other off, both helpers return
    // false, so a half-switched page fails either check.
    bool PanelsDisabled() { return !m_Panel->get_enabled() && !m_Nested->get_enabled(); }

    AudioHelper* m_Audio = nullptr;
    UIPanel* m_Panel = nullptr;
    UIPanel* m_Nested = nullptr;
    UISprite* m_Sprite = nullptr;
    UILabel* m_Label = nullptr;
    StaticPageScreen* m_Page = nullptr;
};

// The page's own panel is kept apart in its panel field and must not appear among the child
// behaviours.
TEST_F(FadeTests, TheNestedPanelsAreTheChildBehaviours)
{
    ASSERT_EQ(1u, covane::ArrayLength(m_Page->childBehaviours));
    EXPECT_EQ(m_Nested, covane::ArrayGetObject(m_Page->childBehaviours, 0));
    EXPECT_EQ(m_Panel, m_Page->panel.Get());
}

TEST_F(FadeTests, FadeInWithTheDefaultsGoesFromTransparentBlackToWhiteInOneSecond)
{
    m_Page->FadeIn();
    EXPECT_TRUE(IsActive(m_Page->get_gameObject()));
    EXPECT_TRUE(PanelsEnabled());
    EXPECT_COLOR_NEAR(kClear, m_Sprite->GetColor(), kTolerance);
    EXPECT_COLOR_NEAR(kClear, m_Label->GetColor(), kTolerance);
    // The static flag is off while the widgets change and comes back on after the fade's wait has
    // ended.
    EXPECT_FALSE(m_Panel->widgetsAreStatic);

    RunFrames(32);
    // 32 of 64 frames give half the alpha. The tolerance of 0.02 is a little more than one frame's
    // step of 1/64, about 0.016.
    EXPECT_NEAR(0.5f, m_Sprite->GetColor().a, 0.02f);
    RunFrames(32);
    EXPECT_COLOR_NEAR(kWhite, m_Sprite->GetColor(), kTolerance);
    EXPECT_COLOR_NEAR(kWhite, m_Label->GetColor(), kTolerance);
    // The one-second wait ends with the frame after (its due time is not exact in binary).
    RunFrames(1);
    EXPECT_TRUE(m_Panel->widgetsAreStatic);
}

// Half a second is 32 frames: after 31 the panels are still off, after 33 they are on. The last 66
// frames cover the one-second fade with two to spare.
TEST_F(FadeTests, ADelayKeepsThePanelsOffUntilItEnds)
{
    m_Page->FadeInAfter(0.5f);
    EXPECT_TRUE(PanelsDisabled());
    RunFrames(31);
    EXPECT_TRUE(PanelsDisabled());
    // The clear start colour is applied during the delay already, not when the panels come on.
    EXPECT_COLOR_NEAR(kClear, m_Sprite->GetColor(), kTolerance);
    RunFrames(2);
    EXPECT_TRUE(PanelsEnabled());
    RunFrames(66);
    EXPECT_COLOR_NEAR(kWhite, m_Sprite->GetColor(), kTolerance);
}

TEST_F(FadeTests, FadeOutLeavesTheScreenActiveAndTransparent)
{
    m_Page->Show();
    m_Page->FadeOutOver(0.0f, 0.5f);
    // No frame has run since the call, so the sprite still has the fade's start colour.
    EXPECT_COLOR_NEAR(kWhite, m_Sprite->GetColor(), kTolerance);
    RunFrames(34);
    EXPECT_COLOR_NEAR(kClear, m_Sprite->GetColor(), kTolerance);
    EXPECT_TRUE(IsActive(m_Page->get_gameObject()));
}

// The delay of 0.25 s is 16 frames, and 4 + 60 frames pass before the flag clears. The panels then
// come on within two frames, so by that time the interruption alone was holding the fade back.
TEST_F(FadeTests, AnInterruptionHoldsTheFadeUntilItEnds)
{
    m_Page->FadeInAfter(0.25f);
    RunFrames(4);
    m_Audio->interrupted = true;
    RunFrames(60);
    EXPECT_TRUE(PanelsDisabled());
    EXPECT_COLOR_NEAR(kClear, m_Sprite->GetColor(), kTolerance);
    m_Audio->interrupted = false;
    RunFrames(2);
    EXPECT_TRUE(PanelsEnabled());
    RunFrames(66);
    EXPECT_COLOR_NEAR(kWhite, m_Sprite->GetColor(), kTolerance);
}

TEST_F(FadeTests, AFadeStartedWhileInterruptedWaitsForTheFlagToClear)
{
    m_Audio->interrupted = true;
    m_Page->FadeIn();
    RunFrames(10);
    EXPECT_TRUE(PanelsDisabled());
    // Still white, unlike the delayed fade above: a fade started during an interruption does not
    // apply its start colour until the flag clears.
    EXPECT_COLOR_NEAR(kWhite, m_Sprite->GetColor(), kTolerance);
    m_Audio->interrupted = false;
    RunFrames(1);
    EXPECT_TRUE(PanelsEnabled());
    EXPECT_LT(m_Sprite->GetColor().a, 0.1f);
}

class SlideInTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // The run's state only: its loop stays off.
        MakeWith<RunController>("Run")->set_enabled(false);
        ProfileStore* profile = MakeWith<ProfileStore>("Profile");
        profile->analyticsTag = Text("tag");
        AnalyticsHelper::MarkReady();
        // Done before the screen opens, because the test expects the count of shown events to
        // start at 0.
        MarkPublisherEventsSeen();
        m_Audio = MakeWith<AudioController>("Sound");
        KemraEngine::GameObject* links = MakeObject("Links");
        Add<UIPanel>(links);
        m_Window = MakeObject("Window", links);
        m_Links = Add<ExternalLinkButtons>(links);
        m_Links->window = m_Window;
    }

    // Events that carry the link screen's shown-event name.
    static int ShownEvents()
    {
        // Looks at the values of each context entry, whatever key they are stored under.
        int count = 0;
        for (const QueuedPublisherEvent& call : QueuedPublisherEvents())
            for (const auto& entry : call.context)
                if (entry.second == ExternalLinkButtons::kShownEvent)
                    ++count;
        return count;
    }
    float WindowHeight() { return TransformOf(m_Window)->get_localPosition().y; }

    AudioController* m_Audio = nullptr;
    ExternalLinkButtons* m_Links = nullptr;
    KemraEngine::GameObject* m_Window = nullptr;
};

// The drop takes 0.5 s, or 32 frames, from y = 1125 to 0 while z stays at -40. It starts slowly:
// after 16 frames the height is 1125 × cos 45° ≈ 795.5, not half. The final step is due at 0.75 s,
// frame 48, so there is no event after 47 frames and one after 49.
TEST_F(SlideInTests, TheWindowDropsInHalfASecondAndTheFinalStepFollowsAtThreeQuarters)
{
    m_Links->CallOpen();
    EXPECT_TRUE(IsActive(m_Links->get_gameObject()));
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(0.0f, 1125.0f, -40.0f), TransformOf(m_Window)->get_localPosition(), 1e-3f);
    EXPECT_EQ(AudioController::kSlideInEffect, m_Audio->lastEffect);
    EXPECT_FLOAT_EQ(1.0f, m_Audio->lastVolume);

    RunFrames(16);
    EXPECT_NEAR(795.5f, WindowHeight(), 1.0f);
    RunFrames(16);
    EXPECT_NEAR(0.0f, WindowHeight(), 1e-3f);
    EXPECT_FLOAT_EQ(-40.0f, TransformOf(m_Window)->get_localPosition().z);
    RunFrames(15);
    EXPECT_EQ(0, ShownEvents());
    RunFrames(2);
    EXPECT_EQ(1, ShownEvents());
    // Another full second shows that the final step does not repeat.
    RunFrames(64);
    EXPECT_EQ(1, ShownEvents());
}
}
}
