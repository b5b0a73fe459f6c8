/*
 * Tests three pieces of interface code: a page that slides its window in, two components that keep
 * objects beside a widget, and a button that loads a scene. Each test builds its objects in the
 * fixture's scene, sets public fields directly, advances time with RunFrames and reads back
 * positions, active flags, queued events or captured log text. Waits are counted in frames, 64 to
 * the second, so 32 frames are half a second.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/LevelLoadButton.h"
#include "Game/Screens/MessageLog.h"
#include "Game/Screens/StaticPageScreen.h"
#include "Game/Screens/WidgetAligner.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UILabel.h"
#include "Tests/Game/Screens/ScreensFixture.h"
#include "Tests/Support/LogCapture.h"

namespace screens
{
namespace
{
class StaticPageTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        MakeWith<RunController>("Run")->set_enabled(false);
        MakeWith<ProfileStore>("Profile")->analyticsTag = Text("tag");
        AnalyticsHelper::MarkReady();
        MarkPublisherEventsSeen();
        m_Audio = MakeWith<AudioController>("Sound");
        KemraEngine::GameObject* page = MakeObject("Page");
        m_Panel = Add<UIPanel>(page);
        m_Window = MakeObject("Window", page);
        // The page object is active here, so the screen wakes as it is added: with no frame run it
        // is already Instance and has hidden its own object. The window can be assigned afterwards
        // because it is first needed on opening.
        m_Page = Add<StaticPageScreen>(page);
        m_Page->window = m_Window;
    }

    // Counts matching context values, not events: the key is ignored, and an event holding
    // kShownEvent under two keys would count twice.
    static int ShownEvents()
    {
        int count = 0;
        for (const QueuedPublisherEvent& call : QueuedPublisherEvents())
            for (const auto& entry : call.context)
                if (entry.second == StaticPageScreen::kShownEvent)
                    ++count;
        return count;
    }

    AudioController* m_Audio = nullptr;
    UIPanel* m_Panel = nullptr;
    KemraEngine::GameObject* m_Window = nullptr;
    StaticPageScreen* m_Page = nullptr;
};

TEST_F(StaticPageTests, TheWindowSlidesInWithMovingWidgetsThenThePageIsStaticAndLogged)
{
    EXPECT_EQ(m_Page, StaticPageScreen::Instance);
    EXPECT_FALSE(IsActive(m_Page->get_gameObject()));
    // Starts as true so that the false after CallOpen proves the opening cleared it.
    m_Panel->widgetsAreStatic = true;
    m_Page->CallOpen();
    EXPECT_TRUE(IsActive(m_Page->get_gameObject()));
    EXPECT_FALSE(m_Panel->widgetsAreStatic);
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(0.0f, 1125.0f, -40.0f), TransformOf(m_Window)->get_localPosition(), 1e-3f);
    EXPECT_EQ(58, m_Audio->lastEffect);
    EXPECT_FLOAT_EQ(1.0f, m_Audio->lastVolume);
    RunFrames(32);
    EXPECT_NEAR(0.0f, TransformOf(m_Window)->get_localPosition().y, 1e-3f);
    // The slide from 1125 to 0 ended within 32 frames. The event is absent at frame 47 and present
    // at frame 49, so it falls about 0.75 s after the opening, and the panel turns static in that
    // same gap.
    RunFrames(15);
    EXPECT_EQ(0, ShownEvents());
    EXPECT_FALSE(m_Panel->widgetsAreStatic);
    RunFrames(2);
    EXPECT_EQ(1, ShownEvents());
    EXPECT_TRUE(m_Panel->widgetsAreStatic);

    m_Page->OnBack();
    EXPECT_FALSE(IsActive(m_Page->get_gameObject()));
}

class FollowerTests : public ScreensTest
{
};

TEST_F(FollowerTests, FollowersSitBesideTheWidgetsShownWidth)
{
    KemraEngine::GameObject* root = MakeObject("Root");
    UIPanel* panel = Add<UIPanel>(root);
    UISprite* sprite = MakeWith<UISprite>("Label", root);
    // A widget without a material joins no panel by itself.
    sprite->panel = panel;
    // The x scale serves as the shown width. At 60, pivot 0 puts the followers the full 60 away
    // and pivot 4 half of it, 30; the aligner goes to +x and the offsetter to -x.
    TransformOf(sprite)->set_localScale(KemraEngine::Vector3(60.0f, 10.0f, 1.0f));
    WidgetAligner* aligner = MakeWith<WidgetAligner>("Right", root);
    WidgetOffsetter* offsetter = MakeWith<WidgetOffsetter>("Left", root);
    aligner->widget = sprite;
    offsetter->widget = sprite;
    // The nonzero y and z show that a move to a new x also clears them: (1, 2, 3) becomes (60, 0,
    // 0) in the first row.
    TransformOf(aligner)->set_localPosition(KemraEngine::Vector3(1.0f, 2.0f, 3.0f));
    const struct
    {
        int32_t pivot;
        float right;
    } rows[] = {{0, 60.0f}, {4, 30.0f}};
    for (const auto& row : rows)
    {
        sprite->pivot = row.pivot;
        RunFrames(1);
        EXPECT_VECTOR_NEAR(KemraEngine::Vector3(row.right, 0.0f, 0.0f), TransformOf(aligner)->get_localPosition(), 1e-4f);
        EXPECT_VECTOR_NEAR(KemraEngine::Vector3(-row.right, 0.0f, 0.0f), TransformOf(offsetter)->get_localPosition(), 1e-4f);
    }
    panel->set_enabled(false);
    // An enabled panel would give 60 for this pivot, so an x still at 30 shows that the change was
    // ignored.
    sprite->pivot = 0;
    RunFrames(1);
    EXPECT_FLOAT_EQ(30.0f, TransformOf(aligner)->get_localPosition().x) << "a disabled panel: nothing moves";
    panel->set_enabled(true);
    sprite->pivot = 4;
    // Unchanged x: y and z are left as they are.
    TransformOf(aligner)->set_localPosition(KemraEngine::Vector3(30.0f, 5.0f, 6.0f));
    RunFrames(1);
    EXPECT_VECTOR_NEAR(KemraEngine::Vector3(30.0f, 5.0f, 6.0f), TransformOf(aligner)->get_localPosition(), 1e-4f);
}
}
}

namespace screens
{
namespace
{
class LevelLoadButtonTests : public ScreensTest
{
};

TEST_F(LevelLoadButtonTests, AClickPostsTheLoadingMessageThenLoadsTheNamedScene)
{
    KemraEngine::GameObject* holder = MakeObject("Messages");
    UILabel* label = Add<UILabel>(holder);
    Add<MessageLog>(holder);
    RunFrames(1);
    LevelLoadButton* button = MakeWith<LevelLoadButton>("Load");
    EXPECT_EQ(LevelLoadButton::kDefaultLevel, UTF8(button->levelName));
    button->levelName = Text("no-such-scene");
    // Created right before the click, so that messages from building the scene cannot satisfy the
    // check below.
    LogCapture log;
    button->OnClick();
    EXPECT_EQ("Loading no-such-scene...", UTF8(label->GetText()));
    // The engine's own failure for a scene the build does not hold.
    EXPECT_TRUE(log.Contains("no-such-scene")) << "the load was asked for";
}
}
}
