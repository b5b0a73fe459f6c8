/*
 * Checks how screens hand over to one another: which object is active after an open, a back, a
 * hide or a reopen, and which screen is remembered in `previous`. Opening from a screen records it
 * there, Back reopens it, and the main menu takes its place when there is none alive. The fixture
 * makes the menu, a static page and the link buttons, which register as static instances when
 * added. The last tests cover the connectivity check before a link and the virtual methods by
 * which the script runtime reaches an override.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Gameplay/AudioHelper.h"
#include "Game/Screens/ExternalLinkButtons.h"
#include "Game/Screens/MainMenuScreen.h"
#include "Game/Screens/StaticPageScreen.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/NativeAlert.h"
#include "Platform/UIKit/UIAlertView.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"
#include "Game/ScriptCalls.h"
#include "Tests/Game/Screens/ScreensFixture.h"

namespace screens
{
namespace
{
class NavigationTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        m_Menu = MakeWith<MainMenuScreen>("Menu");
        m_Page = MakeWith<StaticPageScreen>("Page");
        KemraEngine::GameObject* links = MakeObject("Links");
        Add<UIPanel>(links);
        m_Window = MakeObject("Window", links);
        m_Links = Add<ExternalLinkButtons>(links);
        // The child that the slide-in moves. Its height tells the tests whether the link screen's
        // own Open has run.
        m_Links->window = m_Window;
    }

    MainMenuScreen* m_Menu = nullptr;
    StaticPageScreen* m_Page = nullptr;
    ExternalLinkButtons* m_Links = nullptr;
    KemraEngine::GameObject* m_Window = nullptr;
};

TEST_F(NavigationTests, ScreensRegisterAndStartHidden)
{
    EXPECT_EQ(m_Menu, MainMenuScreen::Instance);
    EXPECT_EQ(m_Page, StaticPageScreen::Instance);
    EXPECT_EQ(m_Links, ExternalLinkButtons::Instance);
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject())) << "the menu hides at its start, not when loaded";
    // The first frame runs the start of each screen, which is where the hiding happens;
    // registration was already complete before it.
    RunFrames(1);
    EXPECT_FALSE(IsActive(m_Menu->get_gameObject()));
    EXPECT_FALSE(IsActive(m_Page->get_gameObject()));
    EXPECT_FALSE(IsActive(m_Links->get_gameObject()));
}

TEST_F(NavigationTests, BackReopensTheOpenerWhichKeepsItsOwnPrevious)
{
    m_Links->CallOpenFrom(m_Menu);
    m_Links->OpenLinkScreen();
    EXPECT_FALSE(IsActive(m_Links->get_gameObject()));
    EXPECT_TRUE(IsActive(m_Page->get_gameObject()));
    EXPECT_EQ(m_Links, m_Page->previous);

    // The way back must not count as a fresh opening from the page. If it did, the links would
    // have the page as their `previous`, and the two screens would lead back to each other without
    // ever reaching the menu.
    m_Page->Back();
    EXPECT_FALSE(IsActive(m_Page->get_gameObject()));
    EXPECT_TRUE(IsActive(m_Links->get_gameObject()));
    EXPECT_EQ(m_Menu, m_Links->previous);

    m_Links->Back();
    EXPECT_FALSE(IsActive(m_Links->get_gameObject()));
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject()));
}

TEST_F(NavigationTests, WithoutALivePreviousScreenBackGoesToTheMainMenu)
{
    m_Page->CallOpen();
    EXPECT_EQ(nullptr, m_Page->previous);
    m_Page->Back();
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject()));

    // Hidden again, so that the last check can only be met by the second Back and not by the menu
    // left open above.
    m_Menu->Hide();
    m_Page->CallOpenFrom(m_Links);
    // The opener goes after it was recorded, so Back has to ask whether that screen is still
    // alive, not just whether one was given.
    KemraEngine::Object::DestroyImmediateNow(m_Links->get_gameObject());
    m_Page->Back();
    EXPECT_FALSE(IsActive(m_Page->get_gameObject()));
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject()));
}

TEST_F(NavigationTests, ReopenClearsTheStaticFlagAndReachesTheOverride)
{
    m_Links->CallOpenFrom(m_Menu);
    m_Links->panel->widgetsAreStatic = true;
    // Puts the window at rest, so that the start height found below must have been written by the
    // reopen.
    TransformOf(m_Window)->set_localPosition(KemraEngine::Vector3::get_zero());
    m_Links->CallReopen();
    EXPECT_FALSE(m_Links->panel->widgetsAreStatic);
    EXPECT_EQ(m_Menu, m_Links->previous);
    // The link screen's own Open ran: its slide-in put the window up.
    EXPECT_FLOAT_EQ(ScreenBase::kSlideStartHeight, TransformOf(m_Window)->get_localPosition().y);
}

TEST_F(NavigationTests, AScreenLeftStaticByItsLastSlideSlidesWithLiveWidgetsWhenOpenedAgain)
{
    m_Links->CallOpenFrom(m_Menu);
    // As a slide that ends static leaves it, then hidden and opened again
    // by Open rather than Reopen.
    m_Links->panel->widgetsAreStatic = true;
    m_Links->Hide();
    m_Links->CallOpenFrom(m_Menu);
    EXPECT_FALSE(m_Links->panel->widgetsAreStatic);
    EXPECT_FLOAT_EQ(ScreenBase::kSlideStartHeight, TransformOf(m_Window)->get_localPosition().y);
}

// The answer given to the connectivity check: the test uses 0 for offline and 2 for online.
int s_Reachability = 0;
int AnswerReachability()
{
    return s_Reachability;
}

TEST_F(NavigationTests, ALinkOpensThroughTheLinkAlertOnlyWhenOnline)
{
    InputBindingHooks hooks{};
    hooks.getInternetReachability = &AnswerReachability;
    // The hooks are a local variable, so the call with nullptr at the end takes them out before
    // they go out of scope.
    SetInputBindingHooks(&hooks);
    AnalyticsTracker::ResetState();
    UIAlertView::ClearForTests();

    s_Reachability = 0;
    m_Links->OpenFirstLink();
    EXPECT_EQ(nullptr, AnalyticsTracker::pendingLinkUrl);
    // Offline, the connectivity check's own alert is the one shown.
    EXPECT_EQ(1u, UIAlertView::GetShownAlerts().size());

    s_Reachability = 2;
    m_Links->OpenThirdLink();
    EXPECT_EQ(ExternalLinkButtons::kThirdLink, UTF8(AnalyticsTracker::pendingLinkUrl));
    // The alerts weren't cleared in between: the offline alert from above plus the link alert make
    // 2.
    EXPECT_EQ(2u, UIAlertView::GetShownAlerts().size());

    UIAlertView::ClearForTests();
    AnalyticsTracker::ResetState();
    NativeAlert::buttonPressed = nullptr;
    // The receiver is a live object held in a static member, so it would stay behind for later
    // tests. It is destroyed only if still alive, and the pointer is dropped either way.
    if (Game::IsLive(NativeAlert::s_Receiver))
        KemraEngine::Object::DestroyImmediateNow(NativeAlert::s_Receiver->get_gameObject());
    NativeAlert::s_Receiver = nullptr;
    SetInputBindingHooks(nullptr);
}

TEST_F(NavigationTests, TheVirtualSlotsFollowTheEngineObjectsInOrder)
{
    const covane::Class* screen = covane::ClassFromFullName(ScreenBase::kScriptTypeName);
    // Each entry is a name with its parameter count, since Open occurs twice, once without a
    // parameter and once with one. Comparing whole vectors makes the order count as well as the
    // names.
    std::vector<std::string> virtuals;
    for (const covane::Method& method : screen->methods)
        if ((method.flags & covane::kMethodVirtual) != 0)
            virtuals.push_back(std::string(method.name) + "/" + std::to_string(method.ParamCount()));
    const std::vector<std::string> expected = {"Awake/0", "Start/0", "Show/0", "Hide/0", "Open/0", "Reopen/0",
        "Open/1", "GoHome/0"};
    EXPECT_EQ(expected, virtuals);
    // Each override replaces its base slot, found through the object's class.
    const covane::Method* open = covane::ClassGetMethod(screen, "Open", 1);
    EXPECT_STREQ("ExternalLinkButtons", covane::MethodGetVirtual(m_Links, open)->klass->name);
    // The link screen doesn't override Hide, so the lookup through its class ends at the base
    // method.
    EXPECT_STREQ("ScreenBase", covane::MethodGetVirtual(m_Links, covane::ClassGetMethod(screen, "Hide", 0))->klass->name);
}
}
}
