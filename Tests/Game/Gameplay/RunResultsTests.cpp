/*
 * Checks what a run leaves behind: objective progress in the profile store, reports queued in the
 * game-service controller, merged achievements and scores, the player id and the rate prompt. Most
 * tests set the run's fields, call one method of the controller, and read the result through
 * Progress, Reached and ReportedProgress. Those three look at different places: the stored
 * percentage, the ids reached by the latest call, and the percentage still waiting to be sent.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Services/GameCenterController.h"
#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "Tests/Game/Gameplay/RunFixture.h"

namespace gameplay
{
class RunResultsTest : public RunTest
{
public:
    // The base makes the profile store, and the plugin bridges are registered before the
    // controller is added. The function-local static makes that registration run on the first
    // SetUp only.
    void SetUp() override
    {
        RunTest::SetUp();
        m_Store = ProfileStore::Instance;
        ASSERT_NE(nullptr, m_Store);
        // The game-service controller the results report to; without the
        // service it never synchronises, so its reports stay pending.
        static const bool s_Bridges = (RegisterPluginBridges(), true);
        ASSERT_TRUE(s_Bridges);
        m_Service = MakeWith<GameCenterController>("GameCenter");
    }
    // An objective without an entry reads as 0, so a 0 does not tell whether anything was stored.
    float Progress(int32_t id)
    {
        ObjectiveProgress* entry = m_Store->FindObjectiveProgress(ProfileSelection::GetCurrentProfileId(), id);
        return entry != nullptr ? entry->progress : 0.0f;
    }
    // The list holds plain integers, so the element's address is read as the number itself. The
    // order is kept, which the tests compare.
    std::vector<int32_t> Reached()
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < m_Run->reachedObjectives->_size; ++i)
            ids.push_back(*static_cast<int32_t*>(covane::ListElementAddress(m_Run->reachedObjectives, i)));
        return ids;
    }
    // Looks the report up by the objective's achievement id. The result is -1 when nothing waits
    // for that id.
    float ReportedProgress(int32_t id) { return m_Service->PendingPercent(m_Store->GetObjectiveAchievementId(id)); }

    ProfileStore* m_Store = nullptr;
    GameCenterController* m_Service = nullptr;
};

// The percentages follow from the distance: 2600 is 52 percent of 5000 for objective 4, while
// objective 3, complete at 2500, is held at 100. The first argument decides whether the store is
// saved at once or savePending is left set.
TEST_F(RunResultsTest, ARunOf2600UnitsReachesItsDistanceObjectivesInTableOrder)
{
    m_Run->distance = 2600.0f;
    m_Run->hazardTouched = false;
    m_Run->UpdateAchievements(true, false);
    EXPECT_EQ((std::vector<int32_t>{0, 3, 2}), Reached());
    EXPECT_FLOAT_EQ(100.0f, Progress(0));
    EXPECT_FLOAT_EQ(100.0f, Progress(2));
    EXPECT_FLOAT_EQ(52.0f, Progress(4));
    EXPECT_FALSE(m_Run->savePending) << "saved at once";

    // A shorter later run lowers nothing and reaches nothing again.
    m_Run->distance = 100.0f;
    // 100 units would be only 4 percent of objective 3, but stored progress never falls. The
    // reached list is built anew by this call, so the earlier ids are gone from it.
    m_Run->UpdateAchievements(false, false);
    EXPECT_TRUE(Reached().empty());
    EXPECT_FLOAT_EQ(100.0f, Progress(3));
    EXPECT_TRUE(m_Run->savePending) << "left for the next save";
}

// 1000 of 2500 units gives the 40 percent of objective 3. Objective 2 is left out altogether
// because of the hazard and keeps its 0.
TEST_F(RunResultsTest, AHazardKeepsTheCleanRunObjectiveAndAShortRunStoresAFraction)
{
    m_Run->distance = 1000.0f;
    m_Run->hazardTouched = true;
    m_Run->UpdateAchievements(true, false);
    EXPECT_EQ((std::vector<int32_t>{0}), Reached());
    EXPECT_FLOAT_EQ(40.0f, Progress(3));
    EXPECT_FLOAT_EQ(0.0f, Progress(2)) << "skipped while a hazard shook the camera";
}

TEST_F(RunResultsTest, FiveEventItemsCompleteTheirPairAndStore125)
{
    const int32_t profile = ProfileSelection::GetCurrentProfileId();
    // One of each of the five types: objective 23 ends at 100 and objective 25 goes beyond it.
    for (int32_t type : {17, 18, 19, 20, 26})
        m_Store->SetItemCount(profile, type, 1);
    m_Run->UpdateAchievements(true, true);
    const std::vector<int32_t> reached = Reached();
    // Counting to exactly 1 also catches an id that was added twice.
    EXPECT_EQ(1, std::count(reached.begin(), reached.end(), 23));
    EXPECT_EQ(1, std::count(reached.begin(), reached.end(), 25));
    EXPECT_FLOAT_EQ(100.0f, Progress(23));
    // The stored value may pass 100, but the report for the same objective is held at 100, as the
    // loop below checks.
    EXPECT_FLOAT_EQ(125.0f, Progress(25));
    // Reported now: each reached id waits complete in the controller's queue.
    EXPECT_EQ(static_cast<int32_t>(reached.size()), m_Service->pendingAchievements->_count);
    for (int32_t id : reached)
        EXPECT_FLOAT_EQ(100.0f, ReportedProgress(id)) << id;
    m_Run->UpdateAchievements(true, true);
    EXPECT_TRUE(Reached().empty()) << "reported once";
}

TEST_F(RunResultsTest, LargeLifetimeTotalsReachTheirObjectiveInsteadOfWrapping)
{
    // As a percentage this needs 30000000 * 100 = 3000000000, which is more than the 2147483647 an
    // int32_t can hold. A product that wrapped would turn negative and the objective would not be
    // reached.
    m_Player->lifetimePlainPoints = 30000000;
    m_Player->eventDistanceTotal = 10000;
    m_Run->UpdateAchievements(true, false);
    EXPECT_FLOAT_EQ(100.0f, Progress(35));
    const std::vector<int32_t> reached = Reached();
    EXPECT_EQ(1, std::count(reached.begin(), reached.end(), 35));
    EXPECT_FLOAT_EQ(50.0f, Progress(39));
}

// The objectives depend on the used flags alone: 21 and 22 go from 0 to 100 when both flags are
// set, with nothing else changed between the two calls.
TEST_F(RunResultsTest, TheHeadStartObjectivesFollowTheirUse)
{
    m_Run->UpdateAchievements(true, false);
    EXPECT_FLOAT_EQ(0.0f, Progress(21));
    EXPECT_FLOAT_EQ(0.0f, Progress(22));
    m_Run->headStartAUsed = m_Run->headStartBUsed = true;
    m_Run->UpdateAchievements(true, false);
    EXPECT_FLOAT_EQ(100.0f, Progress(21));
    EXPECT_FLOAT_EQ(100.0f, Progress(22));
}

TEST_F(RunResultsTest, RunResultsAreReportedOncePerRunAndOnlyWhenSignedIn)
{
    covane::String* id = m_Store->GetObjectiveAchievementId(7);
    // A queued 30 serves as a marker: it stays while nothing is sent and reads -1 once the queue
    // has gone out.
    m_Service->QueueAchievement(id, 30.0f);
    // Set by hand, as no service is there to bring the controller to this state.
    m_Service->achievementState = GameCenterController::kAchievementsApplied;
    m_Run->savePending = false;
    m_Run->ReportRunResults();
    EXPECT_FLOAT_EQ(30.0f, ReportedProgress(7)) << "nothing pending";

    m_Run->savePending = true;
    // Without a signed-in player the pending mark is still used up, so this run's results are not
    // tried again later by themselves.
    m_Service->playerAuthenticated = false;
    m_Run->ReportRunResults();
    EXPECT_FALSE(m_Run->savePending);
    EXPECT_FLOAT_EQ(30.0f, ReportedProgress(7)) << "nobody signed in";

    m_Service->playerAuthenticated = true;
    m_Run->savePending = true;
    m_Run->ReportRunResults();
    EXPECT_FLOAT_EQ(-1.0f, ReportedProgress(7)) << "sent";
    // The call before cleared savePending, so this new entry has to stay in the queue.
    m_Service->QueueAchievement(id, 40.0f);
    m_Run->ReportRunResults();
    EXPECT_FLOAT_EQ(40.0f, ReportedProgress(7)) << "once per run";
}

// A merge compares the loaded list with the store. Equal progress needs no report, while an
// objective missing from the list is reported if it has progress.
TEST_F(RunResultsTest, AMergeReportsTheObjectivesItDidNotSeeItself)
{
    const int32_t profile = ProfileSelection::GetCurrentProfileId();
    m_Store->SetObjectiveProgress(profile, 3, 40.0f, true);
    m_Store->SetObjectiveProgress(profile, 4, 10.0f, true);
    covane::ListObject* first = covane::ListNew(covane::ClassFromFullName(
        "System.Collections.Generic.List`1<LoadedAchievement>"));
    LoadedAchievement* seen = LoadedAchievement::New(m_Store->GetObjectiveAchievementId(3), 40.0f);
    covane::ListAdd(first, &seen);
    m_Run->SyncAchievementsFromGameCenter(first);
    EXPECT_FLOAT_EQ(-1.0f, ReportedProgress(3)) << "equal progress: nothing reported";
    EXPECT_FLOAT_EQ(10.0f, ReportedProgress(4)) << "an unseen id with progress is reported";
    EXPECT_FLOAT_EQ(-1.0f, ReportedProgress(7)) << "one without progress is not";

    covane::ListObject* second = covane::ListNew(covane::ClassFromFullName(
        "System.Collections.Generic.List`1<LoadedAchievement>"));
    // The list is empty now, so objective 3 counts as unseen although the first merge saw it: what
    // was seen is not carried from one merge to the next.
    m_Run->SyncAchievementsFromGameCenter(second);
    EXPECT_FLOAT_EQ(40.0f, ReportedProgress(3)) << "not seen in this merge";
}

// Covers both directions in one list: objective 6 is loaded at 30 with nothing stored, so the
// store rises, and objective 5 is loaded at 20 against a stored 100, so the store's value is
// reported.
TEST_F(RunResultsTest, AMergeTakesHigherReportedProgressAndReportsLowerOnes)
{
    const int32_t profile = ProfileSelection::GetCurrentProfileId();
    m_Store->SetObjectiveProgress(profile, 5, 100.0f, true);
    covane::ListObject* list = covane::ListNew(covane::ClassFromFullName(
        "System.Collections.Generic.List`1<LoadedAchievement>"));
    LoadedAchievement* higher = LoadedAchievement::New(m_Store->GetObjectiveAchievementId(6), 30.0f);
    LoadedAchievement* lower = LoadedAchievement::New(m_Store->GetObjectiveAchievementId(5), 20.0f);
    covane::ListAdd(list, &higher);
    covane::ListAdd(list, &lower);
    m_Run->SyncAchievementsFromGameCenter(list);
    EXPECT_FLOAT_EQ(30.0f, Progress(6));
    EXPECT_FLOAT_EQ(100.0f, ReportedProgress(5));
    EXPECT_EQ((std::vector<int32_t>{5}), Reached()) << "reached quietly";
}

TEST_F(RunResultsTest, LoadedScoresRaiseTheRecordByLeaderboardAndUnknownIdsAreSkipped)
{
    covane::Array* ids = covane::ArrayNew(covane::ClassFromFullName("System.String"), 6);
    // The position is what counts: a score is matched by its id's index in this array.
    const char* names[] = {"best", "distance", "points", "zone", "runs", "total"};
    for (size_t i = 0; i < 6; ++i)
        covane::ArraySetObject(ids, i, covane::StringNew(names[i]));
    m_Run->leaderboardIds = ids;
    EXPECT_EQ(1, m_Run->FindLeaderboardIndex(covane::StringNew("distance")));
    // An unknown id gives the array's length, 6, and not -1, so the result must be checked before
    // it is used as an index.
    EXPECT_EQ(6, m_Run->FindLeaderboardIndex(covane::StringNew("other")));

    ProfileRecord* record = m_Store->GetProfile(ProfileSelection::GetCurrentProfileId());
    record->bestDistance = 500;
    record->runsPlayed = 9;
    covane::ListObject* scores = covane::ListNew(covane::ClassFromFullName(
        "System.Collections.Generic.List`1<LoadedScore>"));
    for (LoadedScore* score : {LoadedScore::New(covane::StringNew("distance"), 800),
             LoadedScore::New(covane::StringNew("runs"), 3), LoadedScore::New(covane::StringNew("other"), 5)})
        covane::ListAdd(scores, &score);
    // The result counts the entries gone through, not the records raised: of the three, only the
    // distance changes, the runs are lower than the 9 stored and the third id is unknown.
    EXPECT_EQ(3, m_Run->ApplyLoadedScores(scores));
    EXPECT_EQ(800, record->bestDistance);
    EXPECT_EQ(9, record->runsPlayed) << "never lowered";
    EXPECT_EQ(0, m_Run->ApplyLoadedScores(nullptr));

    // RaiseTo returns the value from before the call and changes its argument only upwards: 4
    // against 7 returns 4 and leaves 7, then 7 against 2 returns 7 and stays.
    int32_t value = 4;
    EXPECT_EQ(4, RunController::RaiseTo(value, 7));
    EXPECT_EQ(7, value);
    EXPECT_EQ(7, RunController::RaiseTo(value, 2));
    EXPECT_EQ(7, value);
}
}

namespace gameplay
{
// The first read, outside a run, takes G:1 into the static cache. While running is set and
// finished is not, the cached id is returned even though localPlayerId has changed.
TEST_F(RunResultsTest, ThePlayerIdStaysWhileARunIsPlayed)
{
    m_Run->running = false;
    m_Run->localPlayerId = covane::StringNew("G:1");
    EXPECT_EQ("G:1", covane::StringToUTF8(m_Run->GetLocalPlayerId()));
    m_Run->running = true;
    m_Run->finished = false;
    m_Run->localPlayerId = covane::StringNew("G:2");
    EXPECT_EQ("G:1", covane::StringToUTF8(m_Run->GetLocalPlayerId())) << "frozen during the run";
    m_Run->finished = true;
    EXPECT_EQ("G:2", covane::StringToUTF8(m_Run->GetLocalPlayerId()));
    m_Run->running = false;
    // The cache is static and would hand this test's id to a later one.
    RunController::cachedPlayerId = nullptr;
}

TEST_F(RunResultsTest, ARunsResultsAreFinishedOnceByThePendingMessage)
{
    m_Run->distance = 1000.0f;
    m_Run->messagePending = true;
    // Taken before the message, to show that finishing the results here does not add a run.
    const int32_t runs = m_Store->GetProfile(ProfileSelection::GetCurrentProfileId())->runsPlayed;
    m_Run->OnMessageB();
    EXPECT_FALSE(m_Run->messagePending);
    EXPECT_TRUE(m_Run->messageHandled);
    EXPECT_FLOAT_EQ(40.0f, Progress(3)) << "the results were finished";
    EXPECT_EQ(runs, m_Store->GetProfile(ProfileSelection::GetCurrentProfileId())->runsPlayed)
        << "a finish outside a run's end counts no run";
    // 2000 units would give 80 percent, so the 40 below proves that the second message finished
    // nothing.
    m_Run->distance = 2000.0f;
    m_Run->OnMessageB();
    EXPECT_FLOAT_EQ(40.0f, Progress(3)) << "nothing pending: nothing finished again";
}

// The stored date is the visible trace of a shown prompt: the test looks for its key and not for
// anything on the screen.
TEST_F(RunResultsTest, TheRatePromptShowsOnlyAfterTheScoreMessageAndUntilRated)
{
    KemraEngine::GameObject* object = MakeObject("Rate");
    static const bool s_Bridges = (RegisterPluginBridges(), true);
    ASSERT_TRUE(s_Bridges);
    RatePrompt* prompt = object->AddComponent<RatePrompt>();
    m_Run->ratePromptObject = object;
    m_Run->scoreMessageShown = false;
    covane::String* dateKey = prompt->dateKey;
    m_Run->MaybeShowRatePrompt();
    EXPECT_FALSE(KemraEngine::PlayerPrefs::HasKey(dateKey));
    m_Run->scoreMessageShown = true;
    m_Run->MaybeShowRatePrompt();
    ASSERT_TRUE(KemraEngine::PlayerPrefs::HasKey(dateKey)) << "shown: its date is stored";
    EXPECT_TRUE(prompt->HasRated());
    // Removed so that a second showing would be noticed by the key coming back. HasRated is
    // already true, which must keep the prompt away.
    KemraEngine::PlayerPrefs::DeleteKey(dateKey);
    m_Run->MaybeShowRatePrompt();
    EXPECT_FALSE(KemraEngine::PlayerPrefs::HasKey(dateKey)) << "answered: not shown again";
}
}
