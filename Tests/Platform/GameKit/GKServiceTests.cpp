/*
 * Drives the in-process game service through its request calls and checks what reaches the
 * callbacks. A request returns at once, a worker thread runs its completion, and the tests wait
 * for the service to go idle before they read what a callback stored. The service is one shared
 * object, so the fixture resets it around each test that uses it. Two tests do without the
 * fixture: one switches the framework on and off through an environment variable, the other
 * follows the ownership of a presented view controller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Platform/GameKit/GKFramework.h"
#include "Platform/GameKit/GKService.h"

namespace
{
class GKServiceTest : public testing::Test
{
protected:
    void SetUp() override { GKService::Shared().Reset(); }
    void TearDown() override { GKService::Shared().Reset(); }
    GKService& Service() { return GKService::Shared(); }
};

// The identifier doubles as the alias, so a test can tell players apart by one string.
GKPlayer Player(const char* id, bool isFriend)
{
    GKPlayer player;
    player.playerID = GKText(id);
    player.alias = GKText(id);
    player.isFriend = isFriend;
    return player;
}

// Walks through the values of the environment variable. Just the two local settings make the
// framework load, and the older one stands for a system whose player class lacks the newer
// selectors.
TEST(GKFrameworkTest, TheServiceIsAbsentUnlessTheHostAsksForIt)
{
    struct Row
    {
        const char* setting;  // null: unset
        bool present;
        bool older;
    };
    const Row rows[] = {{nullptr, false, false}, {"absent", false, false}, {"remote", false, false},
        {"local", true, false}, {"local-older", true, true}};
    for (const Row& row : rows)
    {
        if (row.setting != nullptr)
            setenv("KEMRA_GAMESERVICE", row.setting, 1);
        else
            unsetenv("KEMRA_GAMESERVICE");
        const bool opened = GKBundleOpen(kGameKitFrameworkPath);
        // The load is tried only if the open succeeded, so a refusal at either step counts as
        // absent.
        const bool loaded = opened && GKBundleLoad();
        EXPECT_EQ(row.present, loaded) << (row.setting ? row.setting : "unset");
        const GKClass* local = GKBundleLookUpClass("GKLocalPlayer");
        EXPECT_EQ(row.present, local != nullptr);
        if (local != nullptr)
        {
            // Callers choose between the two sign-in styles by asking for this selector. The older
            // setting answers no here and still yes to the completion style below.
            EXPECT_EQ(!row.older, local->RespondsTo(kGKSelectorAuthenticateHandler));
            EXPECT_TRUE(local->RespondsTo(kGKSelectorAuthenticateWithCompletion));
            EXPECT_EQ(!row.older, local->RespondsTo(kGKSelectorLoadFriendPlayers));
        }
    }
    EXPECT_FALSE(GKBundleOpen("/System/Library/Frameworks/Other.framework"));
    EXPECT_EQ(nullptr, GKBundleLookUpClass("NSObject"));
    unsetenv("KEMRA_GAMESERVICE");
    // Loading again with the variable unset takes the classes away, so later tests start without
    // the framework.
    GKBundleLoad();
    EXPECT_EQ(nullptr, GKBundleLookUpClass("GKScore"));
}

// The vector needs no lock: completions run one after another on the worker, and the test reads it
// after the wait.
TEST_F(GKServiceTest, CompletionsRunOnTheWorkerInRequestOrder)
{
    std::vector<int> order;
    std::atomic<bool> offCaller{true};
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 5; ++i)
        Service().ResetAchievements([&, i](GKErrorPtr error) {
            EXPECT_EQ(nullptr, error);
            if (std::this_thread::get_id() == caller)
                offCaller = false;
            order.push_back(i);
        });
    Service().WaitUntilIdle();
    EXPECT_TRUE(offCaller);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4}), order);
    EXPECT_EQ(5, Service().GetResetCount());
    // A default-constructed thread id stands for no thread, so this shows that a worker exists.
    EXPECT_NE(std::thread::id(), Service().GetWorkerThreadID());
}

// Covers both sign-in styles. The flag turns true with a successful answer, and a later failed
// attempt turns it back to false instead of keeping the earlier success.
TEST_F(GKServiceTest, AuthenticationSetsTheLocalPlayerFlagWhenItCompletes)
{
    GKLocalPlayer local;
    local.playerID = GKText("G:1");
    Service().SetLocalPlayer(local);
    bool handled = false;
    Service().Authenticate([&](UIViewController* view, GKErrorPtr error) {
        EXPECT_EQ(nullptr, view);
        EXPECT_EQ(nullptr, error);
        handled = true;
    });
    Service().WaitUntilIdle();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(Service().GetLocalPlayer().authenticated);

    Service().SetFailure(GKService::kAuthenticate, "no account");
    std::string text;
    Service().AuthenticateWithCompletion([&](GKErrorPtr error) { text = error ? error->localizedDescription : ""; });
    Service().WaitUntilIdle();
    EXPECT_EQ("no account", text);
    EXPECT_FALSE(Service().GetLocalPlayer().authenticated);
}

// The one handler is called twice: first with a view to show, then with a null view once the
// sign-in has completed.
TEST_F(GKServiceTest, ASignInViewComesFirstAndTheResultWhenItCloses)
{
    const int liveBefore = UIObject::GetLiveCount();
    Service().SetSignIn(GKService::kSignInWithView);
    std::vector<bool> steps;
    Service().Authenticate([&](UIViewController* view, GKErrorPtr error) {
        steps.push_back(view != nullptr);
        EXPECT_EQ(nullptr, error);
    });
    // Lets the first call deliver its view before the sign-in is completed, which keeps the two
    // steps apart.
    Service().WaitUntilIdle();
    Service().CompleteSignIn(true);
    Service().WaitUntilIdle();
    EXPECT_EQ(std::vector<bool>({true, false}), steps);
    EXPECT_TRUE(Service().GetLocalPlayer().authenticated);
    // The service keeps its one sign-in view.
    EXPECT_LE(UIObject::GetLiveCount(), liveBefore + 1);
}

// The result follows the order of the request, not the order in which players were added. The
// unknown "X" is left out without a gap or a null entry, so B, X, A gives B, A.
TEST_F(GKServiceTest, PlayersLoadForKnownIdentifiersInTheirOrder)
{
    Service().AddPlayer(Player("A", true));
    Service().AddPlayer(Player("B", false));
    std::vector<std::string> ids;
    Service().LoadPlayers({"B", "X", "A"}, [&](std::vector<GKPlayerPtr> players, GKErrorPtr) {
        for (const GKPlayerPtr& p : players)
            ids.push_back(p->playerID.value);
    });
    std::vector<std::string> friends;
    Service().LoadFriendIdentifiers([&](std::vector<std::string> list, GKErrorPtr) { friends = list; });
    Service().WaitUntilIdle();
    EXPECT_EQ(std::vector<std::string>({"B", "A"}), ids);
    EXPECT_EQ(std::vector<std::string>({"A"}), friends);
}

// The four values rank as 40, 30, 20, 10. Ranks count from 1, so location 2 with length 2 selects
// ranks 2 and 3, which are 30 and 20.
TEST_F(GKServiceTest, ScoresComeRankedWithinTheRangeAndFillTheLeaderboard)
{
    Service().SetLocalPlayer([] {
        GKLocalPlayer local;
        local.playerID = GKText("me");
        return local;
    }());
    Service().SetLeaderboardTitle("b", "Best");
    for (int64_t value : {10, 40, 30, 20})
    {
        GKScore score;
        score.leaderboardIdentifier = GKText("b");
        score.value = value;
        // Gives the local player the score of 30, which the check on localPlayerScore looks for.
        score.playerID = GKText(value == 30 ? "me" : "other");
        Service().AddScore(score);
    }
    auto leaderboard = std::make_shared<GKLeaderboard>();
    leaderboard->identifier = GKText("b");
    leaderboard->rangeLocation = 2;
    leaderboard->rangeLength = 2;
    std::vector<int64_t> values;
    std::vector<int32_t> ranks;
    Service().LoadScores(leaderboard, [&](std::vector<GKScorePtr> scores, GKErrorPtr) {
        for (const GKScorePtr& s : scores)
        {
            values.push_back(s->value);
            ranks.push_back(s->rank);
        }
    });
    EXPECT_TRUE(leaderboard->loading.load());
    Service().WaitUntilIdle();
    EXPECT_FALSE(leaderboard->loading.load());
    EXPECT_EQ(std::vector<int64_t>({30, 20}), values);
    EXPECT_EQ(std::vector<int32_t>({2, 3}), ranks);
    EXPECT_EQ("Best", leaderboard->title.value);
    // Counts the scores on the whole board, not the two that fell within the range.
    EXPECT_EQ(4u, leaderboard->maxRange);
    ASSERT_NE(nullptr, leaderboard->localPlayerScore);
    EXPECT_EQ(30, leaderboard->localPlayerScore->value);
}

// No wait is needed between reporting and loading, because requests are carried out in the order
// they were made. A percentage of 100 comes back as completed although the test never sets that
// flag.
TEST_F(GKServiceTest, ReportedAchievementsAreKeptAndResetClearsThem)
{
    auto achievement = std::make_shared<GKAchievement>();
    achievement->identifier = GKText("a");
    achievement->percentComplete = 100.0;
    Service().ReportAchievements({achievement}, [](GKErrorPtr) {});
    size_t loaded = 0;
    bool completed = false;
    Service().LoadAchievements([&](std::vector<GKAchievementPtr> list, GKErrorPtr) {
        loaded = list.size();
        completed = !list.empty() && list[0]->completed;
    });
    Service().WaitUntilIdle();
    EXPECT_EQ(1u, loaded);
    EXPECT_TRUE(completed);
    Service().ResetAchievements([](GKErrorPtr) {});
    Service().LoadAchievements([&](std::vector<GKAchievementPtr> list, GKErrorPtr) { loaded = list.size(); });
    Service().WaitUntilIdle();
    EXPECT_EQ(0u, loaded);
}

TEST_F(GKServiceTest, AFailingOperationAnswersItsErrorAndNothingElse)
{
    Service().AddPlayer(Player("A", true));
    Service().SetFailure(GKService::kLoadFriends, "offline");
    // Starts at a value the service would not give, so the zero below proves that the callback ran
    // and got an empty list.
    size_t count = 99;
    std::string text;
    Service().LoadFriendPlayers([&](std::vector<GKPlayerPtr> players, GKErrorPtr error) {
        count = players.size();
        text = error ? error->localizedDescription : "";
    });
    Service().WaitUntilIdle();
    EXPECT_EQ(0u, count);
    EXPECT_EQ("offline", text);
}

// Follows the references: presenting keeps the view alive, closing it runs the delegate, and the
// delegate's dismissal drops the presenter's hold.
TEST(GKGameCenterViewControllerTest, ClosingTellsTheDelegateAndThePresentationEnds)
{
    const int liveBefore = UIObject::GetLiveCount();
    UIViewController* root = UIViewController::Create();
    GKGameCenterViewController* view = GKGameCenterViewController::Create();
    int finished = 0;
    view->didFinish = [&](GKGameCenterViewController* closed) {
        ++finished;
        closed->GetPresentingViewController()->DismissViewController(true);
    };
    EXPECT_TRUE(root->PresentViewController(view, true));
    // A view that is already presented is refused, and the refusal does not raise the presentation
    // count checked below.
    EXPECT_FALSE(root->PresentViewController(view, true));
    // Gives up the creator's reference. The presenter now keeps the view alive, so after the
    // dismissal the pointer must not be used.
    view->Release();
    EXPECT_EQ(view, root->GetPresentedViewController());
    view->Finish();
    EXPECT_EQ(1, finished);
    EXPECT_EQ(nullptr, root->GetPresentedViewController());
    EXPECT_EQ(1, root->GetPresentationCount());
    root->Release();
    EXPECT_EQ(liveBefore, UIObject::GetLiveCount());
}
}
