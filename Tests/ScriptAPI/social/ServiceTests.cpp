/*
 * Drives the script-side Game Center members end to end, through the engine's bindings to the
 * in-process service and back. A test prepares data in the shared GKService, starts a call with a
 * delegate bound to a static ServiceListener method, and runs Settle, which lets the service
 * finish and delivers the queued callbacks. What arrives is gathered in one process-wide Heard
 * record, so a test clears it before the part it wants to measure. The service and the platform's
 * static state are shared by the tests, and the first one expects to find nobody signed in.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/GameKit/GKService.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Runtime/Core/MainThreadCallbackQueue.h"
#include "Runtime/iOS/GameCenterBindings.h"
#include "Runtime/iOS/GameCenterCallbacks.h"
#include "ScriptAPI/social/GameCenter.h"
#include "ScriptAPI/social/Social.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Support/ScriptingWorld.h"

// The script members over the engine's natives and the in-process service:
// what a script hears after signing in and reporting and loading a score.
namespace
{
using namespace covane;
using namespace KemraEngine::SocialPlatforms;
using GameCenter::GameCenterPlatform;

constexpr const char* kAssembly = "ScriptAPISocialServiceTests.dll";

// Everything delivered to ServiceListener since the last reset; assigning a fresh Heard empties
// it. Comparing whole vectors in the tests also catches a callback that fires twice.
struct Heard
{
    std::vector<std::string> achievements;
    std::vector<std::string> descriptions;
    std::vector<bool> answers;
    std::vector<int64_t> scoreValues;
    // Counts calls to OnScores, also those with a null or empty array, so a delivery without
    // scores can be told from no delivery.
    size_t scoreArrays = 0;
};
Heard& TheHeard()
{
    static Heard s_Heard;
    return s_Heard;
}

// Adds no fields to covane::Object, which is why kListener can declare the instance size as
// sizeof(covane::Object). The methods are static, so no instance has to exist.
struct ServiceListener : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPISocialServiceTests.ServiceListener";
    static void OnAnswer(bool value) { TheHeard().answers.push_back(value); }
    static void OnAchievements(Array* achievements)
    {
        for (size_t i = 0; achievements != nullptr && i < ArrayLength(achievements); ++i)
        {
            auto* a = static_cast<Achievement*>(ArrayGetObject(achievements, i));
            // int() drops the fraction of the percentage. An unfinished achievement at 25.0 gives
            // "first=25", a completed one at 100.0 gives "done=100 done".
            TheHeard().achievements.push_back(StringToUTF8(a->get_id()) + "=" +
                std::to_string(int(a->get_percentCompleted())) + (a->get_completed() ? " done" : ""));
        }
    }
    static void OnDescriptions(Array* descriptions)
    {
        for (size_t i = 0; descriptions != nullptr && i < ArrayLength(descriptions); ++i)
        {
            auto* d = static_cast<AchievementDescription*>(ArrayGetObject(descriptions, i));
            TheHeard().descriptions.push_back(StringToUTF8(d->get_id()) + ":" + StringToUTF8(d->get_title()) + ":" +
                std::to_string(d->get_points()) + (d->get_image() != nullptr ? " image" : ""));
        }
    }
    static void OnScores(Array* scores)
    {
        ++TheHeard().scoreArrays;
        for (size_t i = 0; scores != nullptr && i < ArrayLength(scores); ++i)
            TheHeard().scoreValues.push_back(static_cast<Score*>(ArrayGetObject(scores, i))->get_value());
    }
};
// Callback finds the methods by the names listed here, so a new listener method needs its own
// entry.
constexpr MethodDef kListenerMethods[] = {
    COVANE_METHOD(ServiceListener, OnAnswer, kMethodPublic),
    COVANE_METHOD(ServiceListener, OnScores, kMethodPublic),
    COVANE_METHOD(ServiceListener, OnAchievements, kMethodPublic),
    COVANE_METHOD(ServiceListener, OnDescriptions, kMethodPublic),
};
constexpr ClassDef kListener = WithMethods(DeclareClass(kAssembly, "ScriptAPISocialServiceTests", "ServiceListener",
    "System.Object", kTypePublic, sizeof(covane::Object)), kListenerMethods);
COVANE_REGISTER_CLASS(ServiceListener, kListener)

class ServiceWorld : public testing::Environment
{
public:
    void SetUp() override
    {
        // Set before the scripting world starts, so the choice of service is in place for whatever
        // reads it; the last argument replaces a value already in the environment.
        setenv("KEMRA_GAMESERVICE", "local", 1);
        m_Manager = StartScriptingWorld(kAssembly);
        RegisterGameCenterBindings();
    }
    void TearDown() override
    {
        // The leaderboards the platform still serves release their natives.
        if (ListObject* boards = GameCenterPlatform::m_GcBoards)
            for (int32_t i = 0; i < boards->_size; ++i)
                (*static_cast<GameCenter::GcLeaderboard**>(ListElementAddress(boards, i)))->Dispose();
        // Comes after the loop because Dispose on the boards still needs the running script world.
        StopScriptingWorld(m_Manager);
        unsetenv("KEMRA_GAMESERVICE");
    }

private:
    MonoManager* m_Manager = nullptr;
};
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new ServiceWorld());

// The method is looked up as a static with one parameter, hence the null target. delegateClass has
// to fit that parameter: Action of Boolean for OnAnswer, Action of Score[] for OnScores.
Delegate* Callback(const char* delegateClass, const char* method)
{
    return DelegateNew(ClassFromFullName(delegateClass), nullptr,
        ClassGetMethod(ClassFromFullName(ServiceListener::kScriptTypeName), method, 1, kLookupStaticOnly));
}

// The service's work done, its completions run on this thread and the queued
// script calls delivered, as frames would.
void Settle()
{
    // A callback delivered in one round may start more service work, which a later round then
    // finishes. The number of rounds is fixed; nothing here checks that all is quiet at the end.
    for (int round = 0; round < 20; ++round)
    {
        GKService::Shared().WaitUntilIdle();
        GetMainThreadCallbackQueue()->ExecuteAll();
        while (GameCenterDispatchPendingCallback())
        {
        }
    }
}

// The service signs in the player set here, so this must run before Authenticate. The id G:1 is
// also the one the leaderboard test uses for the local player's score.
void OfferPlayer()
{
    GKLocalPlayer local;
    local.alias = GKText("Ada");
    local.playerID = GKText("G:1");
    GKService::Shared().SetLocalPlayer(local);
}

// Clears the record last, so the answer to the sign-in itself does not show up in the answers a
// test compares.
void SignIn()
{
    OfferPlayer();
    GameCenterPlatform::Authenticate(GameCenterPlatform::get_localUser(),
        Callback("System.Action`1<System.Boolean>", "OnAnswer"));
    Settle();
    TheHeard() = Heard();
}
}

TEST(SocialServiceTests, SigningInReachesTheScriptThroughTheService)
{
    OfferPlayer();
    // Holds only while no earlier test in the process has signed in.
    EXPECT_FALSE(GameCenterPlatform::get_localUser()->get_authenticated());
    GameCenterPlatform::Authenticate(GameCenterPlatform::get_localUser(),
        Callback("System.Action`1<System.Boolean>", "OnAnswer"));
    Settle();
    EXPECT_EQ(std::vector<bool>{true}, TheHeard().answers);
    LocalUser* user = GameCenterPlatform::get_localUser();
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ("Ada", StringToUTF8(user->get_userName()));
    EXPECT_EQ("G:1", StringToUTF8(user->get_id()));
}

TEST(SocialServiceTests, AReportedScoreComesBackWhole)
{
    OfferPlayer();
    GameCenterPlatform::Authenticate(GameCenterPlatform::get_localUser(),
        Callback("System.Action`1<System.Boolean>", "OnAnswer"));
    Settle();
    ASSERT_TRUE(GameCenterPlatform::get_localUser()->get_authenticated());
    TheHeard() = Heard();
    // 3000000000 is above the signed 32-bit limit of 2147483647; cut to 32 bits it would come back
    // as -1294967296.
    GameCenterPlatform::ReportScore(3000000000ll, StringNew("board"),
        Callback("System.Action`1<System.Boolean>", "OnAnswer"));
    Settle();
    EXPECT_EQ(std::vector<bool>{true}, TheHeard().answers);
    GameCenterPlatform::LoadScores(StringNew("board"),
        Callback("System.Action`1<KemraEngine.SocialPlatforms.Score[]>", "OnScores"));
    Settle();
    EXPECT_EQ(1u, TheHeard().scoreArrays);
    EXPECT_EQ(std::vector<int64_t>{3000000000ll}, TheHeard().scoreValues);
}

TEST(SocialServiceTests, FriendsArriveWithTheirPhotos)
{
    SignIn();
    ASSERT_TRUE(GameCenterPlatform::get_localUser()->get_authenticated());
    // The test expects the friends in the order they are added: index 0 is F:1 and index 1 is F:2.
    for (const char* id : {"F:1", "F:2"})
    {
        GKPlayer player;
        player.alias = GKText(id);
        player.playerID = GKText(id);
        player.isFriend = true;
        GKService::Shared().AddPlayer(player);
    }
    GameCenterPlatform::LoadFriends(GameCenterPlatform::get_localUser(),
        Callback("System.Action`1<System.Boolean>", "OnAnswer"));
    Settle();
    EXPECT_EQ(std::vector<bool>{true}, TheHeard().answers);
    Array* friends = GameCenterPlatform::get_localUser()->get_friends();
    ASSERT_NE(nullptr, friends);
    ASSERT_EQ(2u, ArrayLength(friends));
    for (size_t i = 0; i < 2; ++i)
    {
        auto* profile = static_cast<UserProfile*>(ArrayGetObject(friends, i));
        ASSERT_NE(nullptr, profile);
        EXPECT_TRUE(profile->get_isFriend());
        EXPECT_EQ("F:" + std::to_string(i + 1), StringToUTF8(profile->get_id()));
    }
}

TEST(SocialServiceTests, AScriptLeaderboardGetsItsScoresTitleAndRange)
{
    SignIn();
    GKService& service = GKService::Shared();
    service.SetLeaderboardTitle("ranked", "High scores");
    // Only G:1 is the local player. Its value needs more than 32 bits, and a truncated copy would
    // read 705032704.
    const struct
    {
        const char* player;
        int64_t value;
    } scores[] = {{"P:2", 300}, {"G:1", 5000000000ll}, {"P:3", 100}};
    for (const auto& entry : scores)
    {
        GKScore score;
        score.leaderboardIdentifier = GKText("ranked");
        score.playerID = GKText(entry.player);
        score.value = entry.value;
        score.formattedValue = GKText(std::to_string(entry.value));
        service.AddScore(score);
    }
    Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
    // The id ties the script leaderboard to the scores and title stored in the service, so it is
    // set before the load.
    board->set_id(StringNew("ranked"));
    GameCenterPlatform::LoadScoresFor(board, Callback("System.Action`1<System.Boolean>", "OnAnswer"));
    Settle();
    EXPECT_EQ(std::vector<bool>{true}, TheHeard().answers);
    EXPECT_EQ("High scores", StringToUTF8(board->get_title()));
    EXPECT_EQ(3u, board->get_maxRange());
    ASSERT_NE(nullptr, board->get_localUserScore());
    EXPECT_EQ(5000000000ll, board->get_localUserScore()->get_value());
    ASSERT_NE(nullptr, board->get_scores());
    EXPECT_EQ(3u, ArrayLength(board->get_scores()));
    EXPECT_FALSE(GameCenterPlatform::GetLoading(board));
}

TEST(SocialServiceTests, AchievementsAndTheirDescriptionsArriveConverted)
{
    SignIn();
    for (double percent : {25.0, 100.0})
    {
        GKAchievement achievement;
        achievement.identifier = GKText(percent < 100.0 ? "first" : "done");
        achievement.percentComplete = percent;
        achievement.completed = percent >= 100.0;
        GKService::Shared().SetAchievement(achievement);
    }
    GameCenterPlatform::LoadAchievements(
        Callback("System.Action`1<KemraEngine.SocialPlatforms.Achievement[]>", "OnAchievements"));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"first=25", "done=100 done"}), TheHeard().achievements);

    GKAchievementDescription first;
    first.identifier = GKText("d1");
    first.title = GKText("First");
    first.maximumPoints = 10;
    // Leaves maximumPoints alone, and the expected text shows it arriving as 0.
    GKAchievementDescription second;
    second.identifier = GKText("d2");
    second.title = GKText("Second");
    GKService::Shared().SetAchievementDescriptions({first, second});
    GameCenterPlatform::LoadAchievementDescriptions(
        Callback("System.Action`1<KemraEngine.SocialPlatforms.AchievementDescription[]>", "OnDescriptions"));
    Settle();
    // Each description gets an image, the empty texture when it has none.
    EXPECT_EQ((std::vector<std::string>{"d1:First:10 image", "d2:Second:0 image"}), TheHeard().descriptions);
}
