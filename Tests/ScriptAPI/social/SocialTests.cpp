#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "ScriptAPI/social/GameCenter.h"
#include "ScriptAPI/social/Social.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Support/ScriptingWorld.h"

namespace
{
using namespace covane;
using namespace KemraEngine::SocialPlatforms;
using GameCenter::GameCenterPlatform;
using GameCenter::GcScoreData;
using GameCenter::GcUserProfileData;

constexpr const char* kAssembly = "ScriptAPISocialTests.dll";

// What the callbacks and the stand-in natives saw.
struct Seen
{
    std::vector<bool> answers;
    std::vector<size_t> arrayLengths;
    // What StandInAuthenticated answers; the tests count on PopulateLocalUser or
    // AuthenticateCallbackWrapper to carry it over to the local user.
    bool signedIn = false;
    int authenticates = 0;
    int reportedScores = 0;
    int loads = 0;
    int loadsWithUsers = 0;
    int disposals = 0;
};
Seen& TheSeen()
{
    static Seen s_Seen;
    return s_Seen;
}

struct Listener : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPISocialTests.Listener";
    static void OnAnswer(bool value) { TheSeen().answers.push_back(value); }
    // A null array is recorded as the largest size_t, so it cannot be mistaken for an empty one,
    // which records 0.
    static void OnArray(Array* values) { TheSeen().arrayLengths.push_back(values ? ArrayLength(values) : ~size_t(0)); }
};
constexpr MethodDef kListenerMethods[] = {
    COVANE_METHOD(Listener, OnAnswer, kMethodPublic),
    COVANE_METHOD(Listener, OnArray, kMethodPublic),
};
constexpr ClassDef kListener = WithMethods(DeclareClass(kAssembly, "ScriptAPISocialTests", "Listener", "System.Object",
    kTypePublic, sizeof(covane::Object)), kListenerMethods);
COVANE_REGISTER_CLASS(Listener, kListener)

bool StandInAuthenticated()
{
    return TheSeen().signedIn;
}
void StandInAuthenticate()
{
    ++TheSeen().authenticates;
}
ScriptingStringPtr StandInUserName()
{
    return StringNew("Player One");
}
ScriptingStringPtr StandInUserID()
{
    return StringNew("G:1");
}
bool StandInUnderage()
{
    return false;
}
ScriptingObjectPtr StandInUserImage()
{
    return nullptr;
}
// Only counts. The report's callback therefore stays unanswered until a test calls
// ScoreCallbackWrapper.
void StandInReportScore(int64_t, ScriptingStringPtr)
{
    ++TheSeen().reportedScores;
}
void StandInBoardLoad(ScriptingObjectPtr, ScriptingStringPtr, int32_t, int32_t, int32_t, int32_t)
{
    ++TheSeen().loads;
}
void StandInBoardLoadWithUsers(ScriptingObjectPtr, ScriptingStringPtr, int32_t, ScriptingArrayPtr)
{
    ++TheSeen().loadsWithUsers;
}
bool StandInBoardLoading(ScriptingObjectPtr)
{
    return true;
}
void StandInBoardDispose(ScriptingObjectPtr)
{
    ++TheSeen().disposals;
}

class SocialWorld : public testing::Environment
{
public:
    void SetUp() override
    {
        m_Manager = StartScriptingWorld(kAssembly);
        const std::string platform = "KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
        const std::string board = "KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::";
        RegisterInternalCallTyped((platform + "Internal_Authenticated").c_str(), &StandInAuthenticated);
        RegisterInternalCallTyped((platform + "Internal_Authenticate").c_str(), &StandInAuthenticate);
        RegisterInternalCallTyped((platform + "Internal_UserName").c_str(), &StandInUserName);
        RegisterInternalCallTyped((platform + "Internal_UserID").c_str(), &StandInUserID);
        RegisterInternalCallTyped((platform + "Internal_Underage").c_str(), &StandInUnderage);
        RegisterInternalCallTyped((platform + "Internal_UserImage").c_str(), &StandInUserImage);
        RegisterInternalCallTyped((platform + "Internal_ReportScore").c_str(), &StandInReportScore);
        RegisterInternalCallTyped((board + "Internal_LoadScores").c_str(), &StandInBoardLoad);
        RegisterInternalCallTyped((board + "Internal_LoadScoresWithUsers").c_str(), &StandInBoardLoadWithUsers);
        RegisterInternalCallTyped((board + "Loading").c_str(), &StandInBoardLoading);
        RegisterInternalCallTyped((board + "Dispose").c_str(), &StandInBoardDispose);
    }
    void TearDown() override
    {
        StopScriptingWorld(m_Manager);
    }

private:
    MonoManager* m_Manager = nullptr;
};
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new SocialWorld());

Delegate* Callback(const char* delegateClass, const char* method)
{
    return DelegateNew(ClassFromFullName(delegateClass), nullptr,
        ClassGetMethod(ClassFromFullName(Listener::kScriptTypeName), method, 1, kLookupStaticOnly));
}
Delegate* AnswerCallback()
{
    return Callback("System.Action`1<System.Boolean>", "OnAnswer");
}

// The local user as the engine reports it now.
void SignIn(bool signedIn)
{
    // The reset comes first because it also clears signedIn, and PopulateLocalUser last because it
    // reads the flag through StandInAuthenticated.
    TheSeen() = Seen();
    TheSeen().signedIn = signedIn;
    GameCenterPlatform::PopulateLocalUser();
}

Leaderboard* NewBoard(const char* id)
{
    Leaderboard* board = GameCenterPlatform::CreateLeaderboard();
    board->set_id(StringNew(id));
    return board;
}
}

TEST(SocialRecordTests, AScoreKeepsItsWholeValueAcrossBothWords)
{
    GcScoreData data{};
    data.m_Category = StringNew("board");
    data.m_Value = 3000000000ll;  // low word 0xB2D05E00 reads negative as a signed word
    int32_t low = 0;
    // Reads the four bytes at offset 8, where the test expects the low word of m_Value on a
    // little-endian 64-bit layout, after the eight bytes of the m_Category pointer.
    std::memcpy(&low, reinterpret_cast<const char*>(&data) + 8, sizeof(low));
    EXPECT_EQ(int32_t(0xB2D05E00), low);
    // Joining the words must take the low one as unsigned. Sign-extended, it would turn 3000000000
    // into -1294967296.
    EXPECT_EQ(3000000000ll, data.ToScore()->get_value());
    // High word 1 and low word 5, that is 4294967301; losing the high word would leave 5.
    data.m_Value = (int64_t(1) << 32) + 5;
    EXPECT_EQ((int64_t(1) << 32) + 5, data.ToScore()->get_value());
    data.m_Value = -2;
    EXPECT_EQ(-2, data.ToScore()->get_value());
}

TEST(SocialRecordTests, AProfileIsAFriendOnlyForOne)
{
    GcUserProfileData data{};
    data.m_UserName = StringNew("Ann");
    data.m_UserID = StringNew("G:2");
    // The rows 2 and -1 tell a comparison with 1 from a plain test for nonzero, which would call
    // both of them friends.
    for (const auto& [flag, isFriend] : std::vector<std::pair<int32_t, bool>>{{0, false}, {1, true}, {2, false}, {-1, false}})
    {
        data.m_IsFriend = flag;
        EXPECT_EQ(isFriend, data.ToUserProfile()->get_isFriend()) << flag;
    }
}

TEST(SocialPlatformTests, WithoutASignedInPlayerTheAnswerIsImmediateAndTheEngineIsNotAsked)
{
    SignIn(false);
    LogCapture log;
    GameCenterPlatform::ReportScore(10, StringNew("board"), AnswerCallback());
    EXPECT_EQ(std::vector<bool>{false}, TheSeen().answers);
    EXPECT_EQ(0, TheSeen().reportedScores);
    EXPECT_TRUE(log.Contains("Not authenticated"));
    GameCenterPlatform::LoadScores(StringNew("board"),
        Callback("System.Action`1<KemraEngine.SocialPlatforms.Score[]>", "OnArray"));
    // One array of length 0 and not null, so a script can loop over the result without a check.
    EXPECT_EQ(std::vector<size_t>{0}, TheSeen().arrayLengths);
    GameCenterPlatform::LoadScoresFor(NewBoard("board"), AnswerCallback());
    EXPECT_EQ((std::vector<bool>{false, false}), TheSeen().answers);
    EXPECT_EQ(0, TheSeen().loads);
}

TEST(SocialPlatformTests, SigningInAnswersTheStoredCallbackOnce)
{
    SignIn(false);
    GameCenterPlatform::Authenticate(GameCenterPlatform::get_localUser(), AnswerCallback());
    EXPECT_EQ(1, TheSeen().authenticates);
    // Turned on before the wrapper runs, as the wrapper brings the local user up to date and
    // passes the outcome to the stored callback.
    TheSeen().signedIn = true;
    GameCenterPlatform::AuthenticateCallbackWrapper(1);
    // A second call finds the callback already used up, so answers still holds one entry.
    GameCenterPlatform::AuthenticateCallbackWrapper(1);
    EXPECT_EQ(std::vector<bool>{true}, TheSeen().answers);
    EXPECT_TRUE(GameCenterPlatform::get_localUser()->get_authenticated());
    EXPECT_EQ("Player One", StringToUTF8(GameCenterPlatform::get_localUser()->get_userName()));
}

TEST(SocialPlatformTests, SignedInAScoreReachesTheEngine)
{
    SignIn(true);
    GameCenterPlatform::ReportScore(10, StringNew("board"), AnswerCallback());
    EXPECT_EQ(1, TheSeen().reportedScores);
    // Handing the score over is not yet an answer; the callback waits for the engine's result.
    EXPECT_TRUE(TheSeen().answers.empty());
    GameCenterPlatform::ScoreCallbackWrapper(1);
    EXPECT_EQ(std::vector<bool>{true}, TheSeen().answers);
}

TEST(SocialPlatformTests, TheFriendListIsKeptWhileItsSizeHolds)
{
    GameCenterPlatform::ClearFriends(3);
    Array* first = GameCenterPlatform::s_friends;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(3u, ArrayLength(first));
    // Asking for the same length keeps the array object itself, hence the pointer comparison;
    // going from 3 to 2 puts a new array in its place.
    GameCenterPlatform::ClearFriends(3);
    EXPECT_EQ(first, GameCenterPlatform::s_friends);
    GameCenterPlatform::ClearFriends(2);
    EXPECT_NE(first, GameCenterPlatform::s_friends);
    EXPECT_EQ(2u, ArrayLength(GameCenterPlatform::s_friends));

    GcUserProfileData data{};
    data.m_UserName = StringNew("Ann");
    data.m_UserID = StringNew("G:2");
    data.m_IsFriend = 1;
    GameCenterPlatform::SetFriends(data, 1);
    auto* ann = static_cast<UserProfile*>(ArrayGetObject(GameCenterPlatform::s_friends, 1));
    ASSERT_NE(nullptr, ann);
    EXPECT_EQ("Ann", StringToUTF8(ann->get_userName()));

    LogCapture log;
    // With two friends the valid indexes are 0 and 1, so -1 and 2 lie just outside at either end.
    // Each call is expected to log two messages and return normally.
    GameCenterPlatform::SetFriendImage(nullptr, -1);
    EXPECT_EQ(2u, log.Count());
    log.Clear();
    GameCenterPlatform::SetFriendImage(nullptr, 2);
    EXPECT_EQ(2u, log.Count());
}

TEST(SocialPlatformTests, AUserFilterLoadsThoseUsersScores)
{
    SignIn(true);
    Leaderboard* board = NewBoard("board");
    Array* ids = ArrayNew(ClassFromFullName("System.String"), 1);
    ArraySetObject(ids, 0, StringNew("G:2"));
    board->SetUserFilter(ids);
    // A user filter switches the load to Internal_LoadScoresWithUsers, so the plain load counter
    // has to stay at 0.
    GameCenterPlatform::LoadScoresFor(board, AnswerCallback());
    EXPECT_EQ(1, TheSeen().loadsWithUsers);
    EXPECT_EQ(0, TheSeen().loads);
    EXPECT_TRUE(GameCenterPlatform::GetLoading(board));
}

TEST(SocialPlatformTests, ALeaderboardLoadedAgainReplacesAndDisposesTheEarlierOne)
{
    SignIn(true);
    Leaderboard* board = NewBoard("again");
    GameCenterPlatform::LoadScoresFor(board, AnswerCallback());
    ASSERT_NE(nullptr, GameCenterPlatform::m_GcBoards);
    // The list is static and may still hold boards from earlier tests, so its size after the first
    // load serves as the baseline instead of 1.
    const int32_t after = GameCenterPlatform::m_GcBoards->_size;
    // Loads the same board 99 more times. With the first that makes 100 native loads, and each
    // repeat disposes the leaderboard it replaces, which gives 99 disposals.
    for (int i = 1; i < 100; ++i)
        GameCenterPlatform::LoadScoresFor(board, AnswerCallback());
    EXPECT_EQ(after, GameCenterPlatform::m_GcBoards->_size);
    EXPECT_EQ(99, TheSeen().disposals);
    EXPECT_EQ(100, TheSeen().loads);
    // A different board gets an entry of its own and displaces nothing, so the list grows by one
    // and the disposals stay at 99.
    GameCenterPlatform::LoadScoresFor(NewBoard("other"), AnswerCallback());
    EXPECT_EQ(after + 1, GameCenterPlatform::m_GcBoards->_size);
    EXPECT_EQ(99, TheSeen().disposals);
}
