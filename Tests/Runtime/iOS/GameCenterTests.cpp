/*
 * Runs the Game Center layer against the local GKService and checks what scripts would be told. A
 * request goes to the service, its completion hands work to the main thread queue, and results
 * then reach scripts either directly or through a pending queue that gives out one entry a frame.
 * The fixture plays both parts: Settle drains service and main thread, DeliverFrames drains the
 * pending queue, and RecordingScriptCalls turns each call into text for comparison. A test has to
 * settle before it reads asynchronous results, and reset the platform before it picks another
 * service variant.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/GameKit/GKFramework.h"
#include "Platform/GameKit/GKService.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThreadCallbackQueue.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/iOS/GameCenterCallbacks.h"
#include "Runtime/iOS/GameCenterPlatform.h"
#include "Runtime/iOS/GameCenterScripts.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The leaderboard of each score of the last score array scripts got.
std::vector<std::string> s_LastScoreBoards;
// A 3 x 2 RGBA PNG: red, green, blue over white, black, translucent.
const uint8_t kPhotoPNG[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9d, 0x74, 0x66, 0x1a,
    0x00, 0x00, 0x00, 0x1a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x19, 0xfe,
    0x03, 0x49, 0x20, 0x60, 0x00, 0xb2, 0xb8, 0x44, 0xe4, 0x1a, 0x00, 0xa1, 0x99, 0x0b, 0xb2, 0x50, 0xb3, 0xac, 0x21,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Builds a fresh image for each caller, so no two players or achievements share one. Its 3 x 2
// size is far from the 76 x 76 placeholder, which lets a test tell from the width alone which of
// the two it got.
GKImagePtr Photo()
{
    auto image = std::make_shared<GKImage>();
    // The size is fractional on purpose of the check: the tests expect a texture of 3 x 2, so
    // rounding 3.7 up to 4 would show.
    image->width = 3.7;
    image->height = 2.2;
    image->png.assign(kPhotoPNG, kPhotoPNG + sizeof(kPhotoPNG));
    return image;
}

// One script call as the wrappers made it, with where it ran.
struct ScriptCall
{
    std::string method;
    std::vector<std::string> arguments;
    bool onMainThread;
    // Set by Describe for a texture argument or the image of a user profile, and left null for
    // other kinds. The text form says only "texture", so size checks go through this pointer.
    Texture2D* texture = nullptr;
    // The length of an achievement or score array argument; it stays 0 for other kinds.
    size_t records = 0;
};

// Turns one tagged argument into text and also fills the texture and record count of the call. The
// kind decides how the untyped pointer is cast, so a new kind needs its own case here; without one
// it comes out as "?".
std::string Describe(const GameCenterArgument& argument, ScriptCall& call)
{
    switch (argument.kind)
    {
        case GameCenterArgument::kInt: return std::to_string(argument.number);
        // Words instead of digits keep a boolean apart from an int: the friends answer reads
        // "false", while a queued result reads "0".
        case GameCenterArgument::kBoolean: return argument.number ? "true" : "false";
        // The prefix makes the type part of the comparison, so a maximum range of 3 reads "u3" and
        // would not match a plain int 3.
        case GameCenterArgument::kUnsigned: return "u" + std::to_string(argument.number);
        case GameCenterArgument::kString:
        {
            const GKText* text = static_cast<const GKText*>(argument.pointer);
            // Quotes keep a text that is present, even an empty one, apart from an absent one,
            // which reads null without quotes.
            return text->present ? "\"" + text->value + "\"" : "null";
        }
        case GameCenterArgument::kTexture:
            call.texture = static_cast<Texture2D*>(const_cast<void*>(argument.pointer));
            return "texture";
        case GameCenterArgument::kUserProfile:
        {
            const GcUserProfileRecord* r = static_cast<const GcUserProfileRecord*>(argument.pointer);
            call.texture = r->image;
            return r->userID.value + (r->isFriend ? ":friend" : ":other");
        }
        case GameCenterArgument::kAchievementDescription:
            return static_cast<const GcAchievementDescriptionRecord*>(argument.pointer)->identifier.value;
        case GameCenterArgument::kScore:
            return "score " + std::to_string(static_cast<const GcScoreRecord*>(argument.pointer)->value);
        case GameCenterArgument::kAchievements:
        {
            const auto* records = static_cast<const std::vector<GcAchievementRecord>*>(argument.pointer);
            call.records = records->size();
            std::string text = "[";
            // Each record ends in a space and the percentage loses its fraction, so 25.0 and 100.0
            // give "[first=25 done=100 ]" and an empty array gives "[]".
            for (const GcAchievementRecord& r : *records)
                text += r.identifier.value + "=" + std::to_string((int)r.percentCompleted) + " ";
            return text + "]";
        }
        case GameCenterArgument::kScores:
        {
            const auto* records = static_cast<const std::vector<GcScoreRecord>*>(argument.pointer);
            call.records = records->size();
            std::string text = "[";
            // Cleared for each array, so the list speaks of the latest one only. An empty score
            // array therefore leaves it empty.
            s_LastScoreBoards.clear();
            for (const GcScoreRecord& r : *records)
            {
                // Player, value and rank in one word: a score of 500 by G:1 in first place reads
                // "G:1=500#1".
                text += r.playerID.value + "=" + std::to_string(r.value) + "#" + std::to_string(r.rank) + " ";
                s_LastScoreBoards.push_back(r.leaderboardIdentifier.present ? r.leaderboardIdentifier.value : "null");
            }
            return text + "]";
        }
    }
    return "?";
}

// Stands in for the calls into scripts and stores them as text. Both overrides end in Record,
// which may run on one thread while the test takes the list on another, hence the mutex around the
// list.
class RecordingScriptCalls : public GameCenterScriptCalls
{
public:
    void CallStatic(const char* method, const GameCenterArgument* arguments, int count) override
    {
        Record(method, arguments, count);
    }
    // The owner object is dropped, so tests can pass a null owner. The "owner." prefix marks the
    // call as one made on an object and not on a static method.
    void CallOwner(ScriptingObjectPtr, const char* method, const GameCenterArgument& argument) override
    {
        Record((std::string("owner.") + method).c_str(), &argument, 1);
    }

    // Hands over the calls so far and leaves the list empty, so two checks in a row never see the
    // same call. Tests also use it just to throw away calls they don't care about.
    std::vector<ScriptCall> Take()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<ScriptCall> calls;
        calls.swap(m_Calls);
        return calls;
    }

private:
    void Record(const char* method, const GameCenterArgument* arguments, int count)
    {
        // The thread is compared here, at the moment of the call, because the test reads the
        // record later from its own thread. Texture and record count start at their defaults until
        // Describe sets them.
        ScriptCall call{method, {}, std::this_thread::get_id() == s_MainThread};
        for (int i = 0; i < count; ++i)
            call.arguments.push_back(Describe(arguments[i], call));
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(call);
    }

    std::mutex m_Mutex;
    std::vector<ScriptCall> m_Calls;

public:
    // Set in SetUpTestSuite from the thread that runs the tests; before that it names no thread
    // and onMainThread would come out false.
    static std::thread::id s_MainThread;
};
std::thread::id RecordingScriptCalls::s_MainThread;

// Joins method and arguments with single spaces, so a whole sequence of calls can be compared with
// one list of strings, order included.
std::vector<std::string> Names(const std::vector<ScriptCall>& calls)
{
    std::vector<std::string> names;
    for (const ScriptCall& call : calls)
    {
        std::string text = call.method;
        for (const std::string& argument : call.arguments)
            text += " " + argument;
        names.push_back(text);
    }
    return names;
}

std::string s_Console;
// Appends, so the text of several prints gathers until SetUp clears it, and tests search it for a
// part. One print is cut at 1023 characters by the buffer.
int CaptureConsole(int, const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    s_Console += text;
    return 0;
}

// The photo is on by default because the friend and user tests count on an image for each player.
GKPlayer MakePlayer(const char* id, bool isFriend, bool withPhoto = true)
{
    GKPlayer player;
    player.alias = GKText((std::string("alias of ") + id).c_str());
    player.playerID = GKText(id);
    player.isFriend = isFriend;
    if (withPhoto)
        player.photo = Photo();
    return player;
}

// Gives each test a freshly reset platform and service with the recorder and console hook in
// place. The object model is started once for the suite, since textures are engine objects and
// need it.
class GameCenterTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RecordingScriptCalls::s_MainThread = std::this_thread::get_id();
        StartObjectModel();
        KemraGetRootViewController();
    }
    static void TearDownTestSuite() { StopObjectModel(); }

    void SetUp() override
    {
        // Set before the platform is fetched below, since the choice of service is made from this
        // variable; a platform state obtained earlier would not follow the change.
        setenv("KEMRA_GAMESERVICE", "local", 1);
        ResetGameCenterForTests();
        GKService::Shared().Reset();
        SetGameCenterScriptCallsForTests(&m_Calls);
        SetConsolePrintHook(&CaptureConsole);
        s_Console.clear();
        // Settle runs completions through this queue, so without it the test stops here.
        ASSERT_NE(nullptr, GetMainThreadCallbackQueue());
        m_State = GameCenterGetPlatform();
        ASSERT_TRUE(m_State->available);
    }
    void TearDown() override
    {
        // Has to come first: completions still under way would otherwise run after the recorder is
        // unhooked, or meet a service that was reset beneath them.
        Settle();
        SetConsolePrintHook(nullptr);
        SetGameCenterScriptCallsForTests(nullptr);
        ResetGameCenterForTests();
        GKService::Shared().Reset();
        unsetenv("KEMRA_GAMESERVICE");
        // The textures the service's images became live until destroyed.
        ObjectArray textures;
        Object::FindObjectsOfClass(Texture2D::kClassID, textures, false);
        // The search result is a separate array, so destroying objects while walking it does not
        // disturb the loop.
        for (Object* texture : textures)
            DestroyObjectImmediate(texture, true);
    }

    // The start of a frame runs the work completions handed to the main thread.
    static void RunMainThreadWork() { GetMainThreadCallbackQueue()->ExecuteAll(); }
    // Until the service has nothing more to answer and the main thread nothing more to run.
    static void Settle()
    {
        // One pass is not enough, because work run on the main thread can start a new request, as
        // when a friend list leads to photo loads. The fixed count bounds the wait: it covers
        // chains of up to 20 such steps.
        for (int round = 0; round < 20; ++round)
        {
            // Waiting comes before running, so that the completions of this round are already in
            // the queue when it is executed.
            GKService::Shared().WaitUntilIdle();
            RunMainThreadWork();
        }
    }
    // The end of `frames` frames: one queued result each.
    std::vector<std::string> DeliverFrames(int frames)
    {
        // Each dispatch hands out at most one entry, so asking for more frames than there are
        // results is harmless and just adds nothing.
        for (int i = 0; i < frames; ++i)
            GameCenterDispatchPendingCallback();
        // Takes everything recorded so far, so direct calls must be taken before this or they turn
        // up ahead of the queued ones.
        return Names(m_Calls.Take());
    }

    // Signs in as Ada with the identifier G:1, which the score tests rely on for the local
    // player's entry. Afterwards both the recorded calls and the pending queue are emptied, so a
    // test sees only what it causes itself.
    void SignIn()
    {
        GKLocalPlayer local;
        local.alias = GKText("Ada");
        local.playerID = GKText("G:1");
        local.photo = Photo();
        GKService::Shared().SetLocalPlayer(local);
        GameCenterAuthenticate(m_State);
        Settle();
        m_Calls.Take();
        GameCenterClearPendingCallbacks();
        // A fatal assertion in a helper leaves only the helper; the calling test goes on and fails
        // in its own checks.
        ASSERT_TRUE(GameCenterIsAuthenticated(m_State));
    }

    RecordingScriptCalls m_Calls;
    GameCenterPlatformState* m_State = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(GameCenterTest, AuthenticatingQueuesTheResultAndKeepsThePhoto)
{
    GKLocalPlayer local;
    local.alias = GKText("Ada");
    local.playerID = GKText("G:1");
    local.underage = true;
    local.photo = Photo();
    GKService::Shared().SetLocalPlayer(local);
    EXPECT_FALSE(GameCenterIsAuthenticated(m_State));
    GameCenterAuthenticate(m_State);
    Settle();
    // The sign-in result must not go to scripts from the completion itself. It waits in the
    // pending queue, and the next line fetches it with one frame.
    EXPECT_TRUE(m_Calls.Take().empty());
    EXPECT_EQ(Strings({"AuthenticateCallbackWrapper 1"}), DeliverFrames(1));
    EXPECT_TRUE(GameCenterIsAuthenticated(m_State));
    EXPECT_EQ("Ada", std::string(GameCenterGetUserName(m_State).c_str()));
    EXPECT_EQ("G:1", std::string(GameCenterGetUserID(m_State).c_str()));
    EXPECT_TRUE(GameCenterIsUnderage(m_State));
    Texture2D* image = GameCenterGetUserImage(m_State);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(3, image->GetWidth());
    EXPECT_EQ(2, image->GetHeight());
    EXPECT_EQ(kTexFormatARGB32, image->GetTextureFormat());
    // The PNG's top row is the texture's last: red at the top left.
    EXPECT_EQ(0xff0000ffu, image->GetPixelRGBA(0, 1));
    // Column 2 of row 0 is the translucent pixel at the bottom right of the PNG. Red is the high
    // byte, so the value reads 10, 20, 30 with alpha 128, which shows that the colours were not
    // multiplied by alpha.
    EXPECT_EQ(0x0a141e80u, image->GetPixelRGBA(2, 0));
    // Once signed in the same texture is handed out again, unlike the new placeholder made for
    // each request before sign-in.
    EXPECT_EQ(image, GameCenterGetUserImage(m_State));
}

TEST_F(GameCenterTest, AuthenticatingWhileAuthenticatedAnswersAtOnce)
{
    SignIn();
    GameCenterAuthenticate(m_State);
    // Read without Settle or a frame: a player who is already signed in gets the answer inside the
    // call itself, and the pending queue stays empty.
    EXPECT_EQ(Strings({"AuthenticateCallbackWrapper 1"}), Names(m_Calls.Take()));
    EXPECT_EQ(0u, GameCenterPendingCallbackCount());
}

TEST_F(GameCenterTest, ASignInViewIsShownOnTheRootControllerAndTakenAway)
{
    GKService::Shared().SetSignIn(GKService::kSignInWithView);
    GameCenterAuthenticate(m_State);
    Settle();
    UIViewController* root = KemraGetRootViewController();
    ASSERT_NE(nullptr, root->GetPresentedViewController());
    EXPECT_TRUE(root->WasLastChangeAnimated());
    // Showing the view is not yet an answer, so nothing may be queued until the player has
    // finished with it.
    EXPECT_EQ(0u, GameCenterPendingCallbackCount());
    // False stands for a sign-in that did not succeed. The view must go away in that case too, and
    // scripts get 0.
    GKService::Shared().CompleteSignIn(false);
    Settle();
    EXPECT_EQ(nullptr, root->GetPresentedViewController());
    EXPECT_EQ(Strings({"AuthenticateCallbackWrapper 0"}), DeliverFrames(1));
}

TEST_F(GameCenterTest, TheUserImageBeforeAuthenticationIsANewEmptyTextureEachTime)
{
    Texture2D* first = GameCenterGetUserImage(m_State);
    Texture2D* second = GameCenterGetUserImage(m_State);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Nothing is cached before sign-in, so two requests give two separate textures.
    EXPECT_NE(first, second);
    for (Texture2D* texture : {first, second})
    {
        EXPECT_EQ(76, texture->GetWidth());
        EXPECT_EQ(76, texture->GetHeight());
        EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    }
}

TEST_F(GameCenterTest, FriendsWithoutAuthenticationAnswerFalseAtOnce)
{
    GameCenterLoadFriends(m_State);
    // The answer comes directly and as a boolean, where a finished batch sends
    // TriggerFriendsCallbackWrapper with an int through the pending queue.
    EXPECT_EQ(Strings({"FriendsCallbackWrapper false"}), Names(m_Calls.Take()));
}

// Completions arrive on the service's worker; everything that reaches
// scripts runs on the main thread, and the batch ends a frame later.
TEST_F(GameCenterTest, FriendsPhotosReachScriptsOnTheMainThreadAndTheBatchEndsAtAFramesEnd)
{
    SignIn();
    for (const char* id : {"F:1", "F:2", "F:3"})
        GKService::Shared().AddPlayer(MakePlayer(id, true));
    // Known to the service but not a friend, so the count stays 3 and O:1 must not turn up among
    // the calls.
    GKService::Shared().AddPlayer(MakePlayer("O:1", false));
    GameCenterLoadFriends(m_State);
    Settle();
    std::vector<ScriptCall> calls = m_Calls.Take();
    // The clear call carries the number of friends before the entries arrive by index. Images
    // follow as separate calls with the same index, after all entries have been set.
    EXPECT_EQ(Strings({"ClearFriends 3", "SetFriends F:1:friend 0", "SetFriends F:2:friend 1", "SetFriends F:3:friend 2",
                  "SetFriendImage texture 0", "SetFriendImage texture 1", "SetFriendImage texture 2"}),
        Names(calls));
    for (const ScriptCall& call : calls)
        EXPECT_TRUE(call.onMainThread) << call.method;
    ASSERT_NE(nullptr, calls[1].texture);
    // The profile goes out with the placeholder first, so scripts have an image at once; the call
    // at index 4 later replaces it with the real photo.
    EXPECT_EQ(76, calls[1].texture->GetWidth());
    ASSERT_NE(nullptr, calls[4].texture);
    EXPECT_EQ(3, calls[4].texture->GetWidth());
    EXPECT_EQ(2, calls[4].texture->GetHeight());
    EXPECT_EQ(Strings({"TriggerFriendsCallbackWrapper 1"}), DeliverFrames(1));
    EXPECT_EQ(0u, GameCenterPendingCallbackCount());
}

TEST_F(GameCenterTest, OverlappingUserAndFriendLoadsEachEndOnce)
{
    SignIn();
    for (const char* id : {"F:1", "F:2", "F:3"})
        GKService::Shared().AddPlayer(MakePlayer(id, true));
    GKService::Shared().AddPlayer(MakePlayer("O:1", false));
    // The delay keeps the first batch unfinished while the second starts, so both have photos
    // outstanding at the same time. F:2 is in both, which would expose a photo counted for the
    // wrong batch.
    GKService::Shared().SetCompletionDelayMilliseconds(2);
    GameCenterLoadUsers({"O:1", "F:2"});
    GameCenterLoadFriends(m_State);
    Settle();
    Strings calls = Names(m_Calls.Take());
    // The total for both indices is checked and not the sequence, since the photos may come in
    // either order.
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "SetUserImage texture 0") +
            std::count(calls.begin(), calls.end(), "SetUserImage texture 1"));
    // The index follows the list passed to GameCenterLoadUsers, where F:2 is second, and not the
    // order in which players were added to the service.
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "SetUser F:2:friend 1"));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "SetUser O:1:other 0"));
    EXPECT_EQ(2u, GameCenterPendingCallbackCount());
    // One frame more than there are results, so that a batch ending twice would be caught. Sorting
    // follows because either batch may end first.
    Strings triggers = DeliverFrames(3);
    std::sort(triggers.begin(), triggers.end());
    EXPECT_EQ(Strings({"TriggerFriendsCallbackWrapper 1", "TriggerUsersCallbackWrapper"}), triggers);
}

TEST_F(GameCenterTest, UsersOfAnEmptyListEndWithoutAClearCall)
{
    // With no users there is no photo whose arrival could end the batch, yet scripts still wait
    // for the end, so the trigger has to be queued without one.
    GameCenterLoadUsers({});
    Settle();
    EXPECT_TRUE(m_Calls.Take().empty());
    EXPECT_EQ(Strings({"TriggerUsersCallbackWrapper"}), DeliverFrames(1));
}

TEST_F(GameCenterTest, AFailedPhotoGivesTheEmptyTexture)
{
    SignIn();
    GKService::Shared().AddPlayer(MakePlayer("F:1", true));
    GKService::Shared().SetFailure(GKService::kLoadPhoto, "offline");
    GameCenterLoadFriends(m_State);
    Settle();
    std::vector<ScriptCall> calls = m_Calls.Take();
    // One friend makes three calls: the clear, the entry and the image. The image call is made
    // even though the photo failed, so the index does not stay without an answer.
    ASSERT_EQ(3u, calls.size());
    ASSERT_NE(nullptr, calls[2].texture);
    EXPECT_EQ(76, calls[2].texture->GetWidth());
    EXPECT_EQ(76, calls[2].texture->GetHeight());
}

TEST_F(GameCenterTest, ThreeQueuedResultsAreDeliveredOverThreeFramesInOrder)
{
    GameCenterQueuePendingCallback("ScoreCallbackWrapper", 1);
    GameCenterQueuePendingCallback("TriggerUsersCallbackWrapper");
    GameCenterQueuePendingCallback("ProgressCallbackWrapper", 0);
    EXPECT_EQ(Strings({"ScoreCallbackWrapper 1"}), DeliverFrames(1));
    EXPECT_EQ(Strings({"TriggerUsersCallbackWrapper"}), DeliverFrames(1));
    EXPECT_EQ(Strings({"ProgressCallbackWrapper 0"}), DeliverFrames(1));
    // An empty queue answers false and calls nothing.
    EXPECT_FALSE(GameCenterDispatchPendingCallback());
}

// One case of the progress rule: what the service holds, what is reported, the result queued for
// scripts and whether a report goes out.
struct ProgressRow
{
    double cached;  // < 0: not cached
    double reported;
    int32_t queued;
    bool sent;
};

TEST_F(GameCenterTest, ProgressIsReportedOnlyWhenItAdvancesAnUnfinishedAchievement)
{
    // Going back (60 to 50), standing still (60 to 60) and passing a finished achievement (100 to
    // 150) all answer 0 and send nothing. An advance from 60 to 70 is sent, and so is the first
    // report of 20 for an achievement not yet known.
    const ProgressRow rows[] = {
        {60.0, 50.0, 0, false},
        {60.0, 60.0, 0, false},
        {100.0, 150.0, 0, false},
        {60.0, 70.0, 1, true},
        {-1.0, 20.0, 1, true},
    };
    for (const ProgressRow& row : rows)
    {
        // Both sides are reset for each row, or the cache and the list of sent reports from the
        // row before would decide this one.
        ResetGameCenterForTests();
        GKService::Shared().Reset();
        m_State = GameCenterGetPlatform();
        if (row.cached >= 0.0)
        {
            GKAchievement achievement;
            achievement.identifier = GKText("a");
            achievement.percentComplete = row.cached;
            achievement.completed = row.cached >= 100.0;
            // This fills the service and not the cache; the load that the report sets off brings
            // the value over.
            GKService::Shared().SetAchievement(achievement);
        }
        GameCenterShowDefaultAchievementBanner(true);
        // Without a cache the achievements are loaded first.
        GameCenterReportProgress("a", row.reported);
        Settle();
        // Drops whatever the load told scripts directly, leaving only the queued progress result
        // for the check.
        m_Calls.Take();
        EXPECT_EQ(Strings({"ProgressCallbackWrapper " + std::to_string(row.queued)}), DeliverFrames(1))
            << row.cached << " -> " << row.reported;
        const std::vector<GKAchievement> sent = GKService::Shared().GetReportedAchievements();
        ASSERT_EQ(row.sent ? 1u : 0u, sent.size());
        if (row.sent)
        {
            EXPECT_EQ(row.reported, sent[0].percentComplete);
            EXPECT_TRUE(sent[0].showsCompletionBanner);
        }
    }
}

TEST_F(GameCenterTest, AchievementsReachScriptsAndFillTheCache)
{
    for (double percent : {25.0, 100.0})
    {
        GKAchievement achievement;
        achievement.identifier = GKText(percent < 100.0 ? "first" : "done");
        achievement.percentComplete = percent;
        achievement.completed = percent >= 100.0;
        // One day in seconds, which the log line below prints as the second of January 1970.
        achievement.lastReportedDate = 86400.0;
        GKService::Shared().SetAchievement(achievement);
    }
    GameCenterLoadAchievements();
    Settle();
    EXPECT_EQ(Strings({"AchievementCallbackWrapper [first=25 done=100 ]"}), Names(m_Calls.Take()));
    EXPECT_NE(std::string::npos, s_Console.find("Nr 1: done - 1 - 1970-01-02 00:00:00 +0000\n"));
    // The cache answers the next report without a load.
    GameCenterReportProgress("done", 100.0);
    // No Settle comes before this, so the answer can't have come from the service. It is 0 because
    // the achievement is already at 100.
    EXPECT_EQ(Strings({"ProgressCallbackWrapper 0"}), DeliverFrames(1));

    GKService::Shared().SetFailure(GKService::kLoadAchievements, "no network");
    GameCenterLoadAchievements();
    Settle();
    // A failed load still calls the wrapper, with an empty array, so a waiting script gets an
    // answer.
    EXPECT_EQ(Strings({"AchievementCallbackWrapper []"}), Names(m_Calls.Take()));
    EXPECT_NE(std::string::npos, s_Console.find("Failed to load achievements no network\n"));
}

TEST_F(GameCenterTest, AchievementDescriptionsAndTheirImagesEndOnce)
{
    GKAchievementDescription withImage;
    withImage.identifier = GKText("d1");
    withImage.title = GKText("First");
    withImage.maximumPoints = 10;
    withImage.image = Photo();
    // Has no image, so its image call must carry the 76 x 76 placeholder; otherwise the batch
    // would wait for an image that never comes.
    GKAchievementDescription without;
    without.identifier = GKText("d2");
    GKService::Shared().SetAchievementDescriptions({withImage, without});
    GameCenterLoadAchievementDescriptions();
    Settle();
    std::vector<ScriptCall> calls = m_Calls.Take();
    EXPECT_EQ(Strings({"ClearAchievementDescriptions 2", "SetAchievementDescription d1 0",
                  "SetAchievementDescription d2 1", "SetAchievementDescriptionImage texture 0",
                  "SetAchievementDescriptionImage texture 1"}),
        Names(calls));
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ(3, calls[3].texture->GetWidth());
    EXPECT_EQ(76, calls[4].texture->GetWidth());
    EXPECT_EQ(Strings({"TriggerAchievementDescriptionCallback"}), DeliverFrames(1));
    EXPECT_EQ(0u, GameCenterPendingCallbackCount());

    GKService::Shared().SetFailure(GKService::kLoadAchievementDescriptions, "denied");
    GameCenterLoadAchievementDescriptions();
    Settle();
    EXPECT_TRUE(m_Calls.Take().empty());
    // On failure the clear call goes through the pending queue along with the trigger, so it takes
    // two frames. On success it was made directly.
    EXPECT_EQ(Strings({"ClearAchievementDescriptions 0", "TriggerAchievementDescriptionCallback"}), DeliverFrames(2));
    EXPECT_NE(std::string::npos, s_Console.find("Failed to load achievement descriptions denied\n"));
}

TEST_F(GameCenterTest, ResetAndScoreReportsQueueTheirResults)
{
    SignIn();
    GameCenterResetAllAchievements();
    GameCenterReportScore(420, "board");
    Settle();
    EXPECT_EQ(Strings({"TriggerResetAchievementCallback 1", "ScoreCallbackWrapper 1"}), DeliverFrames(2));
    ASSERT_EQ(1u, GKService::Shared().GetReportedScores().size());
    EXPECT_EQ(420, GKService::Shared().GetReportedScores()[0].value);
    EXPECT_EQ("board", GKService::Shared().GetReportedScores()[0].leaderboardIdentifier.value);
    // This service variant knows leaderboard identifiers, so the board is written there and the
    // category stays absent. The older variant is checked for the reverse.
    EXPECT_FALSE(GKService::Shared().GetReportedScores()[0].category.present);
    GKService::Shared().SetFailure(GKService::kReportScores, "denied");
    GameCenterReportScore(1, "board");
    Settle();
    EXPECT_EQ(Strings({"ScoreCallbackWrapper 0"}), DeliverFrames(1));
}

// Adds the scores out of order, so that ranks must come from the values: G:1 with 500 is first,
// P:2 with 300 second and P:3 with 100 third.
void AddBoard()
{
    GKService& service = GKService::Shared();
    service.SetLeaderboardTitle("board", "High scores");
    const struct { const char* player; int64_t value; } scores[] = {{"P:2", 300}, {"G:1", 500}, {"P:3", 100}};
    for (const auto& entry : scores)
    {
        GKScore score;
        score.leaderboardIdentifier = GKText("board");
        score.playerID = GKText(entry.player);
        score.value = entry.value;
        score.formattedValue = GKText(std::to_string(entry.value));
        service.AddScore(score);
    }
}

// An older service names leaderboards by category and scores name their
// player by identifier only; the engine reads and writes what it has.
TEST_F(GameCenterTest, AnOlderServiceNamesLeaderboardsByCategory)
{
    // SetUp already fetched the newer variant. The order is reset, change the variable, fetch
    // again; without the reset the earlier state would remain.
    ResetGameCenterForTests();
    setenv("KEMRA_GAMESERVICE", "local-older", 1);
    m_State = GameCenterGetPlatform();
    ASSERT_TRUE(m_State->available);
    SignIn();
    GameCenterReportScore(420, "board");
    Settle();
    EXPECT_EQ(Strings({"ScoreCallbackWrapper 1"}), DeliverFrames(1));
    ASSERT_EQ(1u, GKService::Shared().GetReportedScores().size());
    const GKScore reported = GKService::Shared().GetReportedScores()[0];
    EXPECT_EQ("board", reported.category.value);
    EXPECT_FALSE(reported.leaderboardIdentifier.present);

    GKScore other;
    other.category = GKText("board");
    other.playerID = GKText("P:2");
    other.value = 300;
    GKService::Shared().AddScore(other);
    GKService::Shared().SetLeaderboardTitle("board", "Old scores");
    GcLeaderboardHandle handle;
    GcLeaderboardCreate(&handle);
    GcLeaderboardSetScopes(&handle, "board", 1, 10, 0, 2);
    EXPECT_EQ("board", GcLeaderboardGet(&handle)->category.value);
    EXPECT_FALSE(GcLeaderboardGet(&handle)->identifier.present);
    Settle();
    // The 420 reported above is now an entry of the board, so with the added 300 there are two
    // scores and a maximum range of 2.
    EXPECT_EQ(Strings({"owner.SetScores [G:1=420#1 P:2=300#2 ]", "owner.SetLocalScore score 420",
                  "owner.SetMaxRange u2", "owner.SetTitle \"Old scores\""}),
        Names(m_Calls.Take()));
    // Scripts see the board's name for both scores although the service gave it as a category, so
    // the records look alike with either variant.
    EXPECT_EQ(Strings({"board", "board"}), s_LastScoreBoards);
    GcLeaderboardDispose(&handle);

    GameCenterLoadScores("board");
    Settle();
    // The loader passes on the top score alone, which is why P:2 is missing here.
    EXPECT_EQ(Strings({"ScoreLoaderCallbackWrapper [G:1=420#1 ]"}), Names(m_Calls.Take()));
    EXPECT_NE(std::string::npos, s_Console.find("Nr 0: G:1 - "));
}

TEST_F(GameCenterTest, ANewerServiceNamesAScoresPlayerThroughItsObject)
{
    SignIn();
    AddBoard();
    GameCenterLoadScores("board");
    Settle();
    EXPECT_EQ(Strings({"ScoreLoaderCallbackWrapper [G:1=500#1 ]"}), Names(m_Calls.Take()));
    // AddBoard sets no category, so the name in the record comes from the leaderboard identifier.
    EXPECT_EQ(Strings({"board"}), s_LastScoreBoards);
}

TEST_F(GameCenterTest, TheTopScoreGoesToTheScoreLoaderAtOnce)
{
    SignIn();
    AddBoard();
    GameCenterLoadScores("board");
    Settle();
    EXPECT_EQ(Strings({"ScoreLoaderCallbackWrapper [G:1=500#1 ]"}), Names(m_Calls.Take()));
    // AddBoard gives no date, and the log prints that as the start of 1970.
    EXPECT_NE(std::string::npos, s_Console.find("Nr 0: G:1 - 500 - 1970-01-01 00:00:00 +0000\n"));
    EXPECT_EQ(0u, GameCenterPendingCallbackCount());
}

TEST_F(GameCenterTest, AScriptLeaderboardGetsItsScoresAndResults)
{
    SignIn();
    AddBoard();
    GcLeaderboardHandle handle;
    GcLeaderboardCreate(&handle);
    GcLeaderboardSetOwner(&handle, nullptr);
    // Starts at rank 2 and asks for up to 5 entries. Only ranks 2 and 3 exist there, so two scores
    // come back.
    GcLeaderboardSetScopes(&handle, "board", 2, 5, 0, 2);
    EXPECT_TRUE(GcLeaderboardIsLoading(&handle));
    Settle();
    EXPECT_FALSE(GcLeaderboardIsLoading(&handle));
    // The local score is sent apart from the range, so 500 arrives although rank 1 was not asked
    // for. The maximum range counts the whole board, 3, and not the 2 scores loaded.
    EXPECT_EQ(Strings({"owner.SetScores [P:2=300#2 P:3=100#3 ]", "owner.SetLocalScore score 500",
                  "owner.SetMaxRange u3", "owner.SetTitle \"High scores\""}),
        Names(m_Calls.Take()));
    EXPECT_EQ(Strings({"LeaderboardCallbackWrapper 1"}), DeliverFrames(1));
    GcLeaderboardDispose(&handle);
    EXPECT_EQ(nullptr, GcLeaderboardGet(&handle));
    EXPECT_FALSE(GcLeaderboardIsLoading(&handle));
}

TEST_F(GameCenterTest, ALeaderboardOfChosenPlayersLoadsOnceThePlayersAreKnown)
{
    SignIn();
    AddBoard();
    GKService::Shared().AddPlayer(MakePlayer("P:3", false));
    GcLeaderboardHandle handle;
    GcLeaderboardCreateWithUsers(&handle, {"P:3"});
    // Asked for before the players have been looked up, so the load has to wait for them and then
    // start by itself.
    GcLeaderboardSetScopes(&handle, "board", 1, 10, 0, 2);
    Settle();
    Strings calls = Names(m_Calls.Take());
    ASSERT_FALSE(calls.empty());
    // The rank is counted among the chosen players only: P:3 is third on the board but first here.
    EXPECT_EQ("owner.SetScores [P:3=100#1 ]", calls[0]);
    GcLeaderboardDispose(&handle);

    GKService::Shared().SetFailure(GKService::kLoadPlayers, "unknown players");
    GcLeaderboardCreateWithUsers(&handle, {"P:3"});
    GcLeaderboardSetScopes(&handle, "board", 1, 10, 0, 2);
    Settle();
    calls = Names(m_Calls.Take());
    ASSERT_FALSE(calls.empty());
    // When the lookup fails the leaderboard falls back to the whole board and logs the reason, so
    // the script still gets scores.
    EXPECT_EQ("owner.SetScores [G:1=500#1 P:2=300#2 P:3=100#3 ]", calls[0]);
    EXPECT_NE(std::string::npos, s_Console.find("Failed to init leaderboard with player ids unknown players\n"));
    GcLeaderboardDispose(&handle);
}

TEST_F(GameCenterTest, DisposingBeforeTheScoresArriveKeepsTheLoadSound)
{
    SignIn();
    AddBoard();
    GKService::Shared().SetCompletionDelayMilliseconds(5);
    // On the heap so that the handle's memory is really released while the load is under way. The
    // completion must therefore not reach back through the handle.
    auto* handle = new GcLeaderboardHandle();
    GcLeaderboardCreate(handle);
    GcLeaderboardSetScopes(handle, "board", 1, 10, 0, 2);
    GcLeaderboardDispose(handle);
    delete handle;
    Settle();
    // Scores, local score, maximum range and title still reach the owner, since the running load
    // finishes in spite of the disposal.
    EXPECT_EQ(4u, m_Calls.Take().size());
    EXPECT_EQ(Strings({"LeaderboardCallbackWrapper 1"}), DeliverFrames(1));
}

TEST_F(GameCenterTest, AFailedScoresLoadIsLoggedAndReported)
{
    SignIn();
    GKService::Shared().SetFailure(GKService::kLoadScores, "timed out");
    GcLeaderboardHandle handle;
    GcLeaderboardCreate(&handle);
    GcLeaderboardSetScopes(&handle, "board", 1, 10, 0, 2);
    GameCenterLoadScores("board");
    Settle();
    // Only the score loader calls directly, with an empty array. The leaderboard makes no owner
    // calls on failure and just queues its result of 0.
    EXPECT_EQ(Strings({"ScoreLoaderCallbackWrapper []"}), Names(m_Calls.Take()));
    EXPECT_EQ(Strings({"LeaderboardCallbackWrapper 0"}), DeliverFrames(1));
    EXPECT_NE(std::string::npos, s_Console.find("Failed to load scores timed out\n"));
    GcLeaderboardDispose(&handle);
}

TEST_F(GameCenterTest, TheServiceViewsAreShownOverTheRootAndTakenAwayWhenClosed)
{
    UIViewController* root = KemraGetRootViewController();
    GameCenterShowAchievementsUI();
    GKGameCenterViewController* view = GameCenterGetShownView();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(1, view->viewState);
    EXPECT_EQ(view, root->GetPresentedViewController());
    // A second request while shown shows nothing more.
    GameCenterShowAchievementsUI();
    EXPECT_EQ(view, GameCenterGetShownView());
    // Closing takes effect inside the call, so the checks below need no Settle.
    view->Finish();
    EXPECT_EQ(nullptr, GameCenterGetShownView());
    EXPECT_EQ(nullptr, root->GetPresentedViewController());
    GameCenterShowSpecificLeaderboardUI("board", 1);
    ASSERT_NE(nullptr, GameCenterGetShownView());
    EXPECT_EQ(0, GameCenterGetShownView()->viewState);
    // Closed again so the root controller, which outlives this test, has nothing presented when
    // the next one starts.
    GameCenterGetShownView()->Finish();
}

// Doesn't use the fixture, whose SetUp demands an available service.
TEST(GameCenterAbsentTest, WithoutTheServiceEverythingAnswersFalseAndTheLoadIsNotRetried)
{
    unsetenv("KEMRA_GAMESERVICE");
    RecordingScriptCalls calls;
    SetGameCenterScriptCallsForTests(&calls);
    ResetGameCenterForTests();
    // Read after the reset, so the difference below counts only the attempts made from here on.
    const int opened = GKBundleOpenCount();
    GameCenterPlatformState* state = GameCenterGetPlatform();
    EXPECT_FALSE(state->available);
    EXPECT_EQ(nullptr, GetGameKitClass("GKLocalPlayer"));
    EXPECT_EQ(nullptr, GetGameKitClass("GKScore"));
    EXPECT_FALSE(LoadGameKitFramework());
    // Fetching the platform makes one attempt. The class lookups and the explicit load that follow
    // must remember its failure and not open the bundle again.
    EXPECT_EQ(opened + 1, GKBundleOpenCount());
    GameCenterAuthenticate(state);
    EXPECT_FALSE(GameCenterIsAuthenticated(state));
    EXPECT_FALSE(GameCenterIsUnderage(state));
    EXPECT_TRUE(GameCenterGetUserName(state).empty());
    GameCenterLoadFriends(state);
    GameCenterReportScore(1, "board");
    GameCenterShowAchievementsUI();
    EXPECT_EQ(nullptr, GameCenterGetShownView());
    // Authentication and friends answer directly because no completion will ever come. The score
    // report and the view request leave no trace, in calls or in the pending queue.
    EXPECT_EQ(Strings({"AuthenticateCallbackWrapper 0", "FriendsCallbackWrapper false"}), Names(calls.Take()));
    EXPECT_EQ(0u, GameCenterPendingCallbackCount());
    // Unhooked before the local recorder goes out of scope, or the layer would keep a pointer to a
    // dead object.
    SetGameCenterScriptCallsForTests(nullptr);
    ResetGameCenterForTests();
}
}
