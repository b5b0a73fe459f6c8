/*
 * Tests the main menu's quit countdown, fade, debug toggle and sharing, and then the resampling of
 * a texture to a new size. The menu fixture puts an input manager in its slot, builds the run,
 * profile, menu and objectives objects, and runs one frame, after which the menu is hidden. Quit
 * tests advance frames and then read the input manager's quit flag and the queued publisher
 * events. Several features keep static state, so tests that touch it reset or clear it themselves.
 */
#include <gtest/gtest.h>

#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Screens/MainMenuScreen.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsHelper.h"
#include "Game/Services/ScreenshotResampler.h"
#include "Game/Services/NativeAlert.h"
#include "Game/Services/ShareFacade.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/rendering/Textures.h"
#include "Tests/Support/LogCapture.h"
#include "Game/UIKit/UISprite.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Tests/Game/Screens/ScreensFixture.h"
#include "Tests/Support/SlotManager.h"

namespace screens
{
namespace
{
class MainMenuTests : public ScreensTest
{
public:
    void SetUp() override
    {
        ScreensTest::SetUp();
        // The input manager is held for the length of a test because Quitting reads the quit flag
        // from it. TearDown releases it before the base fixture is taken down.
        m_Input = std::make_unique<SlotManager<InputManager>>(kInputManager);
        MakeWith<AudioHelper>("Audio");
        m_Run = MakeWith<RunController>("Run");
        m_Run->set_enabled(false);
        ProfileStore* profile = MakeWith<ProfileStore>("Profile");
        profile->analyticsTag = Text("tag");
        AnalyticsHelper::MarkReady();
        MarkPublisherEventsSeen();
        KemraEngine::GameObject* menu = MakeObject("Menu");
        Add<UIPanel>(menu);
        m_Sprite = MakeWith<UISprite>("Button", menu);
        m_Hidden = MakeObject("HideOnShow", menu);
        // The menu is added after its children, and hideOnShow is set before the frame that starts
        // it.
        m_Menu = Add<MainMenuScreen>(menu);
        m_Menu->hideOnShow = m_Hidden;
        m_Objectives = MakeWith<ObjectivesScreen>("Objectives");
        RunFrames(1);
    }
    void TearDown() override
    {
        m_Input.reset();
        ScreensTest::TearDown();
    }

    bool Quitting() { return (*m_Input)->GetShouldQuit(); }
    // Counts by method name, so other publisher events in the queue do not disturb the result.
    static int QuitEvents()
    {
        int count = 0;
        for (const QueuedPublisherEvent& call : QueuedPublisherEvents())
            if (call.method == MainMenuScreen::kQuitEvent)
                ++count;
        return count;
    }

    std::unique_ptr<SlotManager<InputManager>> m_Input;
    RunController* m_Run = nullptr;
    MainMenuScreen* m_Menu = nullptr;
    ObjectivesScreen* m_Objectives = nullptr;
    UISprite* m_Sprite = nullptr;
    KemraEngine::GameObject* m_Hidden = nullptr;
};

TEST_F(MainMenuTests, AwakeSetsTheQuitCountersAndStartHides)
{
    EXPECT_EQ(m_Menu, MainMenuScreen::Instance);
    EXPECT_FALSE(m_Menu->quitPending);
    EXPECT_EQ(5, m_Menu->quitDelayFrames);
    EXPECT_FALSE(IsActive(m_Menu->get_gameObject()));
}

// The delay counts down from 5 to 0 over five frames, and the sixth one quits. The second confirm
// comes after two frames: had it restarted the countdown, the quit would fall on frame eight, not
// on 2 + 3 + 1 = 6. The single event shows that it is not logged twice either.
TEST_F(MainMenuTests, AConfirmedQuitLogsSavesAndQuitsOnTheSixthFrameAndASecondConfirmChangesNothing)
{
    m_Menu->CallShow();
    m_Menu->ConfirmQuit();
    RunFrames(2);
    m_Menu->ConfirmQuit();
    RunFrames(3);
    EXPECT_FALSE(Quitting()) << "five frames wait";
    EXPECT_TRUE(m_Menu->quitPending);
    EXPECT_EQ(0, QuitEvents());
    RunFrames(1);
    EXPECT_TRUE(Quitting());
    EXPECT_FALSE(m_Menu->quitPending);
    EXPECT_EQ(1, QuitEvents());
    EXPECT_EQ(0, m_Menu->quitDelayFrames);
}

TEST_F(MainMenuTests, EveryQuitQuestionDeclinesThroughTheOneCachedNoOp)
{
    UiHelper* dialog = MakeWith<UiHelper>("Dialog");
    m_Menu->AskQuit();
    // The action is kept in a static, so asking again must hand out the same object and not a new
    // one per question.
    ScreenAction* first = MainMenuScreen::declineAction;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, dialog->backAction) << "the back message declines";
    m_Menu->AskQuit();
    m_Menu->AskQuit();
    EXPECT_EQ(first, MainMenuScreen::declineAction);
    dialog->OnBack();
    // Eight frames are more than the six that a confirmed quit needs, so a quit started by mistake
    // would show by now.
    RunFrames(8);
    EXPECT_FALSE(m_Menu->quitPending);
    EXPECT_FALSE(Quitting());
}

TEST_F(MainMenuTests, WithoutAConfirmationNothingQuits)
{
    m_Menu->CallShow();
    m_Menu->Decline();
    RunFrames(12);
    EXPECT_FALSE(Quitting());
    EXPECT_FALSE(m_Menu->quitPending);
}

TEST_F(MainMenuTests, OpeningFadesInOverHalfASecondAndEveryShowDeactivatesHideOnShow)
{
    m_Hidden->set_active(true);
    m_Menu->CallOpen();
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject()));
    EXPECT_FALSE(IsActive(m_Hidden));
    EXPECT_LT(m_Sprite->GetColor().a, 0.01f);
    // With frames of 1/64 s, 16 frames are 0.25 s, half of the fade; the 17 after them bring it to
    // 33 frames, just past the full 0.5 s.
    RunFrames(16);
    EXPECT_NEAR(0.5f, m_Sprite->GetColor().a, 0.1f) << "half way at 0.25 s";
    RunFrames(17);
    EXPECT_NEAR(1.0f, m_Sprite->GetColor().a, 1e-3f);

    m_Hidden->set_active(true);
    m_Menu->CallShow();
    EXPECT_FALSE(IsActive(m_Hidden)) << "also when already shown";
}

TEST_F(MainMenuTests, ToggleDebugModeLeavesBothFlagsEqual)
{
    struct Row
    {
        bool objectives;
        bool pricing;
        bool expected;
    };
    // The last two rows start with unequal flags and show which one leads: the new value is the
    // opposite of the objectives flag, and both get it. For example, false and true become true
    // and true, while true and false become false and false.
    for (const Row& row : {Row{false, false, true}, Row{true, true, false}, Row{false, true, true}, Row{true, false, false}})
    {
        m_Objectives->debugAllComplete = row.objectives;
        m_Run->debugPricing = row.pricing;
        MainMenuScreen::ToggleDebugMode();
        EXPECT_EQ(row.expected, m_Objectives->debugAllComplete) << row.objectives << row.pricing;
        EXPECT_EQ(row.expected, m_Run->debugPricing) << row.objectives << row.pricing;
    }
}

TEST_F(MainMenuTests, ResumingFromThePauseShowsTheMenuAgain)
{
    m_Menu->CallShow();
    // An argument of true leaves the menu as it is, shown here and hidden after CallHide below;
    // false is what brings a hidden menu back.
    m_Menu->ResumeShow(true);
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject()));
    m_Menu->CallHide();
    m_Menu->ResumeShow(true);
    EXPECT_FALSE(IsActive(m_Menu->get_gameObject()));
    m_Menu->ResumeShow(false);
    EXPECT_TRUE(IsActive(m_Menu->get_gameObject()));
}

TEST_F(MainMenuTests, SharingIsNotAvailableSoTheShareStopsAfterTheText)
{
    EXPECT_FALSE(ShareFacade::IsAvailable());
    EXPECT_FALSE(ShareFacade::ShareText());
    // Alerts are recorded statically, so they are cleared first to make the count of one belong to
    // this Share.
    UIAlertView::ClearForTests();
    m_Menu->Share();
    EXPECT_FALSE(ShareFacade::requestedFlag);
    // Offline here: the connectivity check showed its own alert and the share stopped.
    EXPECT_EQ(1u, UIAlertView::GetShownAlerts().size());
    UIAlertView::ClearForTests();
    // The alert leaves a static callback and a receiver object behind. The object is destroyed
    // only if it is still live, and the pointer is nulled so that later tests do not meet a
    // destroyed receiver.
    NativeAlert::buttonPressed = nullptr;
    if (Game::IsLive(NativeAlert::s_Receiver))
        KemraEngine::Object::DestroyImmediateNow(NativeAlert::s_Receiver->get_gameObject());
    NativeAlert::s_Receiver = nullptr;
}

TEST_F(MainMenuTests, TheSharingFacadeStartsAtItsFirstValuesAndRequestsOnlySet)
{
    // The facade's fields are static and may hold values from an earlier test, so they are reset
    // before the first values are checked.
    ShareFacade::ResetState();
    ShareFacade::EnsureTexts();
    EXPECT_EQ(1, ShareFacade::modeA);
    EXPECT_EQ(0, ShareFacade::pendingScore);
    EXPECT_FLOAT_EQ(-1.0f, ShareFacade::valueA);
    EXPECT_EQ("", UTF8(ShareFacade::textC));
    ShareFacade::Init();
    EXPECT_EQ(ShareFacade::kTextAfterInit, UTF8(ShareFacade::textC));
    ShareFacade::SetRequested(true);
    // Passing false does not clear the flag: once requested, it stays set.
    ShareFacade::SetRequested(false);
    EXPECT_TRUE(ShareFacade::requestedFlag);
    ShareFacade::SetTarget(m_Menu);
    EXPECT_EQ(m_Menu, ShareFacade::target);
    covane::CoroutineEnumerator* routine = ShareFacade::CreateRoutine();
    EXPECT_FALSE(routine->MoveNext()) << "ends on its first step";
}
}
}

namespace screens
{
namespace
{
class ResamplerTests : public ScreensTest
{
};

TEST_F(ResamplerTests, ATwoByTwoTextureSampledToFourByFourAtQuarterSteps)
{
    KemraEngine::Texture2D* source = KemraEngine::Texture2D::New(2, 2);
    const KemraEngine::Color corners[] = {Game::MakeColor(0.0f, 0.0f, 0.0f, 1.0f), Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f),
        Game::MakeColor(0.0f, 1.0f, 0.0f, 1.0f), Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f)};
    covane::Array* pixels = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Color"), 4);
    // The colours are copied straight into the array's element storage, which relies on the script
    // class having the same layout as the C++ Color and on the array's length of 4 matching the
    // corners.
    std::copy(std::begin(corners), std::end(corners), reinterpret_cast<KemraEngine::Color*>(covane::ArrayElements(pixels)));
    source->SetPixelsAll(pixels);
    source->ApplyAll();
    KemraEngine::Texture2D* result = ScreenshotResampler::Resample(source, 4, 4);
    ASSERT_TRUE(Game::IsLive(result));
    EXPECT_EQ(4, result->get_width());
    covane::Array* got = result->GetPixelsAll();
    const auto* values = reinterpret_cast<const KemraEngine::Color*>(covane::ArrayElements(got));
    // The tolerance of 4e-3 is just over 1/255, one step of an 8-bit channel.
    EXPECT_COLOR_NEAR(corners[0], values[0], 4e-3f);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            SCOPED_TRACE(std::to_string(row) + ", " + std::to_string(column));
            // Column / 4 and row / 4, with no half-texel offset.
            EXPECT_COLOR_NEAR(source->GetPixelBilinear(0.25f * static_cast<float>(column), 0.25f * static_cast<float>(row)),
                values[row * 4 + column], 4e-3f);
        }
    KemraEngine::Object::DestroyImmediateNow(result);
    KemraEngine::Object::DestroyImmediateNow(source);
}

TEST_F(ResamplerTests, ASizeThatIsNotPositiveGivesNoTexture)
{
    KemraEngine::Texture2D* source = KemraEngine::Texture2D::New(2, 2);
    for (auto size : {std::pair{0, 4}, std::pair{4, -1}})
    {
        // A new capture for each size keeps the count at one message per call: 0 x 4 fails on its
        // width, 4 x -1 on its height.
        LogCapture log;
        EXPECT_EQ(nullptr, ScreenshotResampler::Resample(source, size.first, size.second));
        EXPECT_EQ(1u, log.CountContaining("cannot resample to")) << size.first << " x " << size.second;
    }
    EXPECT_FALSE(ScreenshotResampler::Capture()->MoveNext());
    KemraEngine::Object::DestroyImmediateNow(source);
}
}
}
