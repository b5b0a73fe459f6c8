/*
 * Drives GameCenterController through its loads of achievements, board titles and scores, and
 * through the reports it sends back, over the in-process game service. A frame makes the
 * controller ask, the service works in the background and its answers wait in the plugin message
 * queue, so a test settles the service before it reads a state. Loaded data is applied to the
 * profile in a later step than the one that fetched it, which is why tests count steps. The
 * service, the plugin's callbacks, the controller instance and the run's cached player id are
 * static, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Services/GameCenterController.h"
#include "Game/Services/GameServicePlugin.h"
#include "Game/ScriptCalls.h"
#include "Game/Services/RealtimeTimer.h"
#include "Platform/GameKit/GKService.h"
#include "Runtime/iOS/GameCenterPlatform.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"

namespace services
{
namespace
{
// The position in this list matters: ReportScores sends the value at index i to the board at index
// i, so the third value goes to run.distance.
constexpr const char* kBoards[] = {"run.score", "run.coins", "run.distance", "run.streak", "run.revives", "run.total"};
constexpr const char* kPlayer = "G:7";

// The controller in a scene with a run controller (its loop off) and a
// profile store, over the in-process game service. A step is one frame a
// second of real time after the last, so each step may synchronise once.
class GameCenterTests : public ServicesTest
{
public:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // Chooses the in-process service; TearDown removes the variable again so that later tests
        // in the same process do not inherit it.
        setenv("KEMRA_GAMESERVICE", "local", 1);
        ResetGameCenterForTests();
        GKService::Shared().Reset();
        GKLocalPlayer player;
        player.playerID = GKText(kPlayer);
        player.alias = GKText("Runner");
        GKService::Shared().SetLocalPlayer(player);
        // The callbacks are static fields, so whatever an earlier test left subscribed would
        // otherwise still be called.
        GameServicePlugin::playerAuthenticated = nullptr;
        GameServicePlugin::achievementsLoaded = GameServicePlugin::categoryTitlesLoaded = GameServicePlugin::scoresLoaded =
            nullptr;
        GameServicePlugin::achievementsFailed = GameServicePlugin::categoryTitlesFailed = GameServicePlugin::scoresFailed =
            nullptr;
        m_Store = AddComponent<ProfileStore>("Profile", "ProfileStore");
        m_Run = AddComponent<RunController>("Run", "RunController");
        // With the component disabled its own loop cannot change running and runOver, which the
        // tests set by hand.
        m_Run->set_enabled(false);
        m_Run->leaderboardIds = covane::ArrayNew(covane::ClassFromFullName("System.String"), 6);
        for (size_t i = 0; i < 6; ++i)
            covane::ArraySetObject(m_Run->leaderboardIds, i, Text(kBoards[i]));
        // Starts from null so that a filled id later proves the sign-in refreshed it.
        RunController::cachedPlayerId = nullptr;
        // The store and the run controller get their first frame before the game centre component
        // exists.
        RunFrames(1);
    }
    void TearDown() override
    {
        // Outstanding answers are waited for and delivered while the test's objects still exist;
        // otherwise they could arrive in the middle of the next test.
        GKService::Shared().WaitUntilIdle();
        GetPluginMessageQueue().Deliver();
        GameCenterController::instance = nullptr;
        ResetGameCenterForTests();
        GKService::Shared().Reset();
        unsetenv("KEMRA_GAMESERVICE");
        ServicesTest::TearDown();
    }

    // The controller wakes, subscribes and starts (asking for the sign-in);
    // the answers of the service arrive.
    GameCenterController* StartService()
    {
        // The sign-in is asked for during this start, so a test that wants it refused has to tell
        // the service before calling StartService.
        m_Service = AddComponent<GameCenterController>("GameCenter", "GameCenterController");
        RunFrames(1);
        Settle();
        return m_Service;
    }
    void Settle()
    {
        // The wait must come first: delivering before the service is idle would leave its late
        // answers in the queue until the next Settle.
        GKService::Shared().WaitUntilIdle();
        GetPluginMessageQueue().Deliver();
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // The clock moves on before the frame, because the controller's one-second timer is
            // read during it. Settling afterwards lets the next step see the answers to this one's
            // requests.
            Answers().realtime += 1.0f;
            RunFrames(1);
            Settle();
        }
    }
    void Board(const char* identifier, std::initializer_list<int64_t> localScores)
    {
        // A test that never calls Board leaves the service without categories, which the
        // empty-list test relies on.
        GKService::Shared().SetLeaderboardTitle(identifier, std::string("Best ") + identifier);
        for (int64_t value : localScores)
        {
            GKScore score;
            score.leaderboardIdentifier = GKText(identifier);
            score.playerID = GKText(kPlayer);
            score.value = value;
            GKService::Shared().AddScore(score);
        }
    }
    ProfileRecord* Profile() { return m_Store->GetProfile(ProfileSelection::GetCurrentProfileId()); }
    covane::Array* Values(std::initializer_list<int32_t> values)
    {
        // The array is made with exactly as many elements as the list has values, since the loop
        // below writes through a raw pointer with no bounds check.
        covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), values.size());
        int32_t* out = reinterpret_cast<int32_t*>(covane::ArrayElements(array));
        for (int32_t value : values)
            *out++ = value;
        return array;
    }
    std::vector<std::string> ReportedBoards()
    {
        // The service's list keeps growing during a test, so a caller interested in one report
        // must skip the entries that were there before it.
        std::vector<std::string> boards;
        for (const GKScore& score : GKService::Shared().GetReportedScores())
            boards.push_back(score.leaderboardIdentifier.value + "=" + std::to_string(score.value));
        return boards;
    }

    ProfileStore* m_Store = nullptr;
    RunController* m_Run = nullptr;
    GameCenterController* m_Service = nullptr;
};

TEST_F(GameCenterTests, TheComponentStartsFromItsFieldsAndSignsThePlayerIn)
{
    GameCenterController* service = StartService();
    EXPECT_EQ(service, GameCenterController::instance);
    EXPECT_TRUE(GameCenterController::HasInstance());
    EXPECT_FLOAT_EQ(1.0f, service->syncTimer->interval);
    EXPECT_FLOAT_EQ(10.0f, service->retryDelay);
    // Titles and achievements stay null until an answer arrives, while the score list exists from
    // the start because the best scores are added to it board by board.
    EXPECT_EQ(nullptr, service->categoryTitles);
    EXPECT_EQ(nullptr, service->loadedAchievements);
    ASSERT_NE(nullptr, service->retrievedScores);
    EXPECT_EQ(0, service->retrievedScores->_size);
    EXPECT_TRUE(service->playerAuthenticated);
    EXPECT_EQ(kPlayer, UTF8(service->localPlayerId));
    EXPECT_EQ(kPlayer, UTF8(RunController::cachedPlayerId)) << "the sign-in refreshed the run's cached id";
    // HasPlayerChanged also stores the player it finds, so a change is answered with true once:
    // after the switch from G:7 to G:8 the first call is true and the second false.
    EXPECT_FALSE(service->HasPlayerChanged());
    GKLocalPlayer other = GKService::Shared().GetLocalPlayer();
    other.playerID = GKText("G:8");
    GKService::Shared().SetLocalPlayer(other);
    EXPECT_TRUE(service->HasPlayerChanged());
    EXPECT_EQ("G:8", UTF8(service->localPlayerId));
    EXPECT_FALSE(service->HasPlayerChanged());
}

TEST_F(GameCenterTests, WithoutASignedInPlayerNothingIsAskedAndReportsAreHeld)
{
    GKService::Shared().SetSignIn(GKService::kSignInRefused);
    Board(kBoards[0], {10});
    GameCenterController* service = StartService();
    EXPECT_FALSE(service->playerAuthenticated);
    // Three steps are enough time for requests to go out, yet the states stay at due because no
    // player is authenticated, although the service has a board with a score.
    Steps(3);
    EXPECT_EQ(GameCenterController::kAchievementsDue, service->achievementState);
    EXPECT_EQ(GameCenterController::kTitlesDue, service->titlesState);
    EXPECT_EQ(GameCenterController::kScoresDue, service->scoreState);
    service->QueueAchievement(Text("first"), 50.0f);
    // Asking for a report without a player must neither send the entry nor drop it from the queue.
    service->ReportAchievements();
    service->ReportScores(Values({1, 2, 3, 4, 5, 6}));
    Settle();
    EXPECT_FLOAT_EQ(50.0f, service->PendingPercent(Text("first"))) << "held";
    EXPECT_TRUE(GKService::Shared().GetReportedAchievements().empty());
    EXPECT_TRUE(GKService::Shared().GetReportedScores().empty());
}

TEST_F(GameCenterTests, ThreeCategoriesYieldTheirBestScoresInOrderThenTheProfileTakesThem)
{
    // The best score stands last on the first board and first on the second, so simply taking the
    // first or the last entry would not pass.
    Board(kBoards[0], {4, 10});
    Board(kBoards[1], {20, 3});
    Board(kBoards[2], {30});
    GameCenterController* service = StartService();
    Steps(1);
    EXPECT_EQ(GameCenterController::kTitlesLoaded, service->titlesState);
    // Each step fetches one board's scores, because an answer moves the category index on by one.
    // Three boards therefore need three steps, and applying them to the profile needs one more.
    Steps(3);
    ASSERT_EQ(3, service->retrievedScores->_size);
    EXPECT_EQ(GameCenterController::kScoresRetrieved, service->scoreState);
    const char* boards[] = {kBoards[0], kBoards[1], kBoards[2]};
    const int64_t best[] = {10, 20, 30};
    for (int32_t i = 0; i < 3; ++i)
    {
        // ListElementAddress gives the address of the slot, and the slot holds a pointer to the
        // score, hence the extra dereference.
        auto* score = *static_cast<LoadedScore**>(covane::ListElementAddress(service->retrievedScores, i));
        EXPECT_EQ(boards[i], UTF8(score->leaderboardId));
        EXPECT_EQ(best[i], score->value);
    }
    Steps(1);
    EXPECT_EQ(GameCenterController::kScoresApplied, service->scoreState);
    EXPECT_EQ(10, Profile()->bestScore);
}

TEST_F(GameCenterTests, AnEmptyListOfCategoriesLogsNoLeaderboardsAtEveryStep)
{
    GameCenterController* service = StartService();
    Steps(1);
    // The capture begins after the step that loads the titles, so the four messages belong to the
    // four steps that follow.
    LogCapture log;
    Steps(4);
    EXPECT_EQ(4u, log.CountContaining(GameCenterController::kTextNoLeaderboards));
    EXPECT_EQ(GameCenterController::kScoresDue, service->scoreState);
}

// The best entry from -1, the later of equal ones, and where the next request goes.
TEST_F(GameCenterTests, ALoadedListKeepsItsBestEntry)
{
    // In the first row 5 beats -1, 7 beats 5 and the second 7 replaces the first, which gives
    // index 2. A lone -5 does not reach the starting -1, so nothing is kept, while 0 does.
    const struct
    {
        std::vector<int64_t> values;
        int chosen;  // index, -1 none
    } rows[] = {{{5, 7, 7}, 2}, {{-5}, -1}, {{}, -1}, {{0}, 0}, {{9, -1, 3}, 0}};
    GameCenterController* service = StartService();
    // Two titles are put in by hand so that OnScoresLoaded can be called directly: the first
    // answer leaves one category to go and the second is the last.
    service->categoryTitles = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<CategoryTitle>"));
    for (int i = 0; i < 2; ++i)
    {
        CategoryTitle* title = CategoryTitle::New(Text(kBoards[i]), Text("t"));
        covane::ListAdd(service->categoryTitles, &title);
    }
    for (const auto& row : rows)
    {
        // The rows share one controller, so the results and the index start afresh for each. The
        // state is left as the previous row ended, at retrieved, so from the second row on the due
        // state below was set by the first answer.
        service->retrievedScores = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<LoadedScore>"));
        service->categoryIndex = 0;
        covane::ListObject* list = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<LoadedScore>"));
        std::vector<LoadedScore*> entries;
        for (int64_t value : row.values)
        {
            // ListAdd is given the address of the pointer, used at once before the vector can grow
            // and move its elements.
            entries.push_back(LoadedScore::New(Text("b"), value));
            covane::ListAdd(list, &entries.back());
        }
        service->OnScoresLoaded(list);
        ASSERT_EQ(row.chosen < 0 ? 0 : 1, service->retrievedScores->_size) << row.values.size();
        if (row.chosen >= 0)
        {
            // Compares pointers, not values: two entries of 7 have equal values, and only identity
            // shows that the later one was kept.
            EXPECT_EQ(entries[row.chosen], *static_cast<LoadedScore**>(covane::ListElementAddress(service->retrievedScores, 0)));
        }
        EXPECT_EQ(1, service->categoryIndex) << "the next category";
        EXPECT_EQ(GameCenterController::kScoresDue, service->scoreState);
        service->OnScoresLoaded(list);
        EXPECT_EQ(GameCenterController::kScoresRetrieved, service->scoreState) << "the last category";
    }
}

TEST_F(GameCenterTests, AFailedLoadIsAskedAgainAfterTheRetryDelayInSteps)
{
    GKService::Shared().SetFailure(GKService::kLoadAchievements, "offline");
    GameCenterController* service = StartService();
    Steps(1);
    EXPECT_EQ(GameCenterController::kAchievementsFailed, service->achievementState);
    EXPECT_FLOAT_EQ(10.0f, service->achievementRetryCountdown);
    GKService::Shared().SetFailure(GKService::kLoadAchievements, "");
    // Each step takes one frame's time (1/64 s here) off the countdown.
    const int steps = static_cast<int>(10.0f / (1.0f / 64.0f));
    // Real time moves a second per step, but the countdown goes down by 1/64 s of frame time, so
    // 10 seconds take 640 steps. After 639 steps 1/64 s is left and the state is still failed; the
    // 640th step asks again, and its Settle brings the answer.
    Steps(steps - 1);
    EXPECT_EQ(GameCenterController::kAchievementsFailed, service->achievementState);
    Steps(1);
    EXPECT_EQ(GameCenterController::kAchievementsLoaded, service->achievementState) << "asked again and loaded";
    // The arrival of the answer only marks the achievements as loaded; the merge with the profile
    // waits for the next synchronisation.
    Steps(1);
    EXPECT_EQ(GameCenterController::kAchievementsApplied, service->achievementState);
}

TEST_F(GameCenterTests, QueuedAchievementsKeepTheLargerPercentAndReportInOrderOnce)
{
    const struct
    {
        float first;
        float second;
        float kept;
    } rows[] = {{50.0f, 40.0f, 50.0f}, {40.0f, 50.0f, 50.0f}, {30.0f, 30.0f, 30.0f}};
    GameCenterController* service = StartService();
    int n = 0;
    for (const auto& row : rows)
    {
        // A new id for each row (a0, a1, a2) keeps the rows apart and lets the order of the
        // reports be checked afterwards.
        covane::String* id = Text(("a" + std::to_string(n++)).c_str());
        service->QueueAchievement(id, row.first);
        service->QueueAchievement(id, row.second);
        EXPECT_FLOAT_EQ(row.kept, service->PendingPercent(id));
    }
    service->ReportAchievements();
    EXPECT_FLOAT_EQ(50.0f, service->PendingPercent(Text("a0"))) << "before the synchronisation: held";
    // The first step loads the service's achievements and the second merges them; after that the
    // queue may go out.
    Steps(2);
    ASSERT_EQ(GameCenterController::kAchievementsApplied, service->achievementState);
    Settle();
    const std::vector<GKAchievement> reported = GKService::Shared().GetReportedAchievements();
    std::vector<std::string> ids;
    // Keeps just the ids made above, since the merge with the profile may have reported
    // achievements of its own.
    for (const GKAchievement& a : reported)
        if (a.identifier.value.size() == 2 && a.identifier.value[0] == 'a')
            ids.push_back(a.identifier.value + "=" + std::to_string(static_cast<int>(a.percentComplete)));
    EXPECT_EQ((std::vector<std::string>{"a0=50", "a1=50", "a2=30"}), ids);
    EXPECT_EQ(0, service->pendingAchievements->_count);
}

TEST_F(GameCenterTests, ScoresAreReportedForExactlySixValuesWithoutZeros)
{
    GameCenterController* service = StartService();
    service->ReportScores(Values({1, 2, 3, 4, 5, 6}));
    Settle();
    EXPECT_TRUE(ReportedBoards().empty()) << "before the synchronisation";
    // Sets the state by hand instead of stepping through the loads, because scores are sent once
    // the retrieved ones have been applied.
    service->scoreState = GameCenterController::kScoresApplied;
    // Five or seven values send nothing at all. With six, a zero is skipped without shifting the
    // others: 7, 9 and 11 at indices 0, 2 and 5 go to run.score, run.distance and run.total.
    const struct
    {
        std::vector<int32_t> values;
        std::vector<std::string> reported;
    } rows[] = {
        {{1, 2, 3, 4, 5}, {}},
        {{1, 2, 3, 4, 5, 6, 7}, {}},
        {{7, 0, 9, 0, 0, 11}, {"run.score=7", "run.distance=9", "run.total=11"}},
    };
    for (const auto& row : rows)
    {
        GKService::Shared().WaitUntilIdle();
        // Remembers how many scores were reported so far, so that only the entries added by this
        // row are compared.
        const size_t before = ReportedBoards().size();
        covane::Array* values = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), row.values.size());
        for (size_t i = 0; i < row.values.size(); ++i)
            reinterpret_cast<int32_t*>(covane::ArrayElements(values))[i] = row.values[i];
        service->ReportScores(values);
        Settle();
        const std::vector<std::string> all = ReportedBoards();
        EXPECT_EQ(row.reported, std::vector<std::string>(all.begin() + before, all.end())) << row.values.size();
    }
}

TEST_F(GameCenterTests, NothingIsAskedDuringARun)
{
    GameCenterController* service = StartService();
    // A run counts as under way while it is running and not over. Below, setting runOver alone
    // lets the requests start, though running is still true.
    m_Run->running = true;
    m_Run->runOver = false;
    Steps(3);
    EXPECT_EQ(GameCenterController::kAchievementsDue, service->achievementState);
    EXPECT_EQ(GameCenterController::kTitlesDue, service->titlesState);
    m_Run->runOver = true;
    Steps(2);
    EXPECT_EQ(GameCenterController::kAchievementsApplied, service->achievementState) << "the run is over";
}

TEST_F(GameCenterTests, TheProfilesObjectiveReportReachesTheQueue)
{
    GameCenterController* service = StartService();
    const int32_t profile = ProfileSelection::GetCurrentProfileId();
    // Nothing here calls QueueAchievement: setting the progress in the store is enough for 60
    // percent to reach the controller's queue under the objective's achievement id.
    m_Store->SetObjectiveProgress(profile, 5, 60.0f, false);
    EXPECT_FLOAT_EQ(60.0f, service->PendingPercent(m_Store->GetObjectiveAchievementId(5)));
}

TEST_F(GameCenterTests, TheLoadedAchievementsMergeIntoTheProfileAndHigherLocalProgressGoesBack)
{
    const int32_t profile = ProfileSelection::GetCurrentProfileId();
    // This progress is set before the controller exists, so it can reach the service only through
    // the merge. Objective 4 is known only locally and has to go out, while objective 6 is known
    // only to the service and has to come in.
    m_Store->SetObjectiveProgress(profile, 4, 80.0f, true);
    GKAchievement remote;
    remote.identifier = GKText(covane::StringToUTF8(m_Store->GetObjectiveAchievementId(6)));
    remote.percentComplete = 30.0;
    GKService::Shared().SetAchievement(remote);
    GameCenterController* service = StartService();
    // One step loads the achievements; the next merges them and sends what the merge queued.
    Steps(2);
    EXPECT_EQ(GameCenterController::kAchievementsApplied, service->achievementState);
    EXPECT_EQ(0, service->pendingAchievements->_count) << "what the merge queued went out";
    ObjectiveProgress* merged = m_Store->FindObjectiveProgress(profile, 6);
    ASSERT_NE(nullptr, merged);
    EXPECT_FLOAT_EQ(30.0f, merged->progress);
    bool reportedLocal = false;
    // Looks through the whole list, as other achievements may have been reported too. 80 is exact
    // in both float and double, so comparing with equality works.
    for (const GKAchievement& a : GKService::Shared().GetReportedAchievements())
        reportedLocal |= a.identifier.value == covane::StringToUTF8(m_Store->GetObjectiveAchievementId(4)) &&
            a.percentComplete == 80.0;
    EXPECT_TRUE(reportedLocal);
}
}
}

namespace services
{
namespace
{
// What the receiver hands on for each answer text, and that a disabled
// controller hears nothing.
TEST_F(GameCenterTests, TheReceiversAnswersReachTheControllerWhileItIsEnabled)
{
    GameCenterController* service = StartService();
    ASSERT_TRUE(Game::IsLive(GameServicePlugin::s_Receiver));
    GameServicePlugin* receiver = GameServicePlugin::s_Receiver;
    EXPECT_EQ(GameServicePlugin::kReceiverName, UTF8(receiver->get_gameObject()->get_name()));
    {
        LogCapture log;
        // Text that cannot be parsed is logged and treated as a failed load, not as an empty list
        // of achievements.
        receiver->OnAchievementsLoaded(Text("not json"));
        EXPECT_EQ(1u, log.CountContaining("Json: the text is no JSON"));
    }
    EXPECT_EQ(GameCenterController::kAchievementsFailed, service->achievementState) << "no list: a failure";
    // A later good answer is accepted even though the state is failed. The second entry has no
    // percentComplete, which reads as 0.
    receiver->OnAchievementsLoaded(Text(R"([{"identifier": "x", "percentComplete": 12.5}, {"identifier": "y"}])"));
    ASSERT_EQ(GameCenterController::kAchievementsLoaded, service->achievementState);
    ASSERT_EQ(2, service->loadedAchievements->_size);
    auto* second = *static_cast<LoadedAchievement**>(covane::ListElementAddress(service->loadedAchievements, 1));
    EXPECT_EQ("y", UTF8(second->identifier));
    EXPECT_FLOAT_EQ(0.0f, second->percentComplete);
    receiver->OnCategoryTitlesLoaded(Text(R"([{"identifier": "b", "title": "Board"}])"));
    EXPECT_EQ(GameCenterController::kTitlesLoaded, service->titlesState);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; read through one it would end in
    // 992. The check therefore proves that the score is read as a 64-bit integer.
    receiver->OnScoresLoaded(Text(R"([{"leaderboardId": "b", "value": 9007199254740993}])"));
    ASSERT_EQ(1, service->retrievedScores->_size);
    EXPECT_EQ(9007199254740993LL, (*static_cast<LoadedScore**>(covane::ListElementAddress(service->retrievedScores, 0)))->value);

    // Disabling the component takes it off the plugin's callbacks, so the same failure message
    // changes nothing until it is enabled again.
    service->set_enabled(false);
    receiver->OnCategoryTitlesFailed(Text("offline"));
    EXPECT_EQ(GameCenterController::kTitlesLoaded, service->titlesState) << "unsubscribed";
    service->set_enabled(true);
    receiver->OnCategoryTitlesFailed(Text("offline"));
    EXPECT_EQ(GameCenterController::kTitlesFailed, service->titlesState);
    EXPECT_FLOAT_EQ(10.0f, service->titlesRetryCountdown);
}
}
}
