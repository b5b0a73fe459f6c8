/*
 * Tests the results screen from its wake, where it parses a text table of pictures, through the
 * timed opening that reports the run, brings panels home and counts coins up, to continuing,
 * reopening, the leaderboard and sharing. A test first calls MakeScreen, which wires and wakes the
 * screen, and then usually OpenAtRunEnd, which prepares the profile and starts the opening.
 * RunFrames drives the rest at 64 frames to the second, and sums such as 32 + 48 + 16 + 2 add up
 * the stages plus a small margin. Static service state outlives a test, so tests that touch it put
 * it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Screens/ResultsScreen.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/NativeAlert.h"
#include "Game/Services/ShareFacade.h"
#include "Game/Services/GameCenterController.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/GameKit/GKObjects.h"
#include "Runtime/iOS/GameCenterPlatform.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UITexture.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tests/Game/Screens/ScreensFixture.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"
#include "Tests/Support/LogCapture.h"

namespace screens
{
namespace
{
using KemraEngine::Vector3;
constexpr int32_t kRunCoins = 250;
// The balance already includes the run's coins, so the count goes from 1000 - 250 = 750 up to
// 1000.
constexpr int32_t kBalance = 1000;
constexpr float kRise = ResultsScreen::kPanelRise;

// A results screen over a run whose player brought kRunCoins into a balance
// of kBalance. The screen's fields are set before it wakes.
class ResultsScreenTests : public RunScreensTest
{
public:
    void SetUp() override
    {
        RunScreensTest::SetUp();
        m_Store = MakeWith<ProfileStore>("Profile");
        m_Player->runValueB = kRunCoins;
        m_Player->statScore = 4321;
        // Static, so a controller left by an earlier test would otherwise still be seen; each test
        // starts signed out unless it calls SignIn.
        GameCenterController::instance = nullptr;
    }

    // A game-service controller whose player signed in.
    void SignIn()
    {
        MakeWith<GameCenterController>("GameCenter")->playerAuthenticated = true;
    }

    void TearDown() override
    {
        // The asset is created directly as a native object, outside the scene's objects, so the
        // test owns it and destroys it here. It stays null when no table was made.
        if (m_Asset != nullptr)
            DestroyObjectImmediate(m_Asset, false);
        RunScreensTest::TearDown();
    }

    // Wakes the screen with `table` as its picture table (none when null).
    void MakeScreen(const char* table = "character Default\nsituation 0\npicture Plain.png\n")
    {
        KemraEngine::GameObject* root = MakeObject("Results");
        // Kept inactive until every field is set, because the wake reads the picture table and the
        // panels' places. The set_active(true) at the end is what triggers the parsing.
        root->set_active(false);
        Add<UIPanel>(root);
        m_Screen = Add<ResultsScreen>(root);
        m_Coins = MakeWith<UILabel>("Coins", root);
        m_Header = MakeObject("Header", root);
        m_SideA = MakeObject("SideA", root);
        m_SideB = MakeObject("SideB", root);
        m_Service = MakeObject("Service", root);
        TransformOf(m_Header)->set_localPosition(Vector3(0.0f, 100.0f, 0.0f));
        TransformOf(m_Service)->set_localPosition(Vector3(0.0f, -50.0f, 0.0f));
        m_Screen->coinsLabel = m_Coins;
        m_Screen->headerPanel = m_Header;
        m_Screen->sidePanelA = m_SideA;
        m_Screen->sidePanelB = m_SideB;
        m_Screen->gameServicePanel = m_Service;
        m_Screen->pictureWidget = MakeWith<UITexture>("Picture", root);
        if (table != nullptr)
        {
            m_Asset = static_cast<::TextAsset*>(
                CreateObjectFromClassID(::TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            m_Asset->SetScript(table);
            // The field holds the script-side object, so the native asset is passed through its
            // script counterpart.
            m_Screen->pictureTableAsset = static_cast<KemraEngine::TextAsset*>(ScriptingObjectFromNative(m_Asset));
        }
        root->set_active(true);
    }

    // Opens the screen as the run's end does: ShowAfterObjectives, then the
    // frames that run its opening routine from its first step.
    void OpenAtRunEnd()
    {
        // The profile has to exist before coins are stored in it.
        m_Store->GetOrCreateProfile(1);
        m_Store->SetCoins(1, kBalance);
        // Raises the flag that Reported() watches, so that a report can be seen as the flag going
        // down.
        m_Run->savePending = true;
        m_Screen->ShowAfterObjectives(false);
        RunFrames(1);
    }

    // Needs a number in the label: std::stoi throws on empty or non-numeric text.
    int32_t ShownCoins() { return std::stoi(UTF8(m_Coins->GetText())); }
    float Height(KemraEngine::GameObject* panel) { return TransformOf(panel)->get_localPosition().y; }
    bool Shown() { return IsActive(m_Screen->get_gameObject()); }
    // The run's results were reported (ReportRunResults clears the flag).
    bool Reported() { return !m_Run->savePending; }

    ProfileStore* m_Store = nullptr;
    ResultsScreen* m_Screen = nullptr;
    UILabel* m_Coins = nullptr;
    KemraEngine::GameObject* m_Header = nullptr;
    KemraEngine::GameObject* m_SideA = nullptr;
    KemraEngine::GameObject* m_SideB = nullptr;
    KemraEngine::GameObject* m_Service = nullptr;
    ::TextAsset* m_Asset = nullptr;
};

// A missing map gives -1, which no real count equals, so a comparison fails cleanly instead of
// reading through null.
int32_t CountIn(covane::DictionaryObject* map)
{
    return map != nullptr ? map->_count : -1;
}

// Looks up a key and returns its value, or null when the key is absent. The map itself must not be
// null. The value is typed as a dictionary even where it is a list, so a caller reading the
// innermost level has to cast it.
covane::DictionaryObject* Entry(covane::DictionaryObject* map, int32_t key)
{
    const int32_t index = covane::DictionaryFind(map, &key);
    return index < 0 ? nullptr
                     : static_cast<covane::DictionaryObject*>(covane::ArrayGetObject(map->_values, size_t(index)));
}

TEST_F(ResultsScreenTests, ThePictureTableFilesNamesByCharacterKeyAndSkipsBadLines)
{
    LogCapture log;
    MakeScreen("character Runner\nsituation 3\npicture A.png\npicture B\n"
               "nonsense here\nlonely\n  character   Nobody\nsituation -2\n");
    covane::DictionaryObject* table = m_Screen->pictureTable;
    // Two characters are filed: Runner under key 1 and the fallback under key 0. The two bad lines
    // are logged with their numbers, counted from 1, and reading goes on after them.
    EXPECT_EQ(2, CountIn(table));
    covane::DictionaryObject* runner = Entry(table, 1);
    ASSERT_NE(nullptr, runner);
    ASSERT_EQ(1, CountIn(runner));
    auto* pictures = reinterpret_cast<covane::ListObject*>(Entry(runner, 3));
    ASSERT_NE(nullptr, pictures);
    EXPECT_EQ(2, pictures->_size);
    // A name outside the map is key 0, the fallback (line 7 is trimmed and
    // split at each blank: its second token is empty).
    EXPECT_NE(nullptr, Entry(table, 0));
    EXPECT_TRUE(log.Contains("line 5: 'nonsense' is not a picture table line"));
    EXPECT_TRUE(log.Contains("line 6: 'lonely' is not a picture table line"));
}

TEST_F(ResultsScreenTests, ARepeatedCharacterKeyEndsTheLoadWithWhatWasRead)
{
    LogCapture log;
    MakeScreen("character Default\nsituation 0\npicture A\ncharacter Nobody\ncharacter Runner\n");
    EXPECT_EQ(1, CountIn(m_Screen->pictureTable));
    EXPECT_TRUE(log.Contains("line 4: key 0 is already in the table"));
    EXPECT_EQ(nullptr, Entry(m_Screen->pictureTable, 1));
}

TEST_F(ResultsScreenTests, ASituationBeforeAnyCharacterFailsTheWake)
{
    LogCapture log;
    MakeScreen("situation 1\npicture A\n");
    // The exception ends up in the log and does not reach the test; the wake is cut short, and the
    // screen is not registered as Instance.
    EXPECT_TRUE(log.Contains("NullReferenceException"));
    EXPECT_EQ(nullptr, ResultsScreen::Instance);
}

TEST_F(ResultsScreenTests, TheRunEndOpensAfterHalfASecondReportsOnceAndCountsUpToTheBalance)
{
    MakeScreen();
    EXPECT_FALSE(Shown());
    OpenAtRunEnd();
    // Active for its per-frame sequence; the opening waits half a second.
    EXPECT_TRUE(Shown());
    // With the frame run by OpenAtRunEnd this makes 31, one short of half a second; two more pass
    // the opening, which reports the run and sets the label to 750.
    RunFrames(30);
    EXPECT_FALSE(Reported());
    RunFrames(2);
    EXPECT_TRUE(Reported());
    EXPECT_EQ(kBalance - kRunCoins, ShownCoins());
    // Every panel went up out of view; the header comes back after 0.75 s.
    EXPECT_FLOAT_EQ(100.0f + kRise, Height(m_Header));
    EXPECT_FLOAT_EQ(kRise, Height(m_SideA));
    // 48 frames of waiting, 16 for the header's slide and 2 to spare. The side panels are still
    // raised at this point.
    RunFrames(48 + 16 + 2);
    EXPECT_NEAR(100.0f, Height(m_Header), 1e-3f);
    EXPECT_FLOAT_EQ(kRise, Height(m_SideA));
    EXPECT_FLOAT_EQ(kRise, Height(m_SideB));
    // Signed out: the game-service panel stays out of view.
    EXPECT_FLOAT_EQ(-50.0f + kRise, Height(m_Service));

    int32_t highest = 0;
    // Steps one frame at a time for at most 4 seconds, so that an overshoot past the balance in a
    // single frame would be caught, and a count that stalls ends the loop instead of hanging it.
    for (int frame = 0; frame < 64 * 4 && ShownCoins() < kBalance; ++frame)
    {
        RunFrames(1);
        highest = std::max(highest, ShownCoins());
        ASSERT_LE(ShownCoins(), kBalance);
    }
    EXPECT_EQ(kBalance, ShownCoins());
    EXPECT_EQ(kBalance, highest);
    // The routine goes on after the count; within another second it is finished and the music is
    // silenced.
    RunFrames(64);
    EXPECT_TRUE(m_Screen->showFinished);
    EXPECT_TRUE(m_Sound->musicSilenced);
}

TEST_F(ResultsScreenTests, SignedInTheGameServicePanelComesHome)
{
    SignIn();
    MakeScreen();
    OpenAtRunEnd();
    // Same stages as for the header, here counted from the run's end: the panel is lifted by kRise
    // from -50 and comes back to -50.
    RunFrames(32 + 48 + 16 + 2);
    EXPECT_NEAR(-50.0f, Height(m_Service), 1e-3f);
}

TEST_F(ResultsScreenTests, ContinueBeforeTheEndStopsTheRoutineAndAfterItReportsNothingMore)
{
    MakeScreen();
    OpenAtRunEnd();
    RunFrames(33);
    m_Run->savePending = true;  // as if the report were still due
    // The routine is open but has not begun counting. Continue makes the due report itself and
    // stops the routine, so five seconds later the label still reads 750 and showFinished is still
    // false.
    m_Screen->Continue();
    EXPECT_TRUE(Reported());
    RunFrames(64 * 5);
    EXPECT_FALSE(m_Screen->showFinished);
    EXPECT_EQ(kBalance - kRunCoins, ShownCoins());

    m_Screen->showFinished = true;
    m_Run->savePending = true;
    // With the showing already finished this must not report, so the flag raised just above stays
    // up.
    m_Screen->FinishShowing();
    EXPECT_FALSE(Reported());
}

TEST_F(ResultsScreenTests, ContinueDuringAnInterruptionResetsTheRunHalfASecondAfterItEnds)
{
    MakeScreen();
    m_Screen->CallShow();
    m_Audio->interrupted = true;
    m_Run->runTime = 5.0f;
    m_Screen->Continue();
    RunFrames(10);
    EXPECT_TRUE(Shown());
    m_Audio->interrupted = false;
    RunFrames(2);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(5.0f, m_Run->runTime);
    // The screen closed within 2 frames of the interruption's end. The run time survives 32 frames
    // and is cleared by frame 35, so the reset follows the closing by about half a second.
    RunFrames(30);
    EXPECT_EQ(5.0f, m_Run->runTime);
    RunFrames(3);
    // ResetRun starts by clearing the run's time.
    EXPECT_EQ(0.0f, m_Run->runTime);
}

TEST_F(ResultsScreenTests, ReopeningAfterTheStoreShowsTheBalanceAtOnce)
{
    MakeScreen();
    OpenAtRunEnd();
    // Long enough for the whole opening, count included, to finish before the screen is hidden.
    RunFrames(32 + 64 * 6);
    m_Screen->CallHide();
    // A balance below the 1000 shown before, as after a purchase of 400. Reopening reads it afresh
    // and leaves nothing to count.
    m_Store->SetCoins(1, 600);
    m_Screen->CallReopen();
    RunFrames(1);
    EXPECT_EQ(600, ShownCoins());
    EXPECT_EQ(0, m_Screen->coinsToAdd);
}

TEST_F(ResultsScreenTests, ARunWithoutCoinsAndAZeroCountDurationShowTheBalanceAtOnce)
{
    const struct
    {
        const char* name;
        int32_t runCoins;
        float duration;
    } cases[] = {{"no coins", 0, 3.0f}, {"zero duration", kRunCoins, 0.0f}, {"negative", kRunCoins, -1.0f}};
    for (const auto& c : cases)
    {
        MakeScreen();
        m_Player->runValueB = c.runCoins;
        m_Screen->countDuration = c.duration;
        OpenAtRunEnd();
        // Open at frame 33; the count starts 1.0 s later.
        RunFrames(32 + 64 + 2);
        EXPECT_EQ(kBalance, ShownCoins()) << c.name;
        KemraEngine::Object::DestroyImmediateNow(m_Screen->get_gameObject());
        DestroyObjectImmediate(m_Asset, false);
        // Each round makes its own screen and asset. Clearing the pointer keeps TearDown from
        // destroying the last asset a second time.
        m_Asset = nullptr;
    }
}

TEST_F(ResultsScreenTests, ASituationWithoutPicturesIsMissingAndTheRoutineStillEnds)
{
    LogCapture log;
    MakeScreen("character Default\nsituation 0\n");
    OpenAtRunEnd();
    RunFrames(32 + 64 * 6);
    // The table has the character and the situation but no picture line. The gap is logged, and
    // the count and the end of the routine do not depend on a picture.
    EXPECT_TRUE(log.Contains("no picture for character 0, situation 0"));
    EXPECT_TRUE(m_Screen->showFinished);
    EXPECT_EQ(kBalance, ShownCoins());
}

TEST_F(ResultsScreenTests, TheLeaderboardShowsOnlyWhenSignedIn)
{
    setenv("KEMRA_GAMESERVICE", "local", 1);
    ResetGameCenterForTests();
    UIViewController* root = KemraGetRootViewController();
    ASSERT_NE(nullptr, root);
    MakeScreen();
    ResultsScreen::ShowLeaderboard();
    EXPECT_EQ(nullptr, root->GetPresentedViewController());
    SignIn();
    ResultsScreen::ShowLeaderboard();
    // The cast gives null for any other kind of view, so the assertion checks the type as well as
    // the presence.
    auto* shown = dynamic_cast<GKGameCenterViewController*>(root->GetPresentedViewController());
    ASSERT_NE(nullptr, shown) << "the service's view";
    EXPECT_EQ(0, shown->viewState) << "its leaderboards";
    shown->Finish();
    ResetGameCenterForTests();
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("KEMRA_GAMESERVICE");
}
// Shared through a static because the hook is a plain function pointer and cannot carry a captured
// value.
int s_Reachability = 0;
int AnswerReachability()
{
    return s_Reachability;
}

// Sharing on this platform: offline nothing happens past the connectivity
// check's own alert; online a first share leaves the run's score for the
// screenshot, and a second says the run was shared already.
TEST_F(ResultsScreenTests, SharingOfflineEndsAtTheCheckAndOnlineLeavesTheScoreOrSaysItWasShared)
{
    InputBindingHooks hooks{};
    hooks.getInternetReachability = &AnswerReachability;
    SetInputBindingHooks(&hooks);
    UITable* table = nullptr;
    UiHelper* dialog = MakeDialog(table);
    MakeScreen();
    struct Case
    {
        int reachability;
        bool sharedBefore;
        bool asks;
        int32_t pendingScore;
    };
    // Rows pair the connection and the earlier share with the outcome. Offline, 0, leaves the
    // score at -1 and opens no dialog either way. Online, 2, a first share stores the player's
    // 4321, and a repeated one opens the dialog and leaves -1.
    const Case cases[] = {{0, false, false, -1}, {0, true, false, -1}, {2, false, false, 4321}, {2, true, true, -1}};
    for (const Case& c : cases)
    {
        dialog->CallHide();
        s_Reachability = c.reachability;
        m_Run->alreadyShared = c.sharedBefore;
        // Reset to -1 for each row, so that a score left by the previous row cannot pass for a new
        // one.
        ShareFacade::pendingScore = -1;
        m_Screen->ShareResult();
        EXPECT_EQ(c.pendingScore, ShareFacade::pendingScore) << c.reachability << " " << c.sharedBefore;
        EXPECT_EQ(c.asks, IsActive(dialog->get_gameObject())) << c.reachability << " " << c.sharedBefore;
        // Without the platform's sharing nothing marks the run shared.
        EXPECT_EQ(c.sharedBefore, m_Run->alreadyShared) << c.reachability << " " << c.sharedBefore;
    }
    ShareFacade::pendingScore = 0;
    UIAlertView::ClearForTests();
    NativeAlert::buttonPressed = nullptr;
    // The receiver is static and may already be gone with its scene, so it is destroyed only if
    // live, and the pointer is cleared after that use.
    if (Game::IsLive(NativeAlert::s_Receiver))
        KemraEngine::Object::DestroyImmediateNow(NativeAlert::s_Receiver->get_gameObject());
    NativeAlert::s_Receiver = nullptr;
    SetInputBindingHooks(nullptr);
}
}
}
